#pragma once
// A test bench for one component library, driven through its real plugin:
// the library is registered into the test's settings store, the component is
// created by CLSID on a test page, and probes are linked to its pins — a
// probe output feeds an input of the component, a probe input captures what
// an output of the component sends. Tests then push values and read what came
// out, with tables of cases instead of near-copies.
//
//     ComponentBench bench("OrvSum");
//     bench.feed(1); bench.feed(2); bench.capture(3);
//     bench.pushFloat(1, 2.0f);
//     EXPECT_EQ(bench.lastFloat(3), 3.0f);

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/testing/testcontainer.h"

namespace orv::testing {

// A value that reached a probe.
struct Captured {
    int pinId = 0;  // the probe's pin
    std::string text;
    std::int32_t value = 0;
    int valueType = 0;
    std::vector<float> array;  // RefreshData2: a copy of the array
    std::vector<std::string> strings;  // RefreshData2 of a string array (104): a copy
    float asFloat() const { return COrvBasicOle::BitsFloat(value); }
};

// A test peer: pins as asked, records every value it receives, sends on demand.
class Probe : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    struct PinSpec {
        int direction;
        int pinType;
        int valueType;
    };
    explicit Probe(std::vector<PinSpec> pins) : specs_(std::move(pins)) {}

    std::vector<Captured> received;
    // Pulls: a probe output holding a value answers GetUncertainData like any component.
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    std::int32_t RefreshData2(std::int32_t sender, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    std::vector<PinSpec> specs_;
};

class ComponentBench {
public:
    // Registers lib<deliverable>.so from $CORVANE_COMPONENT_DIR (or dir) and
    // creates its component on a fresh page (the operator view when asked).
    explicit ComponentBench(const std::string& deliverable, bool operatorView = false, const std::string& dir = {});
    ~ComponentBench();

    bool ok() const { return index_ >= 0; }
    const std::string& error() const { return error_; }
    TestContainer& page() { return *page_; }
    COrvBasicOle* component() const { return page_->component(index_); }
    COleControl* control() const { return page_->control(index_); }
    int index() const { return index_; }

    // Links a new probe output to the component's input pin; values pushed
    // through feed-pins travel as a linked peer's would.
    void feed(int componentPin, int pinType = orv::proto::OUT_SIGNAL, int valueType = orv::proto::VALUE_FLOAT);
    // Links a new probe input to the component's output pin.
    void capture(int componentPin, int pinType = orv::proto::IN_SIGNAL, int valueType = orv::proto::VALUE_FLOAT);

    // Pushes to the component's input through its feeding probe.
    void pushFloat(int componentPin, float v);
    void pushInt(int componentPin, std::int32_t v);
    void pushText(int componentPin, const std::string& text);
    void pushArray(int componentPin, const std::vector<float>& values);
    // Makes the feeding probe hold a value that a pull will get.
    void holdFloat(int componentPin, float v);

    // What the component sent on an output pin (through its capturing probe).
    const std::vector<Captured>& sent(int componentPin) const;
    std::optional<float> lastFloat(int componentPin) const;
    void clearSent();

    // The run and edit switch, and the run-start pull as the host does it.
    void run(bool on = true);
    void postRun();

    // Properties and methods by name, as scripts and the property grid reach them.
    orv::com::Variant get(const std::string& name);
    orv::com::HRESULT put(const std::string& name, const orv::com::Variant& v);
    orv::com::Variant call(const std::string& name, std::vector<orv::com::Variant> args = {});

private:
    std::unique_ptr<TestContainer> page_;
    int index_ = -1;
    std::string error_;
    std::map<int, int> feeders_;   // component pin -> probe index
    std::map<int, int> capturers_; // component pin -> probe index
};

// Registers one component library from a folder into the process's settings
// store; returns its CLSID text, or "" with error set.
std::string registerComponentLibrary(const std::string& deliverable, const std::string& dir, std::string* error);

}  // namespace orv::testing
