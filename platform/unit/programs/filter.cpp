// "filtrdiff": virtual channels that filter a data-server channel.
//
// Parameter 0 is the number of filter channels; channel r (from 0) takes its
// settings at base B = 10 r + 10: B the source channel's position in the
// server's list, B + 1 the response (0 the signal itself, 1 / 2 its first /
// second derivative, 3 / 4 its first / second integral), B + 2 / B + 3 the
// high-pass filter on/off and its cut-off in Hz, B + 4 / B + 5 the low-pass
// filter on/off and its cut-off, B + 6 the envelope on/off, B + 7 the
// integration time in seconds, B + 9 the virtual channel's name (text).
//
// A sample goes through the high-pass, then the low-pass filter (second-order
// Butterworth sections), then the response, then the envelope. An integral
// forgets with the integration time as its time constant, so a constant
// offset of the source does not make the channel run away; 0 integrates
// without forgetting. The envelope follows each new peak at once and falls
// back with the integration time too (0.1 s when that is 0). The channel is
// sampled like its source.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {

namespace {

constexpr int kMaxRecords = 1000;
constexpr int kResponses = 5;

// One second-order Butterworth section (direct form II transposed).
struct Section {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Section make(bool highPass, double cutoff, double frequency) {
        Section s;
        const double w = 2 * std::numbers::pi * cutoff / frequency;
        const double alpha = std::sin(w) / std::numbers::sqrt2;  // Q = 1/sqrt(2)
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        if (highPass) {
            s.b0 = (1 + c) / 2 / a0;
            s.b1 = -(1 + c) / a0;
        } else {
            s.b0 = (1 - c) / 2 / a0;
            s.b1 = (1 - c) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2 * c / a0;
        s.a2 = (1 - alpha) / a0;
        return s;
    }
    double operator()(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct Record {
    int source = 0;
    int response = 0;
    bool highPass = false;
    double highCutoff = 1.0;
    bool lowPass = false;
    double lowCutoff = 1.0;
    bool envelope = false;
    double integration = 1.0;
    std::string name = "Filter";

    bool dirty = true;
    int channel = 0;
    double frequency = 0;
    ChannelStream stream;
    // The running state, rebuilt with the channel.
    Section high, low;
    double previous[2] = {0, 0};  // the last input of each derivative stage
    int seen = 0;                 // samples through the derivative stages so far
    double integral[2] = {0, 0};
    double decay = 1;             // the integrals' forgetting factor of one sample
    double envelopeDecay = 1;     // the envelope's
    double peak = 0;
};

class FilterProgram : public Program {
public:
    int stepPeriodMs() const override { return 50; }

    void stop(Context& ctx) override {
        for (auto& r : records_) drop(ctx, r);
    }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 0)
            return ResizeRecords(ctx, records_, value, kMaxRecords, "filter channels", [&](Record& r) { drop(ctx, r); });
        Record* r = recordOf(ctx, index);
        if (!r) return kUnknownIndex;
        const auto refuse = [&](const std::string& what) {
            ctx.fail("filter \"" + r->name + "\": " + what);
            return kRefused;
        };
        switch (index % 10) {
            case 0: r->source = static_cast<int>(value); break;
            case 1:
                if (!(value >= 0 && value < kResponses))
                    return refuse("the response " + std::to_string(value) + " is none of 0 to 4");
                r->response = static_cast<int>(value);
                break;
            case 2: r->highPass = value != 0; break;
            case 3:
                if (!(value > 0)) return refuse("a cut-off frequency must be above 0 Hz");
                r->highCutoff = value;
                break;
            case 4: r->lowPass = value != 0; break;
            case 5:
                if (!(value > 0)) return refuse("a cut-off frequency must be above 0 Hz");
                r->lowCutoff = value;
                break;
            case 6: r->envelope = value != 0; break;
            case 7:
                if (!(value >= 0) || !std::isfinite(value)) return refuse("the integration time cannot be negative");
                r->integration = value;
                break;
            default: return kUnknownIndex;
        }
        r->dirty = true;
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& text) override {
        Record* r = recordOf(ctx, index);
        if (!r) return kUnknownIndex;
        if (index % 10 != 9) return kUnknownIndex;
        r->name = text;
        r->dirty = true;
        return kOk;
    }

    void step(Context& ctx) override {
        for (auto& r : records_) {
            if (r.dirty) rebuild(ctx, r);
            if (r.channel) produce(ctx, r);
        }
    }

private:
    Record* recordOf(Context& ctx, int index) {
        const int r = index / 10 - 1;
        if (index < 10 || r >= static_cast<int>(records_.size())) {
            ctx.fail("filter parameter " + std::to_string(index) + " names no channel");
            return nullptr;
        }
        return &records_[static_cast<std::size_t>(r)];
    }

    static void drop(Context& ctx, Record& r) {
        if (r.channel) ctx.deleteChannel(r.channel);
        r.channel = 0;
    }

    static void rebuild(Context& ctx, Record& r) {
        r.dirty = false;
        drop(ctx, r);
        auto* server = ctx.server();
        if (!server) return;
        if (r.source < 0 || r.source >= server->quanChannel()) {
            ctx.fail("filter \"" + r.name + "\": the data server has no channel " + std::to_string(r.source));
            return;
        }
        r.frequency = server->frequency(r.source);
        const double nyquist = r.frequency / 2;
        for (const auto& [on, cutoff] : {std::pair{r.highPass, r.highCutoff}, std::pair{r.lowPass, r.lowCutoff}}) {
            if (on && !(cutoff < nyquist)) {
                ctx.fail("filter \"" + r.name + "\": the cut-off " + std::to_string(cutoff) +
                         " Hz is not below half the channel's sampling frequency");
                return;
            }
        }
        ChannelSpec spec;
        spec.name = r.name;
        spec.units = server->channelUnits(r.source);
        spec.frequency = r.frequency;
        spec.maxLevel = server->maxLevel(r.source);
        spec.minLevel = server->minLevel(r.source);
        if (!(spec.maxLevel > spec.minLevel)) {
            spec.maxLevel = 10;
            spec.minLevel = -10;
        }
        std::string error;
        r.channel = ctx.createChannel(spec, &error);
        if (!r.channel) ctx.fail(error);
        r.stream.reset();
        if (r.highPass) r.high = Section::make(true, r.highCutoff, r.frequency);
        if (r.lowPass) r.low = Section::make(false, r.lowCutoff, r.frequency);
        r.previous[0] = r.previous[1] = 0;
        r.seen = 0;
        r.integral[0] = r.integral[1] = 0;
        r.decay = r.integration > 0 ? std::exp(-1.0 / (r.frequency * r.integration)) : 1.0;
        r.envelopeDecay = std::exp(-1.0 / (r.frequency * (r.integration > 0 ? r.integration : 0.1)));
        r.peak = 0;
    }

    static double respond(Record& r, double x) {
        const double dt = 1.0 / r.frequency;
        switch (r.response) {
            case 1:
            case 2: {
                // Each stage's first sample has nothing before it: it gives 0.
                const int stages = r.response;
                for (int k = 0; k < stages; ++k) {
                    const double d = r.seen > k ? (x - r.previous[k]) / dt : 0.0;
                    r.previous[k] = x;
                    x = d;
                }
                ++r.seen;
                return x;
            }
            case 3:
            case 4:
                for (int k = 0; k < r.response - 2; ++k) x = r.integral[k] = r.decay * r.integral[k] + x * dt;
                return x;
            default: return x;
        }
    }

    static void produce(Context& ctx, Record& r) {
        auto* server = ctx.server();
        if (!server) return;
        std::vector<float> in;
        double lastTime = 0;
        if (!r.stream.read(*server, r.source, in, lastTime) || in.empty()) return;
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            double x = in[i];
            if (r.highPass) x = r.high(x);
            if (r.lowPass) x = r.low(x);
            x = respond(r, x);
            if (r.envelope) x = r.peak = std::max(std::fabs(x), r.envelopeDecay * r.peak);
            out[i] = static_cast<float>(x);
        }
        ctx.writeChannel(r.channel, lastTime, out);
    }

    std::vector<Record> records_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::FilterProgram, "filtrdiff")
