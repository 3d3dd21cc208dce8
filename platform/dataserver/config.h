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

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataserver/signal.h"

namespace orv::dataserver {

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
};

struct DeviceConfig {
    int type = 0;
    int number = 0;
    std::string name;
    std::uint32_t serial = 0;
    int digitalLines = 0;
    std::uint32_t digitalInput = 0;
    bool icp = false;
    std::vector<ChannelConfig> channels;
};

struct StandConfig {
    int configurationNumber = 1;
    int bufferSize = 262144;
    std::vector<DeviceConfig> devices;

    // The stand that ships with the system (default-stand.xml).
    static StandConfig builtIn();
    static std::string_view builtInXml();
};

// Each returns nothing and sets *error (when given) to a readable reason
// naming the element and attribute at fault.
std::optional<StandConfig> parseStandConfig(std::string_view xml, std::string* error = nullptr);
std::optional<StandConfig> loadStandConfig(const std::filesystem::path& file, std::string* error = nullptr);

// Checks limits and uniqueness; empty when the stand is usable.
std::string validateStandConfig(const StandConfig& config);

// Identifier of the channel at `position` (from 0) on a device.
int channelIdentifier(const DeviceConfig& device, int position);

}  // namespace orv::dataserver
