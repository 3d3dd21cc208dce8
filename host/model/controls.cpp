/*
 * Reads channel and device data from the server control by dispatch id, with one call per value
 * and nothing cached here. Most getters go through intCall, floatCall or textCall, which turn a
 * failed call or an unconvertible result into -101 or an empty string.
 */
#include "host/model/controls.h"

#include "platform/win/window.h"

using orv::com::Variant;

// A stored handle can outlive its window, so the system is asked each time too; call() depends on
// this to return E_FAIL once the window is gone.
bool HostControl::hasWindow() const { return window_ != 0 && orv::win::IsWindow(window_); }

namespace {
enum ServerDispId : orv::com::DispId {
    kFrequency = 4,
    kQuanChannel = 7,
    kChannelName = 9,
    kChannelUnits = 10,
    kReference = 13,
    kDeviceType = 24,
    kDeviceNumber = 25,
    kConfigurationNumber = 55,
    kChannelId = 63,
    kChannelKind = 95,
};
}  // namespace

int ServerControl::intCall(orv::com::DispId id, int index) {
    Variant r;
    if (call(id, &r, std::int32_t(index)) < 0) return kNoWindow;
    return r.to<std::int32_t>().value_or(kNoWindow);
}

float ServerControl::floatCall(orv::com::DispId id, int index) {
    Variant r;
    if (call(id, &r, std::int32_t(index)) < 0) return float(kNoWindow);
    return r.to<float>().value_or(float(kNoWindow));
}

// The caller cannot tell a failed call from a text that is really empty.
std::string ServerControl::textCall(orv::com::DispId id, int index) {
    Variant r;
    if (call(id, &r, std::int32_t(index)) < 0) return {};
    return r.to<std::string>().value_or(std::string());
}

int ServerControl::QuanChannel() {
    Variant r;
    if (call(kQuanChannel, &r) < 0) return kNoWindow;
    return r.to<std::int32_t>().value_or(kNoWindow);
}

int ServerControl::ConfigurationNumber() {
    Variant r;
    if (call(kConfigurationNumber, &r) < 0) return kNoWindow;
    return r.to<std::int32_t>().value_or(kNoWindow);
}

// The id comes back through the second argument, and r only receives the return value. A
// successful call that leaves id unwritten yields 0, not -101.
int ServerControl::ChannelId(int index) {
    std::int32_t id = 0;
    Variant r;
    if (call(kChannelId, &r, std::int32_t(index), &id) < 0) return kNoWindow;
    return id;
}

std::string ServerControl::ChannelName(int index) { return textCall(kChannelName, index); }
float ServerControl::Frequency(int index) { return floatCall(kFrequency, index); }
std::string ServerControl::ChannelUnits(int index) { return textCall(kChannelUnits, index); }
float ServerControl::Reference(int index) { return floatCall(kReference, index); }
int ServerControl::ChannelKind(int index) { return intCall(kChannelKind, index); }
int ServerControl::DeviceType(int index) { return intCall(kDeviceType, index); }
int ServerControl::DeviceNumber(int index) { return intCall(kDeviceNumber, index); }
