// "PhaseMeter": the phase of channel 2 against channel 1 at channel 1's
// strongest line, once per averaging period, into the channel "Фаза ‹channel 1›".
//   0 first channel position; 1 second channel position;
//   2 averaging (0: 0.1 s, 1: 1 s, 2: 10 s); 3 unit (0 degrees, 1 radians).
// Result (0, phase in (−180, 180] degrees or (−π, π] radians, 0).

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

class PhaseMeter : public PeriodicMeter {
    std::int64_t periodMs() const override { return static_cast<std::int64_t>(AveragingSeconds(p(2)) * 1000.0); }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int c1 = channel(server, 0), c2 = channel(server, 1);
        if (c1 < 0 || c2 < 0) return;
        const double seconds = AveragingSeconds(p(2));
        std::vector<float> a, b;
        if (!readWindow(server, c1, seconds, a) || !readWindow(server, c2, seconds, b)) return;
        const std::size_t n = std::min(a.size(), b.size());
        if (n < 8) return;
        a.resize(n);
        b.resize(n);
        const auto sa = HannSpectrum(a), sb = HannSpectrum(b);
        const std::size_t k = StrongestBin(sa);
        if (k == 0) return;
        double phase = std::arg(sb[k]) - std::arg(sa[k]);
        while (phase <= -std::numbers::pi) phase += 2 * std::numbers::pi;
        while (phase > std::numbers::pi) phase -= 2 * std::numbers::pi;
        const bool radians = p(3) != 0;
        const double value = radians ? phase : phase * 180.0 / std::numbers::pi;
        writeValue(ctx, "Фаза " + server.channelName(c1), radians ? "рад" : "°", server.currentTime(c1),
                   static_cast<float>(value));
        ctx.emitResult({0, {static_cast<float>(value)}, 0, false});
    }
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::PhaseMeter, "PhaseMeter")
