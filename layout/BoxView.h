#pragma once

#include "layout/Rect.h"

#include <vector>

namespace zentu {

// What the layout needs of a native view: its frame, read and set. The box
// views, video views, scroll views and text fields of the desktop implement
// it; the geometry and the animation know nothing else about them.
//
// Frames are set on the main thread only.
class BoxView {
public:
    virtual ~BoxView() = default;

    virtual Rect frame() const = 0;
    virtual void set_frame(Rect const& frame) = 0;
};

// A view that only remembers: its frame, and every frame it was given, in
// order. Stands in for native views where there is no display.
class RecordingBoxView final : public BoxView {
public:
    RecordingBoxView() = default;
    explicit RecordingBoxView(Rect frame)
        : m_frame(frame)
    {
    }

    Rect frame() const override { return m_frame; }
    void set_frame(Rect const& frame) override
    {
        m_frame = frame;
        m_history.push_back(frame);
    }

    std::vector<Rect> const& history() const { return m_history; }
    void clear_history() { m_history.clear(); }

private:
    Rect m_frame;
    std::vector<Rect> m_history;
};

}
