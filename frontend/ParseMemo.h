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

    // A position's record: its index, and its row of bits (failed
    // alternatives, failed rules, rules with a success). Rows never move:
    // the bits are reserved for one slot per position up front.
    struct Slot {
        uint32_t index;
        uint64_t* bits;
    };

    // A position's record, made on first use. Every other operation takes the
    // slot, so a rule attempt looks its position up once.
    Slot slot_for(size_t position)
    {
        uint32_t& s = m_slot_of[position];
        if (s == k_none)
            s = new_slot();
        return { s, m_bits.data() + size_t(s) * m_words };
    }

    uint32_t success(Slot slot, LabelId rule) const
    {
        // Most questions are misses: a bit answers them without the list.
        return test(slot, m_success_bits + rule) ? find_success(slot.index, rule) : k_none;
    }
    void set_success(Slot slot, LabelId rule, uint32_t node);

    bool alternative_failed(Slot slot, LabelId rule, uint32_t alternative) const
    {
        RuleBits const& bits = m_rule_bits[rule];
        return alternative < bits.tracked && test(slot, bits.base + alternative);
    }
    void set_alternative_failed(Slot slot, LabelId rule, uint32_t alternative)
    {
        RuleBits const& bits = m_rule_bits[rule];
        if (alternative < bits.tracked)
            set(slot, bits.base + alternative);
    }

    // Every alternative of the rule failed at the position: it will fail there
    // again, whatever is asked later, since failures are never forgotten.
    bool rule_failed(Slot slot, LabelId rule) const { return test(slot, m_alternative_count + rule); }
    void set_rule_failed(Slot slot, LabelId rule) { set(slot, m_alternative_count + rule); }

    struct RegexRun {
        uint32_t generation;
        int64_t result;
    };
    // The run recorded for (slot, rule), or nullptr.
    RegexRun const* regex_run(Slot slot, LabelId rule) const;
    void set_regex_run(Slot slot, LabelId rule, RegexRun run);

    size_t memory_bytes() const;

private:
    uint32_t new_slot();
    uint32_t find_success(uint32_t slot, LabelId rule) const;
    static bool test(Slot slot, size_t bit) { return slot.bits[bit / 64] >> (bit % 64) & 1; }
    static void set(Slot slot, size_t bit) { slot.bits[bit / 64] |= uint64_t(1) << (bit % 64); }

    // Per rule: the bit of its first remembered alternative, and how many
    // of its alternatives are remembered.
    struct RuleBits {
        uint32_t base;
        uint32_t tracked;
    };
    std::vector<RuleBits> m_rule_bits;
    size_t m_alternative_count;
    size_t m_success_bits;  // the bit of rule 0's success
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
