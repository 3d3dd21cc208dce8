#pragma once
// Deterministic test signals. A sample is a pure function of its index n and
// the sampling frequency fs, with t = n / fs:
//
//   constant  value
//   sine      offset + amplitude * sin(2 pi frequency t + phase)
//   square    offset + amplitude * (frac(frequency t + phase / 2 pi) < duty ? 1 : -1)
//   noise     offset + amplitude * u(seed, n), u uniform in [-1, 1), or a
//             standard normal variate when `normal` is set
//   chirp     offset + amplitude * sin(2 pi (f0 tau + (f1 - f0) tau^2 / (2 period)) + phase),
//             tau = fmod(t, period): a linear sweep from f0 to f1 repeated every period
//   sum       the sum of its parts
//
// Phases are in radians. The value is computed in double and rounded to float.

#include <cstdint>
#include <vector>

namespace orv::dataserver {

struct Signal {
    enum class Type { Constant, Sine, Square, Noise, Chirp, Sum };

    Type type = Type::Constant;
    double value = 0;       // constant
    double amplitude = 0;
    double offset = 0;
    double frequency = 0;   // sine, square; f0 of a chirp
    double frequency1 = 0;  // f1 of a chirp
    double period = 1;      // chirp
    double phase = 0;       // radians
    double duty = 0.5;      // square
    std::uint64_t seed = 0; // noise
    bool normal = false;    // noise
    std::vector<Signal> parts;  // sum

    static Signal constant(double v);
    static Signal sine(double frequency, double amplitude, double phase = 0, double offset = 0);
    static Signal square(double frequency, double amplitude, double duty = 0.5, double phase = 0, double offset = 0);
    static Signal noise(std::uint64_t seed, double amplitude, bool normal = false, double offset = 0);
    static Signal chirp(double f0, double f1, double period, double amplitude, double phase = 0, double offset = 0);
    static Signal sum(std::vector<Signal> parts);

    // The value at sample n of a channel sampled at fs Hz.
    double at(std::int64_t n, double fs) const;
    // out[i] = at(first + i * step, fs) as float, for i < count.
    void fill(std::int64_t first, std::int64_t step, std::int64_t count, double fs, float* out) const;
};

}  // namespace orv::dataserver
