/*
 * Turns 32-bit numbers from a replaceable engine into floats of a half-open range. One mutex
 * covers both the bounds and the engine call, so a draw cannot mix the bounds of two SetRange
 * calls.
 */
#include "components/generators/common/randomsource.h"

#include <cmath>
#include <memory>
#include <random>

namespace orv::gen {

RandomSource::Engine RandomSource::SystemEngine() {
    auto device = std::make_shared<std::random_device>();
    return [device] { return static_cast<std::uint32_t>((*device)()); };
}

RandomSource::RandomSource(Engine engine, float minimum, float maximum)
    : engine_(std::move(engine)), minimum_(minimum), maximum_(maximum) {}

bool RandomSource::SetRange(float minimum, float maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) return false;
    std::lock_guard lock(mutex_);
    minimum_ = minimum;
    maximum_ = maximum;
    return true;
}

float RandomSource::Minimum() const {
    std::lock_guard lock(mutex_);
    return minimum_;
}

float RandomSource::Maximum() const {
    std::lock_guard lock(mutex_);
    return maximum_;
}

float RandomSource::Draw(std::uint32_t r, float a, float b) {
    // In double, r / 2^32 is exact and below 1: r = 2^31 over [-1, 1) gives 0.
    const double x = static_cast<double>(a) + (static_cast<double>(b) - a) * (static_cast<double>(r) / 4294967296.0);
    // r = 4294967295 over [-1, 1) rounds to 1.0f here, hence the step down.
    const auto v = static_cast<float>(x);
    // Rounded up to b: the largest float below it.
    return v < b ? v : std::nextafter(b, a);
}

float RandomSource::Draw() {
    std::lock_guard lock(mutex_);
    // Without an engine r is 0, which yields the minimum.
    return Draw(engine_ ? engine_() : 0u, minimum_, maximum_);
}

}  // namespace orv::gen
