// "BP05MC": the BP05mc scales. No parameters; once the run mode came (the
// scales are ready), one result a second: the weight on the scales in g
// (benchinstruments.h); code 1, index the report's number.

#include <atomic>
#include <cmath>

#include "platform/unit/program.h"
#include "platform/unit/programs/benchinstruments.h"

namespace orv::unit {
namespace {

std::atomic<double>& weight() {
    static std::atomic<double> w{0.0};
    return w;
}

class Bp05mc : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double) override {
        ctx.fail("the BP05mc scales take no parameter " + std::to_string(index));
        return kUnknownIndex;
    }
    int setRunMode(Context&, int) override {
        ready_ = true;
        return kOk;
    }

    void step(Context& ctx) override {
        if (!ready_) return;
        ctx.emitResult({1, {static_cast<float>(weight().load())}, reports_++, false});
    }

private:
    bool ready_ = false;
    std::int32_t reports_ = 0;
};

}  // namespace

void SetBp05mcWeight(double grams) {
    if (std::isfinite(grams)) weight() = grams;
}

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Bp05mc, "BP05MC")
