// "filtrdiff": virtual channels that filter a data-server channel.
//
// Parameter 0 is the number of filter channels; channel r (from 0) takes its
// settings at base B = 10 r + 10: B the source channel's position in the
// server's list, B + 1 the smoothing length in samples (a moving average; 0
// or 1 leaves the samples as they are), B + 2 / B + 3 the proportional part
// on/off and its gain, B + 4 / B + 5 the derivative part (per second) on/off
// and gain, B + 6 / B + 7 the integral part (over seconds) on/off and gain,
// B + 9 the virtual channel's name (text). The output is the sum of the parts
// that are on, sampled like the source.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {

namespace {

constexpr int kMaxRecords = 1000;
constexpr int kMaxSmoothing = 100000;

struct Record {
    int source = 0;
    int smoothing = 0;
    bool on[3] = {false, false, false};
    double gain[3] = {1.0, 1.0, 1.0};
    std::string name = "Filter";

    bool dirty = true;
    int channel = 0;
    double frequency = 0;
    ChannelStream stream;
    std::deque<double> window;
    double windowSum = 0;
    double previous = 0;
    bool hasPrevious = false;
    double integral = 0;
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
        switch (index % 10) {
            case 0: r->source = static_cast<int>(value); break;
            case 1:
                if (!(value >= 0) || value > kMaxSmoothing) {
                    ctx.fail("the smoothing length must lie between 0 and " + std::to_string(kMaxSmoothing));
                    return kRefused;
                }
                r->smoothing = static_cast<int>(value);
                break;
            case 2: r->on[0] = value != 0; break;
            case 3: r->gain[0] = value; break;
            case 4: r->on[1] = value != 0; break;
            case 5: r->gain[1] = value; break;
            case 6: r->on[2] = value != 0; break;
            case 7: r->gain[2] = value; break;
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
        ChannelSpec spec;
        spec.name = r.name;
        spec.units = server->channelUnits(r.source);
        spec.frequency = r.frequency = server->frequency(r.source);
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
        r.window.clear();
        r.windowSum = 0;
        r.hasPrevious = false;
        r.integral = 0;
    }

    static void produce(Context& ctx, Record& r) {
        auto* server = ctx.server();
        if (!server) return;
        std::vector<float> in;
        double lastTime = 0;
        if (!r.stream.read(*server, r.source, in, lastTime) || in.empty()) return;
        const double dt = 1.0 / r.frequency;
        const std::size_t length = static_cast<std::size_t>(std::max(1, r.smoothing));
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            r.window.push_back(in[i]);
            r.windowSum += in[i];
            if (r.window.size() > length) {
                r.windowSum -= r.window.front();
                r.window.pop_front();
            }
            const double x = r.windowSum / static_cast<double>(r.window.size());
            const double derivative = r.hasPrevious ? (x - r.previous) / dt : 0.0;
            r.previous = x;
            r.hasPrevious = true;
            r.integral += x * dt;
            double y = 0;
            if (r.on[0]) y += r.gain[0] * x;
            if (r.on[1]) y += r.gain[1] * derivative;
            if (r.on[2]) y += r.gain[2] * r.integral;
            out[i] = static_cast<float>(y);
        }
        ctx.writeChannel(r.channel, lastTime, out);
    }

    std::vector<Record> records_;
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::FilterProgram, "filtrdiff")
