// "Calibr": corrects the calibration table of the stand's DAQ channels.
//   1 ADC channel (from 1, counted over the stand's devices in order),
//   2 the reference voltmeter's RMS, 3 the channel's RMS, 4 apply: the
//   channel's coefficient is multiplied by reference / channel;
//   5 DAC channel, 6 the reference voltmeter's RMS, 7 the generator's level,
//   8 apply: the coefficient is multiplied by level / reference;
//   255 keep the table in the devices, 127 put the factory values back.
// A correction that is not a finite number above 0 is refused. No results.

#include <cmath>

#include "platform/unit/program.h"
#include "platform/unit/programs/standdevices.h"

namespace orv::unit {
namespace {

class Calibr : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        switch (index) {
        case 1: adcChannel_ = value; return kOk;
        case 2: adcReference_ = value; return kOk;
        case 3: adcMeasured_ = value; return kOk;
        case 5: dacChannel_ = value; return kOk;
        case 6: dacReference_ = value; return kOk;
        case 7: dacLevel_ = value; return kOk;
        case 4: return Correct(ctx, true, adcChannel_, adcReference_ / adcMeasured_);
        case 8: return Correct(ctx, false, dacChannel_, dacLevel_ / dacReference_);
        case 255:
            FindStandDevice([](dataserver::DriverDevice& d) {
                d.driver.adcSaved = d.driver.adcCalibration;
                d.driver.dacSaved = d.driver.dacCalibration;
                return false;
            });
            return kOk;
        case 127:
            FindStandDevice([](dataserver::DriverDevice& d) {
                d.driver.adcCalibration = d.driver.adcFactory;
                d.driver.dacCalibration = d.driver.dacFactory;
                return false;
            });
            return kOk;
        default:
            ctx.fail("calibration parameter " + std::to_string(index) + " does not exist");
            return kUnknownIndex;
        }
    }

private:
    static int Correct(Context& ctx, bool adc, double channel, double factor) {
        if (!std::isfinite(factor) || !(factor > 0)) {
            ctx.fail("the readings give no correction (both must be numbers above 0)");
            return kRefused;
        }
        if (!(channel >= 1) || channel > 1e6) {
            ctx.fail("there is no channel " + std::to_string(channel));
            return kRefused;
        }
        int left = static_cast<int>(channel);
        const bool found = FindStandDevice([&](dataserver::DriverDevice& d) {
            auto& table = adc ? d.driver.adcCalibration : d.driver.dacCalibration;
            const int count = static_cast<int>(table.size());
            if (left > count) {
                left -= count;
                return false;
            }
            table[static_cast<std::size_t>(left - 1)].coefficient *= factor;
            return true;
        });
        if (!found) {
            ctx.fail(std::string("the stand has no ") + (adc ? "ADC" : "DAC") + " channel " +
                     std::to_string(static_cast<int>(channel)));
            return kRefused;
        }
        return kOk;
    }

    double adcChannel_ = 1, adcReference_ = 1000, adcMeasured_ = 1000;
    double dacChannel_ = 1, dacReference_ = 1000, dacLevel_ = 1000;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::Calibr, "Calibr")
