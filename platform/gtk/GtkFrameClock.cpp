/*
 * Ties the layout's frame clock to the frame clock of a GTK widget's window. now() reads the time
 * of the frame being drawn, or the monotonic clock when the widget has no frame clock yet. Each
 * tick callback is registered on the widget with a heap record that GTK's destroy notify frees.
 * The ids in m_tick_ids let the destructor remove the callbacks still registered.
 */
#include "platform/gtk/GtkFrameClock.h"

#include <memory>

namespace zentu {

GtkFrameClock::GtkFrameClock(GtkWidget* widget)
    : m_widget(GtkWidgetRef::ref(widget))
{
}

GtkFrameClock::~GtkFrameClock()
{
    // Iterates a copy, since the destroy notify below erases ids from m_tick_ids.
    for (guint id : std::set<guint>(m_tick_ids))
        gtk_widget_remove_tick_callback(m_widget.get(), id);
}

double GtkFrameClock::now() const
{
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(m_widget.get()))
        return double(gdk_frame_clock_get_frame_time(clock)) / G_USEC_PER_SEC;
    return double(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

void GtkFrameClock::add_tick_callback(Tick tick)
{
    struct Registration {
        GtkFrameClock* clock;
        Tick tick;
        guint id { 0 };
    };
    auto* registration = new Registration { this, std::move(tick) };
    registration->id = gtk_widget_add_tick_callback(m_widget.get(), [](GtkWidget*, GdkFrameClock* frame_clock, gpointer data) -> gboolean {
        auto* registration = static_cast<Registration*>(data);
        GtkFrameClock& self = *registration->clock;
        gint64 const frame = gdk_frame_clock_get_frame_counter(frame_clock);
        // Several callbacks can run in one frame: two callbacks on frame 7 count it once.
        if (frame != self.m_last_counted_frame) {
            self.m_last_counted_frame = frame;
            ++self.m_ticked_frames;
        }
        double const time = double(gdk_frame_clock_get_frame_time(frame_clock)) / G_USEC_PER_SEC;
        return registration->tick(time) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }, registration, [](gpointer data) {
        auto* registration = static_cast<Registration*>(data);
        registration->clock->m_tick_ids.erase(registration->id);
        delete registration;
    });
    // The id is known only once the add returns, so it is recorded here, after the record has been
    // handed to GTK.
    m_tick_ids.insert(registration->id);
}

}
