#include "frontend/Parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace zentu {

namespace {

// The lowest stack address the parser may use on this thread, or nullptr.
char const* stack_limit_of_current_thread();

// The lower-case form of one character, as a one-unit string would have it;
// 0 when lower-casing gives more than one unit (it then equals no
// one-character entry).
char16_t lower_case_char(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    UChar in = c;
    int32_t length = u_strToLower(out, 4, &in, 1, "", &status);
    return (U_SUCCESS(status) && length == 1) ? char16_t(out[0]) : 0;
}

}

Parser::Parser(Grammar const& grammar, Labels const& labels, TextView text, Preparser const& tables)
    : m_grammar(grammar)
    , m_labels(labels)
    , m_text(text)
    , m_tables(tables)
    , m_quick_check_text(text)
    , m_identifier_label(labels.find("Identifier"))
    , m_white_space_label(labels.find("WhiteSpace"))
    , m_string_label(labels.find("String"))
    , m_string_content_label(labels.find("StringContent"))
    , m_memo(text.size(), labels.size(), grammar.alternative_ids(labels.size()))
    , m_stack_limit(stack_limit_of_current_thread())
{
    // Programs make one to three nodes per character (short statements the
    // most). Reserving is cheap (the memory is mapped, not touched, until
    // used) and growing is not: a reallocation copies every node and holds
    // both copies at once.
    m_nodes.reserve(3 * text.size() + 16);
    m_child_pool.reserve(3 * text.size() + 16);
}

void Parser::release_memo()
{
    m_memo = ParseMemo(0, 0, {});
    m_child_stack = {};
    // The quick checks' tables (a stretch per statement, an index per
    // position) are done with too.
    m_quick_check_text = QuickCheckText(TextView());
}

size_t Parser::memory_bytes() const
{
    return m_nodes.capacity() * sizeof(RawNode) + m_child_pool.capacity() * sizeof(uint32_t)
        + m_memo.memory_bytes();
}

bool Parser::parse(std::vector<uint32_t>& top_level)
{
    bool parsed = parse_start_states(top_level);
    if (!parsed && !m_failure.nesting_too_deep) {
        // Collecting what was tried at every new frontier would slow every
        // parse down; the parse is deterministic, so a failed one is run
        // again, collecting only at the position where the first run stopped.
        Parser again(m_grammar, m_labels, m_text, m_tables);
        again.m_collect_at = m_failure.furthest_position;
        // What was tried there includes what the start characters rule out.
        again.m_predict = false;
        std::vector<uint32_t> ignored;
        again.parse_start_states(ignored);
        m_reached = std::move(again.m_reached);
    }
    if (!parsed)
        describe_failure();
    return parsed;
}

bool Parser::parse_start_states(std::vector<uint32_t>& top_level)
{
    top_level.clear();
    auto const& start_states = m_grammar.start_states();
    if (start_states.empty())
        return m_text.empty();
    size_t position = 0;
    while (position < m_text.size()) {
        uint32_t last = k_none;
        for (LabelId rule : start_states) {
            last = subParse(rule, position);
            if (last != k_none) {
                top_level.push_back(last);
                if (m_nodes[last].stop <= position)
                    return false;  // a start rule that matched nothing would loop for ever
                position = m_nodes[last].stop;
            }
            if (m_failure.nesting_too_deep)
                return false;
        }
        if (last == k_none)
            return false;
    }
    return true;
}

uint32_t Parser::subParse(LabelId rule_id, size_t position)
{
    if (position >= m_text.size()) {
        note_reached(position, rule_id, nullptr);
        return k_none;
    }
    if (int64_t(position) < m_cut)
        return k_none;
    if (stack_exhausted()) {
        m_failure.nesting_too_deep = true;
        return k_none;
    }
    GrammarRule const& rule = m_grammar.rule(rule_id);
    // A character the rule cannot start with: trying it would note the
    // position, fail every alternative and open the cut, which is all that
    // happens here. Nothing is remembered; the same test answers next time.
    if (m_predict && rule.start.exact && !rule.start.chars.may_start(m_text[position])) {
        note_reached(position, rule_id, nullptr);
        m_cut = -1;
        return k_none;
    }
    ParseMemo::Slot const slot = m_memo.slot_for(position);
    if (!rule.longest_match) {
        // What the first alternative would answer from the success memo.
        if (uint32_t memo = m_memo.success(slot, rule_id); memo != k_none) {
            ++m_regex_generation;
            m_cut = int64_t(position);
            return memo;
        }
    }
    // A token the pre-parser found here is what the first alternative
    // would answer (before anything else it tries), as a fresh node.
    if (is_token_rule(rule_id) && !rule.longest_match && !rule.alternatives.empty()) {
        if (uint32_t token = token_node(rule_id, position); token != k_none) {
            m_cut = int64_t(position);
            return token;
        }
    }
    // Every alternative recorded as failed here, or rejected by the checks
    // that do not depend on the alternative: trying them would fail each one,
    // with this effect on the cut.
    bool fails = m_memo.rule_failed(slot, rule_id);
    if (!fails && fails_before_any_element(rule, rule_id, position)) {
        note_reached(position, rule_id, nullptr);
        m_memo.set_rule_failed(slot, rule_id);
        fails = true;
    }
    if (fails) {
        if (!rule.longest_match)
            m_cut = -1;
        return k_none;
    }
    // An ordinary rule takes its first alternative that matches; a
    // longest-match rule tries every alternative, and the one that ends
    // furthest wins, the earliest among equals. One loop for both keeps the
    // alternative's steps inlined once, and the frame that every level of
    // nesting takes small.
    uint32_t result = k_none;
    uint32_t const alternatives = uint32_t(rule.alternatives.size());
    for (uint32_t k = 0; k < alternatives; ++k) {
        uint32_t node = subState(rule, rule.alternatives[k], position, slot, rule_id, k);
        if (node == k_none)
            continue;
        if (!rule.longest_match) {
            result = node;
            break;
        }
        if (result == k_none || m_nodes[node].stop > m_nodes[result].stop)
            result = node;
    }
    if (rule.longest_match) {
        if (result != k_none)
            m_cut = m_nodes[result].stop;
    } else {
        // A committed match closes the gate behind it; a complete failure
        // opens it again.
        m_cut = result != k_none ? int64_t(m_nodes[result].start) : -1;
    }
    if (result == k_none && !m_failure.nesting_too_deep)
        m_memo.set_rule_failed(slot, rule_id);
    return result;
}

bool Parser::fails_before_any_element(GrammarRule const& rule, LabelId rule_id, size_t b) const
{
    // The skip characters and the quick check depend on the rule and the
    // position only, not on the alternative: when they reject, every
    // alternative fails the same way, unless a pre-parsed token answers
    // first (the caller has consulted the success memo already).
    if (is_token_rule(rule_id) && token_length(rule_id, b) > 0)
        return false;
    return m_grammar.skip_chars().contains(m_text[b])
        || (rule.quick_check >= 0 && !m_grammar.quick_check(rule.quick_check).passes(m_quick_check_text, b));
}

uint32_t Parser::token_length(LabelId rule_id, size_t b) const
{
    if (rule_id == m_identifier_label)
        return m_tables.identifiers().length(b);
    if (rule_id == m_white_space_label)
        return m_tables.whiteSpaces().has(b) ? 1 : 0;
    if (rule_id == m_string_label)
        return m_tables.strings().length(b);
    return 0;
}

uint32_t Parser::token_node(LabelId rule_id, size_t b)
{
    uint32_t length = token_length(rule_id, b);
    if (length == 0)
        return k_none;
    ++m_regex_generation;
    size_t base = m_child_stack.size();
    if (rule_id == m_string_label)
        m_child_stack.push_back(make_node(m_string_content_label, b + 1, b + length - 1, base));
    return make_node(rule_id, b, b + length, base);
}

bool Parser::terminal_equals(size_t p, uint32_t length, GrammarElement const& element) const
{
    // The table's token at the position is the longest terminal pattern that
    // matched there; the element matches when it is that very text.
    return length == element.terminal.size()
        && std::equal(element.terminal.begin(), element.terminal.end(), m_text.begin() + long(p));
}

uint32_t Parser::make_node(LabelId label, size_t start, size_t stop, size_t child_base)
{
    RawNode node;
    node.label = label;
    node.start = uint32_t(start);
    node.stop = uint32_t(stop);
    node.first_child = uint32_t(m_child_pool.size());
    node.child_count = uint16_t(m_child_stack.size() - child_base);
    m_child_pool.insert(m_child_pool.end(), m_child_stack.begin() + long(child_base), m_child_stack.end());
    m_child_stack.resize(child_base);
    m_nodes.push_back(node);
    return uint32_t(m_nodes.size() - 1);
}

void Parser::note_frontier(size_t position, LabelId rule, GrammarElement const* element)
{
    m_failure.furthest_position = position;
    if (position != m_collect_at)
        return;
    Text const* terminal = (element && element->kind == GrammarElement::Kind::Terminal) ? &element->terminal : nullptr;
    Reached reached { terminal ? k_no_label : rule, terminal };
    if (m_reached.size() < 24 && std::find(m_reached.begin(), m_reached.end(), reached) == m_reached.end())
        m_reached.push_back(reached);
}

void Parser::describe_failure()
{
    m_failure.tried.clear();
    for (auto const& reached : m_reached) {
        if (reached.terminal) {
            std::string quoted = "\"";
            quoted += utf16_to_utf8(*reached.terminal);
            quoted += '"';
            m_failure.tried.push_back(std::move(quoted));
        } else {
            m_failure.tried.push_back(m_labels.name(reached.rule));
        }
    }
}

// Inlined into subParse, its only caller: the recursion then costs one call
// per rule attempt instead of two.
[[gnu::always_inline]] inline uint32_t Parser::subState(GrammarRule const& rule, GrammarAlternative const& alternative, size_t b, ParseMemo::Slot slot, LabelId rule_id, uint32_t k)
{
    // Only an ordinary rule's successes are remembered, and its first
    // alternative follows the caller's own look at the memo with nothing in
    // between; a later one may follow a nested match of the rule here.
    if (k > 0 && !rule.longest_match) {
        if (uint32_t memo = m_memo.success(slot, rule_id); memo != k_none) {
            ++m_regex_generation;
            return memo;
        }
    }
    // A token the pre-parser found here answers (for an ordinary rule, the
    // caller has asked already).
    if (rule.longest_match && is_token_rule(rule_id)) {
        if (uint32_t token = token_node(rule_id, b); token != k_none)
            return token;
    }
    if (m_memo.alternative_failed(slot, rule_id, k))
        return k_none;
    // The skip characters and the quick check were applied for the whole
    // rule before its first alternative (they do not depend on it).
    note_reached(b, rule_id, nullptr);
    if (StartPrediction const& start = alternative_start(rule, k);
        m_predict && start.exact && !start.chars.may_start(m_text[b])) {
        // Every element tried would fail here; the first rule called would
        // have opened the cut.
        m_memo.set_alternative_failed(slot, rule_id, k);
        if (start.tries_rule && m_cut <= int64_t(b))
            m_cut = -1;
        return k_none;
    }

    size_t const base = m_child_stack.size();
    size_t p = b;
    bool failed = false;
    for (GrammarElement const& element : alternative) {
        switch (element.kind) {
        case GrammarElement::Kind::Empty:
            break;
        case GrammarElement::Kind::Terminal: {
            uint32_t length = m_tables.rangeResults().length(p);
            if (length == 0 || !terminal_equals(p, length, element)) {
                note_reached(p, rule_id, &element);
                failed = true;
            } else {
                p += length;
            }
            break;
        }
        case GrammarElement::Kind::NonTerminal: {
            if (element.has_not_chars && p < m_text.size() && element.sets->not_chars.contains(m_text[p])) {
                failed = true;
                break;
            }
            bool excluded = false;
            if (element.has_not_rules) {
                for (LabelId excluded_rule : element.sets->not_rules)
                    excluded = (subParse(excluded_rule, p) != k_none) || excluded;
            }
            if (excluded) {
                failed = true;
                break;
            }
            uint32_t child = subParse(element.rule, p);
            if (child != k_none) {
                m_child_stack.push_back(child);
                p = m_nodes[child].stop;
            } else if (!element.optional) {
                failed = true;
            }
            break;
        }
        case GrammarElement::Kind::Regex:
            if (!match_regex(element, slot, rule_id, p)) {
                note_reached(p, rule_id, &element);
                failed = true;
            }
            break;
        }
        if (failed || m_failure.nesting_too_deep)
            break;
    }
    if (failed || m_failure.nesting_too_deep) {
        m_child_stack.resize(base);
        m_memo.set_alternative_failed(slot, rule_id, k);
        return k_none;
    }
    uint32_t node = make_node(rule_id, b, p, base);
    if (!rule.longest_match)
        m_memo.set_success(slot, rule_id, node);
    ++m_regex_generation;
    return node;
}

bool Parser::match_regex(GrammarElement const& element, ParseMemo::Slot rule_slot, LabelId rule_id, size_t& p)
{
    if (auto const* run = m_memo.regex_run(rule_slot, rule_id); run && run->generation == m_regex_generation) {
        if (run->result < 0)
            return false;
        p = size_t(run->result);
        return true;
    }

    size_t const n = m_text.size();
    size_t end = p;
    bool failed = false;
    if (element.regex_mode == GrammarElement::RegexMode::SingleSpace) {
        if (p < n && m_text[p] == u' ')
            end = p + 1;
        else
            failed = true;
    } else {
        // Keyword candidates: a run whose text begins with a keyword of the
        // list fails; the keyword's last character may be the one that ends
        // the run.
        std::vector<Text> const* keywords = nullptr;
        if (element.keyword_list != k_no_label) {
            GrammarRule const& list = m_grammar.rule(element.keyword_list);
            if (list.is_keyword_list)
                keywords = &list.keywords;
        }
        uint64_t alive = 0;
        size_t const keyword_count = keywords ? std::min<size_t>(keywords->size(), 64) : 0;
        for (size_t i = 0; i < keyword_count; ++i)
            alive |= uint64_t(1) << i;
        GrammarElementSets const& sets = *element.sets;
        CharSet const& delimiters = element.has_own_delimiters ? sets.delimiters : m_grammar.default_delimiters();
        size_t i = p;
        size_t consumed = 0;
        while (i < n) {
            char16_t ch = m_text[i];
            for (size_t kw = 0; alive && kw < keyword_count; ++kw) {
                if (!(alive & (uint64_t(1) << kw)))
                    continue;
                Text const& keyword = (*keywords)[kw];
                if (consumed >= keyword.size() || keyword[consumed] != ch) {
                    alive &= ~(uint64_t(1) << kw);
                } else if (consumed + 1 == keyword.size()) {
                    failed = true;
                }
            }
            if (failed)
                break;
            if (consumed == 0 && element.not_starts_with && u_isdigit(ch)) {
                failed = true;
                break;
            }
            if (delimiters.contains(ch) || sets.stops.contains(ch))
                break;
            if (element.regex_mode == GrammarElement::RegexMode::Any) {
                ++i;
                ++consumed;
                continue;
            }
            char16_t lower = lower_case_char(ch);
            if (lower == 0 || !sets.accepted.contains(lower))
                break;
            ++i;
            ++consumed;
        }
        end = i;
    }
    if (failed || end == p) {
        m_memo.set_regex_run(rule_slot, rule_id, { m_regex_generation, -1 });
        return false;
    }
    m_memo.set_regex_run(rule_slot, rule_id, { m_regex_generation, int64_t(end) });
    p = end;
    return true;
}

namespace {

// Leave this much of the stack unused when refusing deeper nesting: enough
// for the frames between a rule attempt and the next check, and for the
// error path.
constexpr size_t k_stack_reserve = size_t(1) << 20;

char const* stack_limit_of_current_thread()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void* low = nullptr;
    size_t size = 0;
    int error = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (error != 0 || size <= 2 * k_stack_reserve)
        return nullptr;
    return static_cast<char const*>(low) + k_stack_reserve;
}

}

bool Parser::stack_exhausted() const
{
    // The nesting a program may have is what the stack can hold: the check
    // compares addresses, so it holds for any frame size (sanitizer builds
    // have far larger frames).
    char marker;
    return m_stack_limit && &marker < m_stack_limit;
}

void run_with_parser_stack(void (*work)(void*), void* context)
{
    // Rule nesting follows the text's nesting (statement lists, operand
    // chains), so deep programs need far more than a default thread stack.
    // The memory is only reserved; pages are touched as the recursion goes.
    constexpr size_t k_stack_size = size_t(2) << 30;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, k_stack_size);
    struct Call {
        void (*work)(void*);
        void* context;
    } call { work, context };
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, [](void* argument) -> void* {
        auto* c = static_cast<Call*>(argument);
        c->work(c->context);
        return nullptr;
    }, &call);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // Without a thread, run here: the stack check still keeps the
        // parse within this thread's stack.
        work(context);
        return;
    }
    pthread_join(thread, nullptr);
}

}
