#pragma once

#include "objects/Ref.h"
#include "objects/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zentu {

// Keys of script objects: strings and numbers compare by value within their
// kind (the number 1 and the text "1" are different keys); anything else
// (null, objects) is the key it is.
struct ValueKeyHash {
    size_t operator()(Value const& key) const;
};
struct ValueKeyEqual {
    bool operator()(Value const& a, Value const& b) const;
};

// A map from key to value that remembers insertion order, so that JSON text
// and log descriptions of objects come out the same every time. Most maps
// are small (an object's few properties): those are searched in order, and
// a hash index is built only once a map grows past a handful of entries.
class OrderedMap {
public:
    OrderedMap() = default;
    OrderedMap(OrderedMap const& other);
    OrderedMap& operator=(OrderedMap const& other);
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    Value const* find(Value const& key) const;
    Value* find(Value const& key) { return const_cast<Value*>(static_cast<OrderedMap const*>(this)->find(key)); }
    bool contains(Value const& key) const { return find(key) != nullptr; }
    // Inserts at the end, or replaces the value in place.
    void set(Value const& key, Value value);
    bool erase(Value const& key);
    size_t size() const { return m_size; }

    // Visits the entries in insertion order.
    template<typename Visit>
    void for_each(Visit&& visit) const
    {
        for (auto const& entry : m_entries) {
            if (entry)
                visit(entry->first, entry->second);
        }
    }
    // Entries by position, for walks that cannot hold a callback open (a
    // walk with a stack of its own): positions run up to `slot_count()`,
    // and an erased entry's position gives nullptr.
    size_t slot_count() const { return m_entries.size(); }
    std::pair<Value, Value> const* slot(size_t position) const
    {
        auto const& entry = m_entries[position];
        return entry ? &*entry : nullptr;
    }
    // Erases every entry for which `predicate(key, value)` holds.
    void erase_if(std::function<bool(Value const&, Value const&)> const& predicate);

private:
    static constexpr size_t k_index_threshold = 8;
    using Index = std::unordered_map<Value, size_t, ValueKeyHash, ValueKeyEqual>;

    std::optional<size_t> position_of(Value const& key) const;
    void compact();
    void build_index();

    std::vector<std::optional<std::pair<Value, Value>>> m_entries;  // erased entries are empty
    size_t m_size { 0 };
    std::unique_ptr<Index> m_index;  // key -> position, once the map is large
};

}

namespace zentu {

// A map that is not a script object: a parameter record ("identifier",
// "value"), a JSON object on its way in or out.
class HostMap final : public HeapObject {
public:
    HostMap()
        : HeapObject(Type::Map)
    {
    }
    static Ref<HostMap> make() { return Ref<HostMap>(new HostMap()); }

    OrderedMap& entries() { return m_entries; }
    OrderedMap const& entries() const { return m_entries; }

private:
    OrderedMap m_entries;
};

inline HostMap& Value::as_map() const
{
    assert(is_map());
    return *static_cast<HostMap*>(as_heap());
}

}
