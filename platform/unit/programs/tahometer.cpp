// "TahoMeter": a tachometer on a pulse channel, one pulse a revolution of the
// drive. Pulses are rising passes through a level band (automatic, or the
// levels given: 10 low, 11 high) of the samples times the gain (12). Every
// 0.5 s the pulse rate of the last two seconds (between its first and last
// pulse) gives rpm = rate × 60 × ratio, ratio = drive (3·4·5) / driven
// (6·7·8); the revolutions since the last reset (2) count pulses × ratio.
// Results (0, rpm, 0) and (0, revolutions, 1).

#include <algorithm>
#include <deque>

#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

class TahoMeter : public PeriodicMeter {
public:
    TahoMeter() {
        for (int i = 3; i <= 8; ++i) setDefault(i, 1);
        setDefault(12, 1);
    }

private:
    void setDefault(int index, double v) { defaults_.emplace_back(index, v); }
    void start(Context& ctx) override {
        PeriodicMeter::start(ctx);
        for (const auto& [i, v] : defaults_) PeriodicMeter::setParameter(ctx, i, v);
    }
    std::int64_t periodMs() const override { return 500; }

    int setParameter(Context& ctx, int index, double value) override {
        const int rc = PeriodicMeter::setParameter(ctx, index, value);
        if (rc == kOk && index == 2) revolutions_ = 0;
        if (rc == kOk && index == 0) {
            stream_.reset();
            edges_.clear();
            seen_ = false;
        }
        return rc;
    }

    void measure(Context& ctx, dataserver::Session& server) override {
        const int ch = channel(server, 0);
        if (ch < 0) return;
        double time = 0;
        if (!stream_.read(server, ch, x_, time)) return;
        const double f = server.frequency(ch);
        const double gain = p(12) != 0 ? p(12) : 1.0;
        for (float& v : x_) {
            v = static_cast<float>(v * gain);
            if (!seen_) lo_ = hi_ = v, seen_ = true;
            lo_ = std::min(lo_, v);
            hi_ = std::max(hi_, v);
        }
        double low = p(10), high = p(11);
        if (p(9) != 0 || !(high > low)) {
            low = lo_ + 0.3 * (hi_ - lo_);
            high = lo_ + 0.7 * (hi_ - lo_);
        }
        const double first = time - static_cast<double>(x_.size()) / f;  // time of the sample before the block
        const auto edges = RisingEdges(x_, low, high, armed_);
        const double ratio = Ratio();
        revolutions_ += static_cast<double>(edges.size()) * ratio;
        for (double e : edges) edges_.push_back(first + (e + 1.0) / f);
        while (!edges_.empty() && edges_.front() < time - 2.0) edges_.pop_front();
        double rpm = 0;
        if (edges_.size() >= 2 && edges_.back() > edges_.front())
            rpm = static_cast<double>(edges_.size() - 1) / (edges_.back() - edges_.front()) * 60.0 * ratio;
        ctx.emitResult({0, {static_cast<float>(rpm)}, 0, false});
        ctx.emitResult({0, {static_cast<float>(revolutions_)}, 1, false});
    }
    double Ratio() const {
        const double driven = p(6) * p(7) * p(8);
        return driven != 0 ? p(3) * p(4) * p(5) / driven : 1.0;
    }

    std::vector<std::pair<int, double>> defaults_;
    ChannelStream stream_;
    std::vector<float> x_;
    std::deque<double> edges_;
    float lo_ = 0, hi_ = 0;
    bool seen_ = false, armed_ = false;
    double revolutions_ = 0;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::TahoMeter, "TahoMeter")
