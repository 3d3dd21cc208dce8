#pragma once
// CDeviceChooser: a component that works on one DAQ device of any type, picked
// from the devices present in a popup menu under it (the settings command),
// and whose pins grew with the versions of its properties: a project saved
// by an older version shows the pins of that version.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "components/daq/common/devicelist.h"
#include "framework/orvbasicole.h"

namespace orv::daq {

struct ChooserSpec {
    std::string_view serialSeparator;  // between a device's name and its serial number
    std::string_view positionName;     // the position's name as stored
    std::uint32_t positionSince = 0x10000;
    bool converters = false;           // the scan reads the ADC and DAC channel counts
    // For pin id i + 1, the version of the properties from which it exists
    // (pins are added by id, so each entry is at least the one before).
    std::span<const std::uint32_t> pinSince;
};

}  // namespace orv::daq

class CDeviceChooser : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()

public:
    CDeviceChooser(const orv::kit::Shape& shape, const orv::daq::ChooserSpec& spec);
    ~CDeviceChooser() override;

    int OnCreateBlock() override;
    // The device choice, at its place among the member rows (ORV_EXCHANGE).
    void ExchangeDevice(CPropExchange* px);

    const orv::daq::DeviceChoice& Choice() const { return m_choice; }

protected:
    void Rescan() { m_choice.Rescan(m_spec.serialSeparator, m_spec.converters); }
    // Runs after a device was chosen from the menu.
    virtual void OnDeviceChosen() {}
    // DqOpen on the current device, f(type, number), DqClose; false without a
    // device or when it does not open.
    template <class F>
    bool WithDevice(F f) {
        const orv::daq::FoundDevice* d = m_choice.current();
        if (!d || !OpenDevice(d->type, d->number)) return false;
        f(d->type, d->number);
        CloseDevice(d->type, d->number);
        return true;
    }

    orv::daq::DeviceChoice m_choice;

private:
    static bool OpenDevice(int type, int number);
    static void CloseDevice(int type, int number);
    LRESULT OnEditSettings(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);

    const orv::daq::ChooserSpec& m_spec;
    std::uint32_t m_dataVersion = 0;  // of the properties loaded; 0: none loaded
    std::unique_ptr<QMenu> m_menu;
};
