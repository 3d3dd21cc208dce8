// "ArithmoMeter": a channel computed sample by sample from two channels,
// op(ch1, ch2) × multiplier + addend, at channel 1's rate, named by the
// operation's prefix and channel 1's name ("А+ ", "А- ", "А* ", "А: ",
// "Макс ", "Мин ", "СР ", "Мо ", "СГ ").
//   0 first channel position; 1 second channel position;
//   2 operation (0 sum, 1 difference, 2 product, 3 quotient, 4 maximum,
//     5 minimum, 6 mean, 7 modulus √(a²+b²), 8 geometric mean √|ab|);
//   3 multiplier; 4 addend.
// Each step that wrote samples emits (0, the newest value, 0).

#include <algorithm>
#include <cmath>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

constexpr const char* kPrefixes[] = {"А+ ", "А- ", "А* ", "А: ", "Макс ", "Мин ", "СР ", "Мо ", "СГ "};

double Apply(int op, double a, double b) {
    switch (op) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return a * b;
        case 3: return a / b;
        case 4: return std::max(a, b);
        case 5: return std::min(a, b);
        case 6: return (a + b) / 2.0;
        case 7: return std::hypot(a, b);
        default: return std::sqrt(std::fabs(a * b));
    }
}

class ArithmoMeter : public PeriodicMeter {
    std::int64_t periodMs() const override { return 100; }

    void start(Context& ctx) override {
        PeriodicMeter::start(ctx);
        stream_.reset();
    }
    int setParameter(Context& ctx, int index, double value) override {
        if (index == 0) stream_.reset();
        return PeriodicMeter::setParameter(ctx, index, value);
    }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int c1 = channel(server, 0), c2 = channel(server, 1);
        if (c1 < 0 || c2 < 0) return;
        double time = 0;
        if (!stream_.read(server, c1, a_, time) || a_.empty()) return;
        const double f1 = server.frequency(c1), f2 = server.frequency(c2);
        if (!(f2 > 0)) return;
        // Channel 2 at channel 1's sample times: its newest sample at or before each.
        const double span = static_cast<double>(a_.size()) / f1;
        std::vector<float> b;
        if (!readWindow(server, c2, span + 2.0 / f2, b) || b.empty()) return;
        const double bEnd = server.currentTime(c2);
        const int op = std::clamp(static_cast<int>(p(2)), 0, 8);
        out_.resize(a_.size());
        for (std::size_t i = 0; i < a_.size(); ++i) {
            const double t = time - static_cast<double>(a_.size() - 1 - i) / f1;
            const double back = std::floor((bEnd - t) * f2 + 1e-9);
            const auto j = static_cast<std::ptrdiff_t>(b.size()) - 1 - static_cast<std::ptrdiff_t>(std::max(0.0, back));
            const double bv = b[static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, j))];
            out_[i] = static_cast<float>(Apply(op, a_[i], bv) * p(3) + p(4));
        }
        writeChannel(ctx, kPrefixes[op] + server.channelName(c1), server.channelUnits(c1), f1, time, out_);
        ctx.emitResult({0, {out_.back()}, 0, false});
    }

    ChannelStream stream_;
    std::vector<float> a_, out_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::ArithmoMeter, "ArithmoMeter")
