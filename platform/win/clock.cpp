#include "platform/win/clock.h"
#include "platform/win/wallclock.h"

#include "platform/win/internal.h"
#include "platform/win/window.h"

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace orv::win {

namespace {

std::atomic<bool> g_manual{false};
std::atomic<std::int64_t> g_manualNow{0};

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace detail {

void setManualNow(std::int64_t ms) {
  std::int64_t current = g_manualNow.load();
  while (ms > current && !g_manualNow.compare_exchange_weak(current, ms)) {
  }
}

}  // namespace detail

std::int64_t Clock::nowMs() {
  return g_manual.load(std::memory_order_acquire) ? g_manualNow.load() : steadyMs();
}

std::int64_t unixMs() {
  using namespace std::chrono;
  if (g_manual.load(std::memory_order_acquire)) return g_manualNow.load();
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool Clock::isManual() { return g_manual.load(std::memory_order_acquire); }

ManualClock::ManualClock(std::int64_t startMs) {
  if (g_manual.load()) throw std::logic_error("a manual clock is already in charge");
  const std::int64_t realNow = steadyMs();
  g_manualNow.store(startMs);
  g_manual.store(true, std::memory_order_release);
  detail::rebaseTimers(realNow, startMs);
}

ManualClock::~ManualClock() {
  const std::int64_t manualNow = g_manualNow.load();
  const std::int64_t realNow = steadyMs();
  g_manual.store(false, std::memory_order_release);
  detail::rebaseTimers(manualNow, realNow);
}

void ManualClock::advance(std::int64_t ms) {
  // Timer handlers run on the UI thread only.
  if (!isUiThread()) throw std::logic_error("the manual clock is advanced on the UI thread");
  if (ms <= 0) return;  // time never runs backwards
  const std::int64_t target = g_manualNow.load() + ms;
  detail::fireManualTimers(target);
  detail::setManualNow(target);
}

std::int64_t ManualClock::nowMs() const { return g_manualNow.load(); }

}  // namespace orv::win
