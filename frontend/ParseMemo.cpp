#include "frontend/ParseMemo.h"

namespace zentu {

ParseMemo::ParseMemo(size_t text_length, size_t rule_count, Grammar::AlternativeIds alternatives)
    : m_alternative_count(alternatives.count)
    , m_success_bits(m_alternative_count + rule_count)
    , m_words((m_alternative_count + 2 * rule_count + 63) / 64)
    , m_slot_of(text_length + 1, k_none)
{
    // Bits per slot: failed alternatives, failed rules, rules with a success.
    m_rule_bits.assign(rule_count, { 0, 0 });
    for (size_t rule = 0; rule < rule_count && rule < alternatives.base.size() && rule < alternatives.tracked.size(); ++rule)
        m_rule_bits[rule] = { alternatives.base[rule], alternatives.tracked[rule] };
    // At most one slot per position (in practice one in two or three), and a
    // few successes per slot. Large reservations are mapped, not touched,
    // until used, so reserving the bound costs little while growing would
    // copy everything; and the rows that slots point into never move.
    size_t max_slots = text_length + 1;
    m_bits.reserve(max_slots * m_words);
    m_success_head.reserve(max_slots);
    m_run_head.reserve(max_slots);
    m_successes.reserve(2 * max_slots);
}

uint32_t ParseMemo::new_slot()
{
    auto s = uint32_t(m_success_head.size());
    m_bits.resize(m_bits.size() + m_words, 0);
    m_success_head.push_back(k_none);
    m_run_head.push_back(k_none);
    return s;
}

uint32_t ParseMemo::find_success(uint32_t s, LabelId rule) const
{
    for (uint32_t i = m_success_head[s]; i != k_none; i = m_successes[i].next) {
        if (m_successes[i].rule == rule)
            return m_successes[i].node;
    }
    return k_none;
}

void ParseMemo::set_success(Slot slot, LabelId rule, uint32_t node)
{
    uint32_t const s = slot.index;
    if (test(slot, m_success_bits + rule)) {
        for (uint32_t i = m_success_head[s]; i != k_none; i = m_successes[i].next) {
            if (m_successes[i].rule == rule) {
                m_successes[i].node = node;
                return;
            }
        }
    }
    m_successes.push_back({ rule, node, m_success_head[s] });
    m_success_head[s] = uint32_t(m_successes.size() - 1);
    set(slot, m_success_bits + rule);
}

ParseMemo::RegexRun const* ParseMemo::regex_run(Slot slot, LabelId rule) const
{
    for (uint32_t i = m_run_head[slot.index]; i != k_none; i = m_runs[i].next) {
        if (m_runs[i].rule == rule)
            return &m_runs[i].run;
    }
    return nullptr;
}

void ParseMemo::set_regex_run(Slot slot, LabelId rule, RegexRun run)
{
    uint32_t const s = slot.index;
    for (uint32_t i = m_run_head[s]; i != k_none; i = m_runs[i].next) {
        if (m_runs[i].rule == rule) {
            m_runs[i].run = run;
            return;
        }
    }
    m_runs.push_back({ rule, run, m_run_head[s] });
    m_run_head[s] = uint32_t(m_runs.size() - 1);
}

size_t ParseMemo::memory_bytes() const
{
    return m_slot_of.capacity() * sizeof(uint32_t) + m_bits.capacity() * sizeof(uint64_t)
        + (m_success_head.capacity() + m_run_head.capacity()) * sizeof(uint32_t)
        + m_successes.capacity() * sizeof(Success) + m_runs.capacity() * sizeof(Run);
}

}
