#include "platform/unit/programs/fftframes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <numbers>

namespace orv::unit::spectra {

// The per-line loops are built three times, for AVX-512 (x86-64-v4), for
// AVX2 and for any x86-64, and the processor picks at load; all give the
// same values (the file is built without fused multiply-adds).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORV_LINE_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ORV_LINE_LOOP
#endif

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}  // namespace

std::vector<double> MakeWindow(int kind, std::size_t n) {
    std::vector<double> w(n, 1.0);
    if (n < 2) return w;
    const double m = static_cast<double>(n);
    // The first half and the middle; the rest mirror them.
    for (std::size_t i = 0; i <= n / 2; ++i) {
        const double t = kTwoPi * static_cast<double>(i) / m;
        switch (kind) {
            case 0: w[i] = 1.0; break;
            case 1: w[i] = 0.5 - 0.5 * std::cos(t); break;
            case 2: w[i] = 0.54 - 0.46 * std::cos(t); break;
            case 3:
                w[i] = (7938.0 - 9240.0 * std::cos(t) + 1430.0 * std::cos(2 * t)) / 18608.0;
                break;
            case 4: w[i] = 1.0 - std::abs(2.0 * static_cast<double>(i) / m - 1.0); break;
            default: w[i] = 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2 * t); break;
        }
    }
    for (std::size_t i = n / 2 + 1; i < n; ++i) w[i] = w[n - i];
    return w;
}

const std::vector<double>& DecimationTaps() {
    // A Blackman-windowed sinc, 0 dB at 0 Hz: flat to 0.84 of the new band's
    // edge, below -70 dB from the edge on.
    static const std::vector<double> taps = [] {
        constexpr int kTaps = 801;
        constexpr double kCut = 0.92 * 0.5 / 10.0;  // cycles per input sample
        std::vector<double> h(kTaps);
        const auto w = MakeWindow(5, kTaps + 1);
        double sum = 0;
        for (int i = 0; i < kTaps; ++i) {
            const double k = i - (kTaps - 1) / 2.0;
            const double sinc = k == 0 ? 2 * kCut : std::sin(kTwoPi * kCut * k) / (std::numbers::pi * k);
            h[static_cast<std::size_t>(i)] = sinc * w[static_cast<std::size_t>(i) + 1];
            sum += h[static_cast<std::size_t>(i)];
        }
        for (double& v : h) v /= sum;
        return h;
    }();
    return taps;
}

void Decimator::reset(int stages) {
    stages = std::clamp(stages, 0, 6);
    stages_.assign(static_cast<std::size_t>(stages), Stage{});
    for (auto& s : stages_) s.ring.assign(DecimationTaps().size() * 2, 0.0);
    factor_ = 1;
    for (int i = 0; i < stages; ++i) factor_ *= 10;
}

double Decimator::feed(Stage& s, double x, bool& produced) {
    const auto& h = DecimationTaps();
    const std::size_t n = h.size();
    s.ring[s.pos] = x;
    s.ring[s.pos + n] = x;
    s.pos = (s.pos + 1) % n;
    produced = false;
    if (++s.phase < 10) return 0;
    s.phase = 0;
    produced = true;
    // ring[pos .. pos+n) is the last n inputs, oldest first.
    const double* r = s.ring.data() + s.pos;
    double acc = 0;
    for (std::size_t i = 0; i < n; ++i) acc += h[i] * r[i];
    return acc;
}

void Decimator::push(std::span<const float> in, std::vector<double>& out) {
    if (stages_.empty()) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    for (float v : in) {
        double x = v;
        bool produced = true;
        for (auto& s : stages_) {
            x = feed(s, x, produced);
            if (!produced) break;
        }
        if (produced) out.push_back(x);
    }
}

double IntDiffGain(int intDiff, double f) {
    const double w2 = (kTwoPi * f) * (kTwoPi * f);
    switch (intDiff) {
        case kDoubleDiff: return w2 * w2;
        case kDiff: return w2;
        case kIntegrate: return f > 0 ? 1.0 / w2 : 0.0;
        case kDoubleIntegrate: return f > 0 ? 1.0 / (w2 * w2) : 0.0;
        default: return 1.0;
    }
}

namespace {

// The mean-square power of line k past 0 Hz, b the bins' real and imaginary
// parts as one array (so that the loops over it run in vector registers) and
// scale 2/(Σw)²; 0 Hz has half of it.
[[gnu::always_inline]] inline double LinePowerOf(const double* __restrict b, std::size_t k, double scale) {
    return (b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1]) * scale;
}

template <bool kAdd>
[[gnu::always_inline]] inline void LinePowers(const std::complex<double>* bins, double windowSum, std::vector<double>& power) {
    const double scale = 2.0 / (windowSum * windowSum);
    const std::size_t lines = power.size();
    if (!lines) return;
    const double* __restrict b = reinterpret_cast<const double*>(bins);
    double* __restrict p = power.data();
    const double dc = LinePowerOf(b, 0, scale) / 2;
    p[0] = kAdd ? p[0] + dc : dc;
    for (std::size_t k = 1; k < lines; ++k) {
        const double v = LinePowerOf(b, k, scale);
        p[k] = kAdd ? p[k] + v : v;
    }
}

}  // namespace

ORV_LINE_LOOP void AddLinePower(const std::complex<double>* bins, double windowSum, std::vector<double>& power) {
    LinePowers<true>(bins, windowSum, power);
}

ORV_LINE_LOOP void SetLinePower(const std::complex<double>* bins, double windowSum, std::vector<double>& power) {
    LinePowers<false>(bins, windowSum, power);
}

namespace {

// 10·lg x of a positive normal x, to a float's last digit, in a form that
// runs in vector registers: x = 2^k·m with m within [√½, √2), and ln m from
// 2·artanh(s), s = (m - 1)/(m + 1). Every operation counts here: the loops
// over the lines are bound by their number, not by memory or the division.
[[gnu::always_inline]] inline double TenLog10(double x) {
    constexpr std::uint64_t kSqrtHalf = 0x3fe6a09e667f3bcdULL;  // the bits of √½
    constexpr std::uint64_t kBias = 1024ULL << 52;              // keeps the difference positive
    constexpr std::uint64_t kMantissa = (1ULL << 52) - 1;
    const std::uint64_t ix = std::bit_cast<std::uint64_t>(x) - kSqrtHalf + kBias;
    // The exponent k + 1024 as a double, without an integer conversion.
    const double k = std::bit_cast<double>((ix >> 52) | 0x4330000000000000ULL) - (4503599627370496.0 + 1024.0);
    const double m = std::bit_cast<double>((ix & kMantissa) + kSqrtHalf);
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    // 10·lg m = s·P(s²), P the cubic nearest (20/ln 10)·artanh(s)/s over
    // |s| < 0.1716 in relative error: 6.9e-10 at most, far inside a float's
    // digit.
    constexpr double kDb = 20.0 / std::numbers::ln10;
    constexpr double c0 = kDb * 0.999999999310404, c1 = kDb * 0.3333340799671016, c2 = kDb * 0.19987395053314447,
                     c3 = kDb * 0.14962890801532247;
    return k * (std::numbers::ln2 * kDb / 2) + s * (c0 + z * (c1 + z * (c2 + z * c3)));
}

// 10·lg v as the levels show it: of std::max(v, 1e-30), with a NaN and +∞
// kept as they are.
[[gnu::always_inline]] inline float Decibels(double v) {
    // Positive doubles order as their bits do; a negative one's bits are a
    // negative integer, so one integer maximum is the floor.
    constexpr std::int64_t kFloor = std::bit_cast<std::int64_t>(1e-30);
    const double x = std::bit_cast<double>(std::max(std::bit_cast<std::int64_t>(v), kFloor));
    return static_cast<float>(v <= std::numeric_limits<double>::max() ? TenLog10(x) : v);
}

// The levels of lines from .. n, power(k) the power of line k (see Levels).
// Always inlined, so that each build of its callers (AVX2, any x86-64) runs
// its own.
template <class Power>
[[gnu::always_inline]] inline void LevelsOf(std::size_t from, std::size_t n, Power power, int calcType, bool log, double noiseBand,
                     float* __restrict o) {
    if (log) {
        // 10·lg of the power kinds; of an amplitude 20·lg, that is 10·lg of its square.
        const double factor = calcType == kDensity ? (noiseBand > 0 ? 1.0 / noiseBand : 0.0)
                              : calcType == kPeak ? 2.0
                                                  : 1.0;
        if (factor == 1.0) {
            for (std::size_t k = from; k < n; ++k) o[k] = Decibels(power(k));
        } else {
            for (std::size_t k = from; k < n; ++k) o[k] = Decibels(power(k) * factor);
        }
        return;
    }
    switch (calcType) {
        case kDensity:
            if (noiseBand > 0) {
                for (std::size_t k = from; k < n; ++k) o[k] = static_cast<float>(power(k) / noiseBand);
            } else {
                std::fill(o + from, o + n, 0.0f);
            }
            break;
        case kPower:
            for (std::size_t k = from; k < n; ++k) o[k] = static_cast<float>(power(k));
            break;
        case kRms:
            for (std::size_t k = from; k < n; ++k) o[k] = static_cast<float>(std::sqrt(power(k)));
            break;
        default:
            for (std::size_t k = from; k < n; ++k) o[k] = static_cast<float>(std::sqrt(2.0 * power(k)));
            break;
    }
}

}  // namespace

ORV_LINE_LOOP void Levels(std::span<const double> power, int calcType, bool log, double noiseBand, std::vector<float>& out) {
    out.resize(power.size());
    const double* __restrict p = power.data();
    LevelsOf(0, power.size(), [p](std::size_t k) { return p[k]; }, calcType, log, noiseBand, out.data());
}

ORV_LINE_LOOP void FrameLevels(const std::complex<double>* bins, double windowSum, std::size_t lines, int calcType,
                               bool log, double noiseBand, std::vector<float>& out) {
    out.resize(lines);
    if (!lines) return;
    // The powers as SetLinePower gives them, a block of lines at a time
    // through an array in the first-level cache; a short block, so that the
    // reading of one block's bins overlaps the arithmetic of the one before.
    constexpr std::size_t kBlock = 64;
    alignas(64) double power[kBlock];
    const double scale = 2.0 / (windowSum * windowSum);
    const double* __restrict b = reinterpret_cast<const double*>(bins);
    for (std::size_t from = 0; from < lines; from += kBlock) {
        const std::size_t count = std::min(kBlock, lines - from);
        const double* __restrict x = b + 2 * from;
        for (std::size_t k = 0; k < count; ++k) power[k] = LinePowerOf(x, k, scale);
        if (from == 0) power[0] /= 2;
        const double* p = power;
        LevelsOf(0, count, [p](std::size_t k) { return p[k]; }, calcType, log, noiseBand, out.data() + from);
    }
}

ORV_LINE_LOOP void ApplyWindow(const double* x, const double* w, double* to, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) to[k] = x[k] * w[k];
}

ORV_LINE_LOOP void ApplyHalfWindow(const double* x, const double* half, std::size_t n, std::size_t from,
                                   std::size_t count, double* to) {
    const std::size_t end = from + count, middle = n / 2 + 1;
    std::size_t j = from;
    // The first half reads the window forwards, the second half backwards:
    // half the window's memory to go through a frame.
    for (; j < end && j < middle; ++j) to[j] = x[j - from] * half[j];
    const double* __restrict xs = x - from;
    double* __restrict out = to;
    for (; j < end; ++j) out[j] = xs[j] * half[n - j];
}

void Framer::configure(std::size_t n, int window) {
    if (n == n_ && window == windowKind_ && fft_) return;
    n_ = n;
    windowKind_ = window;
    window_ = MakeWindow(window, n);
    sum_ = squares_ = 0;
    for (double w : window_) {
        sum_ += w;
        squares_ += w * w;
    }
    window_.resize(n / 2 + 1);
    fft_ = std::make_unique<FrameFft>(n);
    fill_ = 0;
}

std::vector<float> FrequencySeries(std::size_t n, double rate) {
    std::vector<float> f(n / 2);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(static_cast<double>(i) * rate / static_cast<double>(n));
    return f;
}

std::size_t FramesFor(double seconds, double rate, std::size_t n) {
    if (!(seconds > 0) || !(rate > 0) || n == 0) return 1;
    const double frames = std::ceil(seconds * rate / static_cast<double>(n) - 1e-9);
    return static_cast<std::size_t>(std::clamp(frames, 1.0, 1e6));
}

std::vector<Band> OctaveBands(int kind, double top) {
    static constexpr double kFractions[] = {1, 3, 12, 24};
    const double b = kFractions[std::clamp(kind, 0, 3)];
    const double step = 0.3 / b;
    std::vector<Band> out;
    // From the band whose centre is nearest 20 Hz.
    for (int n = static_cast<int>(std::lround(std::log10(20.0) / step));; ++n) {
        const double centre = std::pow(10.0, n * step);
        const Band band{centre, centre * std::pow(10.0, -step / 2), centre * std::pow(10.0, step / 2)};
        if (band.high > top || out.size() >= 400) break;
        out.push_back(band);
    }
    return out;
}

std::size_t LengthForBands(const std::vector<Band>& bands, double rate) {
    std::size_t n = 1024;
    if (bands.empty() || !(rate > 0)) return n;
    const double width = bands.front().high - bands.front().low;
    while (n < kMaxLength && rate / static_cast<double>(n) > width / 2) n *= 2;
    return n;
}

void BandPower::configure(const std::vector<Band>& bands, double rate, std::size_t n, double windowSum,
                          double windowSquares, int intDiff) {
    rate_ = rate;
    n_ = n;
    intDiff_ = intDiff;
    const double noiseBins = windowSum > 0 ? static_cast<double>(n) * windowSquares / (windowSum * windowSum) : 1.0;
    scale_ = windowSum > 0 ? 2.0 / (windowSum * windowSum) / noiseBins : 0.0;
    from_.assign(bands.size(), 0);
    to_.assign(bands.size(), 0);
    const std::size_t lines = n / 2;
    const double df = rate > 0 && n > 0 ? rate / static_cast<double>(n) : 0.0;
    std::size_t last = 0;
    for (std::size_t b = 0; df > 0 && b < bands.size(); ++b) {
        // A band beyond the lines holds none.
        std::size_t k = std::min(static_cast<std::size_t>(std::ceil(bands[b].low / df)), lines);
        from_[b] = k;
        while (k < lines && static_cast<double>(k) * df < bands[b].high) ++k;
        to_[b] = k;
        last = std::max(last, to_[b]);
    }
    weight_.assign(last, 0.0);
    sums_.assign(bands.size(), 0.0);
    weigh();
}

void BandPower::setIntDiff(int intDiff) {
    if (intDiff == intDiff_) return;
    intDiff_ = intDiff;
    weigh();
}

void BandPower::weigh() {
    const double df = n_ > 0 ? rate_ / static_cast<double>(n_) : 0.0;
    for (std::size_t k = 0; k < weight_.size(); ++k)
        weight_[k] = scale_ * IntDiffGain(intDiff_, static_cast<double>(k) * df) * (k == 0 ? 0.5 : 1.0);
    even_ = intDiff_ == kNoProcessing;
}

namespace {

// Four doubles in one vector register (two halves on a processor without AVX).
using Quad = double __attribute__((vector_size(32)));

// Σ x[i]² over count values, in four lanes twice over so that the additions
// do not wait on one another.
[[gnu::always_inline]] inline double SumOfSquares(const double* x, std::size_t count) {
    Quad a{}, b{};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Quad u, v;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, x + i + 4, sizeof v);
        a += u * u;
        b += v * v;
    }
    double tail = 0;
    for (; i < count; ++i) tail += x[i] * x[i];
    const Quad s = a + b;
    return ((s[0] + s[1]) + (s[2] + s[3])) + tail;
}

// Σ (re² + im²)·w[k] over the lines from .. to of interleaved bins, in four lanes.
[[gnu::always_inline]] inline double WeighedSum(const double* x, const double* w, std::size_t from, std::size_t to) {
    double lane[4] = {0, 0, 0, 0};
    std::size_t k = from;
    for (; k + 4 <= to; k += 4)
        for (std::size_t j = 0; j < 4; ++j)
            lane[j] += (x[2 * (k + j)] * x[2 * (k + j)] + x[2 * (k + j) + 1] * x[2 * (k + j) + 1]) * w[k + j];
    double tail = 0;
    for (; k < to; ++k) tail += (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]) * w[k];
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + tail;
}

}  // namespace

ORV_LINE_LOOP void BandPower::add(const std::complex<double>* bins) {
    const double* x = reinterpret_cast<const double*>(bins);
    const double* w = weight_.data();
    for (std::size_t b = 0; b < sums_.size(); ++b) {
        std::size_t from = from_[b];
        const std::size_t to = to_[b];
        if (from >= to) continue;
        if (!even_) {
            sums_[b] += WeighedSum(x, w, from, to);
            continue;
        }
        // Without processing every line past 0 Hz has the one weight: the
        // band's squares are summed as one run of values and weighed once.
        double acc = 0;
        if (from == 0) acc = (x[0] * x[0] + x[1] * x[1]) * w[0], from = 1;
        acc += SumOfSquares(x + 2 * from, 2 * (to - from)) * scale_;
        sums_[b] += acc;
    }
}

bool ValidLength(double v) {
    return v >= 2 && v <= static_cast<double>(kMaxLength) && std::floor(v) == v && static_cast<std::int64_t>(v) % 2 == 0;
}

}  // namespace orv::unit::spectra
