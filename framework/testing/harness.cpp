#include "framework/testing/harness.h"

#include <cstdlib>
#include <filesystem>

#include "platform/com/class_registry.h"
#include "platform/registry/store.h"

using namespace orv::proto;
using orv::com::Variant;

namespace orv::testing {

ORV_BEGIN_MESSAGE_MAP(Probe, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Probe::OnCreate)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT Probe::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Probe") == -1) return -1;
    int id = 1;
    for (const auto& s : specs_)
        AddContactPin(id++, "p", "", s.direction == PIN_INPUT ? 0.0f : 1.0f, 0.5f, s.direction, s.pinType,
                      s.valueType, false, false);
    return 0;
}

std::int32_t Probe::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                                std::int32_t valueType) {
    received.push_back({pinId, text, value, valueType, {}, {}});
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t Probe::RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                                 std::int32_t count, std::int32_t valueType) {
    Captured c{pinId, text, count, valueType, {}, {}};
    if (valueType == VALUE_FLOAT_ARRAY && count > 0 && data != orv::com::IntPtr{}) {
        const float* p = orv::com::fromIntPtr<const float>(data);
        c.array.assign(p, p + count);
    }
    if (valueType == 104 && count > 0 && data != orv::com::IntPtr{}) {
        const std::string* p = orv::com::fromIntPtr<const std::string>(data);
        c.strings.assign(p, p + count);
    }
    received.push_back(std::move(c));
    return 0;
}

std::string registerComponentLibrary(const std::string& deliverable, const std::string& dir, std::string* error) {
    std::string folder = dir;
    if (folder.empty()) {
        const char* env = std::getenv("CORVANE_COMPONENT_DIR");
        folder = env ? env : ".";
    }
    const auto file = std::filesystem::path(folder) / ("lib" + deliverable + ".so");
    std::shared_ptr<orv::com::ComponentLibrary> lib;
    if (orv::com::failed(orv::com::ComponentLibrary::open(file, lib, error))) return "";
    if (!lib->registerServer || orv::com::failed(lib->registerServer())) {
        if (error) *error = file.string() + ": registration failed";
        return "";
    }
    std::string progId, name;
    int f1 = 0, f2 = 0;
    if (lib->getCompInfo) lib->getCompInfo(&progId, &name, &f1, &f2);
    if (progId.empty()) {
        // A library that exports no GetCompInfo: the control class it registered for itself.
        const orv::com::ClassRegistry classes;
        for (const std::string& key :
             orv::registry::Store::instance().subKeys(std::string(orv::registry::kClassesKey) + "\\CLSID")) {
            const auto clsid = orv::com::Guid::parse(key);
            const auto info = clsid ? classes.find(*clsid) : std::nullopt;
            std::error_code ec;
            if (info && info->control && std::filesystem::equivalent(info->file, file, ec)) return clsid->toString();
        }
        if (error) *error = file.string() + ": no GetCompInfo, and no control class registered for the library";
        return "";
    }
    orv::com::Guid clsid;
    if (orv::com::failed(orv::com::clsidFromString(progId, clsid))) {
        if (error) *error = progId + " is not registered";
        return "";
    }
    return clsid.toString();
}

ComponentBench::ComponentBench(const std::string& deliverable, bool operatorView, const std::string& dir)
    : page_(std::make_unique<TestContainer>(operatorView)) {
    const std::string clsid = registerComponentLibrary(deliverable, dir, &error_);
    if (clsid.empty()) return;
    index_ = page_->add(clsid, &error_);
}

ComponentBench::~ComponentBench() = default;

namespace {
orv::com::Ref<Probe> makeProbe(int direction, int pinType, int valueType) {
    return orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{direction, pinType, valueType}});
}
}  // namespace

void ComponentBench::feed(int componentPin, int pinType, int valueType) {
    const int probe = page_->add(orv::com::Ref<COleControl>(makeProbe(PIN_OUTPUT, pinType, valueType).get()));
    page_->link(probe, 1, index_, componentPin);
    feeders_[componentPin] = probe;
}

void ComponentBench::capture(int componentPin, int pinType, int valueType) {
    const int probe = page_->add(orv::com::Ref<COleControl>(makeProbe(PIN_INPUT, pinType, valueType).get()));
    page_->link(index_, componentPin, probe, 1);
    capturers_[componentPin] = probe;
}

void ComponentBench::pushFloat(int componentPin, float v) {
    page_->component(feeders_.at(componentPin))->SendValueToLinks(1, "", COrvBasicOle::FloatBits(v), VALUE_FLOAT);
}

void ComponentBench::pushInt(int componentPin, std::int32_t v) {
    page_->component(feeders_.at(componentPin))->SendValueToLinks(1, "", v, VALUE_INT);
}

void ComponentBench::pushText(int componentPin, const std::string& text) {
    page_->component(feeders_.at(componentPin))->SendValueToLinks(1, text, 0, VALUE_TEXT);
}

void ComponentBench::pushArray(int componentPin, const std::vector<float>& values) {
    page_->component(feeders_.at(componentPin))
        ->SendArrayToLinks(1, "", values.data(), static_cast<std::int32_t>(values.size()), VALUE_FLOAT_ARRAY);
}

void ComponentBench::holdFloat(int componentPin, float v) {
    page_->component(feeders_.at(componentPin))->SetPinValue(0, v, "");
}

const std::vector<Captured>& ComponentBench::sent(int componentPin) const {
    return static_cast<Probe*>(page_->control(capturers_.at(componentPin)))->received;
}

std::optional<float> ComponentBench::lastFloat(int componentPin) const {
    const auto& s = sent(componentPin);
    if (s.empty()) return std::nullopt;
    return s.back().asFloat();
}

void ComponentBench::clearSent() {
    for (auto [pin, probe] : capturers_) static_cast<Probe*>(page_->control(probe))->received.clear();
}

void ComponentBench::run(bool on) { page_->setRunMode(on); }

void ComponentBench::postRun() {
    Variant r;
    for (int pass : {3, 2, 1})
        for (int i = 0; i < page_->count(); ++i) {
            auto* c = page_->component(i);
            if (c && c->handle() && c->QueOnRun == pass) c->callMethod(DISPID_PostRunFromScada, &r, std::int32_t(0));
        }
}

Variant ComponentBench::get(const std::string& name) {
    Variant v;
    control()->getProperty(control()->idOfName(name), v);
    return v;
}

orv::com::HRESULT ComponentBench::put(const std::string& name, const Variant& v) {
    return control()->putProperty(control()->idOfName(name), v);
}

Variant ComponentBench::call(const std::string& name, std::vector<Variant> args) {
    Variant r;
    control()->invoke(control()->idOfName(name), orv::com::DISPATCH_METHOD, args, &r);
    return r;
}

}  // namespace orv::testing
