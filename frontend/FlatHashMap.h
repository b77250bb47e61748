#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentu {

// An open-addressing hash map from a non-zero 64-bit key to a small value,
// for the parser's memo tables: millions of small entries, no erasure, and
// lookups on every rule attempt, where a node-based map costs an allocation
// per entry and a cache miss per probe.
template<typename Value>
class FlatHashMap {
public:
    explicit FlatHashMap(size_t initial_capacity = 1024)
    {
        size_t capacity = 16;
        while (capacity < initial_capacity * 2)
            capacity <<= 1;
        m_slots.assign(capacity, Slot {});
        m_mask = capacity - 1;
    }

    // nullptr when absent.
    Value const* find(uint64_t key) const
    {
        for (size_t i = hash(key) & m_mask;; i = (i + 1) & m_mask) {
            Slot const& slot = m_slots[i];
            if (slot.key == key)
                return &slot.value;
            if (slot.key == 0)
                return nullptr;
        }
    }

    void insert_or_assign(uint64_t key, Value value)
    {
        if ((m_size + 1) * 4 > m_slots.size() * 3)
            grow();
        for (size_t i = hash(key) & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.key == key) {
                slot.value = value;
                return;
            }
            if (slot.key == 0) {
                slot.key = key;
                slot.value = value;
                ++m_size;
                return;
            }
        }
    }

    size_t size() const { return m_size; }
    size_t memory_bytes() const { return m_slots.size() * sizeof(Slot); }

private:
    struct Slot {
        uint64_t key { 0 };
        Value value {};
    };

    static size_t hash(uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return size_t(key);
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.size() * 2, Slot {});
        m_mask = m_slots.size() - 1;
        m_size = 0;
        for (Slot const& slot : old) {
            if (slot.key != 0)
                insert_or_assign(slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask { 0 };
    size_t m_size { 0 };
};

}
