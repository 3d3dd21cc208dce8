/*
 * Measures elapsed time on the steady clock, which changes of the system time do not move; the
 * system clock is read once, at construction.
 */
#include "platform/dataserver/clock.h"

namespace orv::dataserver {

RealTimeClock::RealTimeClock()
    : origin_(std::chrono::steady_clock::now()),
      start_(std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count()) {}

double RealTimeClock::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

}  // namespace orv::dataserver
