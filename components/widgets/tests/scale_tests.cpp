// The slider scale's arithmetic and the shared shapes, without a control.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "components/widgets/common/scale.h"
#include "components/widgets/common/shapes.h"
#include "framework/painting.h"
#include "framework/testing/render.h"

using namespace orv::controls;

namespace {

// Powers of ten are the telling cases, where the two directions differ: 100 steps down by 1 and up
// by 10. Elsewhere both agree, as with 99.
TEST(DecadeStep, StepsWithinTheDecadeTheDirectionLeadsInto) {
    struct Case {
        double value;
        double down, up;
    } cases[] = {
        {5, 0.1, 0.1},     {10, 0.1, 1},       {0.5, 0.01, 0.01}, {1, 0.01, 0.1},      {99, 1, 1},
        {100, 1, 10},      {0.05, 0.001, 0.001}, {0.1, 0.001, 0.01}, {0, 0, 0},          {-3, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0}, {std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const auto& c : cases) {
        // The tolerance is relative, so where 0 is expected the result must be exactly 0.
        EXPECT_NEAR(DecadeStep(c.value, false), c.down, c.down * 1e-6) << c.value << " down";
        EXPECT_NEAR(DecadeStep(c.value, true), c.up, c.up * 1e-6) << c.value << " up";
    }
}

// Includes the boundaries of the scaling loops: 10 and 1 are left unscaled, while 95 becomes 9.5,
// rounds to 10 and carries to 100. For -2.7, adding a half gives -2.2, which truncates to -2.
TEST(RoundToSignificant, KeepsOneDigitHalfUp) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, expected;
    } cases[] = {{3.7, 4},     {37, 40},  {0.37, 0.4}, {95, 100},   {-2.7, -2}, {0, 0},       {inf, 0},
                 {-inf, 0},    {std::numeric_limits<double>::quiet_NaN(), 0}, {1000, 1000}, {0.0042, 0.004},
                 {9.5, 10},    {10, 10},  {1, 1},      {1234, 1000}};
    for (const auto& c : cases) EXPECT_NEAR(RoundToSignificant(c.value, 1), c.expected, 1e-12) << c.value;
}

// The decimals are rounded, not cut: 2.7182818 shows as 2.72 with two. Each accuracy text must
// also lead back to its own index.
TEST(FormatScaleValue, DecimalsByAccuracyAndTheTextsOfEach) {
    const char* labels[] = {"3", "2.7", "2.72", "2.718", "2.7183", "2.71828", "2.718282"};
    for (int i = 0; i < kAccuracies; ++i) {
        EXPECT_EQ(FormatScaleValue(2.7182818, i).toStdString(), labels[i]) << i;
        EXPECT_EQ(AccuracyIndex(AccuracyText(i)), i);
    }
    EXPECT_EQ(AccuracyText(6), "0.000001");
    // The lookup compares text, not numbers, so 1.0 does not match 1 and a decimal comma is
    // refused.
    for (const char* other : {"0.05", "", "1.0", "0,1"}) EXPECT_EQ(AccuracyIndex(other), -1) << other;
}

// A track of 444 pixels starting at 27, a cursor 20 wide, as the 500-pixel slider has it.
Axis axis(double first, double last, bool log = false) { return Axis{27, 444, first, last, log, 10}; }

// Covers ascending, descending and sign-crossing axes, and logarithmic ones with ends below and
// above 1.
TEST(ValueToPixel, ValuesComeBackWithinAPixelLinearAndLogarithmic) {
    struct Case {
        Axis a;
        std::vector<double> values;
    } cases[] = {
        {axis(0, 10), {0, 0.1, 2.5, 5, 7.77, 10}},
        {axis(10, 0), {0, 3, 10}},
        {axis(-10, 10), {-10, -2.9, 0, 2.9, 10}},
        {axis(1, 1000, true), {1, 2, 9, 10, 55, 999, 1000}},
        {axis(0.01, 100, true), {0.01, 0.5, 3, 100}},
    };
    for (const auto& c : cases) {
        for (double v : c.values) {
            const int centre = ValueToPixel(c.a, v);
            EXPECT_GE(centre, c.a.start) << v;
            EXPECT_LE(centre, c.a.start + c.a.length) << v;
            // PixelToValue expects the cursor's near edge, so half the cursor is taken off the
            // centre.
            const double back = PixelToValue(c.a, centre - c.a.half);
            if (!c.a.logarithmic) {
                // One pixel's worth of value is allowed for truncation, about 0.0225 for 0 to 10
                // over 444 pixels.
                EXPECT_NEAR(back, v, std::fabs(c.a.last - c.a.first) / c.a.length) << v;
            } else {
                // Compared as logarithms, since a pixel is a constant ratio here. The half step
                // beyond one pixel leaves room for the two directions dividing by length and by
                // length - 1.
                EXPECT_NEAR(std::log(back), std::log(v), 1.5 * std::log(c.a.last / c.a.first) / (c.a.length - 1)) << v;
            }
        }
        // Every pixel of a linear track maps to a value that lands on it again.
        if (c.a.logarithmic) continue;
        // The cast to float loses digits, which could bring a position back just under its pixel;
        // the small nudge in pixelOf keeps truncation from dropping it to the one before.
        for (int x = c.a.start; x <= c.a.start + c.a.length; ++x)
            ASSERT_EQ(ValueToPixel(c.a, static_cast<float>(PixelToValue(c.a, x - c.a.half))), x) << x;
    }
}

// Equal ends leave no span to divide by, so each value goes to pixel 249, and any pixel gives back
// the common end value.
TEST(ValueToPixel, EqualEndsPutTheCursorMidTrackAndBadValuesStayOnIt) {
    for (bool log : {false, true}) {
        const Axis a = axis(3, 3, log);
        for (double v : {0.0, 3.0, 100.0}) EXPECT_EQ(ValueToPixel(a, v), 27 + 444 / 2) << v;
        EXPECT_EQ(PixelToValue(a, 100), 3.0);
    }
    const Axis log = axis(1, 1000, true);
    // These have no logarithm, so the cursor rests at the track's start.
    for (double v : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) EXPECT_EQ(ValueToPixel(log, v), 27) << v;
    // The track ends at 27 + 444 = 471. The huge position is clamped before its conversion to int,
    // so it must stay beyond that end and not wrap round.
    const int far = ValueToPixel(axis(0, 10), 1e30);
    EXPECT_GT(far, 471);
}

// Rounded rectangles on pixels: a rounded corner leaves its very corner
// pixel empty, a square one fills it.
TEST(DrawRoundedRect, RoundsTheCornersItsCodeNames) {
    // The flags say which corners are rounded, that is, expected to show the page colour.
    struct Case {
        int code;
        bool topLeft, topRight, bottomRight, bottomLeft;
    } cases[] = {{0, true, true, true, true},    {1, false, false, true, true}, {2, true, false, false, true},
                 {3, true, true, false, false},  {4, false, true, true, false}};
    const QColor ink(200, 30, 30), page(255, 255, 255);
    for (const auto& c : cases) {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(page);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            const QBrush brush(ink);
            DrawRoundedRect(c.code, p, nullptr, &brush, 5, 5, 30, 20, 6);
        }
        // The rectangle covers columns 5 to 34 and rows 5 to 24, so these are its outermost corner
        // pixels. The tolerance admits a faint trace of ink from antialiasing.
        auto corner = [&](int x, int y) { return orv::testing::Near(image.pixelColor(x, y), page, 20); };
        EXPECT_EQ(corner(5, 5), c.topLeft) << c.code;
        EXPECT_EQ(corner(34, 5), c.topRight) << c.code;
        EXPECT_EQ(corner(34, 24), c.bottomRight) << c.code;
        EXPECT_EQ(corner(5, 24), c.bottomLeft) << c.code;
        EXPECT_TRUE(orv::testing::PixelIs(image, {20, 15}, ink)) << c.code;
    }
    // The codes just outside 0 to 4 must give an empty path.
    EXPECT_TRUE(RoundedRectPath(5, 0, 0, 10, 10, 2).isEmpty());
    EXPECT_TRUE(RoundedRectPath(-1, 0, 0, 10, 10, 2).isEmpty());
}

// The middle is 0.6 of the end colour, as the start is black: 200, 100, 50 become 120, 60, 30. Row
// 25 lies about halfway there and shows half of that.
TEST(ThreeStopBlend, EdgesInTheStartColourAndTheMiddleAtTheScaledWayToTheEnd) {
    QImage image(1, 101, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        // With 101 rows, row 50 has its centre at 50.5, exactly half of the gradient's length.
        p.fillRect(image.rect(), QBrush(orv::paint::ThreeStopBlend(QPointF(0, 0), QPointF(0, 101), QColor(0, 0, 0),
                                                                   QColor(200, 100, 50), 0.5, 0.6)));
    }
    EXPECT_TRUE(orv::testing::PixelIs(image, {0, 0}, QColor(0, 0, 0)));
    EXPECT_TRUE(orv::testing::PixelIs(image, {0, 100}, QColor(0, 0, 0)));
    EXPECT_TRUE(orv::testing::PixelIs(image, {0, 50}, QColor(120, 60, 30)));
    EXPECT_TRUE(orv::testing::PixelIs(image, {0, 25}, QColor(60, 30, 15)));
}

}  // namespace
