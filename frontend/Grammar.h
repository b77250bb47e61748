#pragma once

#include "frontend/Labels.h"
#include "frontend/QuickCheck.h"
#include "support/Json.h"
#include "support/Unicode.h"

#include <array>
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

// One element of an alternative, decoded from the grammar document.
struct GrammarElement {
    enum class Kind : uint8_t { Empty, NonTerminal, Terminal, Regex };
    enum class RegexMode : uint8_t { Characters, SingleSpace, Any };

    Kind kind { Kind::Empty };

    // Non-terminal: the rule, "opt", "not" (characters), "not_nt" (rules).
    LabelId rule { k_no_label };
    bool optional { false };
    bool has_not_chars { false };
    CharSet not_chars;
    std::vector<LabelId> not_rules;

    // Terminal: the exact value the terminal table entry must hold.
    Text terminal;

    // Regex run.
    RegexMode regex_mode { RegexMode::Characters };
    CharSet accepted;
    CharSet stops;
    bool has_own_delimiters { false };
    CharSet delimiters;
    LabelId keyword_list { k_no_label };
    bool not_starts_with { false };
};

using GrammarAlternative = std::vector<GrammarElement>;

struct GrammarRule {
    bool defined { false };
    bool is_keyword_list { false };
    std::vector<Text> keywords;
    std::vector<GrammarAlternative> alternatives;
    bool longest_match { false };
    int quick_check { -1 };  // index into Grammar::quick_checks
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
    // Dense ids for (rule, alternative) pairs, for the parser's memo: the
    // first id of each of `rule_count` rules, and the number of ids.
    std::vector<uint32_t> alternative_bases(size_t rule_count) const;
    size_t alternative_count() const;
    // Rule names as the document lists them.
    std::vector<LabelId> const& rule_order() const { return m_rule_order; }

private:
    std::vector<LabelId> m_start_states;
    std::vector<GrammarRule> m_rules;  // indexed by label id
    std::vector<LabelId> m_rule_order;
    GrammarRule m_undefined;
    CharSet m_skip_chars;
    CharSet m_default_delimiters;
    std::vector<QuickCheck> m_quick_checks;
};

}
