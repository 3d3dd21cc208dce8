#pragma once
// The DAQ devices present, as the components that work on any of them list
// them, and the one a component chose: kept by type code and number (its
// position in the list only where the project holds nothing else), offered
// in a popup menu under the component.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/daq/common/scan/devicescan.h"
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

// Where the components that work on any device look: type codes 0 to 19,
// numbers 0 to 136, below 67 one after another up to the first that does not
// open, then 67 to 136 all.
inline const DeviceRange kEveryDevice{TypeCodes(0, 19), 136, 67};

// Probes kEveryDevice. Each name is the device's name and its DSP serial
// number joined by serialSeparator (" №", " № ").
std::vector<FoundDevice> ScanDevices(std::string_view serialSeparator, bool converters = false);

// The device a component works on among the records its probe found (D
// has the device's type and number), over three fields the component keeps
// with the project: the place in the list, and the type and number of the
// device the user chose (-1: none chosen, the place counts). The device
// worked on now is not kept: a new probe stays with it.
template <class D>
class HeldDevice {
public:
    HeldDevice(std::vector<D>& devices, std::int32_t& place, std::int32_t& type, std::int32_t& number)
        : devices_(devices), place_(place), type_(type), number_(number) {}
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;

    // The device at the place, or null when the list has none there.
    D* Current() const {
        return place_ >= 0 && static_cast<std::size_t>(place_) < devices_.size() ? &devices_[std::size_t(place_)]
                                                                                 : nullptr;
    }
    // The user's choice: the place, held inside the list, with the device's type and number.
    void Choose(std::int32_t place) {
        Hold(place);
        if (const D* d = Current()) {
            type_ = d->type;
            number_ = d->number;
        }
    }
    // The place held inside the list, and the device there the one worked on.
    void Hold(std::int32_t place) {
        const auto count = static_cast<std::int32_t>(devices_.size());
        place_ = count == 0 ? 0 : std::clamp(place, 0, count - 1);
        if (const D* d = Current()) {
            onType_ = d->type;
            onNumber_ = d->number;
        }
    }
    // After a new probe: the device the user chose wherever the list has it
    // now; else the one worked on; else the same place.
    void Pick() {
        std::int32_t at = PlaceOf(type_, number_);
        if (at < 0) at = PlaceOf(onType_, onNumber_);
        Hold(at >= 0 ? at : place_);
    }
    // A load: the list probed anew and no device worked on yet (which one
    // the component works on follows with Pick once the settings are in).
    void Load(std::vector<D> found) {
        devices_ = std::move(found);
        onType_ = onNumber_ = -1;
    }

private:
    std::int32_t PlaceOf(std::int32_t type, std::int32_t number) const {
        if (type < 0) return -1;
        const auto it = std::find_if(devices_.begin(), devices_.end(),
                                     [&](const D& d) { return d.type == type && d.number == number; });
        return it == devices_.end() ? -1 : static_cast<std::int32_t>(it - devices_.begin());
    }

    std::vector<D>& devices_;
    std::int32_t& place_;
    std::int32_t& type_;
    std::int32_t& number_;
    std::int32_t onType_ = -1, onNumber_ = -1;
};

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
