#include "components/conformance/checks.h"

#include "platform/registry/store.h"

#include <cctype>
#include <cstdio>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <chrono>

#include "framework/extended/orvbasicole_extended.h"
#include "framework/testing/harness.h"
#include "platform/com/class_registry.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;

namespace conformance {
namespace {


// One component of the library on a page of its own.
struct Placed {
    std::unique_ptr<TestContainer> page;
    int index = -1;
    std::string error;

    Placed(const std::string& deliverable, const std::string& dir, bool operatorView)
        : page(std::make_unique<TestContainer>(operatorView)) {
        const std::string clsid = RegisteredClassId(deliverable, dir, &error);
        if (!clsid.empty()) index = page->add(clsid, &error);
    }
    bool ok() const { return index >= 0; }
    COleControl* control() const { return page->control(index); }
    COrvBasicOle* component() const { return page->component(index); }
};

std::string describe(const Variant& v) {
    if (v.type() == orv::com::VT_BSTR) return "\"" + v.str() + "\"";
    if (auto d = v.to<double>()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", *d);
        return text;
    }
    return "(type " + std::to_string(v.type()) + ")";
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int threadCount() {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The fixed members a component answers; the ids between them are declared
// by the type libraries but answered by nobody.
constexpr orv::com::DispId kFixedMembers[] = {
    DISPID_CompWidth,       DISPID_CompHeight,    DISPID_LeftX,           DISPID_LeftY,
    DISPID_Caption,         DISPID_uniqueIdent,   DISPID_SecondIdent,     DISPID_hasLeftOffset,
    DISPID_savedHwnd,       DISPID_LabelHWND,     DISPID_hasRightOffset,  DISPID_IdentModify,
    DISPID_GetMethodsDisp,  DISPID_IsSource,      DISPID_RefreshData,     DISPID_connectionInfo,
    DISPID_ContactCaption,  DISPID_IsVisibleAtRunTime, DISPID_sHelpString, DISPID_queue,
    DISPID_meDispatch,      DISPID_RefreshDataArray1, DISPID_Width,       DISPID_Height,
    DISPID_Left,            DISPID_Top,           DISPID_fillChannels,    DISPID_removeAllChannels,
    DISPID_applyChannels,   DISPID_RefreshData2,  DISPID_fillDevices,     DISPID_OnChangeGenParam,
    DISPID_RefreshData3,    DISPID_Configuration, DISPID_PostRunFromScada, DISPID_GetUncertainData,
    DISPID_QueOnRun,        DISPID_RefreshData5,  DISPID_ResetMemoryLeak, DISPID_GetMemoryLeak,
};

// What the base saves of every component: its caption, place, identifiers and
// the like, which the host gives each instance anew.
bool baseProperty(const std::string& name) {
    static const std::set<std::string> names = {
        "Назваzние",      "Ширина",        "Высота",        "Лево",
        "Верх",           "Идентификатор", "Идент.2",       "Идент вн.объекта",
        "Левый отступ",   "Правый отступ", "Порядковый номер загрузки", "Имя канала",
        "уникальный ID канала", "Подсказка"};
    return names.count(name) != 0;
}

std::vector<CPropertyBag::Entry> ownEntries(const CPropertyBag& bag) {
    std::vector<CPropertyBag::Entry> out;
    for (const auto& e : bag.entries())
        if (!baseProperty(e.name)) out.push_back(e);
    return out;
}

bool sameBags(const CPropertyBag& a, const CPropertyBag& b, Faults& faults) {
    const auto x = ownEntries(a);
    const auto y = ownEntries(b);
    bool same = true;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (i >= x.size() || i >= y.size()) {
            const auto& extra = i < x.size() ? x[i] : y[i];
            faults.push_back("property \"" + extra.name + "\" is saved only " +
                             (i < x.size() ? "before" : "after") + " a reload");
            same = false;
            continue;
        }
        if (x[i].name != y[i].name) {
            faults.push_back("property " + std::to_string(i) + " is saved as \"" + x[i].name + "\", then as \"" +
                             y[i].name + "\" after a reload");
            same = false;
        } else if (!(x[i].value == y[i].value)) {
            faults.push_back("property \"" + x[i].name + "\" is saved as " + describe(x[i].value) +
                             ", then as " + describe(y[i].value) + " after a reload");
            same = false;
        }
    }
    return same;
}

// Another value of the same kind, or nothing for kinds not tried.
std::vector<Variant> otherValues(const Variant& v) {
    using namespace orv::com;
    switch (v.type()) {
    case VT_I2:
    case VT_I4:
    case VT_UI4:
    case VT_I8: {
        const auto i = v.to<std::int64_t>().value_or(0);
        return {Variant(static_cast<std::int32_t>(i + 1)), Variant(static_cast<std::int32_t>(i - 1))};
    }
    case VT_R4: {
        const float f = v.to<float>().value_or(0);
        return {Variant(f + 1.0f), Variant(f * 0.5f - 0.25f)};
    }
    case VT_R8: {
        const double d = v.to<double>().value_or(0);
        return {Variant(d + 1.0), Variant(d * 0.5 - 0.25)};
    }
    case VT_BOOL: return {Variant(!v.to<bool>().value_or(false))};
    case VT_BSTR: return {Variant(v.str() + "1"), Variant(std::string("1"))};
    default: return {};
    }
}

}  // namespace

// Gives each of the component's own properties another value its put takes
// (the component decides what it takes), so that a saved project holds more
// than defaults.
void ChangeEveryProperty(COleControl& control) {
    for (const auto* e : control.dispatchTable()->entries()) {
        if (e->kind != orv::com::MemberKind::Property || !e->call || !e->put) continue;
        if (e->id >= DISPID_CompWidth && e->id <= DISPID_GetMemoryLeak) continue;  // the base's
        Variant now;
        if (orv::com::failed(control.getProperty(e->id, now))) continue;
        for (const Variant& other : otherValues(now)) {
            if (orv::com::failed(control.putProperty(e->id, other))) continue;
            Variant taken;
            if (orv::com::succeeded(control.getProperty(e->id, taken)) && taken == other) break;
        }
    }
}

void RegisterStandIns() {
    // The pass reaches no real serial port: every COM n names no device, so a
    // driver run here finds its port missing, as on a machine without one.
    std::vector<std::pair<std::string, std::string>> noPorts;
    for (int n = 1; n <= 256; ++n) noPorts.emplace_back("COM" + std::to_string(n), std::string());
    orv::registry::Profile().writeStrings("Ports", noPorts);
#ifdef STAND_IN_LIST
    std::ifstream list(STAND_IN_LIST);
    for (std::string file; std::getline(list, file);) {
        if (file.empty()) continue;
        std::shared_ptr<orv::com::ComponentLibrary> lib;
        std::string error;
        if (orv::com::succeeded(orv::com::ComponentLibrary::open(file, lib, &error)) && lib->registerServer)
            lib->registerServer();
    }
#endif
}

Faults CheckCreation(const std::string& deliverable, const std::string& dir) {
    Faults faults;
    for (bool operatorView : {false, true}) {
        Placed c(deliverable, dir, operatorView);
        if (!c.ok())
            faults.push_back(std::string("not created on the ") + (operatorView ? "operator" : "design") +
                             " view: " + c.error);
        else if (!c.component())
            faults.push_back("not built on the component base");
    }
    return faults;
}

Faults CheckPins(const std::string& deliverable, const std::string& dir) {
    Faults faults;
    Placed c(deliverable, dir, false);
    if (!c.ok() || !c.component()) return {"not created: " + c.error};
    const COrvBasicOle& comp = *c.component();
    for (const auto& f : comp.pinFaults()) faults.push_back("pin refused: " + f);
    const auto& pins = comp.m_pins;
    bool manager = false;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        const auto& p = pins[i];
        const std::string name = "pin " + std::to_string(p.pinId);
        if (p.pinId != static_cast<int>(i) + 1)
            faults.push_back(name + " stands at position " + std::to_string(i + 1));
        // A component that declares itself without the base's manager pin
        // builds its pins itself and may place one among them.
        if (manager && !(comp.shape() && !comp.shape()->managerPin))
            faults.push_back(name + " follows the property-manager pin");
        const bool input = p.direction == PIN_INPUT || p.direction == PIN_MANAGER_INPUT;
        const bool output = p.direction == PIN_OUTPUT || p.direction == PIN_MANAGER_OUTPUT;
        if (!input && !output) faults.push_back(name + " has direction " + std::to_string(p.direction));
        if (p.pinType < OUT_SIGNAL || p.pinType > IN_DOUBLE || (input && p.pinType % 2 != 0) ||
            (output && p.pinType % 2 == 0))
            faults.push_back(name + " has pin type " + std::to_string(p.pinType) + " against its direction");
        if (p.direction == PIN_MANAGER_INPUT) manager = true;
    }
    const bool declaredWithout = comp.shape() && !comp.shape()->managerPin;
    if (!manager && !declaredWithout)
        faults.push_back("no property-manager pin, and the component does not declare itself without one");
    return faults;
}

Faults CheckMembers(const std::string& deliverable, const std::string& dir) {
    Faults faults;
    Placed c(deliverable, dir, false);
    if (!c.ok()) return {"not created: " + c.error};
    const auto* table = c.control()->dispatchTable();
    // The extended build of the base (the initializer's) has no memory stubs.
    const bool extended = dynamic_cast<const COrvBasicOleExtended*>(c.control()) != nullptr;
    for (auto id : kFixedMembers)
        if (!table->find(id) && !(extended && (id == DISPID_ResetMemoryLeak || id == DISPID_GetMemoryLeak))) faults.push_back("member " + std::to_string(id) + " does not answer");
    std::set<std::string> names;
    for (const auto* e : table->entries())
        if (e->name && !names.insert(lower(e->name)).second)
            faults.push_back(std::string("two members are named \"") + e->name + "\"");
    return faults;
}

Faults CheckPersistence(const std::string& deliverable, const std::string& dir) {
    Faults faults;
    Placed first(deliverable, dir, false);
    if (!first.ok()) return {"not created: " + first.error};
    ChangeEveryProperty(*first.control());
    CPropertyBag saved;
    first.control()->Save(saved);
    // The new instance is only loaded and saved: what its window does at
    // creation (taking the server's frequency, say) is not the exchange's doing.
    std::string error;
    auto control = ::createControl(RegisteredClassId(deliverable, dir, &error), &error);
    if (!control) return {"not created again: " + error};
    CPropertyBag load = saved;
    load.rewind();
    control->Load(load);
    CPropertyBag again;
    control->Save(again);
    sameBags(saved, again, faults);
    return faults;
}

Faults CheckLifecycle(const std::string& deliverable, const std::string& dir) {
    Faults faults;
    orv::win::processPostedMessages();
    const std::size_t windows = orv::win::windowCount();
    const std::size_t timers = orv::win::armedTimerCount();
    const int threads = threadCount();
    {
        for (bool operatorView : {false, true}) {
            Placed c(deliverable, dir, operatorView);
            if (!c.ok()) return {"not created: " + c.error};
            c.page->setRunMode(true);
            orv::win::processPostedMessages();
            c.page->setRunMode(false);
            orv::win::processPostedMessages();
            c.page->close(c.index);
            orv::win::processPostedMessages();
        }
    }
    // A thread told to stop may take a moment to end (on a loaded machine,
    // under the sanitizers, more than a second); one still there after ten is left.
    for (int i = 0; i < 1000 && threadCount() > threads; ++i) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    orv::win::processPostedMessages();
    if (orv::win::windowCount() != windows)
        faults.push_back(std::to_string(orv::win::windowCount() - windows) + " window(s) left after close");
    if (orv::win::armedTimerCount() != timers)
        faults.push_back(std::to_string(orv::win::armedTimerCount() - timers) + " timer(s) left after close");
    if (threadCount() > threads) faults.push_back(std::to_string(threadCount() - threads) + " thread(s) left after close");
    return faults;
}

Faults CheckHostileInputs(const std::string& deliverable, const std::string& dir) {
  for (bool operatorView : {false, true}) {
    Placed c(deliverable, dir, operatorView);
    if (!c.ok() || !c.component()) return {"not created: " + c.error};
    COleControl& control = *c.control();
    const std::int32_t sender = static_cast<std::int32_t>(c.page->pageWindow());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> big(static_cast<std::size_t>(kMaxArrayCount) + 1, 1.0f);
    std::vector<int> inputs;
    for (const auto& p : c.component()->m_pins)
        if (p.direction == PIN_INPUT) inputs.push_back(p.pinId);
    for (bool run : {true, false}) {
        c.page->setRunMode(run);
        for (int pin : inputs) {
            Variant r;
            for (float v : {nan, inf, -inf})
                control.callMethod(DISPID_RefreshData, &r, std::uint32_t(sender), std::uint32_t(pin), std::string(),
                                   COrvBasicOle::FloatBits(v), std::int32_t(VALUE_FLOAT));
            control.callMethod(DISPID_RefreshData, &r, std::uint32_t(sender), std::uint32_t(pin), std::string(),
                               std::int32_t(INT_MIN), std::int32_t(VALUE_INT));
            for (const char* text : {"", "\xff\xfe\xc3"})
                control.callMethod(DISPID_RefreshData, &r, std::uint32_t(sender), std::uint32_t(pin), std::string(text),
                                   std::int32_t(0), std::int32_t(VALUE_TEXT));
            for (std::size_t n : {std::size_t(0), big.size()})
                control.callMethod(DISPID_RefreshData2, &r, std::uint32_t(sender), std::uint32_t(pin), std::string(),
                                   orv::com::toIntPtr(n ? big.data() : nullptr), static_cast<std::int32_t>(n),
                                   std::int32_t(VALUE_FLOAT_ARRAY));
            orv::win::processPostedMessages();
        }
    }
  }
  return {};
}

// Registers the library and gives the class id it registers: from the
// library's GetCompInfo, or, for the libraries that export none, from its
// catalogue row.
std::string RegisteredClassId(const std::string& deliverable, const std::string& dir, std::string* error) {
    std::string clsid = orv::testing::registerComponentLibrary(deliverable, dir, error);
    if (!clsid.empty()) return clsid;
    for (const char* catalogue : {CATALOGUE, DOUBLES_CATALOGUE}) {
        std::ifstream rows(catalogue);
        for (std::string row; std::getline(rows, row);)
            if (row.rfind(deliverable + "\t", 0) == 0) {
                const auto a = row.find('\t') + 1, b = row.find('\t', a) + 1;
                return row.substr(b, row.find('\t', b) - b);
            }
    }
    return {};
}

}  // namespace conformance
