// "Encoder": a quadrature encoder. Phases A and B are read against a level
// band (automatic: 30 % and 70 % of the range seen so far); with B on every
// change of A or B counts one step forward or back (four a period), with B
// off every change of A counts forward; a rising marker sets the count to 0.
// Every 0.1 s the count over the resolution goes into "Перемещение ‹A›" and
// the counts of the last second over the resolution into "Скорость ‹A›".
//   0 channel A, 1 channel B, 2 marker channel positions; 3 B on; 4 marker on;
//   5 unit (0 мм, 1 см, 2 м, 3 градус, 4 оборот); 6 resolution; 7 reset;
//   8 displacement channel on; 9 speed channel on; 10 invert the direction;
//   11 automatic levels; 12 upper, 13 lower level.

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

constexpr const char* kUnits[] = {"мм", "см", "м", "градус", "оборот"};

// A channel read as a level with hysteresis.
struct Phase {
    ChannelStream stream;
    std::vector<float> x;
    float lo = 0, hi = 0;
    bool seen = false, state = false;

    void band(bool automatic, double upper, double lower, double& low, double& high) {
        for (float v : x) {
            if (!seen) lo = hi = v, seen = true;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (automatic) {
            low = lo + 0.3 * (hi - lo);
            high = lo + 0.7 * (hi - lo);
        } else {
            low = std::min(lower, upper);
            high = std::max(lower, upper);
        }
    }
    // The level after sample v.
    bool at(double v, double low, double high) {
        if (state && v <= low) state = false;
        else if (!state && v >= high) state = true;
        return state;
    }
};

class Encoder : public PeriodicMeter {
    std::int64_t periodMs() const override { return 100; }

    int setParameter(Context& ctx, int index, double value) override {
        const int rc = PeriodicMeter::setParameter(ctx, index, value);
        if (rc == kOk && index == 7) count_ = 0;
        if (rc == kOk && index >= 0 && index <= 2) phases_[index] = Phase{};
        return rc;
    }
    void stop(Context& ctx) override {
        path_.drop(ctx);
        speed_.drop(ctx);
    }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int a = channel(server, 0);
        if (a < 0) return;
        const bool useB = p(3) != 0 && channel(server, 1) >= 0;
        const bool useMarker = p(4) != 0 && channel(server, 2) >= 0;
        double time = 0, unused = 0;
        if (!phases_[0].stream.read(server, a, phases_[0].x, time)) return;
        if (useB) phases_[1].stream.read(server, channel(server, 1), phases_[1].x, unused);
        if (useMarker) phases_[2].stream.read(server, channel(server, 2), phases_[2].x, unused);
        double lo[3], hi[3];
        for (int i = 0; i < 3; ++i) phases_[i].band(p(11) != 0, p(12), p(13), lo[i], hi[i]);
        static constexpr int kStep[16] = {0, -1, 1, 0, 1, 0, 0, -1, -1, 0, 0, 1, 0, 1, -1, 0};
        const std::size_t n = phases_[0].x.size();
        for (std::size_t i = 0; i < n; ++i) {
            const bool pa = phases_[0].state, pb = phases_[1].state;
            const bool na = phases_[0].at(phases_[0].x[i], lo[0], hi[0]);
            if (useB && i < phases_[1].x.size()) {
                const bool nb = phases_[1].at(phases_[1].x[i], lo[1], hi[1]);
                count_ += kStep[(pa << 3) | (pb << 2) | (na << 1) | nb];
            } else if (na != pa) {
                ++count_;
            }
            if (useMarker && i < phases_[2].x.size()) {
                const bool was = phases_[2].state;
                if (phases_[2].at(phases_[2].x[i], lo[2], hi[2]) && !was) count_ = 0;
            }
        }
        const double resolution = p(6) > 0 ? p(6) : 1.0;
        const double sign = p(10) != 0 ? -1.0 : 1.0;
        history_.emplace_back(time, count_);
        while (history_.size() > 1 && history_.front().first < time - 1.0 - 1e-9) history_.pop_front();
        const double span = time - history_.front().first;
        const double speed = span > 0 ? sign * static_cast<double>(count_ - history_.front().second) / span / resolution : 0;
        const float position = static_cast<float>(sign * static_cast<double>(count_) / resolution);
        const int unit = std::clamp(static_cast<int>(p(5)), 0, 4);
        const std::string name = server.channelName(a);
        if (p(8) != 0) path_.write(ctx, "Перемещение " + name, kUnits[unit], 10.0, time, std::span<const float>(&position, 1));
        const float v = static_cast<float>(speed);
        if (p(9) != 0) speed_.write(ctx, "Скорость " + name, std::string(kUnits[unit]) + "/с", 10.0, time, std::span<const float>(&v, 1));
    }

    Phase phases_[3];
    long long count_ = 0;
    std::deque<std::pair<double, long long>> history_;
    VirtualOutput path_, speed_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Encoder, "Encoder")
