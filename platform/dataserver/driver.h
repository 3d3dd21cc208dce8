#pragma once
// A stand device's state as its driver library (platform/daqlib) changes it.
// It lives in the stand beside the device's digital lines and ICP modes, so
// the Server control and the driver library see one device.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dataserver/driverconfig.h"
#include "platform/dataserver/modem.h"
#include "platform/dataserver/stand.h"

namespace orv::dataserver {

struct Calibration {
    double coefficient = 1;
    double offset = 0;
};

// The device's state as its driver changes it.
struct DriverState {
    DriverConfig config;
    double adcRate = 0;
    double dacRate = 0;
    std::vector<double> gains;            // per ADC channel
    std::vector<bool> enabled;            // per ADC channel
    std::vector<double> attenuations;     // per DAC channel
    std::vector<Calibration> adcCalibration, dacCalibration;
    std::vector<Calibration> adcSaved, dacSaved;      // kept in the device
    std::vector<Calibration> adcFactory, dacFactory;  // as configured
    std::array<std::uint8_t, kMeterSettingsBytes> meterSettings{};
    int registratorMode = 0;
    std::optional<AcousticModem> modem;  // on the UART, when the device has one
};

// One device of the stand as its driver reaches it, under the stand's lock.
struct DriverDevice {
    const DeviceInfo& info;
    int adcChannels;
    int dacChannels;
    DriverState& driver;
    // The digital port, shared with the Server control's calls.
    std::uint32_t& input;
    std::uint32_t& outEnable;
    std::uint32_t& output;
    // The levels the input lines read: outputs where enabled, inputs elsewhere.
    std::uint32_t digitalInput() const {
        const std::uint32_t mask = info.digitalLines >= 32 ? 0xFFFFFFFFu : ((1u << info.digitalLines) - 1u);
        return ((output & outEnable) | (input & ~outEnable)) & mask;
    }
    std::uint32_t lineMask() const {
        return info.digitalLines >= 32 ? 0xFFFFFFFFu : ((1u << info.digitalLines) - 1u);
    }
};

}  // namespace orv::dataserver
