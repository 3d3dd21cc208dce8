#pragma once
// The outside controls the host keeps for the whole session: the Server
// control (the data server's channels) and the five Unit controls. The model
// owns these wrappers from the start; the main frame creates the controls'
// windows later and attaches them.

#include <cstdint>
#include <string>

#include "host/model/services.h"
#include "platform/com/dispatch.h"
#include "platform/win/types.h"

class HostControl {
public:
    HostControl(int controlId, std::string name) : controlId_(controlId), name_(std::move(name)) {}
    virtual ~HostControl() = default;
    HostControl(const HostControl&) = delete;
    HostControl& operator=(const HostControl&) = delete;

    void attach(orv::com::Ref<orv::com::Dispatch> object, orv::win::HWND window) {
        object_ = std::move(object);
        window_ = window;
    }
    void detach() {
        object_.reset();
        window_ = 0;
    }
    // True while the control's window exists.
    bool hasWindow() const;
    orv::win::HWND window() const { return window_; }
    int controlId() const { return controlId_; }
    const std::string& name() const { return name_; }
    orv::com::Dispatch* object() const { return object_.get(); }

    // A method call by dispatch id; E_FAIL when there is no window.
    template <class... A>
    orv::com::HRESULT call(orv::com::DispId id, orv::com::Variant* result, A&&... args) {
        if (!hasWindow() || !object_) return orv::com::E_FAIL;
        return object_->callMethod(id, result, std::forward<A>(args)...);
    }

private:
    int controlId_;
    std::string name_;
    orv::com::Ref<orv::com::Dispatch> object_;
    orv::win::HWND window_ = 0;
};

// The Server control, read through its dispatch ids.
class ServerControl : public HostControl, public ChannelSource {
public:
    static constexpr int kControlId = 33999;
    static constexpr int kNoWindow = -101;
    ServerControl() : HostControl(kControlId, "SRV") {}

    bool windowExists() const override { return hasWindow(); }
    int QuanChannel() override;
    int ChannelId(int index) override;
    std::string ChannelName(int index) override;
    float Frequency(int index) override;
    std::string ChannelUnits(int index) override;
    float Reference(int index) override;
    int ChannelKind(int index) override;
    int DeviceType(int index) override;
    int DeviceNumber(int index) override;
    int ConfigurationNumber();

private:
    int intCall(orv::com::DispId id, int index);
    float floatCall(orv::com::DispId id, int index);
    std::string textCall(orv::com::DispId id, int index);
};

// A Unit control: it serves the filter channels, the formula channels or one
// of the meter programs.
class UnitControl : public HostControl {
public:
    using HostControl::HostControl;
};

// Control ids and program names of the five Unit controls, in the order of the model's units.
inline constexpr int kUnitControlIds[5] = {33998, 33997, 33995, 33994, 33993};
inline constexpr const char* kUnitNames[5] = {"filtrdiff", "ORVFormula", "VoltMeter", "VoltMeterDC", "Vibrometer"};
