/*
 * Decodes a grammar and its parser tables from JSON into a Grammar, interning every rule name
 * through Labels so rules can be indexed by LabelId. Rules are decoded into a side list first and
 * moved into `m_rules` only once all names are interned, because that vector is sized from the
 * label count. After decoding, `predict_starts` computes, by fixed-point iteration, the characters
 * each rule and alternative can start with, whether it can match nothing, and whether that
 * prediction is exact. `alternative_ids` then gives dense ids to the alternatives whose failures
 * are worth remembering.
 */
#include "frontend/Grammar.h"

#include "frontend/Preparser.h"

#include <algorithm>
#include <cstdint>

namespace zentu {

void CharSet::add(char16_t c)
{
    // ASCII characters are kept in a flat array; any other character is appended to a list, and
    // duplicates are skipped by checking `contains` first.
    if (c < 128)
        m_ascii[c] = true;
    else if (!contains(c))
        m_other.push_back(c);
}

namespace {

bool to_text(JsonValue const& value, Text& out)
{
    // Fails both for a non-string value and when `utf8_to_utf16` rejects the bytes.
    return value.is_string() && utf8_to_utf16(value.as_string(), out);
}

// An array of one-character strings becomes a set; longer strings are not
// characters and never equal one, so they are left out.
bool decode_char_set(JsonValue const& value, CharSet& out, std::string& error, char const* what)
{
    if (!value.is_array()) {
        error = std::string(what) + " must be an array of one-character strings";
        return false;
    }
    for (JsonValue const& item : value.as_array()) {
        Text c;
        if (!to_text(item, c)) {
            error = std::string(what) + " must hold strings";
            return false;
        }
        if (c.size() == 1)
            out.add(c[0]);
    }
    return true;
}

bool decode_element(JsonValue const& value, Labels& labels, GrammarElement& element, std::string& error)
{
    // The sets object is allocated before any check, so every decoded element, an Empty one
    // included, has one to point at.
    element.sets = std::make_shared<GrammarElementSets>();
    if (!value.is_object()) {
        error = "an element must be an object";
        return false;
    }
    // The kind comes from the first key present, checked in this order: `non_terminal`, then
    // `terminal`, then `regex`; an object with none of them becomes Empty.
    if (auto const* nt = value.find("non_terminal")) {
        if (!nt->is_string()) {
            error = "\"non_terminal\" must name a rule";
            return false;
        }
        element.kind = GrammarElement::Kind::NonTerminal;
        element.rule = labels.intern(nt->as_string());
        // A present but non-boolean "opt" counts as false rather than as an error.
        if (auto const* opt = value.find("opt"))
            element.optional = opt->is_boolean() && opt->as_boolean();
        if (auto const* not_chars = value.find("not")) {
            element.has_not_chars = true;
            if (!decode_char_set(*not_chars, element.sets->not_chars, error, "\"not\""))
                return false;
        }
        if (auto const* not_nt = value.find("not_nt")) {
            if (!not_nt->is_array()) {
                error = "\"not_nt\" must be an array of rule names";
                return false;
            }
            for (JsonValue const& name : not_nt->as_array()) {
                if (!name.is_string()) {
                    error = "\"not_nt\" must be an array of rule names";
                    return false;
                }
                element.sets->not_rules.push_back(labels.intern(name.as_string()));
                // The flag is set only by an actual entry, so an empty "not_nt" array leaves the
                // element without rule exclusions.
                element.has_not_rules = true;
            }
        }
        return true;
    }
    if (auto const* terminal = value.find("terminal")) {
        element.kind = GrammarElement::Kind::Terminal;
        if (!to_text(*terminal, element.terminal)) {
            error = "\"terminal\" must be a string";
            return false;
        }
        return true;
    }
    if (auto const* regex = value.find("regex")) {
        element.kind = GrammarElement::Kind::Regex;
        if (!regex->is_array() || regex->as_array().empty()) {
            error = "\"regex\" must be a non-empty array of strings";
            return false;
        }
        Text first;
        if (!to_text(regex->as_array().front(), first)) {
            error = "\"regex\" must hold strings";
            return false;
        }
        // A first item of " " or "all" selects a mode, and the remaining items are not read;
        // otherwise the whole array, first item included, becomes the accepted set, e.g. ["a","b"]
        // accepts a and b.
        if (first == u" ")
            element.regex_mode = GrammarElement::RegexMode::SingleSpace;
        else if (first == u"all")
            element.regex_mode = GrammarElement::RegexMode::Any;
        else if (!decode_char_set(*regex, element.sets->accepted, error, "\"regex\""))
            return false;
        // "stop_regex" is optional; it is an error only when present and malformed.
        if (auto const* stops = value.find("stop_regex"); stops && !decode_char_set(*stops, element.sets->stops, error, "\"stop_regex\""))
            return false;
        if (auto const* delimiters = value.find("delimit_regex")) {
            element.has_own_delimiters = true;
            if (!decode_char_set(*delimiters, element.sets->delimiters, error, "\"delimit_regex\""))
                return false;
        }
        // For a regex element "not" names a keyword-list rule, whereas for a non-terminal it is a
        // character set.
        if (auto const* keywords = value.find("not")) {
            if (!keywords->is_string()) {
                error = "\"not\" of a regex element must name a keyword list";
                return false;
            }
            element.keyword_list = labels.intern(keywords->as_string());
        }
        // Only the key's presence matters; its value is never read.
        element.not_starts_with = value.find("not_starts_with") != nullptr;
        return true;
    }
    element.kind = GrammarElement::Kind::Empty;
    return true;
}

}

bool Grammar::decode(JsonValue const& grammar, JsonValue const& tables, Labels& labels, Grammar& out, std::string& error)
{
    // `out` is reset first, but a failure returns with whatever has been filled in by then.
    out = Grammar();
    auto const* start_states = grammar.find("start_states");
    auto const* states = grammar.find("states");
    if (!start_states || !start_states->is_array() || !states || !states->is_object()) {
        error = "the grammar needs \"start_states\" (array) and \"states\" (object)";
        return false;
    }
    for (JsonValue const& name : start_states->as_array()) {
        if (!name.is_string()) {
            error = "\"start_states\" must hold rule names";
            return false;
        }
        out.m_start_states.push_back(labels.intern(name.as_string()));
    }

    // Rules wait here because later elements and tables intern more names, and `m_rules` can only
    // be sized once `labels.size()` is final.
    std::vector<std::pair<LabelId, GrammarRule>> decoded;
    for (auto const& [name, definition] : states->as_object()) {
        LabelId id = labels.intern(name);
        GrammarRule rule;
        rule.defined = true;
        if (!definition.is_array()) {
            error = "rule " + name + ": a definition must be an array";
            return false;
        }
        auto const& items = definition.as_array();
        // A definition whose first item is a string is a keyword list, and then every item must be
        // a string; an empty array yields a rule with no alternatives.
        if (!items.empty() && items.front().is_string()) {
            rule.is_keyword_list = true;
            for (JsonValue const& keyword : items) {
                Text text;
                if (!to_text(keyword, text)) {
                    error = "rule " + name + ": a keyword list must hold strings only";
                    return false;
                }
                rule.keywords.push_back(std::move(text));
            }
        } else {
            for (JsonValue const& alternative : items) {
                if (!alternative.is_array()) {
                    error = "rule " + name + ": an alternative must be an array of elements";
                    return false;
                }
                GrammarAlternative elements;
                for (JsonValue const& element_value : alternative.as_array()) {
                    GrammarElement element;
                    if (!decode_element(element_value, labels, element, error)) {
                        error = "rule " + name + ": " + error;
                        return false;
                    }
                    elements.push_back(std::move(element));
                }
                // A node's child count is kept in 16 bits.
                if (elements.size() > UINT16_MAX) {
                    error = "rule " + name + ": an alternative has more than 65535 elements";
                    return false;
                }
                rule.alternatives.push_back(std::move(elements));
            }
        }
        // Keeps the rules in the order the JSON object yields them.
        out.m_rule_order.push_back(id);
        decoded.emplace_back(id, std::move(rule));
    }

    // Returns false without setting `error` when the key is missing, which is why the generic
    // message below is used only when `error` is still empty.
    auto set_chars = [&](char const* key, CharSet& set) {
        auto const* value = tables.find(key);
        return value && decode_char_set(*value, set, error, key);
    };
    if (!set_chars("skip_characters", out.m_skip_chars) || !set_chars("default_delimiters", out.m_default_delimiters)) {
        if (error.empty())
            error = "parser tables need \"skip_characters\" and \"default_delimiters\"";
        return false;
    }
    std::vector<LabelId> longest;
    // Non-string entries are skipped rather than reported.
    if (auto const* rules = tables.find("longest_match_rules"); rules && rules->is_array()) {
        for (JsonValue const& name : rules->as_array()) {
            if (name.is_string())
                longest.push_back(labels.intern(name.as_string()));
        }
    }
    std::vector<std::pair<LabelId, int>> checks;
    if (auto const* quick_checks = tables.find("quick_checks"); quick_checks && quick_checks->is_object()) {
        for (auto const& [name, pattern] : quick_checks->as_object()) {
            Text text;
            if (!to_text(pattern, text)) {
                error = "quick check of " + name + " must be a string";
                return false;
            }
            // Each check gets the next index into `m_quick_checks`; if a name appears twice, the
            // later index is the one stored on the rule.
            out.m_quick_checks.emplace_back(text);
            checks.emplace_back(labels.intern(name), int(out.m_quick_checks.size() - 1));
        }
    }

    // Equal terminal texts share one id, assigned densely from 0 in first-seen order by a linear
    // search; the cap of 0xfe keeps every id within `uint8_t`.
    for (auto& [id, rule] : decoded) {
        for (auto& alternative : rule.alternatives) {
            for (auto& element : alternative) {
                if (element.kind != GrammarElement::Kind::Terminal)
                    continue;
                auto it = std::find(out.m_terminals.begin(), out.m_terminals.end(), element.terminal);
                if (it == out.m_terminals.end()) {
                    if (out.m_terminals.size() >= 0xfe) {
                        error = "the grammar has too many distinct terminals";
                        return false;
                    }
                    it = out.m_terminals.insert(out.m_terminals.end(), element.terminal);
                }
                element.terminal_id = uint8_t(it - out.m_terminals.begin());
            }
        }
    }
    // Names that were only referenced and never defined get a default rule with `defined` false.
    out.m_rules.resize(labels.size());
    for (auto& [id, rule] : decoded)
        out.m_rules[id] = std::move(rule);
    // Flags are applied after the move so they also reach rules named only in the tables.
    for (LabelId id : longest)
        out.m_rules[id].longest_match = true;
    for (auto [id, index] : checks)
        out.m_rules[id].quick_check = index;
    // Must run last: exactness reads `longest_match` and nullability reads every called rule.
    out.predict_starts(labels);
    return true;
}

void Grammar::predict_starts(Labels const& labels)
{
    // The rules the parser answers from the pre-parse tables can also start
    // where a table has a token.
    auto add_token_chars = [&](char const* name, auto&& is_token_start) {
        // Skips names that were never interned or lie beyond the rule table.
        LabelId id = labels.find(name);
        if (id == k_no_label || id >= m_rules.size())
            return;
        for (char16_t c = 0; c < 128; ++c) {
            if (is_token_start(c))
                m_rules[id].start.chars.add(c);
        }
    };
    add_token_chars("Identifier", [](char16_t c) { return is_case_insensitive_identifier_char(c); });
    add_token_chars("WhiteSpace", [](char16_t c) { return is_regex_space(c); });
    add_token_chars("String", [](char16_t c) { return c == u'\''; });

    // One prediction per alternative, indexed like `rule.alternatives`.
    for (auto& rule : m_rules)
        rule.alternative_start.assign(rule.alternatives.size(), {});

    // What one element can start with, and whether it can match nothing.
    auto element_chars = [&](GrammarElement const& element, StartChars& chars) -> bool {
        // Adds the element's possible first characters to `chars` and returns whether it can match
        // nothing.
        switch (element.kind) {
        case GrammarElement::Kind::Empty:
            return true;
        case GrammarElement::Kind::Terminal:
            // An empty terminal never matches: no table entry is empty.
            if (!element.terminal.empty())
                chars.add(element.terminal[0]);
            return false;
        case GrammarElement::Kind::Regex: {
            // A run of no characters fails.
            GrammarElementSets const& sets = *element.sets;
            // An element's own delimiters replace the grammar defaults rather than adding to them.
            CharSet const& delimiters = element.has_own_delimiters ? sets.delimiters : m_default_delimiters;
            // Only ASCII is predicted. An upper-case letter starts the run when its lower-case
            // form is accepted, e.g. 'A' when the set holds 'a'; delimiters and stop characters
            // never start one.
            for (char16_t c = 0; c < 128; ++c) {
                bool starts = false;
                if (element.regex_mode == GrammarElement::RegexMode::SingleSpace)
                    starts = c == u' ';
                else if (!delimiters.contains(c) && !sets.stops.contains(c))
                    starts = element.regex_mode == GrammarElement::RegexMode::Any
                        || sets.accepted.contains((c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c);
                if (starts)
                    chars.add(c);
            }
            return false;
        }
        case GrammarElement::Kind::NonTerminal: {
            // Uses the called rule's prediction as known so far; the fixed-point loop below makes
            // it complete. An optional call is nullable whatever the rule is.
            GrammarRule const& called = rule(element.rule);
            chars.add(called.start.chars);
            return called.start.nullable || element.optional;
        }
        }
        return false;
    };
    // The elements an attempt tries at its start position: up to and
    // including the first that cannot match nothing.
    auto for_each_leading = [](GrammarAlternative const& alternative, auto&& visit, auto&& nullable) {
        // Calls `visit` on each leading element and stops after the first that `nullable` says
        // must consume input.
        for (GrammarElement const& element : alternative) {
            visit(element);
            if (!nullable(element))
                return;
        }
    };

    // The sets and nullability only grow: iterate to their fixed point.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& rule : m_rules) {
            for (size_t k = 0; k < rule.alternatives.size(); ++k) {
                StartPrediction& known = rule.alternative_start[k];
                // Characters accumulate while elements are nullable, e.g. [optional A, 'x']
                // predicts A's start characters plus 'x'.
                StartChars chars;
                bool nullable = true;
                for (GrammarElement const& element : rule.alternatives[k]) {
                    if (!element_chars(element, chars)) {
                        nullable = false;
                        break;
                    }
                }
                changed = known.chars.add(chars) || changed;
                changed = rule.start.chars.add(known.chars) || changed;
                if (nullable && !known.nullable) {
                    known.nullable = rule.start.nullable = true;
                    changed = true;
                }
            }
        }
    }
    // Nullability alone, with the gathered characters thrown away.
    auto element_nullable = [&](GrammarElement const& element) {
        StartChars ignored;
        return element_chars(element, ignored);
    };

    // Exactness only goes away: start from every ordinary rule with
    // alternatives and take it from those that reach what makes ending early
    // differ from trying.
    for (auto& rule : m_rules)
        rule.start.exact = !rule.longest_match && !rule.alternatives.empty();
    // Exactness only turns from true to false, so this loop also terminates.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& rule : m_rules) {
            bool all_exact = true;
            for (size_t k = 0; k < rule.alternatives.size(); ++k) {
                StartPrediction& known = rule.alternative_start[k];
                // A nullable alternative is never exact, and neither is one whose leading call
                // excludes characters or rules, or calls a rule that is not exact.
                bool exact = !known.nullable;
                bool tries_rule = false;
                for_each_leading(rule.alternatives[k], [&](GrammarElement const& element) {
                    if (element.kind != GrammarElement::Kind::NonTerminal)
                        return;
                    tries_rule = true;
                    exact = exact && !element.has_not_chars && !element.has_not_rules && this->rule(element.rule).start.exact;
                }, element_nullable);
                known.exact = exact;
                known.tries_rule = tries_rule;
                all_exact = all_exact && exact;
            }
            // A rule stays exact only while every one of its alternatives is.
            if (rule.start.exact && !all_exact) {
                rule.start.exact = false;
                changed = true;
            }
        }
    }
}

size_t Grammar::defined_rule_count() const
{
    size_t count = 0;
    // Adds one for each rule that was defined in the grammar rather than merely referenced.
    for (auto const& rule : m_rules)
        count += rule.defined;
    return count;
}

}

namespace zentu {

// Example: rule 0, ordinary with 3 alternatives, and rule 1, longest-match with 2, give tracked
// [2, 2], base [0, 2] and count 4.
Grammar::AlternativeIds Grammar::alternative_ids(size_t rule_count) const
{
    // A failed alternative needs remembering only where it can be asked
    // about again: every alternative of a longest-match rule (the rule is
    // tried again after it matched), and all but the last of an ordinary rule
    // (its last alternative failing fails the rule, which is remembered as such).
    AlternativeIds ids;
    ids.base.assign(rule_count, 0);
    ids.tracked.assign(rule_count, 0);
    uint32_t next = 0;
    // Ids past the end of `m_rules` keep base 0 and tracked 0.
    for (size_t id = 0; id < rule_count && id < m_rules.size(); ++id) {
        GrammarRule const& rule = m_rules[id];
        size_t count = rule.alternatives.size();
        uint32_t tracked = uint32_t(rule.longest_match ? count : (count > 0 ? count - 1 : 0));
        ids.base[id] = next;
        ids.tracked[id] = tracked;
        next += tracked;
    }
    ids.count = next;
    return ids;
}

}
