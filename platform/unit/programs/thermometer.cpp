// "ThermoMeter": a resistance thermometer. Every 0.5 s the mean of the
// measuring channel over the mean of the reference channel gives
// Rmeas/Rref, and T = (Rmeas/Rref − 1) / ((W − 1)/100) + correction, W by
// the thermometer's type. The value goes into the channel "Темп. ‹channel›".
//   0 measuring channel position; 1 reference channel position;
//   2 type (0 Pt 1.391, 1 Pt 1.385, 2 Cu 1.428, 3 Cu 1.426, 4 Ni 1.617);
//   3 correction, degrees.
// Result (0, T, 0).

#include <cmath>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

constexpr double kW[] = {1.391, 1.385, 1.428, 1.426, 1.617};

class ThermoMeter : public PeriodicMeter {
    std::int64_t periodMs() const override { return 500; }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int meas = channel(server, 0), ref = channel(server, 1);
        if (meas < 0 || ref < 0) return;
        std::vector<float> a, b;
        if (!readWindow(server, meas, 0.5, a) || !readWindow(server, ref, 0.5, b)) return;
        const double rr = Mean(b);
        if (rr == 0) return;
        const int type = static_cast<int>(p(2));
        const double w = kW[type >= 0 && type <= 4 ? type : 4];
        const double t = (Mean(a) / rr - 1.0) / ((w - 1.0) / 100.0) + p(3);
        writeValue(ctx, "Темп. " + server.channelName(meas), "°C", server.currentTime(meas), static_cast<float>(t));
        ctx.emitResult({0, {static_cast<float>(t)}, 0, false});
    }
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::ThermoMeter, "ThermoMeter")
