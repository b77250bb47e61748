#include "objects/Value.h"

#include <cassert>
#include <functional>

namespace zentu {

Value HeapObject::unwrap() const { return Value(); }

bool HeapObject::try_ref() const
{
    uint32_t count = m_references.load(std::memory_order_relaxed);
    while (count != 0) {
        if (m_references.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

WeakAnchor* HeapObject::weak_anchor() const
{
    WeakAnchor* anchor = m_anchor.load(std::memory_order_acquire);
    if (anchor)
        return anchor;
    auto* fresh = new WeakAnchor(const_cast<HeapObject*>(this));
    if (m_anchor.compare_exchange_strong(anchor, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    delete fresh;  // another thread made one first
    return anchor;
}

namespace {

// Freeing a value frees what it holds, and that what it holds: an array of
// arrays a million deep would take a million nested destructor calls. While
// one object is being freed on a thread, the objects its destructor lets go
// of wait in a list, and the outermost destroy frees them one after another.
// The list is chained through the waiting objects' anchor fields, which
// nothing reads once the count is zero, so it costs no memory, and the
// thread's state is plain data that outlives every other thread-local.
thread_local bool t_destroying = false;
thread_local HeapObject const* t_waiting = nullptr;

}

void HeapObject::destroy() const
{
    if (WeakAnchor* anchor = m_anchor.load(std::memory_order_acquire)) {
        anchor->clear();
        anchor->unref();
    }
    if (t_destroying) {
        m_anchor.store(reinterpret_cast<WeakAnchor*>(const_cast<HeapObject*>(t_waiting)), std::memory_order_relaxed);
        t_waiting = this;
        return;
    }
    t_destroying = true;
    delete this;
    while (HeapObject const* next = t_waiting) {
        t_waiting = reinterpret_cast<HeapObject const*>(next->m_anchor.load(std::memory_order_relaxed));
        delete next;
    }
    t_destroying = false;
}

HeapObject* WeakAnchor::lock_target()
{
    std::lock_guard lock(m_mutex);
    return m_target && m_target->try_ref() ? m_target : nullptr;
}

void WeakAnchor::clear()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

size_t ScriptString::hash() const
{
    size_t hash = m_hash.load(std::memory_order_relaxed);
    if (hash == 0) {
        hash = std::hash<Text>()(m_text) | 1;  // never 0, which means "not yet"
        m_hash.store(hash, std::memory_order_relaxed);
    }
    return hash;
}

Value Value::string_from_utf8(std::string_view utf8)
{
    Text text;
    utf8_to_utf16(utf8, text);
    return string(std::move(text));
}

Value Value::string(Text text) { return heap(new ScriptString(std::move(text))); }

Value Value::operator_marker(char16_t op)
{
    Value value(Kind::Operator);
    value.m_payload.op = op;
    return value;
}


}
