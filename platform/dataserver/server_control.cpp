// The Server control and the entry points of its library.

#include "platform/dataserver/server_control.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/factory.h"
#include "platform/dataserver/process_stand.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace orv::dataserver {

namespace {

using com::Variant;
using win::LPARAM;
using win::LRESULT;
using win::WPARAM;

// Carries a session event to the control's window thread.
constexpr win::UINT kMsgSessionEvent = win::WM_USER + 0x300;

std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// Real time as the window layer tells it, so the stand and the windows' timers
// share one clock.
class WindowLayerClock : public Clock {
public:
    WindowLayerClock()
        : originMs_(win::Clock::nowMs()),
          start_(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}
    double seconds() const override {
        const std::int64_t ms = win::Clock::nowMs() - originMs_;
        return ms > 0 ? static_cast<double>(ms) / 1000.0 : 0.0;
    }
    std::int64_t startEpochSeconds() const override { return start_; }

private:
    std::int64_t originMs_;
    std::int64_t start_;
};

// The caller's float buffer: by reference, as an address, or as a float array
// by reference (sized to count when `resize`). Null when none of these.
float* floatBuffer(const Variant& v, int count, bool resize) {
    if (v.type() == (com::VT_BYREF | com::VT_VARIANT) && v.refPointer())
        return floatBuffer(*static_cast<const Variant*>(v.refPointer()), count, resize);
    if (v.type() == (com::VT_BYREF | com::VT_R4))
        return static_cast<float*>(v.refPointer());
    if (v.type() == com::VT_INT_PTR)
        return com::fromIntPtr<float>(static_cast<com::IntPtr>(v.i8()));
    if (v.type() == (com::VT_BYREF | com::VT_ARRAY | com::VT_R4) && v.refPointer()) {
        auto* array = static_cast<com::FloatArray*>(v.refPointer());
        if (resize && count > 0 && array->size() < static_cast<std::size_t>(count))
            array->resize(static_cast<std::size_t>(count));
        if (array->size() < static_cast<std::size_t>(count > 0 ? count : 0))
            return nullptr;
        return array->data();
    }
    return nullptr;
}

std::string textOf(const Variant& v) { return v.to<std::string>().value_or(std::string()); }

class ServerControl final : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    ServerControl()
        : session_(processStand([] { return std::make_shared<WindowLayerClock>(); })->openSession()) {
        ++g_objects;
        session_->setEventSink([this](int event, int argument) {
            const win::HWND hwnd = window_.load(std::memory_order_acquire);
            if (hwnd)
                win::PostMessage(hwnd, kMsgSessionEvent, static_cast<WPARAM>(event), static_cast<LPARAM>(argument));
        });
    }

    ~ServerControl() override {
        session_->setEventSink(nullptr);
        if (handle() && win::isUiThread())
            destroy();
        session_.reset();
        --g_objects;
    }

    // ---- members --------------------------------------------------------------
    std::int32_t Connect() { return session_->connect(); }
    std::int32_t Disconnect() { return session_->disconnect(); }
    float Frequency(std::int32_t ch) { return session_->frequency(ch); }
    std::int32_t BufferSize() { return session_->bufferSize(); }
    std::int32_t QuanChannel() { return session_->quanChannel(); }
    std::string ChannelName(std::int32_t ch) { return session_->channelName(ch); }
    std::string ChannelUnits(std::int32_t ch) { return session_->channelUnits(ch); }
    float MaxLevel(std::int32_t ch) { return session_->maxLevel(ch); }
    float MinLevel(std::int32_t ch) { return session_->minLevel(ch); }
    float Reference(std::int32_t ch) { return session_->reference(ch); }
    float ChannelLevel(std::int32_t ch) { return session_->channelLevel(ch); }
    std::int32_t DeviceType(std::int32_t ch) { return session_->deviceType(ch); }
    std::int32_t DeviceNumber(std::int32_t ch) { return session_->deviceNumber(ch); }
    std::int32_t NumFileUsed(std::int32_t ch) { return session_->numFileUsed(ch); }
    double CurrentTime(std::int32_t ch) { return session_->currentTime(ch); }
    std::int32_t GetData(std::int32_t ch, std::int32_t decimation, double time, std::int32_t count, Variant buffer) {
        float* out = floatBuffer(buffer, count, true);
        return out ? session_->getData(ch, decimation, time, count, out) : kBadArgument;
    }
    std::int32_t PutData(std::int32_t reserved, double time, std::int32_t count, Variant data) {
        const float* in = nullptr;
        if (data.type() == (com::VT_ARRAY | com::VT_R4))
            in = data.floatArray().size() >= static_cast<std::size_t>(count > 0 ? count : 0) ? data.floatArray().data()
                                                                                            : nullptr;
        else
            in = floatBuffer(data, count, false);
        return in ? session_->putData(reserved, time, count, in) : kBadArgument;
    }
    std::int32_t DeleteVirtualChannel() { return session_->deleteVirtualChannel(); }
    std::int32_t CreateVirtualChannel(std::int32_t count) { return session_->createVirtualChannel(count); }
    float DCOffset(std::int32_t ch) { return session_->dcOffset(ch); }
    std::string ChannelFile(std::int32_t ch) { return session_->channelFile(ch); }
    std::int32_t SetVirtualChannelInfo(std::int32_t reserved, Variant name, Variant units, float frequency,
                                       float maxLevel, float minLevel, float reference) {
        return session_->setVirtualChannelInfo(reserved, textOf(name), textOf(units), frequency, maxLevel, minLevel,
                                               reference);
    }
    std::int32_t SetDigOutEnable(std::int32_t device, std::int32_t mask) { return session_->setDigOutEnable(device, mask); }
    std::int32_t GetDigOutEnable(std::int32_t device) { return session_->getDigOutEnable(device); }
    std::int32_t GetDigInput(std::int32_t device) { return session_->getDigInput(device); }
    std::int32_t GetDigOutput(std::int32_t device) { return session_->getDigOutput(device); }
    std::int32_t SetDigOutput(std::int32_t device, std::int32_t bits) { return session_->setDigOutput(device, bits); }
    std::int32_t MaxQuanDac() { return session_->maxQuanDac(); }
    std::int32_t ConfigurationNumber() { return session_->configurationNumber(); }
    std::int32_t DacId(std::int32_t index, std::int32_t* id) { return session_->dacId(index, id); }
    std::int32_t ChannelId(std::int32_t index, std::int32_t* id) { return session_->channelId(index, id); }
    std::int32_t VirtualChannelId(std::int32_t reserved, std::int32_t* id) {
        return session_->virtualChannelId(reserved, id);
    }
    float Sensitivity(std::int32_t ch) { return session_->sensitivity(ch); }
    double StartTime() { return session_->startTime(); }
    double TotalTime() { return session_->totalTime(); }
    std::string DeviceName(std::int32_t ch) { return session_->deviceName(ch); }
    std::int32_t QuanDigLines(std::int32_t device) { return session_->quanDigLines(device); }
    std::int32_t ChannelKind(std::int32_t ch) { return session_->channelKind(ch); }
    std::int32_t SetModeHCP(std::int32_t device, std::int32_t ch, std::int32_t mode) {
        return session_->setModeHCP(device, ch, mode);
    }
    std::int32_t GetEventInfo(std::int32_t ch, double* time, std::int32_t* count, std::int32_t* number) {
        return session_->getEventInfo(ch, time, count, number);
    }
    std::int32_t GetEventData(std::int32_t ch, std::int32_t number, double* time, std::int32_t* count, Variant buffer) {
        float* out = floatBuffer(buffer, *count, true);
        return out ? session_->getEventData(ch, number, time, count, out) : kBadArgument;
    }

private:
    LRESULT onCreate(WPARAM, LPARAM) {
        window_.store(handle(), std::memory_order_release);
        return 0;
    }
    LRESULT onDestroy(WPARAM, LPARAM) {
        window_.store(0, std::memory_order_release);
        return 0;
    }
    LRESULT onSessionEvent(WPARAM event, LPARAM argument) {
        if (session_->connected() || event == kEventServerGone)
            fire(static_cast<com::DispId>(event), static_cast<std::int32_t>(argument));
        return 0;
    }
    // The control fires ServerGone when the server goes: its container need not keep asking.
    bool TellsWhenGone() { return true; }

    std::unique_ptr<Session> session_;
    std::atomic<win::HWND> window_{0};
};

ORV_BEGIN_MESSAGE_MAP(ServerControl, COleControl)
ORV_ON_MESSAGE(win::WM_CREATE, &ServerControl::onCreate)
ORV_ON_MESSAGE(win::WM_DESTROY, &ServerControl::onDestroy)
ORV_ON_MESSAGE(kMsgSessionEvent, &ServerControl::onSessionEvent)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(ServerControl, COleControl)
ORV_DISP_METHOD(2, "Connect", Connect)
ORV_DISP_METHOD(3, "Disconnect", Disconnect)
ORV_DISP_METHOD(4, "Frequency", Frequency)
ORV_DISP_METHOD(5, "BufferSize", BufferSize)
ORV_DISP_METHOD(7, "QuanChannel", QuanChannel)
ORV_DISP_METHOD(9, "ChannelName", ChannelName)
ORV_DISP_METHOD(10, "ChannelUnits", ChannelUnits)
ORV_DISP_METHOD(11, "MaxLevel", MaxLevel)
ORV_DISP_METHOD(12, "MinLevel", MinLevel)
ORV_DISP_METHOD(13, "Reference", Reference)
ORV_DISP_METHOD(14, "ChannelLevel", ChannelLevel)
ORV_DISP_METHOD(24, "DeviceType", DeviceType)
ORV_DISP_METHOD(25, "DeviceNumber", DeviceNumber)
ORV_DISP_METHOD(27, "NumFileUsed", NumFileUsed)
ORV_DISP_METHOD(32, "CurrentTime", CurrentTime)
ORV_DISP_METHOD(33, "GetData", GetData)
ORV_DISP_METHOD(36, "PutData", PutData)
ORV_DISP_METHOD(37, "DeleteVirtualChannel", DeleteVirtualChannel)
ORV_DISP_METHOD(39, "CreateVirtualChannel", CreateVirtualChannel)
ORV_DISP_METHOD(40, "DCOffset", DCOffset)
ORV_DISP_METHOD(41, "ChannelFile", ChannelFile)
ORV_DISP_METHOD(42, "SetVirtualChannelInfo", SetVirtualChannelInfo)
ORV_DISP_METHOD(44, "SetDigOutEnable", SetDigOutEnable)
ORV_DISP_METHOD(45, "GetDigOutEnable", GetDigOutEnable)
ORV_DISP_METHOD(46, "GetDigInput", GetDigInput)
ORV_DISP_METHOD(47, "GetDigOutput", GetDigOutput)
ORV_DISP_METHOD(48, "SetDigOutput", SetDigOutput)
ORV_DISP_METHOD(51, "MaxQuanDac", MaxQuanDac)
ORV_DISP_METHOD(55, "ConfigurationNumber", ConfigurationNumber)
ORV_DISP_METHOD(62, "DacId", DacId)
ORV_DISP_METHOD(63, "ChannelId", ChannelId)
ORV_DISP_METHOD(64, "VirtualChannelId", VirtualChannelId)
ORV_DISP_METHOD(70, "Sensitivity", Sensitivity)
ORV_DISP_METHOD(78, "StartTime", StartTime)
ORV_DISP_METHOD(82, "TotalTime", TotalTime)
ORV_DISP_METHOD(83, "DeviceName", DeviceName)
ORV_DISP_METHOD(91, "QuanDigLines", QuanDigLines)
ORV_DISP_METHOD(95, "ChannelKind", ChannelKind)
ORV_DISP_METHOD(99, "SetModeHCP", SetModeHCP)
ORV_DISP_METHOD(107, "GetEventInfo", GetEventInfo)
ORV_DISP_METHOD(109, "GetEventData", GetEventData)
ORV_DISP_PROPERTY_GET(kDispTellsWhenGone, "TellsWhenGone", TellsWhenGone)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(ServerControl, COleControl)
ORV_EVENT(1, "ChannelListChanged", VT_I4)
ORV_EVENT(kEventServerGone, "ServerGone", VT_I4)
ORV_END_EVENT_MAP()

class ServerFactory final : public com::ClassFactory {
public:
    ServerFactory() { ++g_objects; }
    ~ServerFactory() override { --g_objects; }
    com::HRESULT createInstance(com::Ref<com::Dispatch>& out) override {
        out = com::Ref<com::Dispatch>(new ServerControl());
        return com::S_OK;
    }
    com::HRESULT lockServer(bool lock) override {
        lock ? ++g_locks : --g_locks;
        return com::S_OK;
    }
};

std::string ownFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFile), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}

}  // namespace

}  // namespace orv::dataserver

using namespace orv;

extern "C" __attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
    return dataserver::g_objects == 0 && dataserver::g_locks == 0 ? com::S_OK : com::S_FALSE;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllGetClassObject(const com::Guid* clsid,
                                                                                 const com::Guid* iid, void** out) {
    if (!out)
        return com::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid || *clsid != dataserver::kServerClsid)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    com::Ref<dataserver::ServerFactory> factory(new dataserver::ServerFactory());
    *out = factory->queryInterface(*iid);
    return *out ? com::S_OK : com::E_NOINTERFACE;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
    com::ClassInfo info;
    info.clsid = dataserver::kServerClsid;
    info.progId = dataserver::kServerProgId;
    info.typeName = "SRVCtrl Control";
    info.file = dataserver::ownFile();
    info.control = true;
    if (info.file.empty())
        return com::SELFREG_E_CLASS;
    return com::ClassRegistry().registerClass(info) ? com::S_OK : com::SELFREG_E_CLASS;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
    return com::ClassRegistry().unregisterClass(dataserver::kServerClsid, dataserver::kServerProgId)
               ? com::S_OK
               : com::SELFREG_E_CLASS;
}
