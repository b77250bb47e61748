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

void HeapObject::destroy() const
{
    if (WeakAnchor* anchor = m_anchor.load(std::memory_order_acquire)) {
        anchor->clear();
        anchor->unref();
    }
    delete this;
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

Value Value::heap(HeapObject* object)
{
    if (!object)
        return Value();
    Value value(Kind::Heap);
    object->ref();
    value.m_payload.object = object;
    return value;
}

Value::Value(Value const& other)
    : m_kind(other.m_kind)
    , m_flavour(other.m_flavour)
{
    m_payload = other.m_payload;
    if (m_kind == Kind::Heap)
        m_payload.object->ref();
}

Value::Value(Value&& other) noexcept
    : m_kind(other.m_kind)
    , m_flavour(other.m_flavour)
{
    m_payload = other.m_payload;
    other.m_kind = Kind::Missing;
}

Value& Value::operator=(Value const& other)
{
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        if (m_kind == Kind::Heap)
            m_payload.object->unref();
        m_kind = other.m_kind;
        m_flavour = other.m_flavour;
        m_payload = other.m_payload;
        other.m_kind = Kind::Missing;
    }
    return *this;
}

Value::~Value()
{
    if (m_kind == Kind::Heap)
        m_payload.object->unref();
}

double Value::as_number() const
{
    assert(is_number());
    return m_payload.number;
}

char16_t Value::as_operator() const
{
    assert(is_operator());
    return m_payload.op;
}

Text const& Value::as_string() const
{
    assert(is_string());
    return static_cast<ScriptString const*>(m_payload.object)->text();
}

HostList& Value::as_list() const
{
    assert(is_list());
    return *static_cast<HostList*>(m_payload.object);
}

HeapObject* Value::as_heap() const
{
    assert(is_heap());
    return m_payload.object;
}

}
