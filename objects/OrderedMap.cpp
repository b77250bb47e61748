/*
 * Keeps values by key in insertion order. Entries live in a vector of optional slots, and an erase
 * leaves an empty slot, so the positions of the others never move. Lookups scan the slots until
 * the live count passes k_index_threshold; from then on a hash index maps each key to its slot.
 * When more than half the slots are empty, compaction squeezes them out and rebuilds the index.
 * Keys match by number value, by string text, by heap identity, or by kind alone for the other
 * kinds.
 */
#include "objects/OrderedMap.h"

namespace zentu {

size_t ValueKeyHash::operator()(Value const& key) const
{
    switch (key.kind()) {
    case Value::Kind::Number:
        // ValueKeyEqual counts 0 and -0 as equal, so they must hash alike.
        return std::hash<double>()(key.as_number() == 0 ? 0.0 : key.as_number());  // 0 and -0 are one key
    case Value::Kind::Heap:
        if (key.is_string())
            return static_cast<ScriptString const*>(key.as_heap())->hash();
        return std::hash<void const*>()(key.as_heap());
    case Value::Kind::Operator:
        return std::hash<char16_t>()(key.as_operator());
    default:
        return size_t(key.kind());
    }
}

bool ValueKeyEqual::operator()(Value const& a, Value const& b) const
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::Kind::Number:
        return a.as_number() == b.as_number();
    case Value::Kind::Operator:
        return a.as_operator() == b.as_operator();
    case Value::Kind::Heap:
        if (a.as_heap() == b.as_heap())
            return true;
        // Two different heap objects match only when both are strings with the same text.
        return a.is_string() && b.is_string() && a.as_string() == b.as_string();
    default:
        return true;
    }
}

OrderedMap::OrderedMap(OrderedMap const& other)
    : m_entries(other.m_entries)
    , m_size(other.m_size)
{
    // The copied entries keep their empty slots, so the copied index positions still point at the
    // right entries.
    if (other.m_index)
        m_index = std::make_unique<Index>(*other.m_index);
}

OrderedMap& OrderedMap::operator=(OrderedMap const& other)
{
    if (this != &other) {
        // Built as a full copy first: if copying throws, *this is left untouched.
        OrderedMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::optional<size_t> OrderedMap::position_of(Value const& key) const
{
    if (m_index) {
        auto it = m_index->find(key);
        return it == m_index->end() ? std::nullopt : std::optional<size_t>(it->second);
    }
    // Keys are unique, so the order of the search does not matter; the
    // newest first finds a scope's own variables before the libraries bound
    // into it at the start.
    ValueKeyEqual equal;
    for (size_t i = m_entries.size(); i-- > 0;) {
        // Empty slots from erased keys are skipped.
        if (m_entries[i] && equal(m_entries[i]->first, key))
            return i;
    }
    return std::nullopt;
}

Value const* OrderedMap::find(Value const& key) const
{
    auto position = position_of(key);
    return position ? &m_entries[*position]->second : nullptr;
}

void OrderedMap::set(Value const& key, Value value)
{
    if (auto position = position_of(key)) {
        // An existing key keeps its slot, so order stays the order of first insertion.
        m_entries[*position]->second = std::move(value);
        return;
    }
    // The new entry's position is the current size, recorded before the entry is appended.
    if (m_index)
        m_index->emplace(key, m_entries.size());
    m_entries.emplace_back(std::in_place, key, std::move(value));
    ++m_size;
    // The threshold is compared with the live count, not the slot count.
    if (!m_index && m_size > k_index_threshold)
        build_index();
}

bool OrderedMap::erase(Value const& key)
{
    auto position = position_of(key);
    if (!position)
        return false;
    // The slot is emptied rather than removed, so later positions and the index stay valid.
    m_entries[*position].reset();
    if (m_index)
        m_index->erase(key);
    --m_size;
    // For example, 40 slots with 19 live compacts, but 20 live does not.
    if (m_entries.size() > 16 && m_size < m_entries.size() / 2)
        compact();
    return true;
}

void OrderedMap::erase_if(std::function<bool(Value const&, Value const&)> const& predicate)
{
    // Keys are collected first, because erasing during the walk could compact the entries being
    // walked.
    std::vector<Value> doomed;
    for_each([&](Value const& key, Value const& value) {
        if (predicate(key, value))
            doomed.push_back(key);
    });
    for (auto const& key : doomed)
        erase(key);
}

void OrderedMap::compact()
{
    std::erase_if(m_entries, [](auto const& entry) { return !entry.has_value(); });
    // Compaction shifts positions, so an index built before it would point at wrong slots.
    if (m_index)
        build_index();
}

void OrderedMap::build_index()
{
    m_index = std::make_unique<Index>();
    m_index->reserve(m_size * 2);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i])
            m_index->emplace(m_entries[i]->first, i);
    }
}

}
