#pragma once

#include "layout/FrameClock.h"
#include "platform/gtk/GtkWidgetRef.h"

#include <gtk/gtk.h>

#include <set>

namespace zentu {

// The frame clock of a widget's window: ticks at every frame the display
// draws, with the frame's time. The widget must be realized for ticks to
// come; they stop when it goes away or the clock does.
class GtkFrameClock final : public FrameClock {
public:
    explicit GtkFrameClock(GtkWidget* widget);
    ~GtkFrameClock() override;
    GtkFrameClock(GtkFrameClock const&) = delete;
    GtkFrameClock& operator=(GtkFrameClock const&) = delete;

    double now() const override;
    void add_tick_callback(Tick tick) override;

    // Frames that reached at least one tick callback.
    unsigned long ticked_frames() const { return m_ticked_frames; }

private:
    GtkWidgetRef m_widget;
    std::set<guint> m_tick_ids;  // the callbacks still registered
    unsigned long m_ticked_frames { 0 };
    gint64 m_last_counted_frame { -1 };
};

}
