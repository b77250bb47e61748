#pragma once

#include "frontend/Grammar.h"
#include "frontend/Labels.h"
#include "support/LargeAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentu {

// The parser's memo tables, kept per text position: which alternatives and
// which whole rules failed there, which rules matched there (and their node),
// and the results of regex runs. The parse moves through the text from left
// to right and asks many questions about one position before it moves on, so
// keeping a position's answers together keeps them in cache; a hash table
// keyed by (position, rule, alternative) scatters them across memory.
class ParseMemo {
public:
    static constexpr uint32_t k_none = UINT32_MAX;

    // `alternatives` numbers the alternatives whose failures are remembered.
    ParseMemo(size_t text_length, size_t rule_count, Grammar::AlternativeIds alternatives);

    // A position's record, made on first use. Every other operation takes the
    // slot, so a rule attempt looks its position up once.
    uint32_t slot_for(size_t position)
    {
        uint32_t& s = m_slot_of[position];
        if (s == k_none)
            s = new_slot();
        return s;
    }

    uint32_t success(uint32_t slot, LabelId rule) const
    {
        // Most questions are misses: a bit answers them without the list.
        return test(slot, m_alternative_count + m_rule_count + rule) ? find_success(slot, rule) : k_none;
    }
    void set_success(uint32_t slot, LabelId rule, uint32_t node);

    bool alternative_failed(uint32_t slot, LabelId rule, uint32_t alternative) const
    {
        return alternative < m_alternatives.tracked[rule] && test(slot, m_alternatives.base[rule] + alternative);
    }
    void set_alternative_failed(uint32_t slot, LabelId rule, uint32_t alternative)
    {
        if (alternative < m_alternatives.tracked[rule])
            set(slot, m_alternatives.base[rule] + alternative);
    }

    // Every alternative of the rule failed at the position: it will fail there
    // again, whatever is asked later, since failures are never forgotten.
    bool rule_failed(uint32_t slot, LabelId rule) const { return test(slot, m_alternative_count + rule); }
    void set_rule_failed(uint32_t slot, LabelId rule) { set(slot, m_alternative_count + rule); }

    struct RegexRun {
        uint32_t generation;
        int64_t result;
    };
    // The run recorded for (slot, rule), or nullptr.
    RegexRun const* regex_run(uint32_t slot, LabelId rule) const;
    void set_regex_run(uint32_t slot, LabelId rule, RegexRun run);

    size_t memory_bytes() const;

private:
    uint32_t new_slot();
    uint32_t find_success(uint32_t slot, LabelId rule) const;
    bool test(uint32_t slot, size_t bit) const { return m_bits[size_t(slot) * m_words + bit / 64] >> (bit % 64) & 1; }
    void set(uint32_t slot, size_t bit) { m_bits[size_t(slot) * m_words + bit / 64] |= uint64_t(1) << (bit % 64); }

    Grammar::AlternativeIds m_alternatives;
    size_t m_alternative_count;
    size_t m_rule_count;
    size_t m_words;
    LargeVector<uint32_t> m_slot_of;  // per position; k_none until first used
    LargeVector<uint64_t> m_bits;     // m_words per slot

    struct Success {
        LabelId rule;
        uint32_t node;
        uint32_t next;
    };
    LargeVector<uint32_t> m_success_head;  // per slot, into m_successes
    LargeVector<Success> m_successes;

    struct Run {
        LabelId rule;
        RegexRun run;
        uint32_t next;
    };
    LargeVector<uint32_t> m_run_head;  // per slot, into m_runs
    std::vector<Run> m_runs;
};

}
