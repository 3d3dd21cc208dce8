// The process bars: the share of the full scale they show, the eased run to
// a new value on the program's clock, the styles as painted and the grey of
// an inactive bar.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cmath>

#include "components/indicators/tests/indicator_testing.h"
#include "framework/painting.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::com::Variant;
using orv::testing::Near;
using orv::testing::PixelIs;
using orv::win::ManualClock;

namespace {

// A bar on solid colours, so that its edge shows how far it reaches: a red
// fill on a black track, in the glass style.
struct Bar : OnPage {
    // Stops early when the control could not be created, since the puts below need it; each test
    // then reports the error through ok(). The up and down colours are equal, so no gradient blurs
    // the edge. 0x0000FF is red because the lowest byte holds red.
    explicit Bar(const char* deliverable = "ORVProcessInd", const char* style = "Виста") : OnPage(deliverable) {
        if (!ok()) return;
        bench.put("fillColorUp", std::int32_t(0x0000FF));
        bench.put("fillColorDown", std::int32_t(0x0000FF));
        bench.put("backColorUp", std::int32_t(0));
        bench.put("backColorDown", std::int32_t(0));
        bench.put("Style", std::string(style));
    }
    // How much of the pixel column at x the bar covers on the middle row, 0 to 1.
    double cover(int x) { return picture().pixelColor(x, 20).red() / 255.0; }
};

// Runs the same steps on the horizontal and the vertical bar, since both must keep the same
// limits. The steps build on one another: -20 stays the current value while the later pushes are
// turned away.
TEST(ProcessBar, TakesFloatsUpToTheFullScale) {
    for (const char* deliverable : {"ORVProcessInd", "ORVVertProcessInd"}) {
        OnPage bar(deliverable);
        ASSERT_TRUE(bar.ok()) << bar.bench.error();
        EXPECT_EQ(bar.bench.get("maxValue"), Variant(100.0f)) << "a new bar has a full scale to divide by";
        // Without the eased run the bar stands at its new value at once, and no timer is left to
        // follow the push.
        bar.bench.put("AnimationEnable", false);
        bar.push(150);
        EXPECT_EQ(bar.bench.get("currValue"), Variant(100.0f)) << deliverable;
        bar.push(-20);
        EXPECT_EQ(bar.bench.get("currValue"), Variant(-20.0f)) << "no lower bound";
        // Anything below 1 becomes 1, and so does NaN, which a plain "less than" comparison would
        // let through. The share is a division by this number, so zero must not be stored.
        for (float low : {0.5f, 0.0f, -3.0f, std::nanf("")}) {
            bar.bench.put("maxValue", low);
            EXPECT_EQ(bar.bench.get("maxValue"), Variant(1.0f)) << low;
        }
        bar.bench.put("maxValue", 10.0f);
        // 7 lies within the new scale of 10 and would be accepted as a float, so only its integer
        // type can be the reason it is ignored.
        bar.pushTyped(7, VALUE_INT);
        EXPECT_EQ(bar.bench.get("currValue"), Variant(-20.0f)) << "an integer is no value for the bar";
        // 3 is again a value the bar would take when active, which leaves Enable as the only
        // cause.
        bar.bench.put("Enable", false);
        bar.push(3);
        EXPECT_EQ(bar.bench.get("currValue"), Variant(-20.0f)) << "an inactive bar ignores values";
        bar.bench.put("Enable", true);
        // The upper limit in force is the new maxValue: 12 is cut to 10, not to the 100 the bar
        // started with.
        bar.bench.put("currValue", 12.0f);
        EXPECT_EQ(bar.bench.get("currValue"), Variant(10.0f)) << "a put is kept to the full scale too";
    }
}

TEST(ProcessBar, StylesByTheirTexts) {
    struct Case {
        const char* deliverable;
        const char* put;
        const char* reads;
    };
    // Each case uses a new bar, so a text that is not taken reads back as the convex style the bar
    // starts with.
    const Case cases[] = {
        {"ORVProcessInd", "Косые линии", "Косые линии"},       {"ORVProcessInd", "Объемный", "Объемный"},
        {"ORVProcessInd", "что-то", "Выпуклый"},               {"ORVVertProcessInd", "Виста", "Виста"},
        {"ORVVertProcessInd", "Объемный", "Выпуклый"},         {"ORVVertProcessInd", "Раздробленный", "Раздробленный"},
    };
    for (const auto& c : cases) {
        OnPage bar(c.deliverable);
        ASSERT_TRUE(bar.ok()) << bar.bench.error();
        bar.bench.put("Style", std::string(c.put));
        EXPECT_EQ(bar.bench.get("Style"), Variant(std::string(c.reads))) << c.deliverable << " " << c.put;
    }
    OnPage vertical("ORVVertProcessInd");
    vertical.bench.put("Style", std::string("Виста"));
    // The glass style is set first so that a refused text can be told from one that falls back to
    // convex. On the new vertical bar in the table above, both would have read the same.
    vertical.bench.put("Style", std::string("Объемный"));
    EXPECT_EQ(vertical.bench.get("Style"), Variant(std::string("Виста"))) << "the vertical bar has no solid style";
}

// Samples the middle row on either side of where the bar should end. The red fill and black track
// have no shading there, so two pixels are enough to locate the edge.
TEST(ProcessBar, PaintsTheShareOfItsTrack) {
    Bar bar;
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    // The picture is taken right after the push. With the eased run on, it would show the length
    // the bar had before.
    bar.bench.put("AnimationEnable", false);
    bar.push(50);
    // (100 - 2 - 2) * 50 % = 48 px from x = 2.
    QImage image = bar.picture();
    // The 48 px from x = 2 fill columns 2 to 49, so 49 is the last red one; 51 lies just past the
    // end.
    EXPECT_TRUE(PixelIs(image, {30, 20}, Qt::red));
    EXPECT_TRUE(PixelIs(image, {49, 20}, Qt::red));
    EXPECT_TRUE(PixelIs(image, {51, 20}, Qt::black)) << "the bar ends at 50";
    EXPECT_TRUE(PixelIs(image, {1, 20}, QColor(192, 192, 192))) << "the page's colour round the track";

    // A share of 0 would give no length at all, so the least length shows: 10 px fill columns 2 to
    // 11, and 13 is track.
    bar.push(0);
    image = bar.picture();
    EXPECT_TRUE(PixelIs(image, {11, 20}, Qt::red)) << "at least 10 px show";
    EXPECT_TRUE(PixelIs(image, {13, 20}, Qt::black));
    // The value is still 0, so only the style's own least length changes the picture: 20 px fill
    // columns 2 to 21.
    bar.bench.put("Style", std::string("Косые линии"));
    image = bar.picture();
    EXPECT_TRUE(PixelIs(image, {21, 20}, Qt::red)) << "20 px in slanted stripes";
    EXPECT_TRUE(PixelIs(image, {23, 20}, Qt::black));

    // The convex bar starts 2 px in and ends where the bar does.
    bar.bench.put("Style", std::string("Выпуклый"));
    bar.push(50);
    image = bar.picture();
    EXPECT_TRUE(PixelIs(image, {47, 20}, Qt::red));
    EXPECT_TRUE(PixelIs(image, {49, 20}, Qt::black));
}

TEST(ProcessBar, PercentTextShowsTheShare) {
    Bar bar;  // red on red: the text's grey shows only where the text is
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    // With fill and track in one colour the share reached makes no difference to the background,
    // and both values can be checked in the same way.
    bar.bench.put("backColorUp", std::int32_t(0x0000FF));
    bar.bench.put("backColorDown", std::int32_t(0x0000FF));
    bar.bench.put("AnimationEnable", false);
    bar.bench.put("ProcentVisible", true);
    // The box is measured with the font the text is expected in. Another size would push ink
    // outside the box or leave the measure meaningless.
    const QFontMetrics metrics(orv::paint::MakeFont("Arial", 12));
    const QColor ink(0x3C, 0x3C, 0x3C);
    // Two texts of different width, "50.0 %" and "100.0 %", show that the text is centred anew for
    // each value.
    for (float v : {50.0f, 100.0f}) {
        bar.push(v);
        // The doubled sign prints one percent character. The value can stand for the share
        // directly because the full scale is 100.
        const QString text = QString::asprintf("%0.1f %%", double(v));
        const int w = metrics.horizontalAdvance(text), h = metrics.height();
        // Centred on (50, 20), the middle of the 100 by 40 control, with one pixel to spare on
        // every side for smoothed edges.
        const QRect box(50 - w / 2 - 1, 20 - h / 2 - 1, w + 2, h + 2);
        EXPECT_TRUE(orv::testing::InkOnlyInside(bar.picture(), box, ink, 4)) << text.toStdString();
    }
}

TEST(ProcessBar, SlantedStripesRepeatEvery20Pixels) {
    OnPage bar("ORVProcessInd");
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    bar.bench.put("AnimationEnable", false);
    bar.bench.put("Style", std::string("Косые линии"));
    // At the full scale the bar fills columns 2 to 97, so every column compared, up to 59 + 20 =
    // 79, lies within the stripes and not on the track.
    bar.push(100);
    const QImage image = bar.picture();
    int differing = 0;
    for (int x = 15; x < 60; ++x)
        for (int y = 10; y < 30; ++y) {
            EXPECT_TRUE(Near(image.pixelColor(x, y), image.pixelColor(x + 20, y), 4)) << x << "," << y;
            // A plain fill would also repeat every 20 px. Pixels 7 px apart fall in different
            // phases of the pattern, and more than 100 of the 900 compared must differ.
            differing += Near(image.pixelColor(x, y), image.pixelColor(x + 7, y), 4) ? 0 : 1;
        }
    EXPECT_GT(differing, 100) << "stripes, not one colour";
}

// Goes through all five styles, since each paints in its own way and any of them could let the red
// of Bar through.
TEST(ProcessBar, InactiveBarIsGrey) {
    for (const char* style : {"Косые линии", "Раздробленный", "Выпуклый", "Виста", "Объемный"}) {
        Bar bar("ORVProcessInd", style);
        ASSERT_TRUE(bar.ok()) << bar.bench.error();
        bar.bench.put("AnimationEnable", false);
        // The value has to come before Enable is cleared, because an inactive bar takes none and
        // would show only its least length.
        bar.push(60);
        bar.bench.put("Enable", false);
        const QImage image = bar.picture();
        // Leaves out the outermost 3 px, where the page's own colour and the edge of the track
        // show.
        for (int x = 3; x < 97; ++x)
            for (int y = 3; y < 37; ++y) {
                // Equal channels mean grey, and any red left from the fill would make them differ.
                // The lower limit is 0x80 less 2 for rounding; there is no upper one because the
                // gloss lightens the colour.
                const QColor c = image.pixelColor(x, y);
                // Only greys between the two, whitened where the glass lies over them.
                EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue() && c.red() >= 0x80 - 2)
                    << style << " at " << x << "," << y;
            }
    }
}

TEST(ProcessBar, VerticalBarGrowsFromTheBottom) {
    Bar bar("ORVVertProcessInd");
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    EXPECT_EQ(bar.bench.control()->rect().width(), 40);
    EXPECT_EQ(bar.bench.control()->rect().height(), 100);
    bar.bench.put("AnimationEnable", false);
    // The fill ends 2 px above the bottom, at 98, and reaches up to 98 - 48 = 50. Row 52 is
    // therefore still red and row 48 already track.
    bar.push(50);
    // 48 px up from 2 px above the bottom.
    const QImage image = bar.picture();
    EXPECT_TRUE(PixelIs(image, {25, 90}, Qt::red));
    EXPECT_TRUE(PixelIs(image, {25, 52}, Qt::red));
    EXPECT_TRUE(PixelIs(image, {25, 48}, Qt::black));
    EXPECT_TRUE(PixelIs(image, {25, 10}, Qt::black));
}

TEST(ProcessBar, NothingOnTheDesignPage) {
    OnPage bar("ORVProcessInd", false);
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    bar.bench.put("AnimationEnable", false);
    // The text is switched on as well, so that a percent text painted without its bar would also
    // spoil the plain green page.
    bar.bench.put("ProcentVisible", true);
    bar.push(50);
    const QImage image = bar.picture(0x00FF00);
    EXPECT_EQ(orv::testing::CountPixels(image, image.rect(), QColor(0, 255, 0)), image.width() * image.height());
}

TEST(ProcessBar, RunsEasedOnTheClockAndStopsAtItsTarget) {
    // Created before the bar, so that the bar's timers run on it and the bar is destroyed first.
    // Time moves only through advance(), which makes each step repeatable.
    ManualClock clock;
    Bar bar;
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    bar.picture();  // the bar stands at its least, 10 px
    // Timers are compared with this count and not with zero, since others may be armed already.
    const std::size_t timers = orv::win::armedTimerCount();
    bar.push(50);  // toward 48 px
    // The bar's end at 2 + p: the pixel column 12 covered by p - 10.
    const double expected[] = {0.19, 0.5681, 1.0};
    // A step comes every 5 ms and covers a share of the remaining way that grows by 0.005 each
    // time. From 10 px: 10 + 38 * 0.005 = 10.19, then 10.19 + 37.81 * 0.01 = 10.5681, then 10.5681
    // + 37.4319 * 0.015 = 11.1296. In the third step column 12 is full and column 13 has begun.
    for (double e : expected) {
        clock.advance(5);
        EXPECT_NEAR(bar.cover(12), e, 0.04);
    }
    EXPECT_NEAR(bar.cover(13), 0.1296, 0.04) << "11.13 px after 15 ms";
    // 15 ms have passed, so this completes 1000 ms, or 200 steps of 5. At the 200th the share is
    // 200 * 0.005 = 1, which covers whatever way is left.
    clock.advance(1000 - 15);
    EXPECT_EQ(orv::win::armedTimerCount(), timers) << "the run ends after 200 steps";
    // The end stands at 2 + 48 = 50: column 49 is full and column 50 empty.
    EXPECT_NEAR(bar.cover(49), 1.0, 0.02);
    EXPECT_NEAR(bar.cover(50), 0.0, 0.02);
    clock.advance(5000);
    EXPECT_NEAR(bar.cover(50), 0.0, 0.02) << "and stays at its target";
}

TEST(ProcessBar, RunEndsWhereTheFloatsNeverMeet) {
    // 1/3 of the track: the eased steps approach a target no float step lands on.
    ManualClock clock;
    Bar bar;
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    bar.bench.put("maxValue", 3.0f);
    bar.picture();
    const std::size_t timers = orv::win::armedTimerCount();
    bar.push(1);
    int steps = 0;
    // The bound of 1000 steps makes a run that does not stop fail the check below instead of
    // hanging the test.
    while (orv::win::armedTimerCount() != timers && steps < 1000) {
        clock.advance(5);
        ++steps;
    }
    EXPECT_LE(steps, 200);
    // 96 / 3 = 32 px: the end at x = 34.
    EXPECT_NEAR(bar.cover(33), 1.0, 0.02);
    EXPECT_NEAR(bar.cover(34), 0.0, 0.02);
}

TEST(ProcessBar, NewValueRunsOnFromTheLengthReached) {
    ManualClock clock;
    Bar bar;
    ASSERT_TRUE(bar.ok()) << bar.bench.error();
    bar.picture();
    bar.push(50);
    clock.advance(10);  // 10.57 px
    // The second value arrives mid-run. The length stays at the 10.57 px reached, but the share of
    // the way covered per step starts again at 0.005.
    bar.push(100);      // toward 96 px
    clock.advance(5);
    // 10.5681 + (96 - 10.5681) * 0.005 = 10.995: column 12 nearly covered.
    EXPECT_NEAR(bar.cover(12), 0.995, 0.04);
    // More than the 200 steps of the new run, whose target is the full track: 2 + 96 = 98, so
    // column 97 is the last one covered.
    clock.advance(1000);
    EXPECT_NEAR(bar.cover(97), 1.0, 0.02);
}

TEST(ProcessBar, ClosingMidRunLeavesNoTimer) {
    ManualClock clock;
    for (const char* deliverable : {"ORVProcessInd", "ORVVertProcessInd"}) {
        // Counted anew for each kind of bar, before it exists, so that only its own timers make
        // the difference.
        const std::size_t timers = orv::win::armedTimerCount();
        {
            OnPage bar(deliverable);
            ASSERT_TRUE(bar.ok()) << bar.bench.error();
            bar.picture();
            bar.push(80);
            // 20 ms is four steps of 200, so the run is still going. The check that follows proves
            // a timer was armed; without it the later equality could hold for a bar that had not
            // started.
            clock.advance(20);
            EXPECT_GT(orv::win::armedTimerCount(), timers);
            // Closing must stop the timer by itself: the count is taken while `bar` is still in
            // scope, before its destructor could help.
            bar.bench.page().close(bar.bench.index());
            EXPECT_EQ(orv::win::armedTimerCount(), timers) << deliverable;
        }
        // The bar is gone by now. A timer left behind would fire here and call into a destroyed
        // control.
        clock.advance(100);
    }
}

}  // namespace
