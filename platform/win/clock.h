// The one place that says what time it is.
//
// Everything that waits or compares durations (window timers, "more than
// 1000 ms ago", autosave) reads Clock::nowMs(). It is a monotonic count of
// milliseconds, not a date. By default it follows the steady system clock;
// while a ManualClock exists, time stands still until the test moves it.
#pragma once

#include <cstdint>

namespace orv::win {

class Clock {
 public:
  // Milliseconds of the current clock. Safe from any thread.
  static std::int64_t nowMs();
  // True while a ManualClock is in charge.
  static bool isManual();

  Clock() = delete;
};

// Replaces wall time for as long as it lives (one at a time). Window timers
// then fire only when the test advances the clock. Create, advance and destroy
// it on the UI thread.
class ManualClock {
 public:
  explicit ManualClock(std::int64_t startMs = 0);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Moves time forward by ms. Every window timer that falls due on the way
  // fires in order of its due time, each with nowMs() reading its due time.
  // Throws std::logic_error off the UI thread.
  void advance(std::int64_t ms);
  std::int64_t nowMs() const;
};

}  // namespace orv::win
