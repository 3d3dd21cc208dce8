#pragma once
// What a device of stand.xml says for its driver library (platform/daqlib):
// the rate and gain lists it offers, the values it starts with, its
// calibration, and the settings block and measured value of a meter.
//
//   <device type="16" number="0" ... adc-rates="1000 5000 25000" adc-rate="25000"
//           dac-rates="25000 50000" dac-rate="25000" gains="1 10 100"
//           adc-bits="24" dac-bits="16" attenuation="1" uart="true" revision="3"
//           meter-settings="(144 hexadecimal digits)" measured-value="94.0"
//           recorder="true" housekeeping="12.1 5.0 3.3 -5.0 36.6" gps-synchronised="true"
//           gps="2013 2 15 13 45 30 55.75 37.62 0.5 9 0">
//     <net a="X1:1" b="X2:1" resistance="0.2" insulation="500"/>
//     <modem clock="2014-05-06 10:15:30" surfacing="2014-05-20 12:00" fault="lost-byte" lost="3"/>
//     <channel name="..." gain="10" enabled="false" calibration="1.02 -0.003"/>
//
// A recorder keeps files on a medium of its own (platform/daqlib/recorder.h);
// housekeeping gives the four supply voltages and the temperature that
// DqReadUT reads, gps-synchronised the GPS bit of DqGetInfo's block.
// gps is the fix a GPS receiver on the device reports (year, month, day,
// hour, minute, second in UTC, latitude, longitude, speed, satellites, time
// shift); each net joins two circuit points, with the resistance between them
// and the insulation from the rest, as the cable tester measures them.
// A modem is an acoustic modem on the device's UART (a device with
// uart="true", one modem at most; platform/dataserver/modem.h): its clock
// at the stand's start (years 2000 to 2255; without it the wall clock's time),
// its programmed surfacing time (minutes; 2000-01-01 00:00 when not given),
// and the fault it shows: "no-echo" (nothing it sends arrives), "lost-byte"
// (the lost-th byte it sends in each exchange never arrives, 1 being its
// reply to the command byte), "wrong-reply" (it answers every command byte
// with "?"), "noise" (every byte it sends is a random one, from seed).
// A device without lists answers no list; a channel's gain is 1, it is
// enabled and its calibration is 1 and 0 unless it says otherwise.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::dataserver {

// The most entries a rate or gain list of the stand file may hold.
inline constexpr int kMaxDriverListEntries = 256;
// The size of a meter's settings block.
inline constexpr int kMeterSettingsBytes = 72;

struct GpsFix {
    bool present = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double latitude = 0, longitude = 0, speed = 0;
    int satellites = 0;
    double shift = 0;
};

struct CableNet {
    std::string a, b;
    double resistance = 0;  // ohms
    double insulation = 0;  // megaohms
};

// The most nets a device may hold.
inline constexpr int kMaxCableNets = 4096;

// A date and time as the modem keeps it.
struct ModemTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const ModemTime&) const = default;
};

// The years a modem's byte can say: counted from 2000.
inline constexpr int kModemFirstYear = 2000;
inline constexpr int kModemLastYear = 2255;
// The most bytes of one exchange (the reply to a read: the command's echo and twelve).
inline constexpr int kModemExchangeBytes = 13;

struct ModemConfig {
    enum class Fault { None, NoEcho, LostByte, WrongReply, Noise };
    bool present = false;
    bool clockGiven = false;
    ModemTime clock;
    ModemTime surfacing;
    Fault fault = Fault::None;
    int lost = 2;  // with LostByte: 1 .. kModemExchangeBytes
    std::uint32_t seed = 1;  // with Noise
};

// Whether the time is one the modem can hold (a real day of its years).
bool ValidModemTime(const ModemTime& t);

struct DriverConfig {
    std::vector<double> adcRates;
    std::vector<double> dacRates;
    std::vector<double> gains;
    double adcRate = 0;  // 0: the first of the list
    double dacRate = 0;
    int adcBits = 16;
    int dacBits = 16;
    double attenuation = 0;  // of every DAC output; 0: the device has no attenuator
    bool uart = false;
    int revision = 1;
    bool hasMeterSettings = false;
    std::array<std::uint8_t, kMeterSettingsBytes> meterSettings{};
    bool hasMeasuredValue = false;
    float measuredValue = 0;
    bool recorder = false;
    bool hasHousekeeping = false;
    std::array<float, 5> housekeeping{};  // supply voltages 1 to 4, temperature
    bool gpsSynchronised = false;
    GpsFix gps;
    std::vector<CableNet> nets;
    ModemConfig modem;
};

// Of a channel of a device, ADC or DAC.
struct ChannelDriverConfig {
    double gain = 1;
    bool enabled = true;
    double calibrationCoefficient = 1;
    double calibrationOffset = 0;
};

}  // namespace orv::dataserver
