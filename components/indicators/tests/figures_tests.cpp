// The lamp, the geometric figure, the group selection block and the Windows
// panel, on the operator page.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/indicators/common/shades.h"
#include "components/indicators/tests/indicator_testing.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::com::Variant;
using orv::testing::Near;
using orv::testing::PixelIs;
using orv::testing::SolidArea;

namespace {

// The page colour of the operator page, expected wherever a figure leaves a pixel undrawn.
const QColor kPage(192, 192, 192);

enum class Lit { Green, Red, Grey, Other };
// Sorts a pixel by its dominant channel, so shading inside the lamp does not matter: the dark body
// shade (0, 99, 0) is still Green because 99 exceeds 0 by more than 60. Grey needs neighbouring
// channels less than 12 apart, and whatever falls between the two rules is Other, which fails each
// comparison made here.
Lit LitAs(const QColor& c) {
    if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) return Lit::Green;
    if (c.red() > c.green() + 60 && c.red() > c.blue() + 60) return Lit::Red;
    if (std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12) return Lit::Grey;
    return Lit::Other;
}
// A point inside the round body of the 50 px lamp, about 9 px from its centre and on the far side
// from the highlight near (16, 16), so the colour read is that of the body.
const QPoint kBody(30, 32);

TEST(Lamp, FollowsTheIntegerOnItsPinAndItsEnable) {
    OnPage lamp("OrvLampInd");
    ASSERT_TRUE(lamp.ok()) << lamp.bench.error();
    EXPECT_EQ(lamp.bench.control()->rect().width(), 50);
    EXPECT_EQ(LitAs(lamp.picture().pixelColor(kBody)), Lit::Green) << "a new lamp is lit";
    struct Step {
        std::int32_t bits;
        int type;
        Lit shows;
    };
    // The steps run on one lamp, so each result is also a change or a non-change from the one
    // before. 0x10000 is 65536, not zero as a whole, but its low 16 bits are and the lamp turns
    // red. The float zero has the same bits as the integer zero of the first step, yet it leaves
    // the lamp green, so the value type matters as well as the bits.
    const Step steps[] = {{0, VALUE_INT, Lit::Red},
                          {2, VALUE_INT, Lit::Green},
                          {0x10000, VALUE_INT, Lit::Red},  // the low 16 bits are 0
                          {-1, VALUE_INT, Lit::Green},
                          {COrvBasicOle::FloatBits(0.0f), VALUE_FLOAT, Lit::Green}};
    for (const auto& s : steps) {
        lamp.pushTyped(s.bits, s.type);
        EXPECT_EQ(LitAs(lamp.picture().pixelColor(kBody)), s.shows) << s.bits << " of type " << s.type;
    }
    lamp.bench.put("Enable", false);
    EXPECT_EQ(LitAs(lamp.picture().pixelColor(kBody)), Lit::Grey);
    lamp.pushTyped(0, VALUE_INT);
    EXPECT_EQ(LitAs(lamp.picture().pixelColor(kBody)), Lit::Grey) << "grey whatever arrives";
    EXPECT_EQ(lamp.bench.get("status"), Variant(false)) << "but the state follows";
    // The zero pushed while the lamp was disabled shows now: disabling replaces the colour, not
    // the state beneath it.
    lamp.bench.put("Enable", true);
    EXPECT_EQ(LitAs(lamp.picture().pixelColor(kBody)), Lit::Red);
    lamp.bench.put("currentStatus", true);
    EXPECT_EQ(lamp.bench.get("status"), Variant(true)) << "one state under two names";
}

TEST(Lamp, ShadesAndShapes) {
    // Full intensity is the one channel value tested that gets shaded: 255 becomes 99 in the body
    // and 243 in the highlight, while 254 already passes through unchanged. A pure green lamp
    // therefore has the body colour (0, 99, 0), which the corner check further down relies on.
    EXPECT_EQ(orv::ind::BodyShade(255), 99);
    EXPECT_EQ(orv::ind::HighlightShade(255), 243);
    for (int v : {0, 1, 128, 254}) {
        EXPECT_EQ(orv::ind::BodyShade(std::uint8_t(v)), v);
        EXPECT_EQ(orv::ind::HighlightShade(std::uint8_t(v)), v);
    }
    OnPage lamp("OrvLampInd");
    ASSERT_TRUE(lamp.ok()) << lamp.bench.error();
    QImage image = lamp.picture();
    EXPECT_TRUE(PixelIs(image, {0, 0}, kPage));
    EXPECT_TRUE(PixelIs(image, {2, 2}, kPage)) << "the round lamp leaves its corners";
    EXPECT_GT(image.pixelColor(16, 16).lightness(), image.pixelColor(22, 22).lightness()) << "the highlight";
    // The figure's name is matched exactly. Lower case, a trailing space and an empty text each
    // miss the round lamp and draw the rectangle, just as an explicit square does. Pixel (2, 2)
    // tells the two apart: page colour outside the circle, green inside the rectangle.
    for (const char* text : {"", "круг", "Круг ", "Квадрат"}) {
        lamp.bench.put("Figure", std::string(text));
        image = lamp.picture();
        EXPECT_TRUE(PixelIs(image, {0, 0}, kPage)) << "'" << text << "': the body starts 1 px in";
        EXPECT_EQ(LitAs(image.pixelColor(2, 2)), Lit::Green) << "'" << text << "' draws the rectangle";
        EXPECT_TRUE(Near(image.pixelColor(47, 47), QColor(0, 99, 0), 30)) << "'" << text << "': the body ends in its shade";
    }
}

TEST(Lamp, OlderDataLoadTheLaterDefaults) {
    OnPage lamp("OrvLampInd");
    ASSERT_TRUE(lamp.ok()) << lamp.bench.error();
    lamp.bench.put("onColor", std::int32_t(0x123456));
    lamp.bench.put("Enable", false);
    lamp.bench.put("Figure", std::string("Прямоугольник"));
    // Each property is moved off its default before saving, otherwise a value that was lost and
    // one that was restored would look the same.
    const CPropertyBag bag = indtest::saved(lamp.bench);
    indtest::Reloaded same("OrvLampInd", bag);
    ASSERT_GE(same.index, 0) << same.error;
    EXPECT_EQ(same.get("onColor"), Variant(std::int32_t(0x123456)));
    EXPECT_EQ(same.get("Enable"), Variant(false));
    EXPECT_EQ(same.get("Figure"), Variant(std::string("Прямоугольник")));
    // The same saved settings read as version 0x10001. Enable is still taken from the data, but
    // the stored rectangle is passed over and the default circle is loaded, so a reader must go by
    // the version rather than by what the bag holds.
    indtest::Reloaded old("OrvLampInd", indtest::withVersion(bag, 0x10001));
    ASSERT_GE(old.index, 0) << old.error;
    EXPECT_EQ(old.get("Enable"), Variant(false));
    EXPECT_EQ(old.get("Figure"), Variant(std::string("Круг"))) << "the figure is stored from 1.2";
}

TEST(GeometricFigure, TheNumberOnItsPinIsItsColour) {
    OnPage figure("ORVGeometricFigure");
    ASSERT_TRUE(figure.ok()) << figure.bench.error();
    // The rectangle fills the whole picture, which lets each case check all 100 by 100 pixels
    // instead of a few points.
    figure.bench.put("FigureType", std::string("Прямоугольник"));
    struct Case {
        float value;
        QColor colour;
        std::int32_t stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The number is cut to an integer and its low byte is red: 255.9 gives 255, 65280 is 0xFF00
    // and green, 16711680 is 0xFF0000 and blue. -1 has all its bits set, hence white. Numbers
    // beyond the 32-bit range and NaN are stored as INT32_MIN, whose low 24 bits are zero, hence
    // black.
    const Case cases[] = {{255.0f, Qt::red, 255},           {255.9f, Qt::red, 255},
                          {65280.0f, Qt::green, 65280},     {16711680.0f, Qt::blue, 16711680},
                          {-1.0f, Qt::white, -1},           {3.0e9f, Qt::black, INT32_MIN},
                          {nan, Qt::black, INT32_MIN},      {-3.0e9f, Qt::black, INT32_MIN}};
    for (const auto& c : cases) {
        figure.push(c.value);
        EXPECT_TRUE(SolidArea(figure.picture(), QRect(0, 0, 100, 100), c.colour)) << c.value;
        EXPECT_EQ(figure.bench.get("Color"), Variant(c.stored)) << c.value;
    }
    // Read as float bits, 255 would be a tiny fraction that cuts to 0 and paints black, so red
    // proves that the value type is respected.
    figure.pushTyped(255, VALUE_INT);
    EXPECT_TRUE(SolidArea(figure.picture(), QRect(0, 0, 100, 100), Qt::red)) << "an integer is read as its number";
}

TEST(GeometricFigure, CircleAndTriangleOnAWidePicture) {
    OnPage figure("ORVGeometricFigure");
    ASSERT_TRUE(figure.ok()) << figure.bench.error();
    // A picture twice as wide as it is high separates the two figures: the circle takes its
    // diameter from the shorter side and stays at the left, while the triangle stretches over the
    // full width.
    figure.bench.component()->SetComponentSize(200, 100);
    figure.bench.put("Color", std::int32_t(0xFF0000));
    const QColor blue(0, 0, 255);
    QImage image = figure.picture();
    EXPECT_EQ(figure.bench.get("FigureType"), Variant(std::string("Круг")));
    EXPECT_TRUE(PixelIs(image, {49, 49}, blue));
    EXPECT_TRUE(PixelIs(image, {97, 49}, blue)) << "diameter 99 from the left edge";
    EXPECT_TRUE(PixelIs(image, {100, 49}, kPage));
    EXPECT_TRUE(PixelIs(image, {150, 49}, kPage));
    // An unknown name is not rejected but becomes the triangle, and the property then reads back
    // as the triangle's name. Even the circle's own name with a trailing space ends up there.
    for (const char* text : {"Треугольник", "Круг ", "что-нибудь"}) {
        figure.bench.put("FigureType", std::string(text));
        EXPECT_EQ(figure.bench.get("FigureType"), Variant(std::string("Треугольник"))) << text;
        image = figure.picture();
        EXPECT_TRUE(PixelIs(image, {100, 3}, blue)) << "the apex at x = 100";
        // Three rows below the apex the triangle is only a few pixels wide, so a point 10 px to
        // the side is still page.
        EXPECT_TRUE(PixelIs(image, {90, 3}, kPage));
        EXPECT_TRUE(PixelIs(image, {2, 98}, blue)) << "the base spans the width";
        EXPECT_TRUE(PixelIs(image, {197, 98}, blue));
    }
}

// The rows and columns where ink of the colour lies.
QRect InkBox(const QImage& image, const QColor& ink) {
    QRect box;
    // Two pixels are skipped on each side so that the block's frame is not taken for text. On the
    // block of 110 by 200 the ink can therefore reach x = 107 and y = 197 at most, which is why
    // the edge checks allow a few pixels.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (Near(image.pixelColor(x, y), ink, 80)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(GroupBlock, TextTurnsAndAligns) {
    OnPage block("OrvBlock");
    ASSERT_TRUE(block.ok()) << block.bench.error();
    EXPECT_EQ(block.bench.component()->m_pins.size(), 0u);
    EXPECT_EQ(block.bench.control()->rect().width(), 110);
    EXPECT_EQ(block.bench.control()->rect().height(), 200);
    block.bench.put("Text", std::string("Насосы и клапаны"));
    block.bench.put("TextColor", std::int32_t(0x0000FF));
    QRect ink = InkBox(block.picture(), Qt::red);
    // The shape of the ink box gives the direction of the text, and the edge it touches gives the
    // end where it starts, so the test needs no knowledge of the font.
    EXPECT_GT(ink.width(), ink.height()) << "level text";
    EXPECT_LT(ink.left(), 6) << "near";

    block.bench.put("TextPosition", std::string("Поворот на 90°"));
    ink = InkBox(block.picture(), Qt::red);
    EXPECT_GT(ink.height(), ink.width()) << "turned text runs along the height";
    EXPECT_LT(ink.top(), 6) << "clockwise: it starts at the top";
    // The turn by -90° is also the fallback: an empty text and the level position's name with a
    // trailing space both land on it and read back under its name.
    for (const char* other : {"Поворот на -90°", "", "Горизонтально "}) {
        block.bench.put("TextPosition", std::string(other));
        EXPECT_EQ(block.bench.get("TextPosition"), Variant(std::string("Поворот на -90°")));
        ink = InkBox(block.picture(), Qt::red);
        EXPECT_GT(ink.height(), ink.width()) << other;
        EXPECT_GT(ink.bottom(), 200 - 6) << other << ": counter-clockwise, it starts at the bottom";
    }
    // The exact name brings the text level again, which the check on the right edge needs.
    block.bench.put("TextPosition", std::string("Горизонтально"));
    block.bench.put("Alignment", std::string("По центру"));
    EXPECT_EQ(block.bench.get("Alignment"), Variant(std::string("По правому краю")));
    ink = InkBox(block.picture(), Qt::red);
    EXPECT_GT(ink.right(), 110 - 6) << "an unknown alignment aligns far";
}

TEST(GroupBlock, BackgroundAndFrame) {
    OnPage block("OrvBlock");
    ASSERT_TRUE(block.ok()) << block.bench.error();
    block.bench.put("BackColor", std::int32_t(0x00FF00));
    block.bench.put("FrameColor", std::int32_t(0x0000FF));
    // The red frame is mixed with the page at 150 parts of 255: red is (255 * 150 + 192 * 105) /
    // 255 = 229, green and blue are 192 * 105 / 255 = 79. The expected colour is thus (229, 79,
    // 79), and it holds only while the block is transparent over this page.
    const QColor frame((255 * 150 + 192 * 105) / 255, (192 * 105) / 255, (192 * 105) / 255);
    QImage image = block.picture();
    EXPECT_TRUE(SolidArea(image, QRect(1, 1, 108, 198), kPage)) << "transparent: the page shows";
    // One point in the middle of each side, away from the corners.
    for (QPoint p : {QPoint(0, 100), QPoint(109, 100), QPoint(55, 0), QPoint(55, 199)})
        EXPECT_TRUE(PixelIs(image, p, frame)) << "the frame at alpha 150";
    block.bench.put("Transparent", false);
    EXPECT_TRUE(SolidArea(block.picture(), QRect(1, 1, 108, 198), Qt::green));
    // The second argument puts the block on the design page, where its standard width is 0 instead
    // of the 110 seen on the operator page.
    OnPage design("OrvBlock", false);
    ASSERT_TRUE(design.ok()) << design.bench.error();
    EXPECT_EQ(design.bench.component()->m_standardWidth, 0) << "no room on the design page";
}

TEST(WindowsPanel, FrameOverThePageAndTheBaseBlockAtEveryExchange) {
    OnPage panel("OrvGroupBox");
    ASSERT_TRUE(panel.ok()) << panel.bench.error();
    EXPECT_EQ(panel.bench.control()->rect().width(), 100);
    EXPECT_EQ(panel.bench.control()->rect().height(), 200);
    // The colour has red in its low byte, so 0x00FFFF is a yellow page. A strong page colour makes
    // the frame's own pixels easy to count as those that are not yellow.
    const QImage image = panel.picture(0x00FFFF);
    EXPECT_TRUE(Near(image.pixelColor(50, 100), QColor(255, 255, 0), 40)) << "the page shows inside the frame";
    // Four columns of 200 rows give 800 samples. More than 200 of them must differ from the page,
    // so a single line one pixel wide down one side is not enough.
    int frame = 0;
    for (int y = 0; y < 200; ++y)
        for (int x : {0, 1, 98, 99}) frame += Near(image.pixelColor(x, y), QColor(255, 255, 0)) ? 0 : 1;
    EXPECT_GT(frame, 200) << "a frame along the sides";

    const std::string caption = panel.bench.get("Caption").to<std::string>().value_or("");
    // Looks for the caption by value among all entries, whatever key it is saved under.
    auto holdsCaption = [&](const CPropertyBag& bag) {
        for (const auto& e : bag.entries())
            if (e.value == Variant(caption)) return true;
        return false;
    };
    // Two saves in a row from the same panel: the second bag must be as complete as the first, so
    // saving may not use up or skip what an earlier save has already written.
    const CPropertyBag first = indtest::saved(panel.bench), second = indtest::saved(panel.bench);
    EXPECT_TRUE(holdsCaption(first));
    EXPECT_TRUE(holdsCaption(second)) << "the base block is saved again";
}

}  // namespace
