// "LPS305": the LPS-305 power supply, two channels.
//   0 voltage limit of channel 1 (V), 1 of channel 2, 2 current limit of
//   channel 1 (A), 3 of channel 2, 8 output on (not 0) or off (0).
// With the output on, a channel holds its voltage limit across its load
// (benchinstruments.h) and its current is that voltage over the load, held
// at the current limit. Every second a block of 17 floats (code 17, the
// number of values; index the report's number): measured U1, U2, I1, I2; the
// limits U1, U2, I1, I2; the output; channel 1 and 2 held at their current
// limit (1) or not (0); the rest 0.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "platform/unit/program.h"
#include "platform/unit/programs/benchinstruments.h"

namespace orv::unit {
namespace {

constexpr std::size_t kBlock = 17;

std::array<std::atomic<double>, 2>& loads() {
    static std::array<std::atomic<double>, 2> l{kDefaultSupplyLoad, kDefaultSupplyLoad};
    return l;
}

class Lps305 : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == 8) {
            output_ = value != 0;
            return kOk;
        }
        if (index < 0 || index > 3) {
            ctx.fail("LPS-305 parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (!std::isfinite(value) || value < 0) {
            ctx.fail("an LPS-305 limit must be a number not below 0");
            return kRefused;
        }
        limits_[static_cast<std::size_t>(index)] = value;
        return kOk;
    }

    void step(Context& ctx) override {
        Result r;
        r.values.assign(kBlock, 0.0f);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const double u = output_ ? limits_[ch] : 0.0;
            const double free = u / loads()[ch].load();
            const double i = std::min(free, limits_[2 + ch]);
            r.values[ch] = static_cast<float>(u);
            r.values[2 + ch] = static_cast<float>(i);
            r.values[9 + ch] = output_ && free > limits_[2 + ch] ? 1.0f : 0.0f;
        }
        for (std::size_t k = 0; k < 4; ++k) r.values[4 + k] = static_cast<float>(limits_[k]);
        r.values[8] = output_ ? 1.0f : 0.0f;
        r.code = static_cast<std::int32_t>(kBlock);
        r.codeIsCount = true;
        r.index = reports_++;
        ctx.emitResult(std::move(r));
    }

private:
    std::array<double, 4> limits_{};  // U1, U2, I1, I2
    bool output_ = false;
    std::int32_t reports_ = 0;
};

}  // namespace

void SetLps305Load(int channel, double ohms) {
    if (channel < 1 || channel > 2 || !(ohms > 0)) return;
    loads()[static_cast<std::size_t>(channel - 1)] = ohms;
}

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Lps305, "LPS305")
