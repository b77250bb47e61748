#pragma once

#include <gtk/gtk.h>

#include <utility>

namespace zentu {

// Owns one reference on a widget. A new widget's floating reference is
// sunk, so the holder, not the first container it lands in, keeps it
// alive: views move between containers and must survive the moment in
// between.
class GtkWidgetRef {
public:
    GtkWidgetRef() = default;
    explicit GtkWidgetRef(GtkWidget* widget)
        : m_widget(widget ? GTK_WIDGET(g_object_ref_sink(widget)) : nullptr)
    {
    }
    ~GtkWidgetRef() { reset(); }
    GtkWidgetRef(GtkWidgetRef const& other)
        : m_widget(other.m_widget ? GTK_WIDGET(g_object_ref(other.m_widget)) : nullptr)
    {
    }
    GtkWidgetRef(GtkWidgetRef&& other) noexcept
        : m_widget(std::exchange(other.m_widget, nullptr))
    {
    }
    GtkWidgetRef& operator=(GtkWidgetRef other) noexcept
    {
        std::swap(m_widget, other.m_widget);
        return *this;
    }

    GtkWidget* get() const { return m_widget; }
    explicit operator bool() const { return m_widget; }
    void reset()
    {
        if (m_widget)
            g_object_unref(std::exchange(m_widget, nullptr));
    }

private:
    GtkWidget* m_widget { nullptr };
};

}
