// "PrqsAnaliz": the first pulse on a reference and a measuring channel of
// one rate, in windows of the interval's length. Parameters:
//   0 reference channel position   1 measuring channel position
//   2 range index k (the channels decimated by 10^k)   3 interval, s
//   4, 5 invert the reference, the measuring channel
//   6 normalise both channels to their peak (the pulses' values then in parts of it)
//   7 threshold: 0 adaptive (noise RMS × 8 above the base line), 1 absolute (9, 10)
//   8 the adaptive coefficient    9, 10 the absolute thresholds
//   11 front: 0 either way, 1 rising only
//   12, 13, 14 are taken and kept; 255 starts, 127 stops.
// The base line is the median of the window, the noise the RMS about it
// before the pulse; a pulse starts where the channel first passes its
// threshold. Each window emits kind 0, thirty values in the order of the
// outputs (for each channel in turn where paired): amplitude, width at 50 %,
// width at 10 %, noise RMS, threshold, first and second integral, the
// integral of the channel times its second integral, the time of the peak,
// signal to noise, A2 / A1, dT, rise (10–90 %), fall (90–10 %), the lowest
// value before the pulse and the width above the base line; then kinds 1
// and 2 the two windows and kind 3 their times. Widths and times in s.
// Text 15 names a results file that receives the newest windows.

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/dataserver/session.h"
#include "platform/unit/programs/results.h"
#include "platform/unit/programs/fftframes.h"

namespace orv::unit {

namespace {

using namespace spectra;

constexpr std::size_t kMaxWindow = 500000;

struct Pulse {
    double amplitude = 0, width50 = 0, width10 = 0, noise = 0, threshold = 0, integral = 0, integral2 = 0,
           forceTravel = 0, time = 0, signalToNoise = 0, rise = 0, fall = 0, dip = 0, width0 = 0;
};

// The first pulse of x (sampled at rate) above its base line.
Pulse Analyse(std::vector<double> x, double rate, bool adaptive, double k, double absolute, bool risingOnly) {
    Pulse p;
    if (x.empty()) return p;
    const double dt = 1.0 / rate;
    std::vector<double> sorted(x);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double base = sorted[sorted.size() / 2];
    for (double& v : x) v -= base;
    // The noise about the base line, from the samples within the quieter half.
    double noise = 0;
    std::size_t quiet = 0;
    const double top = *std::max_element(x.begin(), x.end());
    for (double v : x) {
        if (std::abs(v) >= 0.5 * std::max(top, 1e-12)) continue;
        noise += v * v;
        ++quiet;
    }
    noise = quiet ? std::sqrt(noise / static_cast<double>(quiet)) : 0.0;
    double threshold = adaptive ? k * noise : absolute - base;
    if (adaptive && threshold < 0.05 * top) threshold = 0.05 * top;  // a clean channel: a twentieth of its peak
    p.threshold = threshold + base;
    // The first front within the window (a pulse already under way at its start is not one).
    std::size_t start = x.size();
    for (std::size_t i = 1; i < x.size(); ++i)
        if ((x[i] > threshold && x[i - 1] <= threshold) ||
            (!risingOnly && -x[i] > threshold && -x[i - 1] <= threshold)) {
            start = i;
            break;
        }
    if (start == x.size()) return p;
    const double sign = x[start] < 0 ? -1.0 : 1.0;
    for (double& v : x) v *= sign;
    // The pulse runs while the channel stays above the base line.
    std::size_t from = start, to = start;
    while (from > 0 && x[from - 1] > 0) --from;
    while (to + 1 < x.size() && x[to + 1] > 0) ++to;
    const auto peakAt = static_cast<std::size_t>(std::max_element(x.begin() + static_cast<std::ptrdiff_t>(from),
                                                                  x.begin() + static_cast<std::ptrdiff_t>(to) + 1) -
                                                 x.begin());
    p.amplitude = x[peakAt];
    p.time = static_cast<double>(peakAt) * dt;
    auto width = [&](double level) {
        std::size_t a = peakAt, b = peakAt;
        while (a > from && x[a - 1] >= level) --a;
        while (b < to && x[b + 1] >= level) ++b;
        return static_cast<double>(b - a + 1) * dt;
    };
    p.width50 = width(0.5 * p.amplitude);
    p.width10 = width(0.1 * p.amplitude);
    p.width0 = static_cast<double>(to - from + 1) * dt;
    auto crossing = [&](double level, bool rising) {
        std::size_t i = peakAt;
        if (rising)
            while (i > from && x[i - 1] >= level) --i;
        else
            while (i < to && x[i + 1] >= level) ++i;
        return static_cast<double>(i) * dt;
    };
    p.rise = crossing(0.9 * p.amplitude, true) - crossing(0.1 * p.amplitude, true);
    p.fall = crossing(0.1 * p.amplitude, false) - crossing(0.9 * p.amplitude, false);
    double before = 0, dip = 0;
    for (std::size_t i = 0; i < from; ++i) {
        before += x[i] * x[i];
        dip = std::min(dip, x[i]);
    }
    p.noise = from ? std::sqrt(before / static_cast<double>(from)) : noise;
    p.dip = dip * sign + base;
    double first = 0, second = 0, product = 0;
    for (std::size_t i = from; i <= to; ++i) {
        first += x[i] * dt;
        second += first * dt;
        product += x[i] * second * dt;
    }
    p.integral = first;
    p.integral2 = second;
    p.forceTravel = product;
    p.signalToNoise = p.noise > 0 ? p.amplitude / p.noise : 0.0;
    return p;
}

class PulseAnalysis : public Program {
public:
    PulseAnalysis() {
        p_[3] = 1.0;
        p_[8] = 10.0;
        p_[9] = 10.0;
        p_[10] = 10.0;
        p_[12] = 50.0;
        p_[14] = 10.0;
    }

    int stepPeriodMs() const override { return 50; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 255 || index == 127) {
            on_ = index == 255;
            restart();
            return kOk;
        }
        if (index < 0 || index > 14) {
            ctx.fail("parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a finite number");
            return kRefused;
        }
        if (index == 2 && (value < 0 || value > 4)) {
            ctx.fail("the frequency range index must lie between 0 and 4");
            return kRefused;
        }
        p_[static_cast<std::size_t>(index)] = value;
        if (index <= 3) restart();
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        if (index != 15) {
            ctx.fail("text " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        return file_.ask(ctx, text);
    }

    void step(Context& ctx) override {
        if (!on_) return;
        bool restarted = false;
        if (!pair_.read(ctx, static_cast<int>(p_[0]), static_cast<int>(p_[1]), restarted)) {
            if (restarted) restart();
            return;
        }
        const double rate = pair_.readers[0].rate();
        const auto window = static_cast<std::size_t>(std::clamp(p_[3] * rate, 2.0, double(kMaxWindow)));
        // Window after window from the front, and what they took is dropped
        // once at the end (dropping each from the front would move the rest
        // every time: a small window over a long backlog would never end).
        std::size_t taken = 0;
        while (pair_.samples[0].size() - taken >= window && pair_.samples[1].size() - taken >= window) {
            std::array<std::vector<double>, 2> w;
            for (int i = 0; i < 2; ++i) {
                const auto from = pair_.samples[i].begin() + static_cast<std::ptrdiff_t>(taken);
                w[i].assign(from, from + static_cast<std::ptrdiff_t>(window));
            }
            taken += window;
            emit(ctx, std::move(w), rate);
        }
        for (int i = 0; i < 2; ++i)
            pair_.samples[i].erase(pair_.samples[i].begin(), pair_.samples[i].begin() + static_cast<std::ptrdiff_t>(taken));
    }

private:
    void restart() {
        for (int i = 0; i < 2; ++i) {
            pair_.readers[i].reset(static_cast<int>(p_[2]));
            pair_.samples[i].clear();
        }
    }

    void emit(Context& ctx, std::array<std::vector<double>, 2> w, double rate) {
        std::array<Pulse, 2> p;
        for (int i = 0; i < 2; ++i) {
            if (p_[4 + static_cast<std::size_t>(i)] != 0)
                for (double& v : w[i]) v = -v;
            if (p_[6] != 0) {
                double peak = 0;
                for (double v : w[i]) peak = std::max(peak, std::abs(v));
                if (peak > 0)
                    for (double& v : w[i]) v /= peak;
            }
            p[i] = Analyse(w[i], rate, p_[7] == 0, p_[8], p_[9 + static_cast<std::size_t>(i)], p_[11] != 0);
        }
        std::vector<float> values;
        auto pair = [&](double Pulse::*field) {
            values.push_back(static_cast<float>(p[0].*field));
            values.push_back(static_cast<float>(p[1].*field));
        };
        pair(&Pulse::amplitude);
        pair(&Pulse::width50);
        pair(&Pulse::width10);
        pair(&Pulse::noise);
        pair(&Pulse::threshold);
        pair(&Pulse::integral);
        pair(&Pulse::integral2);
        pair(&Pulse::forceTravel);
        pair(&Pulse::time);
        pair(&Pulse::signalToNoise);
        values.push_back(p[0].amplitude != 0 ? static_cast<float>(p[1].amplitude / p[0].amplitude) : 0.0f);
        values.push_back(static_cast<float>(p[1].time - p[0].time));
        pair(&Pulse::rise);
        pair(&Pulse::fall);
        pair(&Pulse::dip);
        pair(&Pulse::width0);
        ctx.emitResult({.code = 0, .values = values, .index = 0, .codeIsCount = true});
        std::array<std::vector<float>, 3> series;
        for (int i = 0; i < 2; ++i) series[static_cast<std::size_t>(i)].assign(w[i].begin(), w[i].end());
        series[2].resize(w[0].size());
        for (std::size_t i = 0; i < series[2].size(); ++i) series[2][i] = static_cast<float>(static_cast<double>(i) / rate);
        for (int kind = 1; kind <= 3; ++kind)
            ctx.emitResult({.code = 0, .values = series[static_cast<std::size_t>(kind - 1)], .index = kind, .codeIsCount = true});
        last_ = ResultsTable{.title = "Модальный анализ", .rangeHz = rate / 2, .xName = "Время", .xUnit = "c",
                             .x = series[2], .columns = {{"Опорный канал", "", series[0]}, {"Измерительный канал", "", series[1]}}};
        file_.update(ctx, std::move(last_));
    }

    std::array<double, 15> p_{};
    bool on_ = false;
    ChannelPair pair_;
    ResultsTable last_;
    ResultsFile file_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::PulseAnalysis, "PrqsAnaliz")
