// The analog pointer indicator: the needle's way to its target, the dial's
// numbers, the needle on the picture, and the library's soft timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "components/controls/common/dial.h"
#include "components/controls/tests/controls_testing.h"
#include "framework/ticks.h"
#include "platform/win/clock.h"

using namespace orv::win;
using orv::com::Variant;
using orv::controls::DialLook;
using orv::testing::ComponentBench;

namespace {

constexpr double kPi = 3.14159265358979;

TEST(DialNeedle, AJumpCoversFortyPercentOfTheWayAndSnapsWithinThreePercent) {
    orv::controls::NeedleMotion m;
    m.target = 10;
    const float expected[] = {4, 6.4f, 7.84f, 8.704f, 9.2224f, 9.53344f, 9.720064f, 10, 10};
    for (float e : expected) {
        m.Step();
        EXPECT_NEAR(m.shown, e, 1e-4);
    }
    // Towards 0 it never snaps and stays finite.
    m = {0, 1, 1};
    for (int i = 0; i < 50; ++i) m.Step();
    EXPECT_TRUE(std::isfinite(m.shown));
    EXPECT_GT(m.shown, 0);
    EXPECT_LT(m.shown, 1e-6);
}

TEST(DialLayout, NumbersRunFromZeroToTheMaximumOverTheFactor) {
    struct Case {
        float max;
        int divisions, digits, amplify;
        std::vector<QString> numbers;
        QString factor;
    };
    const Case cases[] = {
        {10, 10, 1, 1, {"0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0", "10.0"}, "x 1"},
        {10, 10, 1, 2, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0"}, "x 2"},
        {100, 4, 0, 1, {"0", "25", "50", "75", "100"}, "x 1"},
        {1, 2, 3, 1, {"0.000", "0.500", "1.000"}, "x 1"},
        // No division and no maximum: one division of 0 to 1.
        {0, 0, 1, 1, {"0.0", "1.0"}, "x 1"},
    };
    for (const Case& c : cases) {
        DialLook look;
        look.max = c.max;
        look.divisions = c.divisions;
        look.digits = c.digits;
        look.amplify = c.amplify;
        const auto layout = orv::controls::LayoutDial(look, {200, 200});
        std::vector<QString> numbers;
        for (const auto& n : layout.numbers) numbers.push_back(n.text);
        EXPECT_EQ(numbers, c.numbers) << c.max << " " << c.divisions;
        EXPECT_EQ(layout.amplification.text, c.factor);
        for (const auto& n : layout.numbers) {
            EXPECT_TRUE(std::isfinite(n.centre.x()) && std::isfinite(n.centre.y()));
        }
    }
    // The first number at the lower left, the last at the lower right, the middle one on top.
    DialLook look;
    const auto layout = orv::controls::LayoutDial(look, {200, 200});
    const QPointF c = layout.centre;
    EXPECT_LT(layout.numbers.front().centre.x(), c.x());
    EXPECT_GT(layout.numbers.front().centre.y(), c.y());
    EXPECT_GT(layout.numbers.back().centre.x(), c.x());
    EXPECT_GT(layout.numbers.back().centre.y(), c.y());
    EXPECT_NEAR(layout.numbers[5].centre.x(), c.x(), 0.5);
    EXPECT_LT(layout.numbers[5].centre.y(), c.y());
}

// The dial on the operator page (200 by 200), fed on pin 1.
struct Dial : ComponentBench {
    Dial() : ComponentBench("OrvAnalogIndicator", true) {
        if (ok()) feed(1);
    }
    QImage picture() { return orv::testing::Render(*control()); }
    float target() { return get("Value").to<float>().value_or(-1); }
};

// Red needle pixels along the ray at that angle (degrees clockwise from the
// right), between a fifth and two fifths of the scale's diameter from the centre.
int NeedlePixels(const QImage& image, double degrees) {
    const double S = 130, cx = 99, cy = 99;
    int n = 0;
    for (double r = 0.2 * S; r <= 0.4 * S; r += 1) {
        const double a = degrees * kPi / 180;
        const int x = int(std::lround(cx + r * std::cos(a))), y = int(std::lround(cy + r * std::sin(a)));
        n += controlstest::reddish(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

TEST(AnalogIndicator, TheNeedleStandsAtItsAngleOnThePicture) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    ASSERT_EQ(d.component()->rect().width(), 200);
    struct Case {
        float max, value;
    };
    for (const Case c : {Case{10, 0}, Case{10, 2.5f}, Case{10, 5}, Case{10, 10}, Case{20, 5}, Case{50, 40}}) {
        d.put("Max", Variant(c.max));
        d.put("Value", Variant(c.value));
        const QImage image = d.picture();
        const double at = c.value * 300 / c.max + 30 + 90;
        EXPECT_GE(NeedlePixels(image, at), 20) << c.max << " " << c.value;
        EXPECT_EQ(NeedlePixels(image, at + 90), 0) << c.max << " " << c.value;
        EXPECT_EQ(NeedlePixels(image, at - 90), 0) << c.max << " " << c.value;
    }
}

TEST(AnalogIndicator, NoMaximumAndNoDivisionPaintAFiniteNeedle) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.put("Max", Variant(0.0f));
    d.put("DivCount", Variant(std::int32_t(0)));
    d.put("Value", Variant(0.25f));
    // Drawn as a maximum of 1: a quarter is 75° past the start.
    EXPECT_GE(NeedlePixels(d.picture(), 0.25 * 300 + 120), 20);
    d.put("Max", Variant(-5.0f));
    d.put("DivCount", Variant(std::int32_t(-3)));
    EXPECT_GE(NeedlePixels(d.picture(), 0.25 * 300 + 120), 20);
}

TEST(AnalogIndicator, AnInactiveDialIsGreyAndTakesNoValues) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.put("Value", Variant(5.0f));
    d.put("Enable", Variant(false));
    d.run();
    d.pushFloat(1, 7);
    EXPECT_FLOAT_EQ(d.target(), 5);
    EXPECT_EQ(NeedlePixels(d.picture(), 270), 0);  // the needle is grey
    EXPECT_EQ(controlstest::count(d.picture(), QRect(0, 0, 200, 200), controlstest::bluish), 0);
}

TEST(AnalogIndicator, ArrivingValuesAreKeptWithinTheScaleInARunOnly) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.pushFloat(1, 3);  // edit mode: ignored
    EXPECT_FLOAT_EQ(d.target(), 0);
    d.run();
    struct Case {
        float in, target;
    };
    for (const Case c : {Case{3, 3}, Case{-2, 0}, Case{25, 10}, Case{10, 10}, Case{INFINITY, 10}, Case{-INFINITY, 0},
                         Case{NAN, 0}}) {
        d.pushFloat(1, c.in);
        EXPECT_FLOAT_EQ(d.target(), c.target) << c.in;
    }
    // An integer arrives as its number.
    d.pushInt(1, 3);
    EXPECT_FLOAT_EQ(d.target(), 3);
    // Value itself is not kept within the scale.
    d.put("Value", Variant(14.0f));
    EXPECT_FLOAT_EQ(d.target(), 14);
}

// The library's soft timer, stepped on the settable clock: each advance of
// 100 ms makes the timer's thread post one tick, which the test then runs.
struct Ticker {
    ManualClock clock{1000};
    void tick(Dial& d) {
        auto ticks = orv::ticks::ticksOf(d.component()->moduleState());
        const HWND w = d.component()->handle();
        auto accumulated = [&] {
            for (const auto& t : ticks->softTimers.timers())
                if (t.window == w) return t.accumulated;
            return -1;
        };
        const int before = accumulated();
        clock.advance(100);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (accumulated() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(accumulated(), before + 100);
        processPostedMessages();
    }
};

TEST(AnalogIndicator, InARunTheNeedleFollowsAJumpTickByTick) {
    Ticker ticker;
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.run();
    d.pushFloat(1, 10);
    EXPECT_GE(NeedlePixels(d.picture(), 120), 20);  // not moved before the first tick
    const double shown[] = {4, 6.4, 7.84, 8.704, 9.2224, 9.53344, 9.720064, 10};
    for (double v : shown) {
        ticker.tick(d);
        EXPECT_GE(NeedlePixels(d.picture(), v * 30 + 120), 20) << v;
    }
    // In edit mode the ticks move nothing.
    d.run(false);
    d.put("Value", Variant(2.0f));
    ticker.tick(d);
    EXPECT_GE(NeedlePixels(d.picture(), 2 * 30 + 120), 20);
}

TEST(AnalogIndicator, ArrowWidthAndDigitsKeepTheirOwnValuesUnderOneName) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.put("ArrowWidth", Variant(std::int32_t(6)));
    d.put("Digits", Variant(std::string("0.001")));
    d.put("Amplifyer", Variant(std::int32_t(0)));
    EXPECT_EQ(d.get("Amplifyer").to<std::int32_t>(), 1);
    CPropertyBag bag;
    d.control()->Save(bag);
    int named = 0;
    for (const auto& e : bag.entries()) named += e.name == "Точность" ? 1 : 0;
    EXPECT_EQ(named, 2);

    orv::testing::TestContainer page(true);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvAnalogIndicator", {}, &error);
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    const int i = page.add(control, bag);
    ASSERT_GE(i, 0);
    Variant v;
    page.control(i)->getProperty(page.control(i)->idOfName("ArrowWidth"), v);
    EXPECT_EQ(v.to<std::int32_t>(), 6);
    page.control(i)->getProperty(page.control(i)->idOfName("Digits"), v);
    EXPECT_EQ(v.to<std::string>(), "0.001");
}

// The factor is one at least, put or loaded: a project holding 0 or less
// shows "x 1" and scales by one, as a put of it does.
TEST(AnalogIndicator, AFactorBelowOneLoadsAsOne) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    CPropertyBag saved;
    d.control()->Save(saved);
    for (std::int32_t stored : {0, -5, 3}) {
        CPropertyBag bag;
        for (const auto& e : saved.entries()) bag.add(e.name, e.name == "Усиление" ? Variant(stored) : e.value);
        orv::testing::TestContainer page(true);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary("OrvAnalogIndicator", {}, &error);
        auto control = ::createControl(clsid, &error);
        ASSERT_TRUE(control) << error;
        const int i = page.add(control, bag);
        ASSERT_GE(i, 0);
        Variant v;
        page.control(i)->getProperty(page.control(i)->idOfName("Amplifyer"), v);
        EXPECT_EQ(v.to<std::int32_t>(), std::max(stored, 1)) << stored;
    }
}

TEST(AnalogIndicator, DigitsTakeOnlyTheirTexts) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    d.put("Digits", Variant(std::string("0.01")));
    d.put("Digits", Variant(std::string("0.02")));
    EXPECT_EQ(d.get("Digits").to<std::string>(), "0.01");
    d.put("Digits", Variant(std::string("1")));
    EXPECT_EQ(d.get("Digits").to<std::string>(), "1");
}

TEST(AnalogIndicator, ClosingLeavesNoSoftTimerOfTheDial) {
    Dial d;
    ASSERT_TRUE(d.ok()) << d.error();
    ModuleState& module = d.component()->moduleState();
    const HWND w = d.component()->handle();
    auto has = [&] {
        for (const auto& t : orv::ticks::ticksOf(module)->softTimers.timers())
            if (t.window == w) return true;
        return false;
    };
    EXPECT_TRUE(has());
    d.page().close(d.index());
    EXPECT_FALSE(has());
}

}  // namespace
