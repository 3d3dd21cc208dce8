// "PSM2010": the PSM-2010 power supply, one channel.
//   0 voltage limit (V), 1 current limit (A), 2 output on (not 0) or off (0),
//   13 periodic status poll: the reports go only while it is on (the default).
// With the output on, the channel holds its voltage limit across its load
// (benchinstruments.h) and its current is that voltage over the load, held at
// the current limit. Every second of the poll a block of 13 floats (code 13,
// the number of values; index the report's number): measured U, I; the
// limits U, I; the output; held at the current limit (1) or not (0); the rest 0.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/unit/program.h"
#include "platform/unit/programs/benchinstruments.h"

namespace orv::unit {
namespace {

constexpr std::size_t kBlock = 13;

std::atomic<double>& load() {
    static std::atomic<double> l{kDefaultSupplyLoad};
    return l;
}

class Psm2010 : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
            case 0:
            case 1:
                if (!std::isfinite(value) || value < 0) {
                    ctx.fail("a PSM-2010 limit must be a number not below 0");
                    return kRefused;
                }
                (index == 0 ? voltage_ : current_) = value;
                return kOk;
            case 2:
                output_ = value != 0;
                return kOk;
            case 13:
                poll_ = value != 0;
                return kOk;
            default:
                ctx.fail("PSM-2010 parameter " + std::to_string(index) + " does not exist");
                return kUnknownIndex;
        }
    }

    void step(Context& ctx) override {
        if (!poll_) return;
        const double u = output_ ? voltage_ : 0.0;
        const double free = u / load().load();
        Result r;
        r.values.assign(kBlock, 0.0f);
        r.values[0] = static_cast<float>(u);
        r.values[1] = static_cast<float>(std::min(free, current_));
        r.values[2] = static_cast<float>(voltage_);
        r.values[3] = static_cast<float>(current_);
        r.values[4] = output_ ? 1.0f : 0.0f;
        r.values[5] = output_ && free > current_ ? 1.0f : 0.0f;
        r.code = static_cast<std::int32_t>(kBlock);
        r.codeIsCount = true;
        r.index = reports_++;
        ctx.emitResult(std::move(r));
    }

private:
    double voltage_ = 0, current_ = 0;
    bool output_ = false, poll_ = true;
    std::int32_t reports_ = 0;
};

}  // namespace

void SetPsm2010Load(double ohms) {
    if (ohms > 0) load() = ohms;
}

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Psm2010, "PSM2010")
