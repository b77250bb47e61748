#include "frontend/ParseMemo.h"

namespace zentu {

ParseMemo::ParseMemo(size_t text_length, size_t rule_count, Grammar::AlternativeIds alternatives)
    : m_alternatives(std::move(alternatives))
    , m_alternative_count(m_alternatives.count)
    , m_rule_count(rule_count)
    , m_words((m_alternative_count + 2 * rule_count + 63) / 64)
    , m_slot_of(text_length + 1, k_none)
{
    // Bits per slot: failed alternatives, failed rules, rules with a success.
    m_alternatives.base.resize(rule_count, 0);
    m_alternatives.tracked.resize(rule_count, 0);
    // At most one slot per position (in practice one in two or three), and a
    // few successes per slot. Large reservations are mapped, not touched,
    // until used, so reserving the bound costs little while growing would
    // copy everything.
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

void ParseMemo::set_success(uint32_t s, LabelId rule, uint32_t node)
{
    if (test(s, m_alternative_count + m_rule_count + rule)) {
        for (uint32_t i = m_success_head[s]; i != k_none; i = m_successes[i].next) {
            if (m_successes[i].rule == rule) {
                m_successes[i].node = node;
                return;
            }
        }
    }
    m_successes.push_back({ rule, node, m_success_head[s] });
    m_success_head[s] = uint32_t(m_successes.size() - 1);
    set(s, m_alternative_count + m_rule_count + rule);
}

ParseMemo::RegexRun const* ParseMemo::regex_run(uint32_t s, LabelId rule) const
{
    for (uint32_t i = m_run_head[s]; i != k_none; i = m_runs[i].next) {
        if (m_runs[i].rule == rule)
            return &m_runs[i].run;
    }
    return nullptr;
}

void ParseMemo::set_regex_run(uint32_t s, LabelId rule, RegexRun run)
{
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
