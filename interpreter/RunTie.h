#pragma once

#include "interpreter/Executor.h"
#include "interpreter/Interpretation.h"

#include <functional>
#include <memory>
#include <mutex>

namespace zentu {

// The tie between a run and host work that answers it later from outside
// (a panel on screen, a request in flight). While the tie holds, the run is
// held open for the answer. The run's end (`Interpretation::stop`, a
// restart) cuts it: the run is no longer held, and the answer, whenever it
// comes, reaches nothing of the run left behind.
class RunTie {
public:
    // Made with `tie`.
    explicit RunTie(Interpretation& interpretation)
        : m_run(&interpretation)
        , m_hold(interpretation.executor())
    {
    }
    RunTie(RunTie const&) = delete;
    RunTie& operator=(RunTie const&) = delete;

    // A tie that the run's end cuts. Any thread.
    static std::shared_ptr<RunTie> tie(Interpretation& interpretation)
    {
        auto tie = std::make_shared<RunTie>(interpretation);
        interpretation.on_stop(tie, [weak = std::weak_ptr<RunTie>(tie)] {
            if (auto tie = weak.lock())
                tie->cut();
        });
        return tie;
    }

    // Calls `body` with the run, unless the tie was cut; then lets go. The
    // run cannot be torn down while `body` runs. Any thread.
    void answer(std::function<void(Interpretation&)> const& body)
    {
        std::lock_guard guard(m_mutex);
        if (m_run)
            body(*m_run);
        cut_locked();
    }
    void cut()
    {
        std::lock_guard guard(m_mutex);
        cut_locked();
    }

private:
    void cut_locked()
    {
        m_run = nullptr;
        m_hold.release();
    }

    std::mutex m_mutex;
    Interpretation* m_run;
    Executor::WorkHold m_hold;
};

}
