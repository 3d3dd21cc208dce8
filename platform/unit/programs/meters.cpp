// The host's meter programs: "VoltMeterDC", "VoltMeter" and "Vibrometer".
// Each measures many rows at once, one row per meter component:
//   -1  the number of rows (rows keep their settings when the count grows)
//   -2  the row that the following parameters set
//   0.. the row's settings: 0 the channel's position in the server's list,
//       1 averaging (0: 0.1 s, 1: 1 s, 2: 10 s), and by program
//       "VoltMeter": 2 measure (0 RMS, 1 peak, 2 amplitude), 3 scale (0 linear,
//                    1 decibels of 1 unit);
//       "Vibrometer": 2 measure (0 peak, 1 RMS, 2 amplitude), 7 band
//                    (0: 2-200 Hz, 1: 10-1000 Hz, 2: 3-10000 Hz, 3: 2-10 Hz).
// Every step emits one result per row whose channel exists, the row as its
// index: the DC mean; the AC value; for the vibrometer three values:
// acceleration in the channel's units, velocity in mm/s and displacement in
// micrometres (the channel's units taken as m/s²).

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/unit/program.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {

namespace {

constexpr int kMaxRows = 1000;
constexpr int kSettings = 8;

double averagingSeconds(double code) {
    switch (static_cast<int>(code)) {
        case 1: return 1.0;
        case 2: return 10.0;
        default: return 0.1;
    }
}

class MeterProgram : public Program {
public:
    int stepPeriodMs() const override { return 250; }

    int setParameter(Context& ctx, int index, double value) override {
        if (index == -1) {
            if (!(value >= 0) || value > kMaxRows) {
                ctx.fail("the number of meters must lie between 0 and " + std::to_string(kMaxRows));
                return kRefused;
            }
            rows_.resize(static_cast<std::size_t>(value), blankRow());
            if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
            return kOk;
        }
        if (index == -2) {
            if (!(value >= 0) || value >= static_cast<double>(rows_.size())) {
                selected_ = -1;
                ctx.fail("there is no meter row " + std::to_string(static_cast<long long>(value)));
                return kRefused;
            }
            selected_ = static_cast<int>(value);
            return kOk;
        }
        if (index < 0 || index >= kSettings) {
            ctx.fail("meter parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        if (selected_ < 0) {
            ctx.fail("no meter row is selected");
            return kRefused;
        }
        rows_[static_cast<std::size_t>(selected_)][static_cast<std::size_t>(index)] = value;
        return kOk;
    }

    void step(Context& ctx) override {
        if (rows_.empty()) return;
        auto* server = ctx.server();
        if (!server) return;
        const int channels = server->quanChannel();
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            const auto& s = rows_[row];
            const int channel = static_cast<int>(s[0]);
            if (s[0] < 0 || channel >= channels) continue;
            std::vector<float> values;
            if (!measure(*server, channel, s, values)) continue;
            ctx.emitResult({0, std::move(values), static_cast<std::int32_t>(row), false});
        }
    }

protected:
    using Row = std::array<double, kSettings>;
    static Row blankRow() {
        Row r{};
        r[0] = -1;
        return r;
    }
    virtual bool measure(dataserver::Session& server, int channel, const Row& s, std::vector<float>& out) = 0;

private:
    std::vector<Row> rows_;
    int selected_ = -1;
};

class VoltMeterDC : public MeterProgram {
    bool measure(dataserver::Session& server, int channel, const Row& s, std::vector<float>& out) override {
        std::vector<float> x;
        if (!readWindow(server, channel, averagingSeconds(s[1]), x)) return false;
        double sum = 0;
        for (float v : x) sum += v;
        out = {static_cast<float>(sum / static_cast<double>(x.size()))};
        return true;
    }
};

// RMS, peak or half the swing of samples around their mean.
double acMeasure(const std::vector<double>& x, int kind, bool peakFirst) {
    if (x.empty()) return 0;
    double sum = 0, squares = 0, lo = x[0], hi = x[0], peak = 0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    for (double v : x) {
        const double d = v - mean;
        squares += d * d;
        peak = std::max(peak, std::fabs(d));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double rms = std::sqrt(squares / static_cast<double>(x.size()));
    const int rmsKind = peakFirst ? 1 : 0;
    const int peakKind = peakFirst ? 0 : 1;
    if (kind == rmsKind) return rms;
    if (kind == peakKind) return peak;
    return (hi - lo) / 2.0;
}

class VoltMeterAC : public MeterProgram {
    bool measure(dataserver::Session& server, int channel, const Row& s, std::vector<float>& out) override {
        std::vector<float> x;
        if (!readWindow(server, channel, averagingSeconds(s[1]), x)) return false;
        double v = acMeasure(std::vector<double>(x.begin(), x.end()), static_cast<int>(s[2]), false);
        if (static_cast<int>(s[3]) == 1) v = 20.0 * std::log10(std::max(v, 1e-10));
        out = {static_cast<float>(v)};
        return true;
    }
};

// One-pole high-pass and low-pass sections.
struct Band {
    double low, high;
};

void highPass(std::vector<double>& x, double fc, double dt) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * fc);
    const double a = rc / (rc + dt);
    double yPrev = 0, xPrev = x.empty() ? 0 : x[0];
    for (double& v : x) {
        const double y = a * (yPrev + v - xPrev);
        xPrev = v;
        yPrev = y;
        v = y;
    }
}

void lowPass(std::vector<double>& x, double fc, double dt) {
    const double rc = 1.0 / (2.0 * std::numbers::pi * fc);
    const double b = dt / (rc + dt);
    double y = x.empty() ? 0 : x[0];
    for (double& v : x) {
        y += b * (v - y);
        v = y;
    }
}

// Integrates and takes away the straight line that the start-up leaves.
void integrate(std::vector<double>& x, double dt) {
    double sum = 0;
    for (double& v : x) {
        sum += v * dt;
        v = sum;
    }
    const double n = static_cast<double>(x.size());
    if (n < 2) return;
    double st = 0, sx = 0, stt = 0, stx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i);
        st += t;
        sx += x[i];
        stt += t * t;
        stx += t * x[i];
    }
    const double slope = (n * stx - st * sx) / (n * stt - st * st);
    const double offset = (sx - slope * st) / n;
    for (std::size_t i = 0; i < x.size(); ++i) x[i] -= offset + slope * static_cast<double>(i);
}

class Vibrometer : public MeterProgram {
    bool measure(dataserver::Session& server, int channel, const Row& s, std::vector<float>& out) override {
        static constexpr Band bands[] = {{2, 200}, {10, 1000}, {3, 10000}, {2, 10}};
        const int b = static_cast<int>(s[7]);
        const Band band = bands[(b >= 0 && b <= 3) ? b : 0];
        const double averaging = averagingSeconds(s[1]);
        // Read enough for the filters to settle at the low corner.
        const double seconds = std::max(averaging, 6.0 / band.low);
        std::vector<float> raw;
        double f = 0;
        if (!readWindow(server, channel, seconds, raw, &f)) return false;
        const double dt = 1.0 / f;
        const double high = std::min(band.high, 0.45 * f);
        std::vector<double> a(raw.begin(), raw.end());
        highPass(a, band.low, dt);
        lowPass(a, high, dt);
        std::vector<double> v = a;
        integrate(v, dt);
        highPass(v, band.low, dt);
        std::vector<double> d = v;
        integrate(d, dt);
        highPass(d, band.low, dt);
        const auto tail = static_cast<std::size_t>(std::min<double>(static_cast<double>(a.size()), averaging * f + 0.5));
        auto last = [tail](const std::vector<double>& x) {
            return std::vector<double>(x.end() - static_cast<std::ptrdiff_t>(std::max<std::size_t>(tail, 1)), x.end());
        };
        const int kind = static_cast<int>(s[2]);
        out = {static_cast<float>(acMeasure(last(a), kind, true)),
               static_cast<float>(acMeasure(last(v), kind, true) * 1e3),
               static_cast<float>(acMeasure(last(d), kind, true) * 1e6)};
        return true;
    }
};

}  // namespace

}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::VoltMeterDC, "VoltMeterDC")
ORV_UNIT_PROGRAM(orv::unit::VoltMeterAC, "VoltMeter")
ORV_UNIT_PROGRAM(orv::unit::Vibrometer, "Vibrometer")
