#pragma once

#include "frontend/Labels.h"
#include "frontend/QuickCheck.h"
#include "support/Json.h"
#include "support/Unicode.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace zentu {

// A set of characters, quick for ASCII.
class CharSet {
public:
    void add(char16_t c);
    bool contains(char16_t c) const
    {
        if (c < 128)
            return m_ascii[c];
        for (char16_t o : m_other) {
            if (o == c)
                return true;
        }
        return false;
    }

private:
    std::array<bool, 128> m_ascii {};
    std::vector<char16_t> m_other;
};

// The character sets and rule lists of an element, kept apart from the
// element so that the fields the parser reads on every attempt stay small.
struct GrammarElementSets {
    CharSet not_chars;              // non-terminal "not"
    std::vector<LabelId> not_rules; // non-terminal "not_nt"
    CharSet accepted;               // regex "regex" characters
    CharSet stops;                  // regex "stop_regex"
    CharSet delimiters;             // regex "delimit_regex"
};

// One element of an alternative, decoded from the grammar document.
struct GrammarElement {
    enum class Kind : uint8_t { Empty, NonTerminal, Terminal, Regex };
    enum class RegexMode : uint8_t { Characters, SingleSpace, Any };

    Kind kind { Kind::Empty };
    bool optional { false };            // non-terminal "opt"
    bool has_not_chars { false };       // non-terminal "not"
    bool has_not_rules { false };       // non-terminal "not_nt"
    RegexMode regex_mode { RegexMode::Characters };
    bool has_own_delimiters { false };  // regex "delimit_regex"
    bool not_starts_with { false };     // regex "not_starts_with"
    LabelId rule { k_no_label };        // non-terminal rule
    LabelId keyword_list { k_no_label };  // regex "not"
    Text terminal;                      // terminal value
    uint8_t terminal_id { 0 };          // index into Grammar::terminals()
    std::shared_ptr<GrammarElementSets> sets;  // present when a set is used
};

using GrammarAlternative = std::vector<GrammarElement>;

// The ASCII characters a match can start with. Characters from U+0080 up are
// never ruled out (case folding and the pre-parse tables reach beyond ASCII).
class StartChars {
public:
    void add(char16_t c)
    {
        if (c < 128)
            m_bits[c >> 6] |= uint64_t(1) << (c & 63);
    }
    bool add(StartChars const& other)  // whether anything was added
    {
        uint64_t low = m_bits[0] | other.m_bits[0], high = m_bits[1] | other.m_bits[1];
        bool grew = low != m_bits[0] || high != m_bits[1];
        m_bits[0] = low;
        m_bits[1] = high;
        return grew;
    }
    bool may_start(char16_t c) const { return c >= 128 || (m_bits[c >> 6] >> (c & 63) & 1); }

private:
    uint64_t m_bits[2] {};
};

// What the characters a rule or alternative can start with tell the parser.
// Where the text's character is not among them, every element that the
// attempt would try fails at that same position, so the attempt can end at
// once, provided that ending it leaves the parser as trying would have:
// nothing it would try is a longest-match rule (whose remembered failure
// changes what a later attempt does to the cut) or an exclusion (which may
// match where the element does not).
struct StartPrediction {
    StartChars chars;
    bool nullable { false };   // can match the empty text: never ruled out
    bool exact { false };      // ending early is exact (see above)
    bool tries_rule { false }; // trying would call a rule (which resets the cut)
};

struct GrammarRule {
    bool defined { false };
    bool is_keyword_list { false };
    std::vector<Text> keywords;
    std::vector<GrammarAlternative> alternatives;
    bool longest_match { false };
    int quick_check { -1 };  // index into Grammar::quick_checks
    StartPrediction start;                     // of the whole rule
    std::vector<StartPrediction> alternative_start;  // per alternative
};

// The language definition the parser runs on: the rules of the grammar
// document together with the parser tables that belong with it (longest-match
// rules, skip characters, default delimiters, quick checks).
class Grammar {
public:
    // Decodes a grammar document and a parser-table document. Returns false
    // with a message when a document does not have the expected shape.
    static bool decode(JsonValue const& grammar, JsonValue const& tables, Labels& labels, Grammar& out, std::string& error);

    std::vector<LabelId> const& start_states() const { return m_start_states; }
    GrammarRule const& rule(LabelId id) const { return id < m_rules.size() ? m_rules[id] : m_undefined; }
    size_t defined_rule_count() const;
    CharSet const& skip_chars() const { return m_skip_chars; }
    CharSet const& default_delimiters() const { return m_default_delimiters; }
    QuickCheck const& quick_check(int index) const { return m_quick_checks[size_t(index)]; }
    size_t quick_check_count() const { return m_quick_checks.size(); }
    // Dense ids for the (rule, alternative) pairs whose failure the parser's
    // memo remembers: per rule the first id and how many alternatives have
    // one; `count` ids in all.
    struct AlternativeIds {
        std::vector<uint32_t> base;
        std::vector<uint32_t> tracked;
        size_t count { 0 };
    };
    AlternativeIds alternative_ids(size_t rule_count) const;
    // The distinct terminal values of the grammar; an element's terminal_id
    // indexes this list.
    std::vector<Text> const& terminals() const { return m_terminals; }
    // Rule names as the document lists them.
    std::vector<LabelId> const& rule_order() const { return m_rule_order; }

private:
    void predict_starts(Labels const& labels);

    std::vector<LabelId> m_start_states;
    std::vector<GrammarRule> m_rules;  // indexed by label id
    std::vector<LabelId> m_rule_order;
    GrammarRule m_undefined;
    CharSet m_skip_chars;
    CharSet m_default_delimiters;
    std::vector<QuickCheck> m_quick_checks;
    std::vector<Text> m_terminals;
};

}
