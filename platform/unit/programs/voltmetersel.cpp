// "VoltmeterSel": the RMS of a channel in a band round a set frequency, or
// round its strongest line, once per averaging period.
//   0 channel position; 1 averaging (0: 0.1 s, 1: 1 s, 2: 10 s);
//   2 automatic frequency choice (not 0: the strongest line); 3 frequency, Hz;
//   4 band, Hz (at least the window's own line width).
// Result (0, RMS, 0).

#include <algorithm>
#include <cmath>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

class VoltmeterSel : public PeriodicMeter {
    std::int64_t periodMs() const override { return static_cast<std::int64_t>(AveragingSeconds(p(1)) * 1000.0); }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int ch = channel(server, 0);
        if (ch < 0) return;
        std::vector<float> x;
        double fs = 0;
        if (!readWindow(server, ch, AveragingSeconds(p(1)), x, &fs) || x.size() < 8) return;
        double squares = 0;
        const auto spectrum = HannSpectrum(x, &squares);
        const double n = static_cast<double>(x.size());
        const double df = fs / n;
        const std::size_t last = spectrum.size() - 1;
        std::size_t centre = 0;
        if (p(2) != 0) {
            centre = StrongestBin(spectrum);
        } else {
            const double k = std::round(std::max(0.0, p(3)) / df);
            centre = static_cast<std::size_t>(std::min(k, static_cast<double>(last)));
        }
        // A Hann window spreads a line over two bins on each side.
        const auto half = static_cast<std::size_t>(std::max(2.0, std::round(std::max(0.0, p(4)) / 2.0 / df)));
        const std::size_t from = centre > half ? centre - half : 1;
        const std::size_t to = std::min(last, centre + half);
        double power = 0;
        for (std::size_t k = from; k <= to; ++k) power += (k == last && x.size() % 2 == 0 ? 1.0 : 2.0) * std::norm(spectrum[k]);
        const double rms = std::sqrt(power / n / squares);
        ctx.emitResult({0, {static_cast<float>(rms)}, 0, false});
    }
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::VoltmeterSel, "VoltmeterSel")
