// "ORVScope": the two-channel oscilloscope of the high-frequency oscilloscope
// component, on the stand's first two channels.
//   0 the channel (1 or 2) that 1 to 6 set; 1 on; 2 volts per division;
//   3 input (0 DC, 1 AC: the mean taken away); 4 probe (0 1x, 1 10x: the
//   values ten times what the input saw); 5 inversion; 6 reserved (0);
//   21 time base (seconds per division; the screen is ten divisions);
//   22 trigger level (in divisions of the trigger channel); 23 trigger channel
//   (0, 1); 24 edge (0 rising, 1 falling); 25 mode (0 automatic: the newest
//   screen when nothing triggers; 1 normal: only a triggered screen);
//   41 a measurement slot (0 to 4); 42 its channel (0, 1); 43 its kind.
// Run mode: whether the program's window is shown (it has none here).
// Every step a screen is shown, three results: (v, {v}, 1) with v twice the
// points of a channel, (2n, samples, 0) with the n samples of the first
// channel then the n of the second, and (5, five measurements, 3).
// Measurement kinds: 0 frequency, 1 period, 2 mean, 3 peak to peak, 4 RMS,
// 5 minimum, 6 maximum, 7 rise time, 8 fall time (10 % to 90 % of the
// span), 9 positive and 10 negative pulse width (at half the span); 0 when a
// signal has too few edges for it.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

constexpr int kChannels = 2;
constexpr int kSlots = 5;
constexpr int kKinds = 11;
// The most points of a channel on a screen: both channels' samples go in one
// result that the component takes into 500000 floats.
constexpr std::int64_t kMaxPoints = 250000;

struct ChannelSettings {
    bool on = true;
    double voltsPerDivision = 5.0;
    bool ac = false;
    bool tenfold = false;
    bool inverted = false;
};

// The crossings of a level in the samples, at fractional sample positions.
std::vector<double> Crossings(const std::vector<float>& x, double level, bool rising) {
    std::vector<double> at;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - level, b = x[i] - level;
        if (rising ? (a < 0 && b >= 0) : (a > 0 && b <= 0)) at.push_back(double(i - 1) + a / (a - b));
    }
    return at;
}

double Measure(const std::vector<float>& x, double rate, int kind) {
    if (x.empty() || !(rate > 0)) return 0;
    double sum = 0, squares = 0;
    float low = x.front(), high = x.front();
    for (float v : x) {
        sum += v;
        squares += double(v) * v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double n = double(x.size()), mean = sum / n;
    const double span = double(high) - low, mid = low + span / 2;
    switch (kind) {
    case 2: return mean;
    case 3: return span;
    case 4: return std::sqrt(squares / n);
    case 5: return low;
    case 6: return high;
    default: break;
    }
    if (!(span > 0)) return 0;
    const auto up = Crossings(x, mid, true), down = Crossings(x, mid, false);
    switch (kind) {
    case 0:
    case 1: {
        if (up.size() < 2) return 0;
        const double period = (up.back() - up.front()) / double(up.size() - 1) / rate;
        return kind == 0 ? 1 / period : period;
    }
    case 7:
    case 8: {
        // From the first crossing of the near tenth to the next crossing of the far one.
        const double from = kind == 7 ? low + 0.1 * span : high - 0.1 * span;
        const double to = kind == 7 ? high - 0.1 * span : low + 0.1 * span;
        const auto starts = Crossings(x, from, kind == 7), ends = Crossings(x, to, kind == 7);
        for (double s : starts)
            for (double e : ends)
                if (e >= s) return (e - s) / rate;
        return 0;
    }
    case 9:
    case 10: {
        const auto& first = kind == 9 ? up : down;
        const auto& second = kind == 9 ? down : up;
        for (double s : first)
            for (double e : second)
                if (e > s) return (e - s) / rate;
        return 0;
    }
    default: return 0;
    }
}

class Scope : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a number");
            return kRefused;
        }
        ChannelSettings& c = channels_[std::size_t(selected_)];
        switch (index) {
        case 0:
            if (value != 1 && value != 2) {
                ctx.fail("the channel must be 1 or 2");
                return kRefused;
            }
            selected_ = int(value) - 1;
            return kOk;
        case 1: c.on = value != 0; return kOk;
        case 2:
            if (!(value > 0)) {
                ctx.fail("the volts per division must be above 0");
                return kRefused;
            }
            c.voltsPerDivision = value;
            return kOk;
        case 3: c.ac = value != 0; return kOk;
        case 4: c.tenfold = value != 0; return kOk;
        case 5: c.inverted = value != 0; return kOk;
        case 6: return kOk;
        case 21:
            if (!(value > 0)) {
                ctx.fail("the time base must be above 0");
                return kRefused;
            }
            timeBase_ = value;
            return kOk;
        case 22: level_ = value; return kOk;
        case 23: triggerChannel_ = value != 0 ? 1 : 0; return kOk;
        case 24: falling_ = value != 0; return kOk;
        case 25: normal_ = value != 0; return kOk;
        case 41:
            if (value < 0 || value >= kSlots) {
                ctx.fail("the measurement must lie between 0 and 4");
                return kRefused;
            }
            slot_ = int(value);
            return kOk;
        case 42: measures_[std::size_t(slot_)].channel = value != 0 ? 1 : 0; return kOk;
        case 43:
            if (value < 0 || value >= kKinds) {
                ctx.fail("the measurement kind must lie between 0 and 10");
                return kRefused;
            }
            measures_[std::size_t(slot_)].kind = int(value);
            return kOk;
        default: return kUnknownIndex;
        }
    }

    int setRunMode(Context&, int mode) override {
        shown_ = mode != 0;
        return kOk;
    }

    void step(Context& ctx) override {
        dataserver::Session* server = ctx.server();
        if (!server || server->quanChannel() < 1) return;
        const double rate = server->frequency(0);
        if (!(rate > 0)) return;
        const std::int64_t points = std::clamp<std::int64_t>(std::llround(10 * timeBase_ * rate), 2, kMaxPoints);
        // Two screens of each channel: the trigger is looked for in the first.
        std::array<std::vector<float>, kChannels> raw;
        for (int c = 0; c < kChannels; ++c) {
            auto& x = raw[std::size_t(c)];
            if (c < server->quanChannel()) readWindow(*server, c, double(2 * points) / rate, x);
            // What the server does not keep (or a missing channel) shows zero before the newest samples.
            if (x.size() > std::size_t(2 * points)) x.erase(x.begin(), x.end() - 2 * points);
            x.insert(x.begin(), std::size_t(2 * points) - x.size(), 0.0f);
            Condition(raw[std::size_t(c)], channels_[std::size_t(c)]);
        }
        std::int64_t from = points;  // the newest screen
        const auto& trigger = raw[std::size_t(triggerChannel_)];
        const double level = level_ * channels_[std::size_t(triggerChannel_)].voltsPerDivision;
        bool triggered = false;
        for (std::int64_t i = 1; i <= points; ++i) {
            const double a = trigger[std::size_t(i - 1)], b = trigger[std::size_t(i)];
            if (falling_ ? (a > level && b <= level) : (a < level && b >= level)) {
                from = i;
                triggered = true;
                break;
            }
        }
        if (!triggered && normal_) return;
        std::array<std::vector<float>, kChannels> screen;
        Result samples{0, {}, 0, true};
        samples.values.reserve(std::size_t(2 * points));
        for (int c = 0; c < kChannels; ++c) {
            auto& s = screen[std::size_t(c)];
            s.assign(raw[std::size_t(c)].begin() + from, raw[std::size_t(c)].begin() + from + points);
            if (!channels_[std::size_t(c)].on) std::fill(s.begin(), s.end(), 0.0f);
            samples.values.insert(samples.values.end(), s.begin(), s.end());
        }
        samples.code = std::int32_t(samples.values.size());
        const float v = float(2 * points);
        ctx.emitResult({0, {v}, 1, false});
        ctx.emitResult(std::move(samples));
        Result measured{kSlots, {}, 3, false};
        for (const auto& m : measures_)
            measured.values.push_back(float(Measure(screen[std::size_t(m.channel)], rate, m.kind)));
        ctx.emitResult(std::move(measured));
    }

private:
    static void Condition(std::vector<float>& x, const ChannelSettings& c) {
        double mean = 0;
        if (c.ac && !x.empty()) {
            for (float v : x) mean += v;
            mean /= double(x.size());
        }
        const double gain = (c.tenfold ? 10.0 : 1.0) * (c.inverted ? -1.0 : 1.0);
        for (float& v : x) v = float((v - mean) * gain);
    }

    struct Measurement {
        int channel = 0;
        int kind = 0;
    };
    std::array<ChannelSettings, kChannels> channels_;
    int selected_ = 0;
    double timeBase_ = 1.0;
    double level_ = 0;
    int triggerChannel_ = 0;
    bool falling_ = false, normal_ = false;
    int slot_ = 0;
    std::array<Measurement, kSlots> measures_;
    bool shown_ = true;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Scope, "ORVScope")
