// "ManyChanDac": up to ten generator channels at one frequency, each a sine
// or a meander on a DAC output of its own, with a fill pattern.
//   0 number of channels (0..10); 1 frequency, Hz
//   10 + 10k DAC output of channel k; 11 type (0 sine, 1 meander);
//   12 fill (0 continuous, 1 on one period in 8, 2 on six periods in 12);
//   13 level, V; 14 phase, degrees; 15 offset, V; 16 level of the second
//   harmonic, V; 17 its phase, degrees; 18 (accepted, no meaning here)
// At the run-mode call it reports every channel in use, in order: a result
// whose index is the identifier of the DAC output's channel on the data server.

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"
#include "platform/unit/program.h"

namespace orv::unit {
namespace {

// Synthesises the waveforms of several DAC outputs and streams them to the data server in step
// with its clock. Parameters only fill the channel records; each step then works out, for every
// channel in use, the samples due since the last block and writes them. An output is claimed at
// its first block and kept until the channel moves to another output or the program stops.
constexpr int kMaxChannels = 10;

class ManyChanDac : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " is not a finite number");
            return kRefused;
        }
        if (index == 0) {
            if (value < 0 || value > kMaxChannels) {
                ctx.fail("the number of channels must lie between 0 and 10");
                return kRefused;
            }
            count_ = static_cast<int>(value);
            return kOk;
        }
        if (index == 1) {
            frequency_ = value;
            return kOk;
        }
        // Tens choose the channel and units the field: 23 gives k = 1, field 3, the level of the
        // second channel.
        const int k = index / 10 - 1, field = index % 10;
        if (index < 10 || k >= kMaxChannels || field > 8) {
            ctx.fail("no parameter " + std::to_string(index));
            return kUnknownIndex;
        }
        Channel& c = channels_[static_cast<std::size_t>(k)];
        if (field == 0 && value != c.output) {
            // The old output must be released before the number is overwritten, because letGo
            // releases whatever c.output holds.
            letGo(ctx, c);
            c.output = static_cast<int>(value);
        }
        if (field >= 1 && field <= 7) c.p[static_cast<std::size_t>(field)] = value;
        return kOk;
    }

    int setRunMode(Context& ctx, int) override {
        auto* server = ctx.server();
        if (!server) return kNoServer;
        for (int k = 0; k < count_; ++k) {
            int id = 0;
            server->dacId(channels_[static_cast<std::size_t>(k)].output, &id);
            ctx.emitResult({0, {}, id, false});
        }
        return kOk;
    }

    void stop(Context& ctx) override {
        for (auto& c : channels_) letGo(ctx, c);
    }

    void step(Context& ctx) override {
        auto* server = ctx.server();
        if (!server) return;
        const double t = server->totalTime();
        for (int k = 0; k < count_; ++k) render(ctx, *server, channels_[static_cast<std::size_t>(k)], t);
    }

    int stepPeriodMs() const override { return 20; }

private:
    struct Channel {
        int output = -1;
        std::array<double, 8> p{};
        bool owned = false;
        // Index of the next sample to write on the server's time scale; -1 makes render choose a
        // new starting point.
        std::int64_t next = -1;
        std::vector<float> block;
    };

    // Finds the channel position of the DAC output numbered among DAC channels alone, from 0. The
    // counter moves only on DAC channels, and an output of -1 matches none.
    static int position(dataserver::Session& server, int output) {
        int n = 0;
        for (int i = 0; i < server.quanChannel(); ++i)
            if (server.channelKind(i) == dataserver::kKindDac && n++ == output) return i;
        return -1;
    }

    void letGo(Context& ctx, Channel& c) {
        if (c.owned)
            if (auto* server = ctx.server()) server->releaseDac(c.output);
        c.owned = false;
        c.next = -1;
    }

    void render(Context& ctx, dataserver::Session& server, Channel& c, double now) {
        const int pos = position(server, c.output);
        if (pos < 0) return;
        if (!c.owned) {
            if (server.ownDac(c.output) != dataserver::kOk) {
                ctx.fail("\"" + server.channelName(pos) + "\" is driven by another client");
                return;
            }
            c.owned = true;
        }
        const double fs = server.frequency(pos);
        if (!(fs > 0)) return;
        const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, fs);
        // At the start, or once a whole buffer behind, writing resumes half a buffer back: with a
        // buffer of 1000 and newest 5000, next becomes 4500 and the block holds 501 samples.
        if (c.next < 0 || newest - c.next >= server.bufferSize()) c.next = std::max<std::int64_t>(0, newest - server.bufferSize() / 2);
        if (newest < c.next) return;
        const auto n = static_cast<std::size_t>(newest - c.next + 1);
        c.block.resize(n);
        constexpr double kTwoPi = 2 * std::numbers::pi, kDeg = std::numbers::pi / 180.0;
        const double f = frequency_;
        for (std::size_t i = 0; i < n; ++i) {
            // Time comes from the absolute sample index, so the waveform runs on without a break
            // from block to block.
            const double t = static_cast<double>(c.next + static_cast<std::int64_t>(i)) / fs;
            const double cycles = f * t;
            const auto period = static_cast<std::int64_t>(std::floor(cycles));
            const int fill = static_cast<int>(c.p[2]);
            // The pattern counts whole periods from time zero: fill 2 sounds in periods 0 to 5 and
            // pauses in 6 to 11. Pauses still carry the offset.
            const bool on = fill == 1 ? period % 8 == 0 : fill == 2 ? period % 12 < 6 : true;
            double v = c.p[5];
            if (on) {
                // Only the fraction of the cycle enters the sine, which keeps the argument small
                // however long the server has run.
                const double s = std::sin(kTwoPi * (cycles - static_cast<double>(period)) + c.p[4] * kDeg);
                v += c.p[1] == 1 ? c.p[3] * (s >= 0 ? 1.0 : -1.0) : c.p[3] * s;
                v += c.p[6] * std::sin(2 * kTwoPi * (cycles - static_cast<double>(period)) + c.p[7] * kDeg);
            }
            c.block[i] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
        }
        // The time passed is that of the block's last sample. If ownership was lost, clearing the
        // flag makes the next step claim the output again.
        if (server.putDacData(c.output, static_cast<double>(newest) / fs, static_cast<int>(n), c.block.data()) ==
            dataserver::kDacNotOwned)
            c.owned = false;
        c.next = newest + 1;
    }

    int count_ = 1;
    double frequency_ = 1000.0;
    std::array<Channel, kMaxChannels> channels_{};
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::ManyChanDac, "ManyChanDac")
