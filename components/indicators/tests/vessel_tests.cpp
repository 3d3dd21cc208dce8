// The thermometer and the flask: the column's level for a value, its run on
// the program's clock, the jump of a near value, the range and the grey of
// an inactive vessel.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "components/indicators/tests/indicator_testing.h"
#include "framework/fontstyle.h"
#include "framework/painting.h"
#include "platform/com/class_registry.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::com::Variant;
using orv::win::ManualClock;

namespace {

// Red must lead both other channels by more than 60, so greys and pale blends at an edge do not
// count: (200, 139, 100) passes, (200, 140, 100) does not.
bool Reddish(const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; }

// The thermometer's level for a value on its default 90 by 500, range 0 to
// 10, scale on the left: the tube's area is what the widest label leaves.
struct ThermometerGeometry {
    int tube, x0, a, top, bottom;
    // The label is measured at run time, so the numbers follow the installed font. Were it 30 px
    // wide: tube 45, x0 40, a 7, top 28, bottom 467.
    ThermometerGeometry() {
        const QFontMetrics m(orv::paint::MakeFont("Arial", 8, FontStyleFromName("FontStyleItalic")));
        tube = 90 - 7 - 4 - m.horizontalAdvance("10.0") - 4;
        x0 = 90 - tube - 5;
        a = tube / 6;
        top = 14 + 2 * a;
        bottom = 500 - 4 * a - 5;
    }
    // Rows grow downward: 10 gives top and 0 gives bottom. With top 28 and bottom 467, level(5) is
    // 247.5, cut to 247. The 1e-3 keeps a quotient that lands just under a whole row from losing a
    // pixel.
    int level(double v) const { return static_cast<int>(top + (bottom - top) * (v - 10) / (0 - 10) + 1e-3); }
    int column() const { return x0 + tube / 2; }
};

// The first row of the liquid down the tube's middle.
int LiquidTop(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y)
        if (Reddish(image.pixelColor(x, y))) return y;
    // No liquid found; as a row it lies far from the expected levels, so the callers' EXPECT_NEAR
    // fails.
    return -1;
}

// Steps of 5 ms until the run's timer is gone; -1 when it never goes.
int StepsUntilStill(ManualClock& clock, std::size_t timers, OnPage& ind, float whileRunning) {
    for (int steps = 0; steps < 1000; ++steps) {
        // `timers` is the count taken before the run. Checking before each advance makes the
        // result the number of 5 ms steps needed; the loop gives up after 5 s of clock time.
        if (orv::win::armedTimerCount() == timers) return steps;
        EXPECT_EQ(ind.bench.get("CurrentValue"), Variant(whileRunning)) << "the target reads during the run";
        clock.advance(5);
    }
    return -1;
}

TEST(Thermometer, ColumnRisesOverOneSecondAndJumpsWhenNear) {
    ManualClock clock;
    OnPage t("ORVTermometr");
    ASSERT_TRUE(t.ok()) << t.bench.error();
    EXPECT_EQ(t.bench.control()->rect().width(), 90);
    EXPECT_EQ(t.bench.control()->rect().height(), 500);
    const ThermometerGeometry g;
    // Taken once the page exists, so that timers armed by its creation are not mistaken for a run.
    const std::size_t timers = orv::win::armedTimerCount();
    t.bench.put("CurrentValue", 0.0f);
    EXPECT_EQ(orv::win::armedTimerCount(), timers) << "the first put jumps";
    EXPECT_NEAR(LiquidTop(t.picture(), g.column()), g.level(0), 1);

    t.push(5);
    // 200 steps of 5 ms are the one second of the run.
    EXPECT_EQ(StepsUntilStill(clock, timers, t, 5.0f), 200);
    EXPECT_NEAR(LiquidTop(t.picture(), g.column()), g.level(5), 1);

    // A value whose level lies within 10 px shows at once.
    const float near = 5.0f + 9.0f * 10 / (g.bottom - g.top);
    // `near` is 9 px above 5, turned into value units. With a span of 439 px that is 5 + 90 / 439,
    // about 5.205, and its row is 238 against 247, inside the 10 px limit.
    t.push(near);
    EXPECT_EQ(orv::win::armedTimerCount(), timers);
    EXPECT_NEAR(LiquidTop(t.picture(), g.column()), g.level(near), 1);
}

TEST(Thermometer, MidwayTheColumnIsBetween) {
    ManualClock clock;
    OnPage t("ORVTermometr");
    ASSERT_TRUE(t.ok()) << t.bench.error();
    const ThermometerGeometry g;
    t.bench.put("CurrentValue", 0.0f);
    t.push(10);
    // Half of the one-second run, so the surface should stand midway between the two levels.
    clock.advance(500);
    EXPECT_NEAR(LiquidTop(t.picture(), g.column()), (g.level(0) + g.level(10)) / 2, 2);
    // During a run the property reads the target, here 10. Only with the animation switched off
    // does it give the shown value, so this must precede the get.
    t.bench.put("AnimationEnable", false);
    const float shown = t.bench.get("CurrentValue").r4();
    EXPECT_NEAR(shown, 5.0f, 0.1f) << "the shown value follows the column";
}

TEST(Thermometer, KeepsValuesInItsRange) {
    OnPage t("ORVTermometr");
    ASSERT_TRUE(t.ok()) << t.bench.error();
    // Without a run each pushed value can be read and drawn at once, with no clock to advance.
    t.bench.put("AnimationEnable", false);
    const ThermometerGeometry g;
    struct Case {
        float in, shown;
    };
    for (const Case c : {Case{20, 10}, Case{-3, 0}, Case{std::nanf(""), 0}, Case{7.5f, 7.5f}}) {
        t.push(c.in);
        EXPECT_EQ(t.bench.get("CurrentValue"), Variant(c.shown)) << c.in;
        EXPECT_NEAR(LiquidTop(t.picture(), g.column()), g.level(c.shown), 1) << c.in;
    }
}

TEST(Thermometer, InactiveIsGreyAndIgnoresValues) {
    OnPage t("ORVTermometr");
    ASSERT_TRUE(t.ok()) << t.bench.error();
    t.bench.put("AnimationEnable", false);
    t.push(6);
    t.bench.put("Enabled", false);
    // Pushed after disabling; the property must still read the earlier 6.
    t.push(2);
    EXPECT_EQ(t.bench.get("CurrentValue"), Variant(6.0f));
    const QImage image = t.picture();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for a pixel whose neighbouring channels differ by more than 6, which leaves
            // room for rounding: (100, 106, 112) still passes as grey.
            coloured += std::abs(c.red() - c.green()) > 6 || std::abs(c.green() - c.blue()) > 6;
        }
    EXPECT_EQ(coloured, 0) << "nothing but greys";
}

TEST(Thermometer, VesselWithoutHeightShowsTheValueGiven) {
    // 70 wide without the scale: a tube area of 60, a = 10, no room between
    // the tube's top and the bulb at a height of 79.
    ManualClock clock;
    OnPage t("ORVTermometr");
    ASSERT_TRUE(t.ok()) << t.bench.error();
    t.bench.put("LinearVisible", false);
    // By the formulas of ThermometerGeometry top is 14 + 20 = 34 and bottom 79 - 40 - 5 = 34. The
    // span is zero, so a row says nothing about the value, yet 7 must come back.
    t.bench.component()->moveWindow({0, 0, 70, 79});
    t.bench.put("CurrentValue", 0.0f);
    t.push(7);
    clock.advance(1000);
    t.bench.put("AnimationEnable", false);
    EXPECT_EQ(t.bench.get("CurrentValue"), Variant(7.0f));
    // The image is not examined; the call only makes the control draw itself with a zero span.
    t.picture();
}

TEST(Flask, EveryPinValueRunsAndAPutJumps) {
    ManualClock clock;
    OnPage f("ORVColba");
    ASSERT_TRUE(f.ok()) << f.bench.error();
    EXPECT_EQ(f.bench.control()->rect().width(), 150);
    EXPECT_EQ(f.bench.control()->rect().height(), 250);
    const std::size_t timers = orv::win::armedTimerCount();
    // Unlike the thermometer, the flask has no threshold for near values: even this small change
    // must take the full 200 steps.
    f.push(4.9f);  // two pixels down
    EXPECT_EQ(StepsUntilStill(clock, timers, f, 4.9f), 200);
    f.push(7);
    clock.advance(500);
    // The put repeats the target already set, so an equal value must still end the run and not be
    // skipped as no change.
    f.bench.put("CurrentValue", 7.0f);
    EXPECT_EQ(orv::win::armedTimerCount(), timers) << "a put moves the level at once, also mid-run";
    f.bench.put("AnimationEnabled", false);
    EXPECT_EQ(f.bench.get("CurrentValue"), Variant(7.0f));
}

TEST(Flask, SmallFlaskStillDrawsItsVessel) {
    for (const orv::win::Rect size : {orv::win::Rect{0, 0, 150, 20}, orv::win::Rect{0, 0, 40, 10}}) {
        OnPage f("ORVColba");
        ASSERT_TRUE(f.ok()) << f.bench.error();
        f.bench.put("AnimationEnabled", false);
        f.bench.component()->moveWindow(size);
        f.push(10);
        // Pure green serves as the background, so any pixel that is not green was drawn by the
        // control.
        const QImage image = f.picture(0x00FF00);
        EXPECT_EQ(image.height(), size.height());
        // Fewer green pixels than the whole area means at least one was painted over.
        EXPECT_LT(orv::testing::CountPixels(image, image.rect(), QColor(0, 255, 0)), image.width() * image.height())
            << "the vessel, reckoned 44 px high, is drawn into the control";
    }
}

TEST(Flask, VesselWithoutHeightShowsTheValueGiven) {
    // 124 wide without the scale: a = 38, and at 44 px high no span between the rims.
    ManualClock clock;
    OnPage f("ORVColba");
    ASSERT_TRUE(f.ok()) << f.bench.error();
    f.bench.put("LinearVisible", false);
    f.bench.component()->moveWindow({0, 0, 124, 40});
    f.push(7);
    clock.advance(1000);
    f.bench.put("AnimationEnabled", false);
    EXPECT_EQ(f.bench.get("CurrentValue"), Variant(7.0f));
}

TEST(LevelDisplays, GetCompInfoNamesTheRegisteredProgIds) {
    struct Case {
        const char *deliverable, *progId, *name;
    };
    // The progId cannot be derived from the deliverable: ORVVertProcessInd answers to
    // ORV.VertProcessInCtrl.1. Both are therefore spelled out and compared exactly.
    const Case cases[] = {{"ORVTermometr", "ORV.TermometrCtrl.1", "Термометр"},
                          {"ORVColba", "ORV.ColbaCtrl.1", "Колба"},
                          {"ORVProcessInd", "ORV.ProcessIndCtrl.1", "Индикатор процесса"},
                          {"ORVVertProcessInd", "ORV.VertProcessInCtrl.1", "Вертикальный индикатор процесса"}};
    for (const Case& c : cases) {
        std::shared_ptr<orv::com::ComponentLibrary> lib;
        std::string error;
        // CORVANE_COMPONENT_DIR must be set to the directory of the built libraries; ORVColba, for
        // one, is opened there as libORVColba.so.
        ASSERT_TRUE(orv::com::succeeded(orv::com::ComponentLibrary::open(
            std::string(std::getenv("CORVANE_COMPONENT_DIR")) + "/lib" + c.deliverable + ".so", lib, &error)))
            << error;
        std::string progId, name;
        // Both start at 0, so the 1 expected below can only come from the call.
        int f1 = 0, f2 = 0;
        ASSERT_TRUE(lib->getCompInfo);
        lib->getCompInfo(&progId, &name, &f1, &f2);
        EXPECT_EQ(progId, c.progId) << "the name the host creates it by";
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(f1, 1);
        EXPECT_EQ(f2, 1);
    }
}

// An integer that arrives is its value (an integer output may feed the
// level), not a float's bits; a text is read as its number.
TEST(Vessels, AnIntegerOrATextOnThePinIsItsValue) {
    for (const char* deliverable : {"ORVTermometr", "ORVColba"}) {
        OnPage v(deliverable);
        ASSERT_TRUE(v.ok()) << v.bench.error();
        // The two controls spell this property differently. Wrapping one side in std::string
        // compares the text, not the pointers.
        v.bench.put(deliverable == std::string("ORVTermometr") ? "AnimationEnable" : "AnimationEnabled", false);
        // Taken as a float's bits, the integer 7 would be about 1e-44 and not 7.
        v.pushTyped(7, VALUE_INT);
        EXPECT_EQ(v.bench.get("CurrentValue"), Variant(7.0f)) << deliverable;
        // The number passed along is 0 and the previous value 7, so 3.5 can only come from the
        // text.
        v.pushTyped(0, VALUE_TEXT, "3.5");
        EXPECT_EQ(v.bench.get("CurrentValue"), Variant(3.5f)) << deliverable;
    }
}

TEST(Vessels, ClosingMidRunLeavesNoTimer) {
    ManualClock clock;
    for (const char* deliverable : {"ORVTermometr", "ORVColba"}) {
        // Counted before the page is made, so closing must bring the count back to what it was
        // without the control.
        const std::size_t timers = orv::win::armedTimerCount();
        OnPage v(deliverable);
        ASSERT_TRUE(v.ok()) << v.bench.error();
        // Starting from 0 puts 9 far enough away that the thermometer runs instead of jumping.
        v.bench.put("CurrentValue", 0.0f);
        v.push(9);
        clock.advance(20);
        EXPECT_GT(orv::win::armedTimerCount(), timers) << deliverable;
        v.bench.page().close(v.bench.index());
        EXPECT_EQ(orv::win::armedTimerCount(), timers) << deliverable;
        // Moves time on after the close, so that a callback left behind would fire here.
        clock.advance(100);
    }
}

}  // namespace
