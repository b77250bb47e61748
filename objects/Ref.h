#pragma once

#include "objects/Value.h"

#include <utility>

namespace zentu {

// An owning pointer to a heap object (one reference count).
template<typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* object)  // takes a new reference
        : m_object(object)
    {
        if (m_object)
            m_object->ref();
    }
    Ref(Ref const& other)
        : Ref(other.m_object)
    {
    }
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            m_object->unref();
    }

    // Wraps an object whose reference the caller already holds.
    static Ref adopt(T* object)
    {
        Ref ref;
        ref.m_object = object;
        return ref;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    Value value() const { return Value::heap(m_object); }

private:
    T* m_object { nullptr };
};

// A non-owning pointer that knows when its object is gone: the back
// references of the object model (an object's creating scope, an instance's
// derived part), which must not keep their target alive.
template<typename T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* object) { reset(object); }
    WeakRef(WeakRef const& other) { *this = other; }
    WeakRef& operator=(WeakRef const& other)
    {
        if (this != &other) {
            release();
            m_anchor = other.m_anchor;
            if (m_anchor)
                m_anchor->ref();
        }
        return *this;
    }
    ~WeakRef() { release(); }

    void reset(T* object)
    {
        release();
        if (object) {
            m_anchor = object->weak_anchor();
            m_anchor->ref();
        }
    }
    // The object, while it lives.
    Ref<T> strong() const
    {
        if (!m_anchor)
            return {};
        return Ref<T>::adopt(static_cast<T*>(m_anchor->lock_target()));
    }
    bool is_set() const { return m_anchor != nullptr; }

private:
    void release()
    {
        if (m_anchor)
            m_anchor->unref();
        m_anchor = nullptr;
    }

    WeakAnchor* m_anchor { nullptr };
};

}
