#pragma once
// The stand's clock: seconds since the stand started, and the wall-clock
// second at which it started. Tests drive a ManualClock by hand; the embedded
// server runs on real time.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orv::dataserver {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the stand started; never below 0.
    virtual double seconds() const = 0;
    // Whole seconds since 1970 at which the stand started.
    virtual std::int64_t startEpochSeconds() const = 0;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(double seconds = 0.0, std::int64_t startEpochSeconds = 1'700'000'000)
        : seconds_(seconds < 0 ? 0 : seconds), start_(startEpochSeconds) {}

    double seconds() const override { return seconds_.load(std::memory_order_acquire); }
    std::int64_t startEpochSeconds() const override { return start_; }

    void set(double seconds) { seconds_.store(seconds < 0 ? 0 : seconds, std::memory_order_release); }
    void advance(double by) { set(seconds() + by); }

private:
    std::atomic<double> seconds_;
    std::int64_t start_;
};

// Real time: a monotonic clock from construction, the start stamped from the
// system clock. The Server control's library runs the process's stand on the
// window layer's clock instead, so that a test's manual window clock and the
// stand agree; this one serves users without a window layer.
class RealTimeClock : public Clock {
public:
    RealTimeClock();
    double seconds() const override;
    std::int64_t startEpochSeconds() const override { return start_; }

private:
    std::chrono::steady_clock::time_point origin_;
    std::int64_t start_;
};

}  // namespace orv::dataserver
