#pragma once
// A synthetic three-component seismic record for the detectors' tests and
// benchmarks, as the earthquake detector's band filter would pass it.
//
//   - background noise on all three components until the P onset, fading
//     after it (the P phase dominates);
//   - the P wave from pOnset: a 5 Hz oscillation along one direction
//     (rectilinear motion), rising over 0.5 s and then decaying slowly;
//   - the S wave from sOnset: 2 Hz, twice the P amplitude, across the P
//     direction, rising over 0.3 s; and a weaker 2.6 Hz motion across both
//     that grows over 4 s, so that with the P wave still going the motion
//     fills all three dimensions more and more (the smallest eigenvalue of
//     the covariance rises well past the S onset).
//
// The record is a pure function of its parameters and the seed.

#include <cmath>
#include <cstdint>
#include <vector>

namespace detectors_test {

struct QuakeSpec {
    double rate = 100.0;
    int count = 6000;
    int pOnset = 2000;
    int sOnset = 3200;
    double noise = 0.02;   // background amplitude
    double p = 1.0;        // P amplitude
    double s = 2.0;        // S amplitude
    double fp = 5.0, fs = 2.0;
    // How fast the P and S waves die away (seconds to 1/e).
    double pDecay = 100.0, sDecay = 60.0;
    // The P motion's direction in the horizontal plane (degrees from +x
    // toward +y) and its tilt from the horizontal.
    double pAzimuth = 30.0, pTilt = 20.0;
    // When above 0: samples after which the quake has passed (noise only).
    int end = 0;
    std::uint32_t seed = 17;
};

struct QuakeRecord {
    std::vector<float> x, y, z;
};

inline QuakeRecord MakeQuake(const QuakeSpec& q) {
    QuakeRecord r;
    r.x.resize(static_cast<std::size_t>(q.count));
    r.y.resize(r.x.size());
    r.z.resize(r.x.size());
    std::uint32_t state = q.seed;
    auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 * 2.0 - 1.0;
    };
    const double pi = 3.14159265358979323846;
    const double az = q.pAzimuth * pi / 180, tilt = q.pTilt * pi / 180;
    // The P direction and two directions across it.
    const double d[3] = {std::cos(tilt) * std::cos(az), std::cos(tilt) * std::sin(az), std::sin(tilt)};
    const double u[3] = {-std::sin(az), std::cos(az), 0.0};
    const double v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    for (int i = 0; i < q.count; ++i) {
        const double t = i / q.rate;
        // The noise fades over a second after the P onset, down to a tenth.
        double noise = q.noise;
        if (i >= q.pOnset) noise *= 0.1 + 0.9 * std::exp(-(i - q.pOnset) / q.rate);
        double motion[3] = {noise * uniform(), noise * uniform(), noise * uniform()};
        const bool passed = q.end > 0 && i >= q.end;
        if (i >= q.pOnset && !passed) {
            const double k = (i - q.pOnset) / q.rate;
            const double envelope = std::min(1.0, k / 0.5) * std::exp(-k / q.pDecay);
            const double a = q.p * envelope * std::sin(2 * pi * q.fp * t);
            for (int c = 0; c < 3; ++c) motion[c] += a * d[c];
        }
        if (i >= q.sOnset && !passed) {
            const double k = (i - q.sOnset) / q.rate;
            const double decay = std::exp(-k / q.sDecay);
            const double a = q.s * std::min(1.0, k / 0.3) * decay * std::sin(2 * pi * q.fs * t);
            const double b = q.s * 0.3 * std::min(1.0, k / 4.0) * decay * std::cos(2 * pi * q.fs * 1.3 * t);
            for (int c = 0; c < 3; ++c) motion[c] += a * u[c] + b * v[c];
        }
        r.x[static_cast<std::size_t>(i)] = static_cast<float>(motion[0]);
        r.y[static_cast<std::size_t>(i)] = static_cast<float>(motion[1]);
        r.z[static_cast<std::size_t>(i)] = static_cast<float>(motion[2]);
    }
    return r;
}

}  // namespace detectors_test
