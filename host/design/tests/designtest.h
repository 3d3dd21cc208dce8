#pragma once
// A design view over the project model with test components that the model
// creates through a class table of the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/orvbasicole.h"
#include "host/design/designview.h"
#include "host/model/tests/testclasses.h"

namespace designtest {

class Part : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit Part(std::string progId) : progId_(std::move(progId)) {}

protected:
    LRESULT OnCreate(WPARAM, LPARAM);

private:
    std::string progId_;
};

// Adds a class of Parts to the table under a fresh class id.
orv::com::Guid addPart(hosttest::TestClasses& classes, const std::string& progId);

// A Part with settings of its own: it counts the times they were opened.
class SettingsPart : public Part {
    ORV_DECLARE_MESSAGE_MAP()
public:
    using Part::Part;
    int opened = 0;

private:
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        ++opened;
        return 1;
    }
};
orv::com::Guid addSettingsPart(hosttest::TestClasses& classes, const std::string& progId);

struct PinSpec {
    int id;
    int direction;
    int pinType;
    float y;  // the fraction the component declares (0 at the top)
    const char* name = "";
    const char* comment = "";
    bool first = false;
};

// A model, a page context and one design view of 800 x 600 without a frame.
class DesignFixture : public ::testing::Test {
protected:
    DesignFixture();
    ~DesignFixture() override;

    // A component at rect (world units) with those pins; its record index.
    int place(ModelRect rect, std::initializer_list<PinSpec> pins = {}, const std::string& caption = "Блок");
    // A standard block: input pin 1 (float) at the middle of the left edge,
    // output pin 2 (float) at the middle of the right edge.
    int block(int left, int top, int width = 62, int height = 52);
    int groupBox(ModelRect rect);
    // A link from pin firstPin of a to pin secondPin of b.
    int link(int a, int firstPin, int b, int secondPin);
    void select(std::initializer_list<int> indices);
    std::vector<std::int32_t> selection() const { return model.selection; }
    // The window point of a world point.
    QPoint at(float x, float y) const;

    CCommon model;
    orv::pages::PageContext context{model};
    hosttest::TestClasses classes;
    orv::com::Guid partClsid;
    std::unique_ptr<orv::win::Window> frameWindow;
    std::unique_ptr<orv::design::CCorvane2View> view;
};

}  // namespace designtest
