#pragma once
// What the time-averaging block needs besides the block base: the values of
// one averaging period and the check of an averaging time.

#include <cmath>
#include <cstdint>
#include <optional>

namespace orv::logic {

// The values of one averaging period, folded in as they arrive: their count,
// their sum and the sum of their squares, each accumulated in single precision
// in arrival order. That gives the same figures a list of the values would give
// at the end of the period, in constant memory however many values arrive.
class PeriodValues {
public:
    void add(float x) {
        ++count_;
        sum_ += x;
        squares_ += x * x;
    }
    void clear() { *this = PeriodValues(); }
    bool empty() const { return count_ == 0; }
    std::uint64_t count() const { return count_; }

    // The arithmetic mean, or with rms the root mean square; 0 for no values.
    float result(bool rms) const {
        if (count_ == 0) return 0.0f;
        const float n = static_cast<float>(count_);
        if (!rms) return sum_ / n;
        const float meanSquare = squares_ / n;
        return std::sqrt(meanSquare);
    }

private:
    std::uint64_t count_ = 0;
    float sum_ = 0.0f;
    float squares_ = 0.0f;
};

// The timer period in milliseconds for an averaging time in seconds (the
// product truncated), or nothing when the time gives no usable period: not a
// number, zero or below, under a millisecond, or beyond what a timer can wait.
inline std::optional<std::uint32_t> PeriodMs(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0f) return std::nullopt;
    const float ms = std::trunc(seconds * 1000.0f);
    if (ms < 1.0f || ms >= 2147483648.0f) return std::nullopt;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace orv::logic
