/*
 * Runs the animator's timed frame transitions. `run` records a transition with each view's current
 * frame and makes that transition the view's driver. A single frame-clock callback, added only
 * when none is ticking, steps every running transition through `State::tick`. The callback holds
 * `State` weakly, so once the animator is gone it returns false and the clock drops it. The
 * `driver` map decides which transition may move a view: a newer `run` overwrites the entry, and
 * the older transition then skips that view on every frame and at its end.
 */
#include "layout/Animator.h"

#include "layout/BoxView.h"
#include "layout/FrameClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace zentu {

namespace {

// Linear per field: an amount of 0 gives `from` and 1 gives `to`. For example, x going from 10 to
// 30 at an amount of 0.25 gives 15.
Rect interpolated(Rect const& from, Rect const& to, double amount)
{
    auto between = [amount](double a, double b) { return a + (b - a) * amount; };
    return { between(from.x, to.x), between(from.y, to.y), between(from.width, to.width),
        between(from.height, to.height) };
}

}

struct Animator::State {
    struct Move {
        std::shared_ptr<BoxView> view;
        Rect from;
        Rect to;
    };
    struct Transition {
        uint64_t id;
        std::vector<Move> moves;
        double start;
        double duration;
        CubicBezier curve;
        std::function<void()> completion;
    };

    explicit State(FrameClock& clock)
        : clock(clock)
    {
    }

    // True only while the view's driver entry still holds this transition's id.
    bool drives(Transition const& transition, BoxView const* view) const
    {
        auto found = driver.find(view);
        return found != driver.end() && found->second == transition.id;
    }

    bool tick(double frame_time)
    {
        std::vector<Transition> finished;
        for (auto& transition : running) {
            // For example, start 2.0, duration 0.5 and frame time 2.25 give progress 0.5. A
            // duration not above 0 gives 1.0, so the transition finishes on its first tick.
            double progress = transition.duration > 0 ? (frame_time - transition.start) / transition.duration : 1.0;
            // Written as `!(progress < 1.0)` so that a NaN progress also counts as finished.
            if (!(progress < 1.0)) {
                for (auto const& move : transition.moves) {
                    if (drives(transition, move.view.get()))
                        move.view->set_frame(move.to);
                }
                finished.push_back(std::move(transition));
                // Ids start at 1 (`++last_id`), so 0 never names a live transition and can mark
                // the moved-from slot.
                transition.id = 0;  // marks the emptied slot
                continue;
            }
            // A frame time before the start gives negative progress; it is clamped so the curve is
            // solved at 0.
            double const amount = transition.curve.solve(std::max(progress, 0.0));
            for (auto const& move : transition.moves) {
                if (drives(transition, move.view.get()))
                    move.view->set_frame(interpolated(move.from, move.to, amount));
            }
        }
        // Erasing happens after the loop so the iteration over `running` is not invalidated.
        std::erase_if(running, [](Transition const& transition) { return transition.id == 0; });
        // Only the views this transition still drives lose their entry, so a newer transition
        // keeps its claim on the rest.
        for (auto const& transition : finished) {
            for (auto const& move : transition.moves) {
                if (drives(transition, move.view.get()))
                    driver.erase(move.view.get());
            }
        }
        // Completions may start new transitions; those join `running` and
        // keep this callback alive.
        for (auto& transition : finished)
            transition.completion();
        // Completions that call `run` find `ticking` still true, so they add no second callback;
        // their transitions keep this one going through this check.
        ticking = !running.empty();
        return ticking;
    }

    FrameClock& clock;
    std::vector<Transition> running;  // in the order they began
    std::unordered_map<BoxView const*, uint64_t> driver;  // view -> the transition that moves it
    uint64_t last_id { 0 };
    bool ticking { false };
};

Animator::Animator(FrameClock& clock)
    : m_state(std::make_shared<State>(clock))
{
}

Animator::~Animator() = default;

void Animator::run(std::vector<std::shared_ptr<BoxView>> const& views, std::vector<Rect> const& targets,
    double duration, CubicBezier curve, std::function<void()> completion)
{
    auto& state = *m_state;
    // Non-finite durations (NaN or infinity) become 0. An empty completion becomes a no-op so
    // `tick` can always call it.
    State::Transition transition { ++state.last_id, {}, state.clock.now(), std::isfinite(duration) ? duration : 0.0,
        curve, completion ? std::move(completion) : [] {} };
    // Entries past the end of the shorter list are ignored.
    size_t const count = std::min(views.size(), targets.size());
    for (size_t i = 0; i < count; ++i) {
        if (!views[i])
            continue;
        transition.moves.push_back({ views[i], views[i]->frame(), targets[i] });
        // Overwrites any earlier driver. The move starts from the frame the view has now, which
        // may be part way through an older transition.
        state.driver[views[i].get()] = transition.id;
    }
    state.running.push_back(std::move(transition));

    if (!state.ticking) {
        state.ticking = true;
        state.clock.add_tick_callback([weak = std::weak_ptr<State>(m_state)](double frame_time) {
            auto alive = weak.lock();
            return alive && alive->tick(frame_time);
        });
    }
}

// Counts transitions whose views have all been taken over by newer ones too, until they reach
// their own end.
size_t Animator::running_count() const
{
    return m_state->running.size();
}

}
