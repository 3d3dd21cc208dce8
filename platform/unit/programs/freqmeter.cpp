// "FreqMeter": a channel's frequency from its rising zero crossings (about
// its mean, with a hysteresis of a tenth of its RMS), once per averaging period.
//   0 channel position; 1 averaging (0: 0.1 s, 1: 1 s, 2: 10 s).
// Result (0, frequency in Hz, 0); 0 when fewer than two crossings were seen.

#include <cmath>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

class FreqMeter : public PeriodicMeter {
    std::int64_t periodMs() const override { return static_cast<std::int64_t>(AveragingSeconds(p(1)) * 1000.0); }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int ch = channel(server, 0);
        if (ch < 0) return;
        std::vector<float> x;
        double fs = 0;
        if (!readWindow(server, ch, AveragingSeconds(p(1)), x, &fs)) return;
        ctx.emitResult({0, {static_cast<float>(Frequency(x, fs))}, 0, false});
    }

public:
    static double Frequency(const std::vector<float>& x, double fs) {
        const double mean = Mean(x);
        double squares = 0;
        for (float v : x) squares += (v - mean) * (v - mean);
        const double h = 0.1 * std::sqrt(squares / static_cast<double>(std::max<std::size_t>(1, x.size())));
        bool armed = false;
        int crossings = 0;
        double first = 0, last = 0;
        for (std::size_t i = 1; i < x.size(); ++i) {
            const double a = x[i - 1] - mean, b = x[i] - mean;
            if (b < -h) armed = true;
            if (armed && a < 0 && b >= 0) {
                const double t = static_cast<double>(i - 1) + (-a) / (b - a);
                if (crossings == 0) first = t;
                last = t;
                ++crossings;
                armed = false;
            }
        }
        if (crossings < 2 || !(last > first)) return 0.0;
        return static_cast<double>(crossings - 1) / (last - first) * fs;
    }
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::FreqMeter, "FreqMeter")
