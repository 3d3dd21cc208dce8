// The level indicator: the bar's length and colour over four decades, the
// overload mark and its click, the inactive state.
#include <gtest/gtest.h>

#include "components/indicators/tests/indicator_testing.h"
#include "platform/win/window.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::testing::Near;
using orv::testing::PixelIs;

namespace {

// At 100 by 20 the span is 75 px from x = 1; the bar runs from x = 3 to
// 3 px short of its end, its middle rows (y 6 to 13) in the bar's colour.
int BarEnd(double fraction) { return 1 + int(fraction * 75) - 3; }
const QPoint kMark(80, 5);  // inside the overload box, clear of its "!"

TEST(LevelIndicator, LengthAndColourFollowTheLevel) {
    OnPage ind("OrvTintBar");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    EXPECT_EQ(ind.bench.control()->rect().width(), 100);
    EXPECT_EQ(ind.bench.control()->rect().height(), 20);
    struct Case {
        float level;
        double fraction;
        QColor colour;
    };
    // The fraction is the level's place in the four decades below 1: 0.01 lies two decades down,
    // (4 - 2) / 4 = 0.5. A level above 1 is held at full length; zero, a negative level and
    // 0.00005, which is under the lowest decade, keep a stub of a tenth.
    const Case cases[] = {
        {1.0f, 1.0, {255, 0, 0}},     {0.01f, 0.5, {0, 255, 180}}, {0.0f, 0.1, {0, 0, 180}},
        {-4.0f, 0.1, {0, 0, 180}},    {0.00005f, 0.1, {0, 0, 180}}, {7.0f, 1.0, {255, 0, 0}},
    };
    for (const auto& c : cases) {
        ind.push(c.level);
        const QImage image = ind.picture();
        // For 0.5 the end is 1 + 37 - 3 = 35, so x = 34 must be coloured and x = 37 black. For the
        // stub it is 1 + 7 - 3 = 5, and both coloured samples fall on x = 4.
        const int end = BarEnd(c.fraction);
        EXPECT_TRUE(PixelIs(image, {4, 10}, c.colour)) << c.level;
        EXPECT_TRUE(PixelIs(image, {end - 1, 10}, c.colour)) << c.level;
        EXPECT_TRUE(PixelIs(image, {end + 2, 10}, Qt::black)) << c.level << ": the bar ends at " << end;
    }
}

TEST(LevelIndicator, OverloadStaysUntilAClick) {
    OnPage ind("OrvTintBar");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(0.9f);
    EXPECT_TRUE(PixelIs(ind.picture(), kMark, Qt::black)) << "below 0.93 no mark";
    ind.push(0.95f);
    EXPECT_TRUE(PixelIs(ind.picture(), kMark, Qt::red));
    ind.push(0.1f);
    EXPECT_TRUE(PixelIs(ind.picture(), kMark, Qt::red)) << "the mark stays after the level falls";
    // The click lands in the middle of the picture, not on the mark: it need not hit the mark to
    // clear it.
    orv::win::SendMessage(ind.bench.control()->handle(), orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON,
                          orv::win::MAKELPARAM(50, 10));
    EXPECT_TRUE(PixelIs(ind.picture(), kMark, Qt::black)) << "a click clears it";
    ind.push(0.99f);
    // This time the level is still 0.99 when the click arrives, so the next picture has the mark
    // again without a new value.
    orv::win::SendMessage(ind.bench.control()->handle(), orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON,
                          orv::win::MAKELPARAM(50, 10));
    EXPECT_TRUE(PixelIs(ind.picture(), kMark, Qt::red)) << "a level still above latches again";
}

TEST(LevelIndicator, InactiveShowsItsColourAndTheDarkQuarter) {
    OnPage ind("OrvTintBar");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.bench.put("InactiveColor", std::int32_t(0x00C8FF));  // (255, 200, 0)
    // The float travels as its bit pattern beside a value type; the uncertain type makes the
    // indicator inactive, yet the level is still taken.
    ind.pushTyped(COrvBasicOle::FloatBits(0.01f), VALUE_FLOAT_UNCERTAIN);
    const QImage image = ind.picture();
    // The bar for 0.01 runs from x = 3 to 35, so the dark quarter covers it at x = 10 and leaves
    // it visible at x = 30; x = 60 is past its end.
    EXPECT_TRUE(PixelIs(image, {10, 10}, QColor(179, 140, 0))) << "the left quarter, darkened to seven tenths";
    EXPECT_TRUE(PixelIs(image, {60, 10}, QColor(255, 200, 0))) << "the background";
    EXPECT_TRUE(PixelIs(image, {30, 10}, QColor(0, 255, 180))) << "the bar still shows";
    ind.push(0.01f);
    EXPECT_TRUE(PixelIs(ind.picture(), {60, 10}, Qt::black)) << "a float value makes it active";
}

TEST(LevelIndicator, KeepsTheLevelAsReceived) {
    OnPage ind("OrvTintBar");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(3.5f);
    ind.bench.put("Enable", false);
    // The new page has no probe, so the level in the picture can only come from the bag.
    indtest::Reloaded again("OrvTintBar", indtest::saved(ind.bench));
    ASSERT_GE(again.index, 0) << again.error;
    EXPECT_EQ(again.get("Enable"), orv::com::Variant(false));
    const QImage image = orv::testing::Render(*again.control());
    EXPECT_TRUE(PixelIs(image, {BarEnd(1.0) - 1, 10}, QColor(255, 0, 0))) << "the stored level shows at once";
}

}  // namespace
