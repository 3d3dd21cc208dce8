// "HLE_ID": the HLE-ID micrometer on a serial port.
//   0 the port's number (1 to 255), 1 reading off (0) or on (not 0).
// While the reading is on, one result a second: the distance under the
// micrometer in mm (benchinstruments.h); code 1, index the report's number.

#include <atomic>
#include <cmath>

#include "platform/unit/program.h"
#include "platform/unit/programs/benchinstruments.h"

namespace orv::unit {
namespace {

std::atomic<double>& distance() {
    static std::atomic<double> d{0.0};
    return d;
}

class HleId : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 0) {
            if (!(value >= 1 && value <= 255) || value != std::floor(value)) {
                ctx.fail("the micrometer's port must be a whole number from 1 to 255");
                return kRefused;
            }
            port_ = static_cast<int>(value);
            return kOk;
        }
        if (index == 1) {
            reading_ = value != 0;
            return kOk;
        }
        ctx.fail("HLE-ID parameter " + std::to_string(index) + " does not exist");
        return kUnknownIndex;
    }

    void step(Context& ctx) override {
        if (!reading_) return;
        ctx.emitResult({1, {static_cast<float>(distance().load())}, reports_++, false});
    }

private:
    int port_ = 1;
    bool reading_ = false;
    std::int32_t reports_ = 0;
};

}  // namespace

void SetHleIdDistance(double mm) {
    if (std::isfinite(mm)) distance() = mm;
}

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::HleId, "HLE_ID")
