// "GPSSync": the time and position a GPS receiver reports, once a second.
//   0 input port (position in the component's list), 1 NMEA speed code,
//   2 NMEA output port, 3 synchronisation allowed, 4 start lead time.
// The receiver is the first device of the stand with a GPS fix; each second
// it reports the fix's time one second on. Result: code 11 (the number of
// values), values year, month, day, hour, minute, second (UTC), latitude,
// longitude, speed, satellites, time shift; index 0.

#include <array>
#include <ctime>

#include "platform/unit/program.h"
#include "platform/unit/programs/standdevices.h"

namespace orv::unit {
namespace {

class GpsSync : public Program {
public:
    int stepPeriodMs() const override { return 1000; }

    void start(Context&) override {
        FindStandDevice([this](dataserver::DriverDevice& d) {
            if (!d.driver.config.gps.present) return false;
            fix_ = d.driver.config.gps;
            return true;
        });
    }

    int setParameter(Context& ctx, int index, double value) override {
        if (index < 0 || index >= static_cast<int>(params_.size())) {
            ctx.fail("GPS parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
        params_[static_cast<std::size_t>(index)] = value;
        return kOk;
    }

    void step(Context& ctx) override {
        if (!fix_.present) return;
        std::tm t{};
        t.tm_year = fix_.year - 1900;
        t.tm_mon = fix_.month - 1;
        t.tm_mday = fix_.day;
        t.tm_hour = fix_.hour;
        t.tm_min = fix_.minute;
        t.tm_sec = fix_.second;
        const std::time_t now = timegm(&t) + reports_++;
        gmtime_r(&now, &t);
        Result r;
        r.values = {static_cast<float>(t.tm_year + 1900), static_cast<float>(t.tm_mon + 1),
                    static_cast<float>(t.tm_mday),        static_cast<float>(t.tm_hour),
                    static_cast<float>(t.tm_min),         static_cast<float>(t.tm_sec),
                    static_cast<float>(fix_.latitude),    static_cast<float>(fix_.longitude),
                    static_cast<float>(fix_.speed),       static_cast<float>(fix_.satellites),
                    static_cast<float>(fix_.shift)};
        r.code = static_cast<std::int32_t>(r.values.size());
        r.codeIsCount = true;
        ctx.emitResult(std::move(r));
    }

private:
    std::array<double, 5> params_{0, 0, 0, 0, 1};
    dataserver::GpsFix fix_;
    std::int64_t reports_ = 0;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::GpsSync, "GPSSync")
