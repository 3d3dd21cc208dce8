#pragma once
// The DAQ devices present, as the components that work on any of them list
// them, and the one a component chose: kept by type code and number (its
// position in the list only where the project holds nothing else), offered
// in a popup menu under the component.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/orvbasicole.h"

class QMenu;

namespace orv::daq {

struct FoundDevice {
    int type = 0;
    int number = 0;
    std::string name;  // "‹device name›‹separator›‹serial›"
    int adcChannels = 0;  // 0: no ADC
    int dacChannels = 0;  // 0: no DAC
};

// Probes type codes 0 to 19 and numbers 0 to 136: below 66 the numbers one
// after another up to the first that does not open, then 67 to 136 all.
// Each name is the device's name and its DSP serial number joined by
// serialSeparator (" №", " № ").
std::vector<FoundDevice> ScanDevices(std::string_view serialSeparator, bool converters = false);

// The device a component works on.
class DeviceChoice {
public:
    // Exchanges the position under positionName and the type and number
    // beside it; data without them leaves the type unknown (the position
    // then names the device).
    void Exchange(CPropExchange* px, std::string_view positionName, std::uint32_t since);

    // Scans again and finds the chosen device in the new list: by type and
    // number when known and present, else by its position clamped into the list.
    void Rescan(std::string_view serialSeparator, bool converters = false);
    // Takes the device at that position of the list; false when there is none.
    bool Choose(int position);

    const std::vector<FoundDevice>& devices() const { return m_devices; }
    // The device commands go to, or null when the list is empty.
    const FoundDevice* current() const;
    std::int32_t position() const { return m_position; }
    void setPosition(std::int32_t position) { m_position = position; }

    // Shows the menu of devices under the component (the current one marked);
    // choosing an item posts WM_COMMAND with kFirstCommand + its position.
    void ShowMenu(COrvBasicOle& component, std::unique_ptr<QMenu>& menu) const;
    static constexpr int kFirstCommand = 1000;

private:
    void Resolve();

    std::vector<FoundDevice> m_devices;
    std::int32_t m_position = 0;
    std::int32_t m_type = -1;  // -1: not known
    std::int32_t m_number = -1;
};

}  // namespace orv::daq
