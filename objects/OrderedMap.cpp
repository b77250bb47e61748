#include "objects/OrderedMap.h"

namespace zentu {

size_t ValueKeyHash::operator()(Value const& key) const
{
    switch (key.kind()) {
    case Value::Kind::Number:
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
        if (a.is_string() && b.is_string())
            return a.as_string() == b.as_string();
        return a.as_heap() == b.as_heap();
    default:
        return true;
    }
}

Value const* OrderedMap::find(Value const& key) const
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second]->second;
}

Value* OrderedMap::find(Value const& key)
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second]->second;
}

void OrderedMap::set(Value const& key, Value value)
{
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_entries[it->second]->second = std::move(value);
        return;
    }
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(std::in_place, key, std::move(value));
}

bool OrderedMap::erase(Value const& key)
{
    auto it = m_index.find(key);
    if (it == m_index.end())
        return false;
    m_entries[it->second].reset();
    m_index.erase(it);
    if (m_entries.size() > 16 && m_index.size() < m_entries.size() / 2)
        compact();
    return true;
}

void OrderedMap::erase_if(std::function<bool(Value const&, Value const&)> const& predicate)
{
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
    std::vector<std::optional<std::pair<Value, Value>>> entries;
    entries.reserve(m_index.size());
    m_index.clear();
    for (auto& entry : m_entries) {
        if (!entry)
            continue;
        m_index.emplace(entry->first, entries.size());
        entries.push_back(std::move(entry));
    }
    m_entries = std::move(entries);
}

}
