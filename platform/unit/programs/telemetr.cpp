// "Telemetr": the status of the KTV unit's signal processor.
//   0 the signal processor's number (0 to 255).
// Every second a block of 27 values (index 0; code the number of values):
//   0 the processor's number; 1 АРУ (the gain control's level); 2 Swk_ok,
//   3 Р14, 4 S_50, 5 Swk_wk, 6 Мод_СК; 7 Фаза_СК (the phase, degrees);
//   8 Мод_СП; 9 to 15 the status flags (9 synchronised, 10 frame found,
//   11 data valid, 12 overload, 13 calibration, 14 band B (0: band H),
//   15 standby); 16 SM_SCH; 17 to 20 the memory tests of D3 and D7 (ROM and
//   RAM of each: 1 passed); 21 mOK, 22 mBK, 23 CFx, 24 CPx; 25 FCP (the
//   frequency, Hz); 26 Мод_СКФ.
// A block set for the unit (installationunits.h) is reported as it stands.

#include <cmath>
#include <vector>

#include "platform/unit/programs/installationunits.h"
#include "platform/unit/programs/unitsim.h"

namespace orv::unit {
namespace {

sim::Shared<std::vector<float>>& status() {
    static sim::Shared<std::vector<float>> s{{}};
    return s;
}

// A healthy processor: synchronised, a frame found, data valid, band B.
std::vector<float> OwnStatus(int processor, int report) {
    std::vector<float> v(kKtvStatusValues, 1.0f);
    v[0] = static_cast<float>(processor);
    v[1] = 42.0f;
    v[7] = static_cast<float>(std::fmod(15.0 * report, 360.0));
    v[12] = 0.0f;
    v[13] = 0.0f;
    v[15] = 0.0f;
    v[16] = 3.0f;
    v[25] = 1000.5f;
    return v;
}

class Telemetr : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index != 0) return sim::NoParameter(ctx, "Telemetr", index);
        return sim::WholeSetting(ctx, "Telemetr", "the signal processor's number", value, 0, 255, processor_);
    }

    void step(Context& ctx) override {
        sim::Report(ctx, 0, sim::BlockOr(status(), OwnStatus(processor_, reports_++)));
    }

private:
    int processor_ = 0;
    int reports_ = 0;
};

}  // namespace

void SetKtvStatus(std::vector<float> block) { status().set(std::move(block)); }

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Telemetr, "Telemetr")
