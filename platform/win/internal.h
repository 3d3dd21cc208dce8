// Private glue between the handle table, the message queue, the timers and the clock.
#pragma once

#include "platform/win/types.h"

#include <cstdint>

namespace orv::win {
class Window;
}

namespace orv::win::detail {

// The object of a live handle, or null.
Window* liveWindow(HWND hwnd);
// Cancels every timer of the window (it is being destroyed).
void killWindowTimers(HWND hwnd);

// Fires, in order, every timer due up to and including untilMs of manual
// time, moving the manual clock to each timer's due time as it fires.
void fireManualTimers(std::int64_t untilMs);
// Shifts every armed timer by (toMs - fromMs) when the clock changes hands,
// so a timer keeps the time it had left.
void rebaseTimers(std::int64_t fromMs, std::int64_t toMs);
// Sets the manual time (never backwards).
void setManualNow(std::int64_t ms);

}  // namespace orv::win::detail
