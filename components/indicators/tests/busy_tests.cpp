// The busy indicator: a progress bar running in a run while its pin is not
// zero, on a page shown on screen so that the bar is a real widget.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QWidget>

#include <climits>

#include "framework/testing/harness.h"
#include "platform/win/window.h"

using namespace orv::win;
using namespace orv::proto;
using orv::com::Variant;

namespace {

// Puts one component on a page and waits for its posted messages, so a test starts with the
// control already settled. If registering the component library fails, the constructor returns
// early with index still -1 and the reason in error. A test therefore asserts index >= 0 before it
// touches control() or anything built on it.
struct Busy {
    orv::testing::TestContainer page{true};
    int index = -1;
    std::string error;
    Busy() {
        FromHandle(page.pageWindow())->attachWidget(new QWidget);
        const std::string clsid = orv::testing::registerComponentLibrary("OrvProcessIndicator", {}, &error);
        if (clsid.empty()) return;
        index = page.add(clsid, &error);
        processPostedMessages();
    }
    COleControl* control() { return page.control(index); }
    // Searched anew on each call, and null when the control has no widget or the widget holds no
    // bar. running() dereferences the result without a check, so the bar must exist before it is
    // called.
    QProgressBar* bar() { return control()->widget() ? control()->widget()->findChild<QProgressBar*>() : nullptr; }
    bool shown() { return control()->isVisible(); }
    // The bar runs its block: a range of 0 to 0, enabled.
    bool running() { return bar()->minimum() == 0 && bar()->maximum() == 0 && bar()->isEnabled(); }
    // The value travels as raw bits with its type beside it, so a float must be passed as its bit
    // pattern.
    void push(std::int32_t bits, int valueType = VALUE_INT) { page.component(index)->ReceiveValue(0, 1, "", bits, valueType); }
    std::int32_t process() {
        Variant v;
        control()->getProperty(control()->idOfName("Process"), v);
        // -999 marks a Process that does not convert to an integer, a value no test here pushes.
        return v.to<std::int32_t>().value_or(-999);
    }
};

TEST(BusyIndicator, InARunAnyNonZeroBitsShowItRunningAndZeroHidesIt) {
    Busy b;
    ASSERT_GE(b.index, 0) << b.error;
    ASSERT_NE(b.bar(), nullptr);
    EXPECT_EQ(b.control()->rect().width(), 130);
    EXPECT_EQ(b.bar()->geometry(), QRect(0, 0, 130, 25));
    b.page.setRunMode(true);
    EXPECT_FALSE(b.shown());
    struct Case {
        std::int32_t bits;
        int valueType;
        bool busy;
    };
    // Busy depends on the bits alone, not on the type: 1.0f arrives as 0x3F800000, which is not
    // zero, and 0.0f as 0. INT_MIN has just its top bit set, so a check for a positive value or of
    // the low 16 bits would miss it. The cases share one indicator, so the zeros also prove that a
    // visible bar is hidden again.
    const Case cases[] = {{1, VALUE_INT, true},
                          {0, VALUE_INT, false},
                          {COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT, true},
                          {COrvBasicOle::FloatBits(0.0f), VALUE_FLOAT, false},
                          {-1, VALUE_INT, true},
                          {INT_MIN, VALUE_INT, true},
                          {0, VALUE_TEXT, false},
                          {7, VALUE_INT, true}};
    for (const Case& c : cases) {
        b.push(c.bits, c.valueType);
        EXPECT_EQ(b.process(), c.bits);
        EXPECT_EQ(b.shown(), c.busy) << c.bits;
        EXPECT_EQ(b.running(), c.busy) << c.bits;
    }
}

TEST(BusyIndicator, InEditModeAValueOnlyChangesProcess) {
    Busy b;
    ASSERT_GE(b.index, 0) << b.error;
    b.page.setRunMode(false);
    EXPECT_TRUE(b.shown());
    b.push(1);
    EXPECT_EQ(b.process(), 1);
    EXPECT_TRUE(b.shown());
    // Process is 1 here, yet the bar stays idle: outside a run the value is stored without
    // reaching the bar.
    EXPECT_FALSE(b.running());
    EXPECT_FALSE(b.bar()->isEnabled());
    b.push(0);
    EXPECT_TRUE(b.shown());
}

TEST(BusyIndicator, StoppingTheRunShowsItIdleWithProcessZero) {
    Busy b;
    ASSERT_GE(b.index, 0) << b.error;
    b.page.setRunMode(true);
    b.push(1);
    ASSERT_TRUE(b.running());
    b.page.setRunMode(false);
    EXPECT_TRUE(b.shown());
    EXPECT_EQ(b.process(), 0);
    EXPECT_FALSE(b.running());
    // The next run starts hidden again, whatever the last value was.
    b.page.setRunMode(true);
    // This check needs the earlier push of 1, since it shows that nothing of the last run is
    // carried into the new one.
    EXPECT_FALSE(b.shown());
    // The property does what the pin does.
    b.control()->putProperty(b.control()->idOfName("Process"), Variant(std::int32_t(3)));
    EXPECT_TRUE(b.shown());
    EXPECT_TRUE(b.running());
}

}  // namespace
