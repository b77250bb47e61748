#pragma once

#include "frontend/Grammar.h"
#include "frontend/ParseMemo.h"
#include "frontend/Preparser.h"
#include "frontend/QuickCheck.h"
#include "support/LargeAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zentu {

// A node as the parser makes it: label, span and children. Nodes live in the
// parser's arena; the success memo hands out the same node again, so one node
// can be a child in several attempted parses.
struct RawNode {
    LabelId label { k_no_label };
    uint16_t child_count { 0 };  // at most an alternative's length
    uint32_t start { 0 };
    uint32_t stop { 0 };
    uint32_t first_child { 0 };
};

// Why a parse failed: the furthest position any element reached and what was
// tried there, for a diagnostic a script author can act on.
struct ParseFailure {
    size_t furthest_position { 0 };
    std::vector<std::string> tried;  // rule names and quoted terminals
    bool nesting_too_deep { false };
};

// The top-down parser with ordered choice over a Grammar. Terminals, strings,
// prefixed names and white space come from the pre-parse tables; a success
// memo, a failure memo, a regex-run cache and a cut position keep the search
// short. Positions are UTF-16 code-unit indexes, the unit the tables use.
class Parser {
public:
    static constexpr uint32_t k_none = UINT32_MAX;

    Parser(Grammar const& grammar, Labels const& labels, TextView text, Preparser const& tables);

    // Parses the whole text by the start rules. Returns false when it does
    // not parse; `failure()` then says where.
    bool parse(std::vector<uint32_t>& top_level);

    // One rule at one position (also for tests): a node id or k_none.
    uint32_t subParse(LabelId rule, size_t position);

    // Frees the memo and quick-check tables once parsing is over; the nodes
    // stay.
    void release_memo();

    // Whether attempts that the start characters rule out end at once (on
    // by default). The results are the same either way; tests compare them.
    void set_start_prediction(bool on) { m_predict = on; }

    RawNode const& node(uint32_t id) const { return m_nodes[id]; }
    uint32_t child(RawNode const& node, uint32_t index) const { return m_child_pool[node.first_child + index]; }
    uint32_t const* children(RawNode const& node) const { return m_child_pool.data() + node.first_child; }
    ParseFailure const& failure() const { return m_failure; }
    size_t node_count() const { return m_nodes.size(); }
    size_t memory_bytes() const;


private:
    uint32_t subState(GrammarRule const& rule, GrammarAlternative const& alternative, size_t start, ParseMemo::Slot slot,
        LabelId rule_id, uint32_t alternative_index);
    bool match_regex(GrammarElement const& element, ParseMemo::Slot rule_slot, LabelId rule, size_t& position);
    uint32_t make_node(LabelId label, size_t start, size_t stop, size_t child_base);
    bool parse_start_states(std::vector<uint32_t>& top_level);
    bool terminal_equals(size_t position, uint32_t length, GrammarElement const& element) const;
    // The rules answered from the pre-parse tables where they hold a token.
    bool is_token_rule(LabelId rule) const
    {
        return rule == m_identifier_label || rule == m_white_space_label || rule == m_string_label;
    }
    uint32_t token_length(LabelId rule, size_t position) const;  // 0: no token
    uint32_t token_node(LabelId rule, size_t position);  // a fresh node, or k_none
    bool fails_before_any_element(GrammarRule const& rule, LabelId rule_id, size_t position) const;
    // Records what was tried at the furthest position reached; called on
    // every attempt, so the common case is one compare.
    void note_reached(size_t position, LabelId rule, GrammarElement const* element)
    {
        if (position >= m_failure.furthest_position)
            note_frontier(position, rule, element);
    }
    void note_frontier(size_t position, LabelId rule, GrammarElement const* element);
    void describe_failure();

    Grammar const& m_grammar;
    Labels const& m_labels;
    TextView m_text;
    Preparser const& m_tables;
    QuickCheckText m_quick_check_text;

    LabelId m_identifier_label;
    LabelId m_white_space_label;
    LabelId m_string_label;
    LabelId m_string_content_label;

    LargeVector<RawNode> m_nodes;
    LargeVector<uint32_t> m_child_pool;
    std::vector<uint32_t> m_child_stack;

    // Successes, failures and regex runs. A regex run is valid while its
    // generation is current: every successful alternative starts a new one.
    ParseMemo m_memo;
    uint32_t m_regex_generation { 1 };
    int64_t m_cut { 0 };            // no rule may start before this position
    // Rules nest as deep as the text does; a text nested deeper than the
    // thread's stack can hold fails with `nesting_too_deep` instead of
    // overflowing it. Run deep parses through `run_with_parser_stack`.
    bool stack_exhausted() const;
    char const* m_stack_limit { nullptr };

    ParseFailure m_failure;
    struct Reached {
        LabelId rule;
        Text const* terminal;
        bool operator==(Reached const&) const = default;
    };
    std::vector<Reached> m_reached;  // what was tried at m_collect_at
    size_t m_collect_at { SIZE_MAX };
    bool m_predict { true };  // see set_start_prediction
    static StartPrediction const& alternative_start(GrammarRule const& rule, uint32_t k) { return rule.alternative_start[k]; }
};

// Runs `work` on a thread with a stack large enough for the parser's and the
// tree passes' recursion, and waits for it.
void run_with_parser_stack(void (*work)(void*), void* context);

template<typename Work>
void run_with_parser_stack(Work&& work)
{
    run_with_parser_stack([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

}
