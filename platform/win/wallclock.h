// The date as the settable clock gives it.
#pragma once

#include <cstdint>

namespace orv::win {

// Milliseconds since 1970-01-01 00:00 UTC: the system's wall clock, or, while
// a ManualClock (clock.h) is in charge, its count read as such, so that tests
// set the date. Safe from any thread.
std::int64_t unixMs();

}  // namespace orv::win
