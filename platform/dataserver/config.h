#pragma once
// The description of a simulated stand: its devices, their channels and the
// signal of each channel, read from an XML file:
//
//   <stand configuration="1" buffer-size="262144">
//     <device type="16" number="0" name="OrvM3 1001" serial="0x1001"
//             digital-lines="8" digital-input="0x0F" icp="true">
//       <channel name="Вибрация 1" unit="м/с²" frequency="25000" kind="adc"
//                max-level="50" min-level="-50" reference="0.001"
//                dc-offset="0" sensitivity="1" file="">
//         <sum>
//           <sine frequency="1000" amplitude="9.81" phase="0" offset="0"/>
//           <noise seed="7" amplitude="0.2" distribution="uniform"/>
//         </sum>
//       </channel>
//     </device>
//   </stand>
//
// Signals: <constant value>, <sine frequency amplitude phase offset>,
// <square frequency amplitude duty phase offset>, <noise seed amplitude
// distribution="uniform|normal" offset>, <chirp from to period amplitude phase
// offset>, <sum> of any of them. Phases are written in degrees. A channel
// without a signal element carries 0. Kinds: adc, dac, virtual,
// sensor-module, event-sensor; an event-sensor channel also takes
// event-period (seconds between event windows) and event-window (samples).
// Devices and channels may carry what their driver library answers
// (driverconfig.h). A sensor-module converter lists its modules, each with
// its channels; event sensors (<eventsensor>) stand beside the devices and
// name their converter by its serial (sensorconfig.h).
//
// The file comes from outside and is held to bounds: a regular file of at
// most kMaxStandFileBytes; frequencies, periods, buffer sizes, counts and
// seeds within the ranges below; the channels' buffers together within
// kStandMemoryBudget. A value out of range is refused with the file's line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/driverconfig.h"
#include "platform/dataserver/sensorconfig.h"
#include "platform/dataserver/signal.h"

namespace orv::dataserver {

inline constexpr std::uint64_t kMaxStandFileBytes = 4u << 20;
inline constexpr int kMinBufferSize = 16;
inline constexpr int kMaxBufferSize = 1 << 22;
// Channel sampling frequencies, Hz.
inline constexpr double kMinChannelFrequency = 0.001;
inline constexpr double kMaxChannelFrequency = 1e6;
// Frequencies of the signals, Hz (either sign), and chirp periods, s.
inline constexpr double kMaxSignalFrequency = 1e9;
inline constexpr double kMaxSignalPeriod = 1e9;
// Seconds between the events of an event sensor; at least one sample apart.
inline constexpr double kMaxEventPeriod = 1e6;
inline constexpr int kMaxDevices = 256;
inline constexpr int kMaxChannelsPerDevice = 255;
inline constexpr int kMaxChannels = 4096;
// Terms of one channel's signal (a sum counts each of its parts).
inline constexpr int kMaxSignalTerms = 256;
// The ring buffers of all configured channels together, bytes.
inline constexpr std::uint64_t kStandMemoryBudget = 512ull << 20;

struct ChannelConfig {
    std::string name;
    std::string unit;
    double frequency = 0;
    int kind = 0;
    double maxLevel = 10;
    double minLevel = -10;
    double reference = 1;
    double dcOffset = 0;
    double sensitivity = 1;
    std::string file;
    double eventPeriod = 0;   // event-sensor channels
    int eventWindow = 0;      // event-sensor channels, samples
    Signal signal;
    ChannelDriverConfig driver;  // what the device's driver library says of it
    int line = 0;             // in the file it was read from; 0 when not read from one
};

struct DeviceConfig {
    int type = 0;
    int number = 0;
    std::string name;
    std::uint32_t serial = 0;
    int digitalLines = 0;
    std::uint32_t digitalInput = 0;
    bool icp = false;
    DriverConfig driver;  // lists and settings of its driver library (driverconfig.h)
    std::vector<ChannelConfig> channels;
    std::vector<SensorModuleConfig> modules;  // on a sensor-module converter
    int line = 0;
};

struct StandConfig {
    int configurationNumber = 1;
    int bufferSize = 262144;
    std::vector<DeviceConfig> devices;
    std::vector<EventSensorConfig> eventSensors;  // on the converters among the devices

    // The stand that ships with the system (default-stand.xml).
    static StandConfig builtIn();
    static std::string_view builtInXml();
};

// Each returns nothing and sets *error (when given) to a readable reason
// naming the line, the element and the attribute at fault.
std::optional<StandConfig> parseStandConfig(std::string_view xml, std::string* error = nullptr);
std::optional<StandConfig> loadStandConfig(const std::filesystem::path& file, std::string* error = nullptr);

// Checks ranges, the memory budget and uniqueness; empty when the stand is
// usable, else the reason (with the line of a device or channel read from a file).
std::string validateStandConfig(const StandConfig& config);

// Identifier of the channel at `position` (from 0) on a device.
int channelIdentifier(const DeviceConfig& device, int position);

}  // namespace orv::dataserver
