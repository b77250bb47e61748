#include "layout/FrameClock.h"

namespace zentu {

void ManualFrameClock::tick(double time)
{
    m_now = time;
    auto frame = std::move(m_ticks);
    m_ticks.clear();
    std::vector<Tick> kept;
    for (auto& tick : frame) {
        if (tick(time))
            kept.push_back(std::move(tick));
    }
    // Those added while the frame ran go after the ones that stay.
    for (auto& added : m_ticks)
        kept.push_back(std::move(added));
    m_ticks = std::move(kept);
}

}
