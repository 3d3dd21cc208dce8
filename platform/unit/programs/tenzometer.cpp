// "TenzoMeter": a strain meter. Every 0.1 s the mean of the measuring channel
// over the mean of the reference channel, scaled by limit / sensitivity,
// inverted when asked, smoothed (each value moves 1/smoothing of the way),
// into the channel "Тенз. ‹channel›".
//   0 measuring channel position; 1 reference channel position;
//   2 use the calibration file; 3 mode (0 strain resistor, 1 strain sensor);
//   4 sensitivity; 5 measuring limit; 6 calibration file, 7 unit (8-bit texts);
//   8 0 absolute, 1 relative (starts at the reset value); 9 supply;
//   10 inversion; 12 the value a reset sets the reading to; 13 smoothing;
//   14 reset: the reading becomes index 12's value from here on.
// Result (0, reading, 0).

#include <algorithm>
#include <optional>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

class TenzoMeter : public PeriodicMeter {
    std::int64_t periodMs() const override { return 100; }

    int setParameter(Context& ctx, int index, double value) override {
        const int rc = PeriodicMeter::setParameter(ctx, index, value);
        if (rc == kOk && index == 14) resetPending_ = true;
        return rc;
    }
    int setBuffer(Context&, int index, std::string_view bytes) override {
        if (index == 6) file_ = bytes;
        if (index == 7) unit_ = bytes;
        return kOk;
    }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int meas = channel(server, 0), ref = channel(server, 1);
        if (meas < 0 || ref < 0) return;
        std::vector<float> a, b;
        if (!readWindow(server, meas, 0.1, a) || !readWindow(server, ref, 0.1, b)) return;
        const double r = Mean(b), sensitivity = p(4);
        if (r == 0 || sensitivity == 0) return;
        double raw = Mean(a) / r * p(5) / sensitivity;
        if (p(10) != 0) raw = -raw;
        const double smoothing = std::max(1.0, p(13));
        smoothed_ = smoothed_ ? *smoothed_ + (raw - *smoothed_) / smoothing : raw;
        if (resetPending_ || (!started_ && p(8) != 0)) offset_ = p(12) - *smoothed_;
        resetPending_ = false;
        started_ = true;
        const float reading = static_cast<float>(*smoothed_ + offset_);
        writeValue(ctx, "Тенз. " + server.channelName(meas), unit_, server.currentTime(meas), reading);
        ctx.emitResult({0, {reading}, 0, false});
    }

    std::optional<double> smoothed_;
    double offset_ = 0;
    bool resetPending_ = false, started_ = false;
    std::string file_, unit_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::TenzoMeter, "TenzoMeter")
