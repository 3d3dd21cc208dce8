#pragma once
// Headless stand-ins for the model's tests and benchmark: components with a
// declared set of pins, the classes that make them, page views over the
// framework's test container, and prompts that are recorded, not shown.

#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"

namespace modeltest {

struct PinSpec {
    int id;
    int direction;
    int pinType;
    float x;
    float y;
};

// What a test component class declares.
struct PartClass {
    std::string progId;
    std::vector<PinSpec> pins;
    bool subscribesToChannels = false;  // fires requestChannels (1) while it is created
    bool failsDevices = false;          // its fillDevices fails, as in an old build
};

// A component that declares the pins of its class and logs the channel calls it gets.
class PartCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit PartCtrl(const PartClass* cls) : cls_(cls) {}
    std::vector<std::string> channelCalls;

    std::int32_t removeAllChannels() override;
    std::int32_t fillChannels(std::int32_t id, const std::string& name, const std::string& unit, float frequency,
                              float reference, std::int32_t kind) override;
    std::int32_t fillDevices(std::int32_t type, std::int32_t number, std::int32_t serial) override;
    void applyChannels() override;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    const PartClass* cls_;
};

using hosttest::TestClasses;

// Adds the class to the table under a fresh class id; its controls are PartCtrls.
orv::com::Guid addPart(TestClasses& classes, PartClass cls);

class RecordingPrompts : public PromptService {
public:
    struct Shown {
        orv::win::HWND owner;
        std::string text, caption;
    };
    std::vector<Shown> shown;
    int show(orv::win::HWND owner, const std::string& text, const std::string& caption, unsigned) override {
        shown.push_back({owner, text, caption});
        return kIdOk;
    }
};

// A page view: the design view sinks pin declarations and channel requests
// into the model as the host's design view does.
class ModelView : public PageView {
public:
    ModelView(CCommon& model, bool designView, bool recordEvents = true);
    orv::win::HWND window() const override { return container.pageWindow(); }
    orv::com::Dispatch* eventSink() override { return &container; }
    bool isDesignView() const override { return design_; }
    COLORREF backColor() const override { return back; }
    int scrollX() const override { return sx; }
    int scrollY() const override { return sy; }
    void addControlWindow(orv::win::HWND w) override { controls.push_back(w); }
    void removeControlWindow(orv::win::HWND w) override { std::erase(controls, w); }

    orv::testing::TestContainer container;
    std::vector<orv::win::HWND> controls;
    COLORREF back = 0xC0C0C0;
    int sx = 0, sy = 0;

private:
    CCommon& model_;
    bool design_;
};

// The component of a record, as the test class.
PartCtrl* part(const ComponentRecord& record);

// Pins of common shapes.
std::vector<PinSpec> inputsAndOutputs(int inputs, int outputs);

}  // namespace modeltest
