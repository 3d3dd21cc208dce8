#pragma once
// Uniform draws in [a, b) from 32-bit numbers of an engine: the system's
// random source by default, one of a test's own in its place. A range whose
// lower end is not below its upper end is refused, so a draw always ends.

#include <cstdint>
#include <functional>
#include <mutex>

namespace orv::gen {

class RandomSource {
public:
    // 32-bit numbers; the default reads the operating system's random source.
    using Engine = std::function<std::uint32_t()>;
    static Engine SystemEngine();

    explicit RandomSource(Engine engine = SystemEngine(), float minimum = -1.0f, float maximum = 1.0f);

    // False (and the range as it was) unless minimum < maximum, both finite.
    bool SetRange(float minimum, float maximum);
    float Minimum() const;
    float Maximum() const;
    // A draw in [minimum, maximum): a + (b - a) × r / 2^32, never b itself.
    float Draw();
    // A draw in [a, b) with a < b.
    static float Draw(std::uint32_t r, float a, float b);

private:
    mutable std::mutex mutex_;
    Engine engine_;
    float minimum_, maximum_;
};

}  // namespace orv::gen
