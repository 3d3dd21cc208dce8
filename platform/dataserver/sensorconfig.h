#pragma once
// The sensor modules of a stand: a converter device (an interface converter
// of model S6) lists its modules, each with its measuring channels:
//
//   <device type="20" number="2" name="orvS6 1a2b" serial="0x1a2b">
//     <module model="S2" serial="0x5002" node="4" thermocouple="9" frequency="1"
//             calibration="1" offset="0" software-date="1600000000">
//       <channel name="Термопара" unit="°C" frequency="4">…signal…</channel>
//     </module>
//   </device>
//
// A module's channels join the device's channel list, named
// "‹name› (‹node›)" and of kind sensor-module. The module's other
// attributes are the values of its descriptor records, by name (the sensor
// bus says which names each model reads); every one is a number.
//
// Event sensors of the S0 series stand beside the devices, each naming the
// converter it sits on by that device's serial number, its node, the number
// of parameter values of its events and their rate (events per second of
// the stand's clock); the sensor bus writes their events into the memory
// "MyEventChannelsS0":
//
//   <eventsensor converter="0x1a2b" node="6" m="4" rate="2"/>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv::dataserver {

inline constexpr int kMaxSensorConverters = 27;
inline constexpr int kMaxSensorModules = 1000;
inline constexpr int kMaxSensorNode = 255;

struct SensorModuleConfig {
    std::string model;          // S1, S2, S3, S4G, S5, S7
    int typeCode = 0;           // of the module table and the device record
    std::uint64_t serial = 0;
    int node = 1;
    std::string channelName;    // the first channel's own name (without the node)
    std::vector<std::string> channelNames;  // every channel's own name
    std::vector<int> channels;  // positions of its channels among the device's
    std::map<std::string, double> values;
    int line = 0;
};

inline constexpr int kMaxEventSensors = 20;  // one block each
inline constexpr int kMaxEventSensorValues = 23;  // what a 100-byte event record holds
inline constexpr double kMaxEventRate = 10000.0;

struct EventSensorConfig {
    std::uint32_t converter = 0;  // the serial number of its converter device
    int node = 1;
    int valueCount = 0;  // m
    double rate = 1.0;   // events per second
    int line = 0;
};

// The type code a model has unless the module says otherwise; 0 for an unknown model.
inline int SensorModelTypeCode(std::string_view model) {
    if (model == "S1") return 3;
    if (model == "S2") return 10;
    if (model == "S3") return 11;
    if (model == "S4G") return 16;
    if (model == "S5") return 5;
    if (model == "S7") return 7;
    return 0;
}

// The stand's name of a module's channel.
inline std::string SensorChannelName(const std::string& name, int node) {
    return name + " (" + std::to_string(node) + ")";
}

}  // namespace orv::dataserver
