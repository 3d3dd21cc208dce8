#include "framework/testing/standhost.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/com/class_registry.h"
#include "platform/dataserver/config.h"
#include "platform/dataserver/process_stand.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace orv::testing {

namespace {

constexpr orv::com::DispId kUnitCallLog = 900;
constexpr orv::com::DispId kUnitClearCallLog = 901;

using RegisterFn = orv::com::HRESULT (*)();

// An outside control's library of the build tree, beside the components' folder.
void* outsideLibrary(const char* file) {
    const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
    const auto path = std::filesystem::path(dir ? dir : ".") / ".." / "lib" / file;
    return dlopen(path.c_str(), RTLD_NOW);
}

bool callExport(const char* file, const char* name) {
    void* library = outsideLibrary(file);
    if (!library) return false;
    auto fn = reinterpret_cast<RegisterFn>(dlsym(library, name));
    return fn && fn() == orv::com::S_OK;
}

std::int32_t I(const Variant& v) { return v.to<std::int32_t>().value_or(0); }

// The control whose window the handle is, as the host finds a component by its uniqueIdent.
COleControl* ControlOfWindow(const Variant& handle) {
    const auto w = static_cast<orv::win::HWND>(I(handle));
    if (!w || !orv::win::IsWindow(w)) return nullptr;
    return dynamic_cast<COleControl*>(orv::win::FromHandle(w));
}

// Sets a property of the component the handle names; failures are ignored.
// A whole float sets an integer property too, as the host does it.
void SetProperty(const Variant& handle, orv::com::DispId id, const Variant& value) {
    COleControl* c = ControlOfWindow(handle);
    if (!c || c->putProperty(id, value) != orv::com::DISP_E_TYPEMISMATCH || value.type() != orv::com::VT_R4) return;
    const double d = value.to<double>().value_or(0.5);
    if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0)
        c->putProperty(id, Variant(static_cast<std::int32_t>(d)));
}

// Reads a property of the component into the out-parameter, converted to
// the type; the out-parameter stays as it was when that fails.
void GetProperty(const Variant& handle, orv::com::DispId id, orv::com::VarType type, const Variant& out) {
    COleControl* c = ControlOfWindow(handle);
    Variant v, converted;
    if (!c || c->getProperty(id, v) < 0 || v.convertTo(type, converted) < 0) return;
    if (out.isByRef()) out.setReferenced(converted);
}

}  // namespace

StandHost::StandHost(std::string_view standXml, double startSeconds, std::int64_t windowStartMs) {
    clock_ = std::make_unique<win::ManualClock>(windowStartMs >= 0 ? windowStartMs : win::Clock::nowMs());
    auto config = standXml.empty() ? std::optional<dataserver::StandConfig>(dataserver::StandConfig::builtIn())
                                   : dataserver::parseStandConfig(standXml, &error_);
    if (!config) return;
    standClock_ = std::make_shared<dataserver::ManualClock>(startSeconds);
    stand_ = dataserver::Stand::create(*config, standClock_);
    if (!stand_) {
        error_ = "the stand is not valid: " + dataserver::validateStandConfig(*config);
        return;
    }
    dataserver::setProcessStand(stand_);
    listener_ = stand_->addChannelListListener([this] { listChanged_ = true; });
    if (!callExport("libSRV.so", "DllRegisterServer")) error_ = "libSRV.so cannot be registered";
    if (!registerUnit()) error_ = "libUnit.so cannot be registered";
}

StandHost::~StandHost() {
    if (stand_) {
        stand_->removeChannelListListener(listener_);
        dataserver::setProcessStand(nullptr);
    }
}

bool StandHost::registerUnit(bool on) {
    return callExport("libUnit.so", on ? "DllRegisterServer" : "DllUnregisterServer");
}

void StandHost::serve(TestContainer& page) {
    auto previous = page.onEvent;
    page.onEvent = [this, &page, previous](int controlId, orv::com::DispId id, std::span<const Variant> args) {
        if (answer(page, controlId, id, args)) return true;
        return previous ? previous(controlId, id, args) : false;
    };
    // Those that announced themselves before the page was served.
    for (const auto& e : page.eventsWithId(EV_connectToServer)) {
        if (e.args.size() < 2 || I(e.args[0]) != 1) continue;
        auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(static_cast<orv::win::HWND>(I(e.args[1]))));
        if (!c) continue;
        clients_.emplace_back(c);
        pushLists(c);
    }
}

bool StandHost::answer(TestContainer& page, std::int32_t, orv::com::DispId id, std::span<const Variant> p) {
    switch (id) {
    case EV_connectToServer: {
        if (p.size() < 2) return false;
        const auto window = static_cast<orv::win::HWND>(I(p[1]));
        if (I(p[0]) == 1) {
            if (auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(window))) {
                clients_.emplace_back(c);
                pushLists(c);
            }
        } else {
            std::erase_if(clients_, [&](const auto& c) { return !c->handle() || c->handle() == window; });
        }
        return true;
    }
    case EV_getMaxQuanDac: {
        std::int32_t n = 0;
        for (const auto& c : stand_->channels()) n += c.kind == dataserver::kKindDac;
        if (!p.empty()) p[0].setReferenced(Variant(n));
        return true;
    }
    case EV_AllocSharedFloatBuffer:
    case EV_AllocSharedStringArray: {
        if (page.operatorView() || p.size() < 5) return true;  // the operator page does not answer
        Grant g{I(p[0]), I(p[2]), std::make_unique<char[]>(kGrantBytes)};
        std::memset(g.block.get(), 0, kGrantBytes);
        p[3].setReferenced(Variant(static_cast<std::int32_t>(grants_.size())));
        p[4].setReferenced(Variant(orv::com::toIntPtr(g.block.get())));
        grants_.push_back(std::move(g));
        return true;
    }
    case EV_ChangeGenParam: {
        if (p.size() < 4) return true;
        auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(static_cast<orv::win::HWND>(I(p[0]))));
        if (c) {
            Variant r;
            c->callMethod(DISPID_OnChangeGenParam, &r, I(p[1]), p[2].to<float>().value_or(0.0f),
                          p[3].to<std::string>().value_or(std::string()));
        }
        return true;
    }
    case EV_setCompPropertyBOOL:
        if (p.size() >= 3) SetProperty(p[0], I(p[1]), Variant(p[2].to<bool>().value_or(false)));
        return true;
    case EV_setCompPropertyLONG:
        if (p.size() >= 3) SetProperty(p[0], I(p[1]), Variant(I(p[2])));
        return true;
    case EV_setCompPropertyFLOAT:
        if (p.size() >= 3) SetProperty(p[0], I(p[1]), Variant(p[2].to<float>().value_or(0.0f)));
        return true;
    case EV_setCompPropertyBSTR:
        if (p.size() >= 3) SetProperty(p[0], I(p[1]), Variant(p[2].to<std::string>().value_or(std::string())));
        return true;
    case EV_getCompPropertyBOOL:
    case EV_getCompPropertyLONG:
    case EV_getCompPropertyFLOAT:
    case EV_getCompPropertyBSTR: {
        if (p.size() < 3) return true;
        const orv::com::VarType type = id == EV_getCompPropertyBOOL    ? orv::com::VT_BOOL
                                       : id == EV_getCompPropertyLONG  ? orv::com::VT_I4
                                       : id == EV_getCompPropertyFLOAT ? orv::com::VT_R4
                                                                       : orv::com::VT_BSTR;
        GetProperty(p[0], I(p[1]), type, p[2]);
        return true;
    }
    case EV_GetComponentInfo: {
        // Both views answer, as the host's do.
        if (p.size() < 3) return true;
        COleControl* c = ControlOfWindow(p[0]);
        if (!c) return true;
        Variant caption;
        c->getProperty(DISPID_Caption, caption);
        p[1].setReferenced(Variant(caption.to<std::string>().value_or(std::string())));
        if (auto info = orv::com::ClassRegistry().find(c->classId())) p[2].setReferenced(Variant(info->progId));
        return true;
    }
    case EV_GetViewScrollPosition:
        if (p.size() >= 2) {
            p[0].setReferenced(Variant(scrollY));
            p[1].setReferenced(Variant(scrollX));
        }
        return true;
    default: return false;
    }
}

void StandHost::pushLists(COleControl* client) {
    if (!client || !client->handle() || !stand_) return;
    orv::com::Ref<COleControl> hold(client);
    Variant r;
    if (client->callMethod(DISPID_removeAllChannels, &r) < 0) return;
    int prevType = -1, prevNumber = -1, prevSerial = -1;
    for (const auto& c : stand_->channels()) {
        client->callMethod(DISPID_fillChannels, &r, std::int32_t(c.id), c.name, c.unit, float(c.frequency),
                           float(c.reference), std::int32_t(c.kind));
        const int serial = static_cast<int>(static_cast<std::uint32_t>(c.id) >> 16);
        if (c.deviceType != prevType || c.deviceNumber != prevNumber || serial != prevSerial) {
            client->callMethod(DISPID_fillDevices, &r, std::int32_t(c.deviceType), std::int32_t(c.deviceNumber),
                               std::int32_t(serial));
            prevType = c.deviceType;
            prevNumber = c.deviceNumber;
            prevSerial = serial;
        }
    }
    if (client->handle()) client->callMethod(DISPID_applyChannels, &r);
}

void StandHost::pushLists() {
    std::erase_if(clients_, [](const auto& c) { return !c->handle(); });
    const auto clients = clients_;
    for (const auto& c : clients) pushLists(c.get());
}

void StandHost::advance(std::int64_t ms) {
    while (ms > 0) {
        const std::int64_t step = std::min<std::int64_t>(ms, 10);
        standClock_->advance(static_cast<double>(step) / 1000.0);
        clock_->advance(step);
        orv::win::processPostedMessages();
        if (listChanged_.exchange(false)) pushLists();
        ms -= step;
    }
}

int StandHost::position(const std::string& name) const {
    const auto list = stand_->channels();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

int StandHost::id(const std::string& name) const {
    for (const auto& c : stand_->channels())
        if (c.name == name) return c.id;
    return 0;
}

COleControl* StandHost::unitOf(COleControl* component) {
    if (!component) return nullptr;
    auto* window = orv::win::FromHandle(component->handle());
    if (!window) return nullptr;
    for (orv::win::HWND child : window->children()) {
        auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(child));
        if (c && c->idOfName("CallLog") == kUnitCallLog) return c;
    }
    return nullptr;
}

std::vector<std::string> StandHost::unitLog(COleControl* component) {
    std::vector<std::string> out;
    COleControl* unit = unitOf(component);
    if (!unit) return out;
    Variant v;
    unit->getProperty(kUnitCallLog, v);
    std::istringstream in(v.to<std::string>().value_or(""));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void StandHost::clearUnitLog(COleControl* component) {
    if (COleControl* unit = unitOf(component)) {
        Variant r;
        unit->callMethod(kUnitClearCallLog, &r);
    }
}

}  // namespace orv::testing
