// "ThermoPara": a thermocouple thermometer. Every 0.5 s the mean EMF of the
// measuring channel (mV) over the type's nominal sensitivity (its mean slope
// from 0 to 100 °C), plus the compensator channel's mean (°C) when flagged,
// into the channel "Темп. ‹channel›".
//   0 measuring channel position; 1 compensator channel position;
//   2 type (0 R 13 %, 1 R 10 %, 2 S, 3 J, 4 T, 5 E, 6 K, 7 N, 8 A, 9 L);
//   3 cold-junction correction (not 0: on).
// Result (0, T, 0).

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

// mV per °C.
constexpr double kSensitivity[] = {0.00647, 0.00646, 0.00033, 0.05269, 0.04279,
                                   0.06319, 0.04096, 0.02774, 0.01340, 0.06862};

class ThermoPara : public PeriodicMeter {
    std::int64_t periodMs() const override { return 500; }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int meas = channel(server, 0);
        if (meas < 0) return;
        std::vector<float> emf;
        if (!readWindow(server, meas, 0.5, emf)) return;
        const int type = static_cast<int>(p(2));
        double t = Mean(emf) / kSensitivity[type >= 0 && type <= 9 ? type : 9];
        if (p(3) != 0) {
            const int comp = channel(server, 1);
            std::vector<float> cold;
            if (comp < 0 || !readWindow(server, comp, 0.5, cold)) return;
            t += Mean(cold);
        }
        writeValue(ctx, "Темп. " + server.channelName(meas), "°C", server.currentTime(meas), static_cast<float>(t));
        ctx.emitResult({0, {static_cast<float>(t)}, 0, false});
    }
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::ThermoPara, "ThermoPara")
