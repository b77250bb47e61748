#pragma once

#include <functional>
#include <vector>

namespace zentu {

// The display's frame clock, as the animation sees it: the time of the
// current frame, and a callback at every frame. The desktop drives it from
// the window's frame clock; tests and headless runs drive a manual one.
//
// Everything happens on the main thread.
class FrameClock {
public:
    // Called with the frame time in seconds; returns whether it wants the
    // next frame too.
    using Tick = std::function<bool(double frame_time)>;

    virtual ~FrameClock() = default;

    // The time, in seconds, that animations use now: the current frame's
    // time inside a frame, else that of the latest frame.
    virtual double now() const = 0;
    // Calls `tick` at every frame, from the next one on, until it returns
    // false.
    virtual void add_tick_callback(Tick tick) = 0;
};

// A frame clock whose frames are made by hand.
class ManualFrameClock final : public FrameClock {
public:
    explicit ManualFrameClock(double start_time = 0)
        : m_now(start_time)
    {
    }

    double now() const override { return m_now; }
    void add_tick_callback(Tick tick) override { m_ticks.push_back(std::move(tick)); }

    // One frame at `time`: every tick callback once, in the order they were
    // added. Callbacks added during the frame first run in the next one.
    void tick(double time);
    size_t tick_callback_count() const { return m_ticks.size(); }

private:
    double m_now;
    std::vector<Tick> m_ticks;
};

}
