// "SynchroChanDAC": up to twenty generators at one common frequency, each on
// a DAC output of its own choice; generators that share an output add up.
//   0 number of generators (0..20); 1 common frequency, Hz
//   2 the generator the following indices apply to (0..19)
//   3 DAC output; 4 kind (0 sine, 1 pulse, 2 file, 3 log sweep, 4 radio pulse)
//   10 sine level (RMS, V), 11 shift, 12 phase (degrees)
//   20 pulse amplitude (peak, V), 21 shift, 22 share of the period, 23 phase
//   30 (text) the file: numbers one a line, one sample per output sample
//   31 gain, 32 delay (s), 33 compression (% faster), 34 cyclic, 35 start (s into the file)
//   40 sweep level (RMS, V), 41 start, 42 end (Hz), 43 duration (s), 44 speed
//      (octaves/min, the duration rules), 45 inverted (end to start)
//   50 radio-pulse level (RMS, V), 51 fill, 52 repetition (Hz), 53 shift,
//      54 fill periods per burst (0: half a period), 55 added level, 56 its phase
//   256 apply (kept for the caller's rhythm: every value counts once received)
//   255 start generating, 127 stop (the outputs carry silence)
// A kind outside 0..4 generates nothing; a value that is not finite, an index
// the program does not have and a file it cannot read are refused with the reason.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"
#include "platform/fileio/readfile.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/dacgenerator.h"

namespace orv::unit {
namespace {

constexpr int kSlots = 20;
constexpr int kLastIndex = 56;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180.0;

struct Slot {
    std::array<double, kLastIndex + 1> p{};
    std::vector<float> file;
    Slot() {
        p[10] = 1.0;
        p[20] = 1.0;
        p[22] = 0.5;
        p[31] = 1.0;
        p[40] = 1.0;
        p[41] = 1.0;
        p[42] = 10.0;
        p[43] = 10.0;
        p[44] = 19.93;
        p[50] = 1.0;
        p[51] = 100.0;
        p[52] = 10.0;
        p[54] = 1.0;
    }
    int output() const { return static_cast<int>(p[3]); }
};

bool Known(int index) {
    return (index >= 0 && index <= 4) || (index >= 10 && index <= 12) || (index >= 20 && index <= 23) ||
           (index >= 31 && index <= 35) || (index >= 40 && index <= 45) || (index >= 50 && index <= 56);
}

// The value of one generator at time t of the data server, tau after the start.
double Sample(const Slot& s, double frequency, double t, double tau, double fs) {
    const auto& p = s.p;
    switch (static_cast<int>(p[4])) {
        case 0: return std::numbers::sqrt2 * p[10] * std::sin(kTwoPi * frequency * t + p[12] * kDeg) + p[11];
        case 1: {
            const double x = frequency * t + p[23] / 360.0;
            return (x - std::floor(x) < p[22] ? p[20] : 0.0) + p[21];
        }
        case 2: {
            if (s.file.empty() || tau < p[32]) return 0.0;
            const double rate = 100.0 / (100.0 - p[33]);
            const double at = ((tau - p[32]) * rate + p[35]) * fs;
            auto n = static_cast<std::int64_t>(std::floor(at));
            const auto size = static_cast<std::int64_t>(s.file.size());
            if (n < 0) return 0.0;
            if (n >= size) {
                if (p[34] == 0) return 0.0;
                n %= size;
            }
            return p[31] * s.file[static_cast<std::size_t>(n)];
        }
        case 3: {
            // f(x) = f0 (f1 / f0)^(x / D) over the duration D, then again.
            double f0 = p[41], f1 = p[42];
            if (p[45] != 0) std::swap(f0, f1);
            const double d = p[43], x = std::fmod(tau, d);
            const double k = std::log(f1 / f0);
            const double cycles = std::abs(k) < 1e-12 ? f0 * x : f0 * d / k * (std::exp(k * x / d) - 1.0);
            return std::numbers::sqrt2 * p[40] * std::sin(kTwoPi * cycles);
        }
        case 4: {
            const double q = p[54] == 0 ? 0.5 : p[54];
            const double period = 1.0 / p[52];
            const double x = tau - std::floor(tau / period) * period;
            double v = p[53];
            if (x < q / p[51])
                v += std::numbers::sqrt2 * (p[50] * std::sin(kTwoPi * p[51] * x) +
                                            p[55] * std::sin(kTwoPi * p[51] * x + p[56] * kDeg));
            return v;
        }
        default: return 0.0;
    }
}

class SynchroChanDac : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " is not a finite number");
            return kRefused;
        }
        switch (index) {
            case 0:
                if (value < 0 || value > kSlots) return refuse(ctx, "the number of generators must lie between 0 and 20");
                count_ = static_cast<int>(value);
                return kOk;
            case 1: frequency_ = value; return kOk;
            case 2:
                if (value < 0 || value >= kSlots) return refuse(ctx, "the generator must lie between 0 and 19");
                slot_ = static_cast<int>(value);
                return kOk;
            case 3:
                if (value < 0) return refuse(ctx, "a DAC output is counted from 0");
                break;
            case 33:
                if (value >= 100) return refuse(ctx, "a compression of 100 % or more leaves nothing to play");
                break;
            case 43:
                if (!(value > 0)) return refuse(ctx, "the sweep's duration must be above 0 s");
                break;
            case 41:
            case 42:
            case 51:
            case 52:
                if (!(value > 0)) return refuse(ctx, "a frequency must be above 0 Hz");
                break;
            case 54:
                if (value < 0) return refuse(ctx, "the number of fill periods cannot be negative");
                break;
            case 127: started_ = false; return kOk;
            case 255:
                started_ = true;
                startTime_ = -1;
                return kOk;
            case 256: return kOk;
            default:
                if (!Known(index)) {
                    ctx.fail("no parameter " + std::to_string(index));
                    return kUnknownIndex;
                }
        }
        slots_[static_cast<std::size_t>(slot_)].p[static_cast<std::size_t>(index)] = value;
        return kOk;
    }

    int setText(Context& ctx, int index, const std::string& path) override {
        if (index != 30) {
            ctx.fail("no text parameter " + std::to_string(index));
            return kUnknownIndex;
        }
        std::string text;
        const auto status = fileio::ReadWholeFile(path, dac::kMaxFileBytes, text);
        if (status != fileio::ReadStatus::Ok) return refuse(ctx, "\"" + path + "\": " + fileio::StatusText(status, dac::kMaxFileBytes));
        std::vector<float> samples;
        if (std::string why = dac::ParseSampleText(text, samples); !why.empty()) return refuse(ctx, "\"" + path + "\": " + why);
        slots_[static_cast<std::size_t>(slot_)].file = std::move(samples);
        return kOk;
    }

    void stop(Context& ctx) override {
        for (auto& [output, o] : outputs_) letGo(ctx, output, o);
        outputs_.clear();
    }

    void step(Context& ctx) override {
        auto* server = ctx.server();
        if (!server) return;
        const double now = server->totalTime();
        if (started_ && startTime_ < 0) startTime_ = now;
        // The outputs in use now; one no generator drives any more is let go.
        std::map<int, std::vector<const Slot*>> drive;
        for (int i = 0; i < count_; ++i) drive[slots_[static_cast<std::size_t>(i)].output()].push_back(&slots_[static_cast<std::size_t>(i)]);
        for (auto it = outputs_.begin(); it != outputs_.end();)
            if (!drive.count(it->first)) {
                letGo(ctx, it->first, it->second);
                it = outputs_.erase(it);
            } else {
                ++it;
            }
        for (const auto& [output, slots] : drive) render(ctx, *server, output, outputs_[output], slots, now);
    }

    int stepPeriodMs() const override { return 20; }

private:
    struct Out {
        bool owned = false;
        std::int64_t next = -1;
        std::vector<float> block;
    };

    static int refuse(Context& ctx, const std::string& why) {
        ctx.fail(why);
        return kRefused;
    }

    static int position(dataserver::Session& server, int output) {
        int n = 0;
        for (int i = 0; i < server.quanChannel(); ++i)
            if (server.channelKind(i) == dataserver::kKindDac && n++ == output) return i;
        return -1;
    }

    static void letGo(Context& ctx, int output, Out& o) {
        if (o.owned)
            if (auto* server = ctx.server()) server->releaseDac(output);
        o.owned = false;
        o.next = -1;
    }

    void render(Context& ctx, dataserver::Session& server, int output, Out& o, const std::vector<const Slot*>& slots,
                double now) {
        const int pos = position(server, output);
        if (pos < 0) return;
        if (!o.owned) {
            if (server.ownDac(output) != dataserver::kOk) {
                ctx.fail("\"" + server.channelName(pos) + "\" is driven by another client");
                return;
            }
            o.owned = true;
        }
        const double fs = server.frequency(pos);
        if (!(fs > 0)) return;
        const std::int64_t newest = dataserver::Stand::sampleIndexAt(now, fs);
        if (o.next < 0 || newest - o.next >= server.bufferSize())
            o.next = std::max<std::int64_t>(0, newest - server.bufferSize() / 2);
        if (newest < o.next) return;
        const auto n = static_cast<std::size_t>(newest - o.next + 1);
        o.block.assign(n, 0.0f);
        if (started_)
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(o.next + static_cast<std::int64_t>(i)) / fs;
                double v = 0;
                for (const Slot* s : slots) v += Sample(*s, frequency_, t, std::max(0.0, t - startTime_), fs);
                o.block[i] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
            }
        if (server.putDacData(output, static_cast<double>(newest) / fs, static_cast<int>(n), o.block.data()) ==
            dataserver::kDacNotOwned)
            o.owned = false;
        o.next = newest + 1;
    }

    int count_ = 1;
    double frequency_ = 1.0;
    int slot_ = 0;
    bool started_ = false;
    double startTime_ = -1;
    std::array<Slot, kSlots> slots_{};
    std::map<int, Out> outputs_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::SynchroChanDac, "SynchroChanDAC")
