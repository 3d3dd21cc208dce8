// The needle gauge: its scale, layout and cached layers (the drawing object
// itself), and the component on the operator page (its properties, values
// in run and edit mode, its picture).
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

#include "components/indicators/OrvGauge/gauge.h"
#include "components/indicators/tests/indicator_testing.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::com::Variant;
using orv::gauge::Gauge;

namespace {

enum class Hue { Red, Yellow, Green, Other };
// The gap between 110 and 180 is deliberate room for blended edges: a channel in between makes the
// pixel Other, so a smoothed border between two zones does not count for either colour. Yellow
// needs both red and green high, which keeps it apart from the two pure hues.
Hue HueOf(const QColor& c) {
    const bool r = c.red() > 180, g = c.green() > 180;
    const bool r0 = c.red() < 110, g0 = c.green() < 110, b0 = c.blue() < 110;
    if (r && g0 && b0) return Hue::Red;
    if (r && g && b0) return Hue::Yellow;
    if (g && r0 && b0) return Hue::Green;
    return Hue::Other;
}

// Whether some pixel on the ray from the centre at the scale angle, between
// the radii, is of the hue (angles clockwise from 9 o'clock).
bool RayHas(const QImage& image, QPointF centre, double degrees, double from, double to, Hue hue) {
    // The image's y axis points down, so subtracting both parts makes 0 degrees point left, 90 up
    // and -40 down to the left.
    const double a = degrees * M_PI / 180;
    // Steps of half a pixel leave no gap along the ray. One matching pixel is enough, and points
    // outside the image are passed over, so a ray that leaves the picture gives false rather than
    // an error.
    for (double r = from; r <= to; r += 0.5) {
        const QPoint p(int(std::lround(centre.x() - std::cos(a) * r)), int(std::lround(centre.y() - std::sin(a) * r)));
        if (image.rect().contains(p) && HueOf(image.pixelColor(p)) == hue) return true;
    }
    return false;
}

// Draws on white, which HueOf calls Other, so parts of the image that stay unpainted are never
// taken for a zone or the needle. Drawing also renders the layers that have changed, which the
// counting test below depends on.
QImage DrawnAt(Gauge& g, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    g.Draw(p);
    return image;
}

TEST(GaugeScale, StepAndLabelsFollowTheRange) {
    struct Case {
        float from, to;
        double step, start;
        int count;
    };
    // The step is a round number and the labels run until they cover the range: 0 to 260 takes
    // steps of 25 and 12 labels, ending at 275, beyond the range itself. The last case has its
    // ends reversed and is computed as 10 to 20: start 10, step 2, six labels.
    const Case cases[] = {{0, 260, 25, 0, 12}, {0, 100, 10, 0, 11}, {0, 1000, 100, 0, 11},
                          {0, 50, 10, 0, 6},   {20, 10, 2, 10, 6}};
    for (const auto& c : cases) {
        orv::gauge::Dial dial;
        dial.valueFrom = c.from;
        dial.valueTo = c.to;
        dial.Compute();
        EXPECT_DOUBLE_EQ(dial.scale.step, c.step) << c.from << ".." << c.to;
        EXPECT_DOUBLE_EQ(dial.scale.start, c.start) << c.from << ".." << c.to;
        EXPECT_EQ(dial.scale.count, c.count) << c.from << ".." << c.to;
    }
    orv::gauge::Dial swapped;
    // Compute puts reversed ends in order in the fields themselves, for the values and for the
    // angles, so a caller reads back the sorted pair afterwards.
    swapped.valueFrom = 20;
    swapped.valueTo = 10;
    swapped.angleFrom = 100;
    swapped.angleTo = -10;
    swapped.Compute();
    EXPECT_EQ(swapped.valueFrom, 10);
    EXPECT_EQ(swapped.valueTo, 20);
    EXPECT_EQ(swapped.angleFrom, -10);
    EXPECT_EQ(swapped.angleTo, 100);
}

TEST(GaugeScale, DegenerateRangesFallBackToAFiniteScale) {
    struct Case {
        float from, to;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Empty ranges, ranges at or below zero, a span too wide for a float, and ends that are not
    // finite. Each must still give between 2 and 100 labels and a positive, finite step, so that
    // drawing neither divides by zero nor loops without end.
    const Case cases[] = {{0, 0}, {5, 5}, {-10, 0}, {-10, -5}, {-1e9f, 260}, {-3e38f, 3e38f}, {nan, 10}, {0, inf}};
    for (const auto& c : cases) {
        orv::gauge::Dial dial;
        dial.valueFrom = c.from;
        dial.valueTo = c.to;
        dial.Compute();
        EXPECT_GE(dial.scale.count, 2) << c.from << ".." << c.to;
        EXPECT_LE(dial.scale.count, 100) << c.from << ".." << c.to;
        EXPECT_TRUE(std::isfinite(dial.scale.step) && dial.scale.step > 0) << c.from << ".." << c.to;
        // The value is as unreliable as the range, so NaN and infinity are tried against each
        // scale too: a needle angle that is not finite could not be drawn.
        for (float v : {0.0f, 1.0f, -1e9f, nan, inf})
            EXPECT_TRUE(std::isfinite(dial.ValueToAngle(v))) << c.from << ".." << c.to << " value " << v;
    }
}

TEST(GaugeScale, ValuesToAnglesClampToTheRange) {
    orv::gauge::Dial dial;
    dial.Compute();
    // The angle follows the labelled scale, which ends at 275 and not at 260: -40 + 260 * 260 /
    // 275 = 205.8 degrees. A value of 300 stops at the same angle, so clamping is to the range's
    // end and not to the last label, which lies at 220.
    EXPECT_NEAR(dial.ValueToAngle(260), 205.8, 0.05);
    EXPECT_NEAR(dial.ValueToAngle(300), 205.8, 0.05);
    EXPECT_FLOAT_EQ(dial.ValueToAngle(-5), -40);
    EXPECT_FLOAT_EQ(dial.ValueToAngle(0), -40);
}

TEST(GaugeLayers, LayoutAt260) {
    Gauge g;
    g.Resize(QRect(0, 0, 260, 260));
    // The layout is in whole pixels. The ring's centre comes to 258 / 2 = 129, the pivot from
    // which the component tests below measure their rays, so a change in these numbers moves those
    // rays too.
    EXPECT_EQ(g.ring.size, 258);
    EXPECT_EQ(g.ring.innerDiameter, 247);
    EXPECT_EQ(g.ring.innerOffset, 5);
    EXPECT_EQ(g.dial.size, 227);
    EXPECT_EQ(g.dial.x, 15);
    EXPECT_EQ(g.needle.x, 15);
    EXPECT_EQ(g.needle.hub, 45);
    DrawnAt(g, 260, 260);
    EXPECT_TRUE(g.dial.LabelsShown());

    Gauge small;
    small.Resize(QRect(0, 0, 60, 60));
    // The dial is drawn before LabelsShown is asked, as for the large gauge above.
    DrawnAt(small, 60, 60);
    EXPECT_FALSE(small.dial.LabelsShown()) << "a dial too small for its labels shows ticks and caption only";
}

TEST(GaugeLayers, OnlyWhatChangedIsRenderedAgain) {
    Gauge g;
    g.Resize(QRect(0, 0, 260, 260));
    DrawnAt(g, 260, 260);
    struct Counts {
        int ring, dial, needle, glare;
        bool operator==(const Counts&) const = default;
    };
    // The counters only grow, so each expectation lists the totals since the gauge was made, and
    // one step's cost is the difference from the line before.
    auto counts = [&] { return Counts{g.ring.renders, g.dial.renders, g.needle.renders, g.glareBuilds}; };
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1}));
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1})) << "nothing changed, nothing rendered";
    g.value = 100;
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{1, 1, 2, 1})) << "a new value renders the needle only";
    // Colours go through Set, which compares with the present value and drops the layer's image
    // only on a difference. The repeated call below with the same colour is what proves the
    // comparison.
    g.dial.Set(g.dial.bigColour, QColor(1, 2, 3));
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{1, 2, 2, 1}));
    g.dial.Set(g.dial.bigColour, QColor(1, 2, 3));
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{1, 2, 2, 1})) << "the same value drops nothing";
    // A new ring colour renders the ring and leaves the glare's count at 1, so the glare does not
    // depend on it.
    g.ring.Set(g.ring.colour2, QColor(9, 9, 9));
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{2, 2, 2, 1}));
    g.needle.Set(g.needle.colour, QColor(0, 0, 255));
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{2, 2, 3, 1}));
    // Position is applied when the finished images are put together, so it is assigned directly
    // and needs no Set.
    g.dial.x = 20;  // moving a layer drops nothing
    DrawnAt(g, 260, 260);
    EXPECT_EQ(counts(), (Counts{2, 2, 3, 1}));
    g.Resize(QRect(0, 0, 200, 200));
    DrawnAt(g, 200, 200);
    EXPECT_EQ(counts(), (Counts{3, 3, 4, 2})) << "a new size renders every layer";
}

TEST(GaugeLayers, ZonesOnTheTicks) {
    Gauge g;
    g.Resize(QRect(0, 0, 260, 260));
    g.dial.zoneKind = orv::gauge::kOnTicks;
    // Rendered alone, without ring, needle or glare, so that no other layer's colour can fall on a
    // ray. The centre is then half the dial's own size, not the gauge's.
    g.dial.Render();
    const QImage& dial = g.dial.Image();
    const QPointF c(g.dial.size / 2, g.dial.size / 2);
    // Twelve labels leave 11 gaps over the dial's 260 degrees, about 23.6 degrees each. Tick 8
    // lies at 149.1 and is red, tick 7 at 125.5 is yellow, tick 5 at 78.2 is just inside yellow,
    // and tick 4 at 54.5 is green.
    const double step = 260.0 / 11;
    struct Tick {
        int index;
        Hue hue;
    };
    // Red from 142 degrees, yellow from 77, green from -40: every tick is coloured.
    for (const Tick& t : {Tick{11, Hue::Red}, Tick{8, Hue::Red}, Tick{7, Hue::Yellow}, Tick{5, Hue::Yellow},
                          Tick{4, Hue::Green}, Tick{0, Hue::Green}}) {
        const double a = -40 + t.index * step;
        EXPECT_TRUE(RayHas(dial, c, a, 60, 112, t.hue)) << "tick " << t.index << " at " << a;
        // Finding the right hue is not enough: the ray must also be free of the other two, or
        // zones that overlap would pass.
        for (Hue other : {Hue::Red, Hue::Yellow, Hue::Green}) {
            if (other != t.hue) {
                EXPECT_FALSE(RayHas(dial, c, a, 60, 112, other)) << "tick " << t.index;
            }
        }
    }
}

// ---- the component ------------------------------------------------------------------------

TEST(NeedleGauge, ValuesMoveTheNeedleOnlyWhileRunning) {
    OnPage ind("OrvGauge");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    EXPECT_EQ(ind.bench.control()->rect().width(), 260);
    const QPointF pivot(129, 129);
    // The default scale ends at 275, so 130 stands slightly before the middle: -40 + 122.9
    // degrees.
    const double up = -40 + 130 * 260.0 / 275;  // 82.9 degrees
    auto red = [](const QImage& i, double a) { return RayHas(i, QPointF(129, 129), a, 35, 65, Hue::Red); };
    QImage image = ind.picture();
    EXPECT_TRUE(red(image, -40));
    EXPECT_FALSE(red(image, up));
    // The same value is pushed twice, before and after the run starts, so the mode is the one
    // difference between a needle at rest and one that moves.
    ind.push(130);
    image = ind.picture();
    EXPECT_TRUE(red(image, -40)) << "in edit mode the needle stays";
    EXPECT_EQ(ind.bench.get("CurrentValue"), Variant(0.0f));
    ind.bench.run(true);
    ind.push(130);
    image = ind.picture();
    EXPECT_FALSE(red(image, -40));
    EXPECT_TRUE(red(image, up)) << "the needle colour lies along the needle's direction";
    // As float bits the integer 260 would be a fraction close to zero, so reading back 260.0
    // proves the conversion by type.
    ind.pushTyped(260, VALUE_INT);
    EXPECT_EQ(ind.bench.get("CurrentValue"), Variant(260.0f)) << "an integer is read as its number";
    (void)pivot;
}

TEST(NeedleGauge, HubUnderTheNeedleOnlyInTheSecondStyle) {
    OnPage ind("OrvGauge");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    const QPoint centre(128, 128);
    QColor c = ind.picture().pixelColor(centre);
    // The red excess over green tells the needle's colour from the grey hub, whose channels are
    // nearly equal. This is the style a new gauge has; the other one reverses the order in which
    // hub and needle are drawn.
    EXPECT_GT(c.red() - c.green(), 40) << "Стиль_2: the needle's tail lies over the hub";
    ind.bench.put("NeedleStyle", std::string("Стиль_1"));
    c = ind.picture().pixelColor(centre);
    EXPECT_LT(std::abs(c.red() - c.green()), 25) << "Стиль_1: the grey hub lies over the needle";
}

TEST(NeedleGauge, TextSettingsAndZonePercents) {
    OnPage ind("OrvGauge");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    auto& b = ind.bench;
    b.put("RedZonePercent", 10.0f);
    EXPECT_FLOAT_EQ(b.get("RedZonePercent").to<float>().value_or(-1), 10.0f);
    // The zone is kept as an angle, not as a percentage. Ten percent of the first span of 260
    // degrees is 26; widening the span to 360 leaves those 26 degrees in place, so the property
    // now reads 26 / 360 = 7.22.
    b.put("AngleTo", std::int32_t(320));
    EXPECT_NEAR(b.get("RedZonePercent").to<float>().value_or(-1), 7.22, 0.01) << "26 of 360 degrees";
    EXPECT_EQ(b.get("Style"), Variant(std::string("Объемный")));
    // A name that does not match exactly leaves the setting as it was. The needle styles below do
    // the same: 7 is accepted, 8 is not and 7 remains.
    b.put("Style", std::string("плоский"));
    EXPECT_EQ(b.get("Style"), Variant(std::string("Объемный"))) << "lower case is not the name";
    b.put("Style", std::string("Плоский"));
    EXPECT_EQ(b.get("Style"), Variant(std::string("Плоский")));
    b.put("NeedleStyle", std::string("Стиль_7"));
    EXPECT_EQ(b.get("NeedleStyle"), Variant(std::string("Стиль_7")));
    b.put("NeedleStyle", std::string("Стиль_8"));
    EXPECT_EQ(b.get("NeedleStyle"), Variant(std::string("Стиль_7")));
    b.put("FontStyle", std::string("FontStyleStrikeout"));
    EXPECT_EQ(b.get("FontStyle"), Variant(std::string("FontStyleStrikeout")));
    // A number given as text is read from its start: leading blanks are skipped, the sign and
    // digits are taken and the rest is dropped, giving -12. Text without any digits gives 0.
    b.put("NeedleWidth", std::string("  -12abc"));
    EXPECT_EQ(b.get("NeedleWidth"), Variant(std::string("-12")));
    b.put("LLVS", std::string("x"));
    EXPECT_EQ(b.get("LLVS"), Variant(std::string("0")));
    b.put("GaugeColor", std::int32_t(0x123456));
    EXPECT_EQ(b.get("GaugeColor"), Variant(std::int32_t(0x123456)));
    (void)ind.picture();  // divisor and divisions of 0 paint

    b.put("ValueFrom", 20.0f);
    b.put("ValueTo", 10.0f);
    (void)ind.picture();
    EXPECT_EQ(b.get("ValueFrom"), Variant(10.0f)) << "swapped at the next paint";
    EXPECT_EQ(b.get("ValueTo"), Variant(20.0f));
}

TEST(NeedleGauge, DegenerateSettingsPaintFinitePictures) {
    struct Setting {
        const char* name;
        Variant value;
    };
    // Settings that leave a range, a width or a font size without a usable value. The two angle
    // extremes are there for the span: INT32_MAX minus a start of -40 does not fit in 32 bits.
    const Setting settings[] = {{"ValueTo", Variant(0.0f)},        {"ValueFrom", Variant(0.0f)},
                                {"NeedleWidth", Variant(std::string("0"))}, {"LLVS", Variant(std::string("0"))},
                                {"ValueFrom", Variant(-1e9f)},     {"AngleFrom", Variant(std::int32_t(INT32_MIN))},
                                {"AngleTo", Variant(std::int32_t(INT32_MAX))}, {"FontSize", Variant(std::int32_t(-5))},
                                {"BiglinesWidth", Variant(std::int32_t(0))}, {"WidthZoneLine", Variant(std::int32_t(0))}};
    for (const auto& s : settings) {
        // A new gauge for each setting, so that no failure is hidden or caused by the one before.
        // The NaN is pushed in a run, since a value in edit mode would not reach the needle.
        OnPage ind("OrvGauge");
        ASSERT_TRUE(ind.ok()) << ind.bench.error();
        ind.bench.put(s.name, s.value);
        ind.bench.run(true);
        ind.push(std::numeric_limits<float>::quiet_NaN());
        const QImage image = ind.picture(0x00FF00);
        // The green page stands for undrawn pixels: if all of them were still green, the setting
        // would have made the gauge vanish.
        EXPECT_LT(orv::testing::CountPixels(image, image.rect(), QColor(0, 255, 0)), image.width() * image.height())
            << s.name << ": the gauge is drawn";
    }
}

}  // namespace
