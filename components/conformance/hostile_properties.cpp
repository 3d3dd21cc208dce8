#include "components/conformance/hostile_properties.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/testing/harness.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace conformance {
namespace {

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<long long>(::sysconf(_SC_PAGESIZE));
}

// Watches what the pass is doing: a hang or runaway memory ends the program
// with a line that names the component and what was done to it.
class HostileWatch {
public:
    static HostileWatch& instance() {
        static HostileWatch watch;
        return watch;
    }
    void begin(const std::string& component) {
        std::lock_guard lock(mutex_);
        component_ = component;
        doing_ = "created";
        baseline_ = residentBytes();
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
        active_ = true;
    }
    // Each step (a put, a run) has the time allowed of its own.
    void doing(std::string what) {
        std::lock_guard lock(mutex_);
        doing_ = std::move(what);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
    }
    void end() {
        std::lock_guard lock(mutex_);
        active_ = false;
    }

private:
    HostileWatch() {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::lock_guard lock(mutex_);
                if (!active_) continue;
                const long long grown = residentBytes() - baseline_;
                const bool hung = std::chrono::steady_clock::now() > deadline_;
                if (grown <= kRunawayBytes && !hung) continue;
                std::fprintf(stderr, "\nhostile properties: %s, %s: %s\n", component_.c_str(), doing_.c_str(),
                             hung ? "no end within the time allowed (a hang)"
                                  : ("memory grew by " + std::to_string(grown >> 20) + " MB (runaway memory)").c_str());
                std::fflush(stderr);
                std::abort();
            }
        }).detach();
    }
    std::mutex mutex_;
    bool active_ = false;
    std::string component_, doing_;
    long long baseline_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

struct Hostile {
    const char* name;
    Variant value;
};

std::vector<Hostile> hostileValues() {
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"NaN", Variant(std::numeric_limits<float>::quiet_NaN())},
        {"+inf", Variant(inf)},
        {"-inf", Variant(-inf)},
        {"0", Variant(std::int32_t(0))},
        {"-1", Variant(std::int32_t(-1))},
        {"INT_MIN", Variant(std::int32_t(INT_MIN))},
        {"2^40", Variant(static_cast<long long>(1) << 40)},
        {"2^40 as a float", Variant(1099511627776.0)},
        {"1 MB of text", Variant(std::string(1 << 20, '7'))},
        {"invalid UTF-8", Variant(std::string("\xff\xfe\xc3\x28\xa0\xa1"))},
        {"an empty text", Variant(std::string())},
    };
}

// The component's own writable properties (the base's, 206 and up, are the host's).
std::vector<const orv::com::DispatchEntry*> writable(COleControl& control) {
    std::vector<const orv::com::DispatchEntry*> out;
    for (const auto* e : control.dispatchTable()->entries())
        if (e->kind == orv::com::MemberKind::Property && e->call && e->put &&
            !(e->id >= DISPID_CompWidth && e->id <= DISPID_GetMemoryLeak))
            out.push_back(e);
    return out;
}

// Hands every input pin a few values (a number, an integer, an array of every
// kind of value, large and small, within any range and beyond), so that what
// the component computes from its properties is computed.
void feedInputs(orv::testing::TestContainer& page, int index) {
    COleControl& control = *page.control(index);
    COrvBasicOle* component = page.component(index);
    if (!component) return;
    const auto sender = static_cast<std::uint32_t>(page.pageWindow());
    static const std::vector<float> mix = [] {
        const float kinds[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 0.0f, 1.0f, -1.0f, 0.5f, 3e38f, -3e38f,
                               1e-38f};
        std::vector<float> out(200);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = kinds[i % std::size(kinds)];
        return out;
    }();
    for (const auto& p : component->m_pins) {
        if (p.direction != PIN_INPUT) continue;
        const auto pin = static_cast<std::uint32_t>(p.pinId);
        Variant r;
        control.callMethod(DISPID_RefreshData, &r, sender, pin, std::string(), COrvBasicOle::FloatBits(1.0f),
                           std::int32_t(VALUE_FLOAT));
        control.callMethod(DISPID_RefreshData, &r, sender, pin, std::string(), std::int32_t(INT_MIN),
                           std::int32_t(VALUE_INT));
        control.callMethod(DISPID_RefreshData2, &r, sender, pin, std::string(),
                           orv::com::toIntPtr(const_cast<float*>(mix.data())), static_cast<std::int32_t>(mix.size()),
                           std::int32_t(VALUE_FLOAT_ARRAY));
    }
    orv::win::processPostedMessages();
    page.clearEvents();  // what the component fired is not looked at here
}

// The class the library registers: from its GetCompInfo, or, for the
// libraries that export none, from its catalogue row.
std::string hostileClassId(const std::string& deliverable, const std::string& dir, std::string* error) {
    std::string clsid = orv::testing::registerComponentLibrary(deliverable, dir, error);
    if (!clsid.empty()) return clsid;
    std::ifstream rows(CATALOGUE);
    for (std::string row; std::getline(rows, row);)
        if (row.rfind(deliverable + "\t", 0) == 0) {
            const auto a = row.find('\t') + 1, b = row.find('\t', a) + 1;
            return row.substr(b, row.find('\t', b) - b);
        }
    return {};
}

}  // namespace

std::vector<std::string> CheckHostileProperties(const std::string& deliverable, const std::string& dir) {
    std::vector<std::string> faults;
    std::string error;
    const std::string clsid = hostileClassId(deliverable, dir, &error);
    if (clsid.empty()) return {"no class to create: " + error};
    HostileWatch& watch = HostileWatch::instance();
    const std::vector<Hostile> values = hostileValues();
    for (bool operatorView : {false, true}) {
        const std::string view = operatorView ? "operator view" : "design view";
        watch.begin(deliverable + " (" + view + ")");
        {
            auto page = std::make_unique<orv::testing::TestContainer>(operatorView);
            const int index = page->add(clsid, &error);
            if (index < 0) {
                watch.end();
                faults.push_back("not created on the " + view + ": " + error);
                continue;
            }
            COleControl& control = *page->control(index);
            const auto properties = writable(control);
            const auto name = [](const orv::com::DispatchEntry* e) { return std::string(e->name ? e->name : "?"); };
            // Each property in turn to each hostile value, the others keeping
            // what they were left with (a value that only hurts beside sound
            // ones, as an infinite start beside a finite end, is tried too):
            // while editing, then while running with values on the inputs.
            // (Editing on the design view, running on the operator view, where projects run.)
            for (bool run : {operatorView}) {
                watch.doing(run ? "started" : "created");
                page->setRunMode(run);
                orv::win::processPostedMessages();
                for (const auto* e : properties)
                    for (const Hostile& h : values) {
                        const std::string what = "property " + name(e) + " = " + h.name +
                                                 (run ? " while running" : " while editing");
                        watch.doing(what);
                        if (orv::com::failed(control.putProperty(e->id, h.value))) continue;  // refused
                        orv::win::processPostedMessages();
                        if (run) feedInputs(*page, index);
                    }
                page->setRunMode(false);
                orv::win::processPostedMessages();
            }
            // Every property to one hostile value at once, then a run that
            // starts from them (on the operator view; one value of each kind).
            for (const Hostile& h : values) {
                const std::string kind = h.name;
                if (!operatorView || kind == "+inf" || kind == "0" || kind == "-1" || kind == "2^40 as a float" ||
                    kind == "an empty text")
                    continue;
                for (const auto* e : properties) {
                    watch.doing("property " + name(e) + " = " + h.name + " (all of them)");
                    (void)control.putProperty(e->id, h.value);
                }
                orv::win::processPostedMessages();
                watch.doing(std::string("running with every property ") + h.name);
                page->setRunMode(true);
                feedInputs(*page, index);
                page->setRunMode(false);
                orv::win::processPostedMessages();
            }
            watch.doing("saved");
            CPropertyBag saved;
            control.Save(saved);
            watch.doing("closed");
            page->close(index);
            orv::win::processPostedMessages();
        }
        watch.end();
    }
    return faults;
}

}  // namespace conformance
