#pragma once

#include "objects/ScriptObject.h"

#include <functional>

namespace zentu {

// The global "date": today's date, date arithmetic and formatting, day
// differences, month facts, and the month grid of calendar views (weeks from
// Monday to Sunday, padded with the neighbouring months' days). Dates use the
// current calendar, locale and time zone.
Ref<ScriptObject> make_dates_library();

// What "now" is (milliseconds since 1970), for tests that need a fixed
// today; an empty function restores the clock.
void set_dates_library_clock(std::function<double()> now);

}
