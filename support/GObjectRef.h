#pragma once

#include <glib-object.h>

#include <utility>

namespace zentu {

// Owns one reference on a GObject of type T. How the reference is come by
// is said where the holder is made, since GLib hands them out three ways:
// - adopt: the caller already owns one (a *_new result, a transfer-full
//   return), and the holder takes it over;
// - ref: the object is someone else's, and the holder adds its own;
// - sink: a new widget's floating reference is sunk, so the holder, not
//   the first container it lands in, keeps it alive (views move between
//   containers and must survive the moment in between).
// Copies add a reference; moves carry it over.
template<typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    ~GObjectRef() { reset(); }

    static GObjectRef adopt(T* object)
    {
        GObjectRef holder;
        holder.m_object = object;
        return holder;
    }
    static GObjectRef ref(T* object)
    {
        GObjectRef holder;
        holder.m_object = object ? static_cast<T*>(g_object_ref(object)) : nullptr;
        return holder;
    }
    static GObjectRef sink(T* object)
    {
        GObjectRef holder;
        holder.m_object = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return holder;
    }

    GObjectRef(GObjectRef const& other)
        : m_object(other.m_object ? static_cast<T*>(g_object_ref(other.m_object)) : nullptr)
    {
    }
    GObjectRef(GObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectRef& operator=(GObjectRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }

    // Gives the reference up to the caller, who must drop it: for a holder
    // whose last reference has to go on another thread.
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }
    void reset()
    {
        if (m_object)
            g_object_unref(std::exchange(m_object, nullptr));
    }

private:
    T* m_object { nullptr };
};

}
