/*
 * Builds signal descriptions and evaluates them sample by sample. The factories fill in the fields
 * that one type needs and leave the rest at their defaults; at() then switches on the type, and
 * fill() runs the same formulas over a range of indices. No state is carried from one sample to
 * the next, so samples can be computed in any order, or again later, with the same result.
 */
#include "platform/dataserver/signal.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace orv::dataserver {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::uint64_t mix(std::uint64_t x) {
    // splitmix64 finaliser: a good hash of a counter
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [0, 1) from 53 bits of the hash.
double unit(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

double noiseAt(std::uint64_t seed, std::int64_t n, bool normal) {
    // The seed is hashed before the index is mixed in. With a plain seed ^ n, seed 1 at sample 2
    // and seed 2 at sample 1 would both hash 3 and give the same value.
    const std::uint64_t h = mix(mix(seed) ^ static_cast<std::uint64_t>(n));
    if (!normal)
        return 2.0 * unit(h) - 1.0;
    // Box-Muller from two independent uniforms; u1 in (0, 1].
    const double u1 = 1.0 - unit(h);
    const double u2 = unit(mix(h));
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

// Rounds down rather than towards zero, so a negative phase still lands in the right part of the
// cycle: frac(-0.25) is 0.75.
double frac(double x) { return x - std::floor(x); }

}  // namespace

Signal Signal::constant(double v) {
    Signal s;
    s.type = Type::Constant;
    s.value = v;
    return s;
}

Signal Signal::sine(double frequency, double amplitude, double phase, double offset) {
    Signal s;
    s.type = Type::Sine;
    s.frequency = frequency;
    s.amplitude = amplitude;
    s.phase = phase;
    s.offset = offset;
    return s;
}

Signal Signal::square(double frequency, double amplitude, double duty, double phase, double offset) {
    Signal s = sine(frequency, amplitude, phase, offset);
    s.type = Type::Square;
    s.duty = duty;
    return s;
}

Signal Signal::noise(std::uint64_t seed, double amplitude, bool normal, double offset) {
    Signal s;
    s.type = Type::Noise;
    s.seed = seed;
    s.amplitude = amplitude;
    s.normal = normal;
    s.offset = offset;
    return s;
}

Signal Signal::chirp(double f0, double f1, double period, double amplitude, double phase, double offset) {
    Signal s = sine(f0, amplitude, phase, offset);
    s.type = Type::Chirp;
    s.frequency1 = f1;
    s.period = period;
    return s;
}

Signal Signal::sum(std::vector<Signal> parts) {
    Signal s;
    s.type = Type::Sum;
    s.parts = std::move(parts);
    return s;
}

double Signal::at(std::int64_t n, double fs) const {
    const double t = static_cast<double>(n) / fs;
    switch (type) {
    case Type::Constant:
        return value;
    case Type::Sine:
        return offset + amplitude * std::sin(kTwoPi * frequency * t + phase);
    case Type::Square:
        return offset + amplitude * (frac(frequency * t + phase / kTwoPi) < duty ? 1.0 : -1.0);
    case Type::Noise:
        return offset + amplitude * noiseAt(seed, n, normal);
    case Type::Chirp: {
        const double tau = std::fmod(t, period);
        // The bracket is the integral of the swept frequency, in cycles. From 10 to 20 Hz over 2 s
        // it ends at 10 * 2 + 10 * 4 / 4 = 30 cycles, the mean 15 Hz times 2 s. The period must
        // not be zero, since fmod would give NaN.
        return offset + amplitude * std::sin(kTwoPi * (frequency * tau + (frequency1 - frequency) * tau * tau / (2.0 * period)) + phase);
    }
    case Type::Sum: {
        double v = 0;
        for (const Signal& p : parts)
            v += p.at(n, fs);
        return v;
    }
    }
    // Reached only when type holds none of the enumerators.
    return 0;
}

void Signal::fill(std::int64_t first, std::int64_t step, std::int64_t count, double fs, float* out) const {
    if (type == Type::Constant) {
        const float v = static_cast<float>(value);
        for (std::int64_t i = 0; i < count; ++i)
            out[i] = v;
        return;
    }
    if (type == Type::Sum) {
        // Sum in double, part by part, so the result equals at() exactly.
        std::vector<double> acc(static_cast<std::size_t>(count), 0.0);
        for (const Signal& p : parts)
            for (std::int64_t i = 0; i < count; ++i)
                acc[i] += p.at(first + i * step, fs);
        for (std::int64_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(acc[i]);
        return;
    }
    // The index is computed afresh from i, not accumulated in time, so a long block has no drift
    // against single at() calls.
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(at(first + i * step, fs));
}

}  // namespace orv::dataserver
