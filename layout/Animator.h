#pragma once

#include "layout/CubicBezier.h"
#include "layout/Rect.h"

#include <functional>
#include <memory>
#include <vector>

namespace zentu {

class BoxView;
class FrameClock;

// Moves sets of views to new frames in timed transitions along a cubic
// Bézier timing curve, one step per frame of a frame clock. All views of a
// transition move together; when its time is up they stand exactly on
// their targets and its completion runs, once.
//
// Transitions overlap freely. A view that a newer transition moves is
// driven by the newer one only, from the frame it had when that one began;
// the older transition keeps its other views and still completes at its
// own end. Main thread only.
class Animator {
public:
    // The clock must outlive the animator; ticks that arrive after the
    // animator is gone do nothing and stop.
    explicit Animator(FrameClock& clock);
    ~Animator();
    Animator(Animator const&) = delete;
    Animator& operator=(Animator const&) = delete;

    // Starts moving views[i] from its current frame to targets[i], for the
    // pairs present in both lists (views that are null are left out). The
    // transition begins at the clock's present time and lasts `duration`
    // seconds; a duration that is not above 0 puts every view on its target
    // at the next frame. `completion` runs after the views have reached
    // their targets.
    void run(std::vector<std::shared_ptr<BoxView>> const& views, std::vector<Rect> const& targets, double duration,
        CubicBezier curve, std::function<void()> completion);

    // Transitions started and not yet completed.
    size_t running_count() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
