#include "framework/dsrv.h"

#include <dlfcn.h>

#include <typeinfo>

#include "framework/eventlog.h"
#include "platform/com/class_registry.h"

namespace {

constexpr const char* kServerProgId = "SRV.SRVCtrl.1";
constexpr const char* kServerClsid = "{F563E0CD-C570-411B-BE7E-8C45A1702895}";

using orv::com::Variant;

}  // namespace

CDSRV::~CDSRV() { DestroyWindow(); }

bool CDSRV::Create(const std::string& windowName, std::uint32_t style, const orv::win::Rect& rect,
                   orv::win::Window* parent, int controlId) {
    return CreateControl(kServerClsid, windowName, style, rect, parent, controlId);
}

bool CDSRV::CreateControl(std::string_view clsidOrProgId, const std::string& windowName, std::uint32_t style,
                          const orv::win::Rect& rect, orv::win::Window* parent, int controlId) {
    if (GetSafeHwnd()) return false;  // one control per wrapper
    control_.reset();
    parentHint_ = parent ? parent->handle() : 0;
    if (!parentHint_ || clsidOrProgId.empty()) return false;
    orv::com::Ref<COleControl> control = createControl(clsidOrProgId);
    if (!control) return false;
    if (!control->CreateControlWindow(parentHint_, rect, controlId)) {
        control->Close();
        return false;
    }
    if (!windowName.empty()) control->setText(windowName);
    if (style & WS_VISIBLE) control->showWindow(true);
    control_ = std::move(control);
    return true;
}

bool CDSRV::DestroyWindow() {
    if (!control_) return false;
    orv::com::Ref<COleControl> control = std::move(control_);
    const bool had = control->handle() != 0;
    control->Close();
    return had;
}

orv::win::HWND CDSRV::GetSafeHwnd() const { return control_ ? control_->handle() : 0; }

orv::win::HWND CDSRV::GetParentWindow() const {
    if (const HWND own = GetSafeHwnd()) return orv::win::GetParent(own);
    return orv::win::IsWindow(parentHint_) ? parentHint_ : 0;
}

template <class R, class... A>
R CDSRV::call(orv::com::DispId id, R none, A&&... args) {
    if (!GetSafeHwnd()) return none;
    Variant result;
    if (orv::com::failed(control_->callMethod(id, &result, std::forward<A>(args)...))) return none;
    return result.to<R>().value_or(none);
}

int CDSRV::Connect() { return call<int>(2, kNoWindow); }
int CDSRV::Disconnect() { return call<int>(3, kNoWindow); }
float CDSRV::Frequency(int channel) { return call<float>(4, kNoWindow, channel); }
int CDSRV::BufferSize() { return call<int>(5, kNoWindow); }
int CDSRV::QuanChannel() { return call<int>(7, kNoWindow); }
std::string CDSRV::ChannelName(int channel) { return call<std::string>(9, {}, channel); }
std::string CDSRV::ChannelUnits(int channel) { return call<std::string>(10, {}, channel); }
float CDSRV::MaxLevel(int channel) { return call<float>(11, kNoWindow, channel); }
float CDSRV::MinLevel(int channel) { return call<float>(12, kNoWindow, channel); }
float CDSRV::Reference(int channel) { return call<float>(13, kNoWindow, channel); }
float CDSRV::ChannelLevel(int channel) { return call<float>(14, kNoWindow, channel); }
int CDSRV::DeviceType(int channel) { return call<int>(24, kNoWindow, channel); }
int CDSRV::DeviceNumber(int channel) { return call<int>(25, kNoWindow, channel); }
int CDSRV::NumFileUsed(int channel) { return call<int>(27, kNoWindow, channel); }
double CDSRV::CurrentTime(int channel) { return call<double>(32, kNoWindow, channel); }

int CDSRV::GetData(int channel, int decimation, double time, int count, float* buffer) {
    return call<int>(33, kNoWindow, channel, decimation, time, count, buffer);
}

int CDSRV::PutData(int reserved, double time, int count, const float* data) {
    // The control only reads the samples.
    return call<int>(36, kNoWindow, reserved, time, count, const_cast<float*>(data));
}

int CDSRV::DeleteVirtualChannel() { return call<int>(37, kNoWindow); }
int CDSRV::CreateVirtualChannel(int count) { return call<int>(39, kNoWindow, count); }
float CDSRV::DCOffset(int channel) { return call<float>(40, kNoWindow, channel); }
std::string CDSRV::ChannelFile(int channel) { return call<std::string>(41, {}, channel); }

int CDSRV::SetVirtualChannelInfo(int reserved, std::string* name, std::string* units, float frequency,
                                 float maxLevel, float minLevel, float reference) {
    return call<int>(42, kNoWindow, reserved, name, units, frequency, maxLevel, minLevel, reference);
}

int CDSRV::SetDigOutEnable(int device, int mask) { return call<int>(44, kNoWindow, device, mask); }
int CDSRV::GetDigOutEnable(int device) { return call<int>(45, kNoWindow, device); }
int CDSRV::GetDigInput(int device) { return call<int>(46, kNoWindow, device); }
int CDSRV::GetDigOutput(int device) { return call<int>(47, kNoWindow, device); }
int CDSRV::SetDigOutput(int device, int bits) { return call<int>(48, kNoWindow, device, bits); }
int CDSRV::MaxQuanDac() { return call<int>(51, kNoWindow); }
int CDSRV::ConfigurationNumber() { return call<int>(55, kNoWindow); }
int CDSRV::DacId(int index, std::int32_t* id) { return call<int>(62, kNoWindow, index, id); }
int CDSRV::ChannelId(int index, std::int32_t* id) { return call<int>(63, kNoWindow, index, id); }
int CDSRV::VirtualChannelId(int reserved, std::int32_t* id) { return call<int>(64, kNoWindow, reserved, id); }
float CDSRV::Sensitivity(int channel) { return call<float>(70, kNoWindow, channel); }
double CDSRV::StartTime() { return call<double>(78, kNoWindow); }
double CDSRV::TotalTime() { return call<double>(82, kNoWindow); }
std::string CDSRV::DeviceName(int channel) { return call<std::string>(83, {}, channel); }
int CDSRV::QuanDigLines(int device) { return call<int>(91, kNoWindow, device); }
int CDSRV::ChannelKind(int channel) { return call<int>(95, kNoWindow, channel); }
int CDSRV::SetModeHCP(int device, int channel, int mode) { return call<int>(99, kNoWindow, device, channel, mode); }

int CDSRV::GetEventInfo(int channel, double* time, std::int32_t* count, std::int32_t* number) {
    return call<int>(107, kNoWindow, channel, time, count, number);
}

int CDSRV::GetEventData(int channel, int number, double* time, std::int32_t* count, float* buffer) {
    return call<int>(109, kNoWindow, channel, number, time, count, buffer);
}

// ---- reports ---------------------------------------------------------------------------

const char* CDSRV::ConnectErrorPhrase(int code) {
    switch (code) {
    case -1: return ": нет свободного места для подключения к серверу";
    case -2: return ": не запускается программа OrvServer.exe";
    case -3: return ": мало оперативной памяти или дискового пространства";
    case -4: return ": не хватает вычислительных ресурсов у процессора для подключения дополнительной программы";
    case -7: return ": не хватает памяти для организации буферов данных";
    case -8:
        return ": не хватает хэндлеров памяти в системе. Для устранения этой ошибки необходимо пере-загрузить "
               "компьютер";
    default: return nullptr;
    }
}

void CDSRV::ReportServerConnectError(int code, orv::win::Window* component) {
    const char* phrase = ConnectErrorPhrase(code);
    if (!phrase) return;
    const std::string text = component ? component->text() : std::string();
    ReportToEventLog(text + phrase);
}

void CDSRV::ReportToEventLog(const std::string& text) {
    orv::eventlog::Event event;
    event.source = orv::eventlog::kSourceOrv;
    event.type = orv::eventlog::EVENTLOG_ERROR_TYPE;
    event.category = 0;
    event.eventId = orv::eventlog::kEventIdOrv;
    event.strings.push_back(WindowModuleFileName(GetParentWindow()) + ": " + text);
    orv::eventlog::reportEvent(event);
}

std::string WindowModuleFileName(orv::win::HWND window) {
    if (!window || !orv::win::isUiThread()) return {};
    orv::win::Window* object = orv::win::FromHandle(window);
    if (!object) return {};
    // The library that defines the window's class: its type information lives there.
    Dl_info info{};
    if (!dladdr(static_cast<const void*>(&typeid(*object)), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- creating a component's control ---------------------------------------------------

bool CreateServerControl(CDSRV& server, orv::win::Window* component) {
    // An unregistered ProgID leaves no class to create.
    const auto clsid = orv::com::ClassRegistry().clsidFromProgId(kServerProgId);
    const std::string classId = clsid ? clsid->toString() : std::string();
    if (!server.CreateControl(classId, "", CDSRV::WS_CHILD, {0, 0, 0, 0}, component, 0)) {
        server.ReportToEventLog(kServerCannotBeCreated);
        return false;
    }
    if (!server.GetSafeHwnd() || !server.GetControl()) {
        server.ReportToEventLog(kServerNotFound);
        return false;
    }
    const int code = server.Connect();
    if (code != CDSRV::kConnected) server.ReportServerConnectError(code, component);
    return true;
}
