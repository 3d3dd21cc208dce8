#pragma once
// What the data server's tests share: pi, and the samples of the sine channel
// ("Синус", 2 sin(2 pi 1000 t) at 25 kHz) their stands carry.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace dstest {

inline constexpr double kPi = std::numbers::pi;

// The test formula, written out: 2 sin(2 pi 1000 t) at t = n / 25000.
inline float sineSample(std::int64_t n) {
    const double t = static_cast<double>(n) / 25000.0;
    return static_cast<float>(0.0 + 2.0 * std::sin(2.0 * kPi * 1000.0 * t + 0.0));
}

}  // namespace dstest
