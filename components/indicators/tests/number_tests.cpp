// The digital and LCD indicators: number texts, what arrives on the pin, the
// pictures they paint on the operator page and what they keep in a project.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "components/indicators/common/numberformat.h"
#include "components/indicators/tests/indicator_testing.h"
#include "framework/painting.h"

using namespace orv::proto;
using indtest::OnPage;
using orv::com::Variant;
using orv::testing::InkOnlyInside;
using orv::testing::Near;
using orv::testing::SolidArea;

namespace {

// Serves as input both to the formatting cases and to the LCD indicator. NaN compares unequal to
// everything, itself included, so the tests check the text that results and never the value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs a table through FormatNumber and compares whole strings, so a lost sign, a missing zero or
// a stray prefix fails as surely as a wrong digit.
TEST(NumberFormat, FormsAndDecimals) {
    struct Case {
        float value;
        std::int32_t form, decimals;
        const char* text;
    };
    // With one or more decimals the value is rounded and keeps its sign, so -0.004 at two gives
    // "-0.00". With no decimals, and in octal and hex, it is cut toward zero: 3.99 gives "3", and
    // 8.9 becomes 8, which is "10" in octal. Negative whole numbers show as 32-bit two's
    // complement in octal and hex, so -1 is "ffffffff" or eleven octal digits, the first of them 3
    // because only two bits are left for it.
    const Case cases[] = {
        {3.14159f, orv::ind::kDecimal, 2, "3.14"},
        {-0.004f, orv::ind::kDecimal, 2, "-0.00"},
        {3.99f, orv::ind::kDecimal, 0, "3"},
        {-3.99f, orv::ind::kDecimal, 0, "-3"},
        {2.5f, orv::ind::kDecimal, 1, "2.5"},
        {0.0f, orv::ind::kDecimal, 1, "0.0"},
        {1.0f / 3, orv::ind::kDecimal, 6, "0.333333"},
        {8.9f, orv::ind::kOctal, 1, "10"},
        {-1.0f, orv::ind::kOctal, 1, "37777777777"},
        {255.5f, orv::ind::kHexadecimal, 1, "ff"},
        {-1.0f, orv::ind::kHexadecimal, 1, "ffffffff"},
        // Integer forms saturate: NaN is 0, beyond 32 bits the nearest end.
        {kNaN, orv::ind::kHexadecimal, 1, "0"},
        {kNaN, orv::ind::kDecimal, 0, "0"},
        {3.0e9f, orv::ind::kHexadecimal, 1, "7fffffff"},
        {-3.0e9f, orv::ind::kHexadecimal, 1, "80000000"},
        {1.0e20f, orv::ind::kDecimal, 0, "2147483647"},
        {-std::numeric_limits<float>::infinity(), orv::ind::kOctal, 0, "20000000000"},
    };
    for (const auto& c : cases) {
        const auto text = orv::ind::FormatNumber(c.value, c.form, c.decimals);
        // A fatal check, because the next line dereferences the optional and must not do so when
        // it is empty.
        ASSERT_TRUE(text.has_value()) << c.value;
        EXPECT_EQ(*text, c.text) << c.value << " form " << c.form << " decimals " << c.decimals;
    }
    // Both refusals come back as an empty optional and not as an empty string, so a caller can
    // tell "leave the text alone" from a text to show.
    EXPECT_FALSE(orv::ind::FormatNumber(1.0f, 3, 1)) << "an unknown form keeps the old text";
    EXPECT_FALSE(orv::ind::FormatNumber(1.0f, orv::ind::kDecimal, 7)) << "decimals beyond six keep the old text";
}

// The text stands for a count of decimals: "0.001" has three places and gives 3, while "1" has
// none and gives 0.
TEST(NumberFormat, DigitsTextsMatchExactly) {
    EXPECT_EQ(orv::ind::DigitsFromText("0.001"), 3);
    EXPECT_EQ(orv::ind::DigitsFromText("1"), 0);
    // Near misses have to fail: an extra trailing zero, a leading blank and a decimal comma are
    // not normalised first.
    for (const char* other : {"", "0.0010", "1.0", " 1", "0,01"}) EXPECT_FALSE(orv::ind::DigitsFromText(other)) << other;
    EXPECT_EQ(orv::ind::DigitsText(6), "0.000001");
    // Going from count to text there is no failure result. A count outside the range, above or
    // below, falls back to "1", the text for no decimals.
    EXPECT_EQ(orv::ind::DigitsText(7), "1");
    EXPECT_EQ(orv::ind::DigitsText(-1), "1");
}

// ---- the digital indicator ------------------------------------------------------------

QFont TableFont(int points = 14) { return orv::paint::MakeFont("Arial", points, 3); }

// The text's layout box on a 100 by 40 panel.
QRect TableTextBox(const QString& text, int points = 14) {
    // Uses the area left when the 100 by 40 panel loses 2 px on each side, with the text centred
    // both ways. The point size must match the control's own, or the box and the painted ink drift
    // apart.
    return orv::paint::TextBox(TableFont(points), QRect(2, 2, 96, 36), text, orv::paint::Place::Centre,
                               orv::paint::Place::Centre);
}

// The text is drawn in ink: ink lies in its layout box, none just outside it,
// and the ink reaches both ends of the box (a longer or shorter text would not).
::testing::AssertionResult Shows(const QImage& image, const QString& text, const QColor& ink) {
    const QRect box = TableTextBox(text);
    // The placement check comes first, so that the scan below need look only inside the box. The
    // text is added to the message because one test checks several of them.
    if (auto r = InkOnlyInside(image, box, ink, 4); !r) return r << " (text \"" << text.toStdString() << "\")";
    // The two ends start crossed over, each at the opposite side of the box. If no ink is found
    // they stay that way, and the span check below then fails for any box wider than a few pixels,
    // so a blank panel cannot pass.
    int left = box.right(), right = box.left();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (Near(image.pixelColor(x, y), ink, 60)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Four pixels of slack at each end allow for the blank margins of the first and last glyph. A
    // text one character shorter or longer would be centred differently and miss the ends by more
    // than that.
    if (left - box.left() > 4 || box.right() - right > 4)
        return ::testing::AssertionFailure() << "ink spans " << left << ".." << right << ", the box of \""
                                             << text.toStdString() << "\" " << box.left() << ".." << box.right();
    return ::testing::AssertionSuccess();
}

const QColor kTableBack(127, 127, 0);

// Follows a new indicator from its starting stars through a reset and a value, then through run
// and edit mode. The steps share one control, so each picture depends on the puts and pushes
// before it.
TEST(DigitalIndicator, StartsWithStarsThenShowsValues) {
    OnPage ind("OrvTable");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    EXPECT_EQ(ind.bench.control()->rect().width(), 100);
    EXPECT_EQ(ind.bench.control()->rect().height(), 40);
    QImage image = ind.picture();
    EXPECT_TRUE(Shows(image, "* * *", Qt::black));
    // The strip at the left lies clear of the centred stars, so it must hold the panel colour
    // alone.
    EXPECT_TRUE(SolidArea(image, QRect(3, 3, 10, 34), kTableBack)) << "the panel is BackColor";

    // A reset leaves the number zero in place of the stars, written with the single decimal a new
    // indicator starts with.
    ind.bench.call("ResetValue");
    EXPECT_TRUE(Shows(ind.picture(), "0.0", Qt::black));

    ind.push(3.14159f);
    // The value was pushed while one decimal was set. Seeing 3.14 afterwards shows that the put
    // formats the number held, not the text already cut to 3.1.
    ind.bench.put("Digits", std::string("0.01"));
    EXPECT_TRUE(Shows(ind.picture(), "3.14", Qt::black));
    ind.bench.run(true);
    EXPECT_TRUE(Shows(ind.picture(), "3.14", Qt::black)) << "a run keeps the text";
    ind.bench.run(false);
    EXPECT_TRUE(Shows(ind.picture(), "3.14", Qt::black)) << "and so does edit";
}

// The two settings act at different times: ValueType waits for the next value, while Digits
// formats the held value again. The order of puts and pushes below is what tells them apart.
TEST(DigitalIndicator, DigitsAndFormsThroughItsProperties) {
    OnPage ind("OrvTable");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(255.5f);
    ind.bench.put("ValueType", std::string("Шестнадцатиричный"));
    EXPECT_EQ(ind.bench.get("ValueType"), Variant(std::string("Шестнадцатиричный")));
    EXPECT_TRUE(Shows(ind.picture(), "255.5", Qt::black)) << "the form shows from the next value on";
    // The same number is pushed again on purpose: only the form has changed, so the new text must
    // come from the form and not from a different value.
    ind.push(255.5f);
    EXPECT_TRUE(Shows(ind.picture(), "ff", Qt::black));

    ind.bench.put("ValueType", std::string("Десятичный"));
    // This put also brings out the decimal form chosen on the line before, which had not shown
    // yet. Both settings are therefore visible in "255.500".
    ind.bench.put("Digits", std::string("0.001"));
    EXPECT_TRUE(Shows(ind.picture(), "255.500", Qt::black)) << "Digits formats at once";
    ind.bench.put("IndValue", 2.0f);
    // "0.05" is not one of the exact texts, so the count stays at three and 2 still shows as
    // "2.000".
    ind.bench.put("Digits", std::string("0.05"));
    EXPECT_EQ(ind.bench.get("Digits"), Variant(std::string("0.001"))) << "an unknown text keeps Digits";
    EXPECT_TRUE(Shows(ind.picture(), "2.000", Qt::black));
    // Unlike Digits, ValueType refuses nothing: an unknown text changes the form to hexadecimal
    // instead of keeping the decimal one set before.
    ind.bench.put("ValueType", std::string("что-то"));
    EXPECT_EQ(ind.bench.get("ValueType"), Variant(std::string("Шестнадцатиричный"))) << "any other text is hex";
}

// pushTyped sends 32 raw bits together with a type, and the type decides how they are read. Float
// types also set the state, which picks the text colour; the steps run in order because an integer
// inherits the state left by the float before it.
TEST(DigitalIndicator, ReadsAValueByItsTypeAndShowsTheStateInColour) {
    OnPage ind("OrvTable");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // Colours are held with red in the lowest byte, so 0xFF0000 is blue and 0x0000FF is red. The
    // two must differ clearly for the picture to show the state.
    ind.bench.put("InactiveColor", std::int32_t(0xFF0000));  // blue
    ind.bench.put("TextColor", std::int32_t(0x0000FF));      // red
    // With no decimals the number is cut, not rounded, which is why 7.5 is expected as "7" below.
    ind.bench.put("Digits", std::string("1"));

    // Read as a float, the bits of integer 3 would be a tiny number near 4e-45 and would show as
    // "0". The text "3" can only come from reading them by their type.
    ind.pushTyped(3, VALUE_INT);
    EXPECT_TRUE(Shows(ind.picture(), "3", Qt::red)) << "an integer 3 shows 3, not the float of its bits";
    ind.pushTyped(COrvBasicOle::FloatBits(7.5f), VALUE_FLOAT_BAD);
    EXPECT_TRUE(Shows(ind.picture(), "7", Qt::blue)) << "a bad value shows in InactiveColor";
    EXPECT_EQ(ind.bench.get("Enable"), Variant(false));
    // The state is false from the bad float just before. An integer that set the state would turn
    // Enable back to true here.
    ind.pushTyped(9, VALUE_INT);
    EXPECT_EQ(ind.bench.get("Enable"), Variant(false)) << "an integer leaves the state";
    ind.pushTyped(COrvBasicOle::FloatBits(8.0f), VALUE_FLOAT);
    EXPECT_TRUE(Shows(ind.picture(), "8", Qt::red)) << "a float value brings TextColor back";
    // An uncertain float counts as inactive just as a bad one does; only the plain float type
    // restores the active colour.
    ind.pushTyped(COrvBasicOle::FloatBits(6.0f), VALUE_FLOAT_UNCERTAIN);
    EXPECT_TRUE(Shows(ind.picture(), "6", Qt::blue));

    // Values on the property-manager pin change nothing.
    Variant r;
    // Calls the refresh method directly with 2 as its second argument. Had the value been taken,
    // the panel would show "1" in red, so an unchanged blue "6" rules out a change of both number
    // and state.
    ind.bench.control()->callMethod(DISPID_RefreshData, &r, std::int32_t(0), std::int32_t(2), std::string(),
                                    COrvBasicOle::FloatBits(1.0f), std::int32_t(VALUE_FLOAT));
    EXPECT_TRUE(Shows(ind.picture(), "6", Qt::blue));
}

TEST(DigitalIndicator, PaintsNothingOfItsOwnOnTheDesignPage) {
    OnPage ind("OrvTable", false);
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(5.0f);
    // The page is painted green, a colour the indicator does not use here, so counting green
    // pixels over the whole picture finds even one stray pixel of panel or text.
    const QImage image = ind.picture(0x00FF00);
    EXPECT_EQ(orv::testing::CountPixels(image, image.rect(), QColor(0, 255, 0)), image.width() * image.height());
}

// One saved bag is loaded three times: as it is, and marked with two earlier versions. The version
// decides which groups of properties are read, and a group that is not read gets its defaults even
// though the bag still holds its entries.
TEST(DigitalIndicator, OlderDataLoadTheLaterGroupsDefaults) {
    OnPage ind("OrvTable");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // These puts all move away from the defaults. A property left at its default would read the
    // same whether it was loaded or skipped, and would prove nothing.
    ind.bench.put("BackColor", std::int32_t(0x123456));
    ind.bench.put("TextSize", std::int16_t(20));
    ind.bench.put("TextStyle", std::string("FontStyleBold"));
    ind.bench.put("Enable", false);
    ind.bench.put("ValueType", std::string("Восьмиричный"));
    ind.bench.put("Digits", std::string("0.0001"));
    const CPropertyBag bag = indtest::saved(ind.bench);

    indtest::Reloaded same("OrvTable", bag);
    ASSERT_GE(same.index, 0) << same.error;
    EXPECT_EQ(same.get("BackColor"), Variant(std::int32_t(0x123456)));
    EXPECT_EQ(same.get("TextSize"), Variant(std::int16_t(20)));
    EXPECT_EQ(same.get("TextStyle"), Variant(std::string("FontStyleBold")));
    EXPECT_EQ(same.get("Enable"), Variant(false));
    EXPECT_EQ(same.get("ValueType"), Variant(std::string("Восьмиричный")));
    EXPECT_EQ(same.get("Digits"), Variant(std::string("0.0001")));

    // Version 0x10000 reads the colour and Digits but not the font, Enable or ValueType. Digits
    // belongs to the first group although ValueType, which works with it, came later.
    indtest::Reloaded old("OrvTable", indtest::withVersion(bag, 0x10000));
    ASSERT_GE(old.index, 0) << old.error;
    EXPECT_EQ(old.get("BackColor"), Variant(std::int32_t(0x123456))) << "the first group is there";
    EXPECT_EQ(old.get("Digits"), Variant(std::string("0.0001")));
    EXPECT_EQ(old.get("TextSize"), Variant(std::int16_t(14)));
    EXPECT_EQ(old.get("TextStyle"), Variant(std::string("FontStyleBoldItalic")));
    EXPECT_EQ(old.get("Enable"), Variant(true));
    EXPECT_EQ(old.get("ValueType"), Variant(std::string("Десятичный")));

    // One version further the text size is read from the bag, 20 and not 14, while ValueType still
    // gets its default.
    indtest::Reloaded middle("OrvTable", indtest::withVersion(bag, 0x10001));
    ASSERT_GE(middle.index, 0) << middle.error;
    EXPECT_EQ(middle.get("TextSize"), Variant(std::int16_t(20)));
    EXPECT_EQ(middle.get("ValueType"), Variant(std::string("Десятичный"))) << "the form is stored from 1.3";
}

// ---- the LCD indicator ------------------------------------------------------------------

// Where the LCD indicator's cells lie at 320 by 110 with the defaults (40
// points, bold), from the measures of its font.
struct LcdLayout {
    // t is the thickness of a bar and u the gap unit, both cut to whole pixels. t sets where the
    // segments are sampled; it does not move the cells.
    int t, u;
    // s is the width unit taken from the point size, p the pitch from one cell to the next, and z
    // half the line height. At 40 points u is 10, so p is 50.
    double s, p, z;
    int y1, y2;
    explicit LcdLayout(int points = 40, bool bold = true) {
        // Heights come from the font as installed, so the layout is measured at run time. Fixed
        // pixel numbers would tie the tests to one machine's fonts.
        const double h = QFontMetricsF(orv::paint::MakeFont("Arial", points, 3)).lineSpacing();
        s = points;
        t = int(bold ? h / 10 : h / 15);
        u = int(s * 0.25);
        p = s + u;
        z = h / 2;
        // 55 is half the panel's height of 110, so the cells reach equally far above and below the
        // middle.
        y1 = int(55 - z);
        y2 = int(55 + z);
    }
    // With the defaults cell 0 runs from x = 30 to 60 and cell 1 from 80 to 110: cells 30 px wide,
    // 50 px apart. The end is worked out from the next pitch, not from a width.
    QRect integer(int i) const { return QRect(QPoint(int(3 * u + i * p), y1), QPoint(int(u + (i + 1) * p), y2)); }
    QRect decimal(int j, int before = 3) const {
        // X moves the decimals past the integer cells and the point. For three positions it is 30
        // + 100 + 40 + 10 = 180, so the first decimal lies from 210 to 240. `before` must equal
        // the positions the control has, or every decimal cell is looked for in the wrong place.
        const int X = int(3 * u + (before - 1) * p + s + u);
        return QRect(QPoint(int(X + 3 * u + j * p), y1), QPoint(int(X + u + (j + 1) * p), y2));
    }
    // At the defaults this is (15, 55), left of the first cell at 30. The bar here is used when
    // the sign finds no free cell.
    QPoint minusBar() const { return {u / 2 + u, 55}; }
};

// The middle of each of the ten straight segments of a cell, and the digits
// that light it.
struct Segment {
    // Holds characters, not only digits: a dash appears in the middle bar's list alone, so a dash
    // cell must have all the other segments dark.
    const char* litBy;
    // A plain function pointer is enough because the lambdas below capture nothing; cell and
    // thickness come in with each call.
    QPoint (*at)(const QRect&, int t);
};
// Horizontal bars are sampled off centre, midway along one half, and vertical ones between a
// corner and the middle. With a cell from 30 to 60 and t = 4 the top bar is read at x = (30 + 2 +
// 45 - 2 - 1) / 2 = 37, away from the joints, where a neighbouring bar could colour the pixel. A
// "1" lights just the two bars at the right.
const Segment kSegments[] = {
    {"02356789", [](const QRect& c, int t) { return QPoint((c.left() + t / 2 + c.center().x() - t / 2 - 1) / 2, c.top()); }},
    {"01234789", [](const QRect& c, int t) { return QPoint(c.right(), (c.top() + t / 2 + c.center().y() - t / 2) / 2); }},
    {"013456789", [](const QRect& c, int t) { return QPoint(c.right(), (c.center().y() + t / 2 + c.bottom() - t / 2) / 2); }},
    {"0235689", [](const QRect& c, int t) { return QPoint((c.center().x() + t / 2 + 1 + c.right() - t / 2) / 2, c.bottom()); }},
    {"0268", [](const QRect& c, int t) { return QPoint(c.left(), (c.center().y() + t / 2 + c.bottom() - t / 2) / 2); }},
    {"045689", [](const QRect& c, int t) { return QPoint(c.left(), (c.top() + t / 2 + c.center().y() - t / 2) / 2); }},
    {"2345689-", [](const QRect& c, int t) { return QPoint((c.center().x() + t / 2 + 1 + c.right() - t) / 2, c.center().y()); }},
};

// Each segment of the cell is lit in `colour` exactly when the character lights it.
::testing::AssertionResult CellShows(const QImage& image, const QRect& cell, char c, int t, const QColor& colour) {
    for (const auto& s : kSegments) {
        const QPoint at = s.at(cell, t);
        // strchr also finds the terminating zero, so a zero character would count as lit
        // everywhere. Callers pass only digits and dashes.
        const bool lit = std::strchr(s.litBy, c) != nullptr;
        // Compares both ways: a segment that should be dark fails when it has the colour. That
        // needs a colour well apart from the panel's.
        if (Near(image.pixelColor(at), colour, 20) != lit)
            return ::testing::AssertionFailure()
                   << "'" << c << "': the segment lit by \"" << s.litBy << "\" at (" << at.x() << ", " << at.y()
                   << ") is " << (lit ? "unlit" : "lit");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LcdShows(const QImage& image, const std::string& integer, const std::string& decimals,
                                    const QColor& colour, const LcdLayout& l = LcdLayout()) {
    // Only as many cells are checked as the string has characters, so a shorter string leaves the
    // rest of the display unchecked. Tests use this to look at part of a number.
    for (std::size_t i = 0; i < integer.size(); ++i)
        if (auto r = CellShows(image, l.integer(int(i)), integer[i], l.t, colour); !r) return r << " at integer " << i;
    // The decimal cells are found with the default of three integer positions. With another number
    // of positions the decimals have to be passed as an empty string.
    for (std::size_t j = 0; j < decimals.size(); ++j)
        if (auto r = CellShows(image, l.decimal(int(j)), decimals[j], l.t, colour); !r) return r << " at decimal " << j;
    return ::testing::AssertionSuccess();
}

TEST(LcdIndicator, LaysValuesOutOverItsPositions) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    EXPECT_EQ(ind.bench.control()->rect().width(), 320);
    EXPECT_EQ(ind.bench.control()->rect().height(), 110);
    const LcdLayout l;
    ASSERT_TRUE(LcdShows(ind.picture(), "---", "--", Qt::black)) << "dashes until the first value";

    struct Case {
        float value;
        const char *integer, *decimals;
        bool minusBar;
    };
    // The sign takes the first cell when that cell would hold a padding zero, so -5.25 gives
    // "-05". -123.4 fills all three cells and moves its sign to the bar at the left. Rounding
    // carries into the integer part, 9.996 becoming "010" and "00", and 12345.6 keeps its leading
    // digits, "123".
    const Case cases[] = {
        {5.25f, "005", "25", false},    {-5.25f, "-05", "25", false}, {-123.4f, "123", "40", true},
        {9.996f, "010", "00", false},   {12345.6f, "123", "60", false}, {0.0f, "000", "00", false},
    };
    for (const auto& c : cases) {
        ind.push(c.value);
        const QImage image = ind.picture();
        EXPECT_TRUE(LcdShows(image, c.integer, c.decimals, Qt::black)) << c.value;
        // Compared with the expected flag in both directions, so a bar left over from -123.4 would
        // be caught by the values after it.
        EXPECT_EQ(Near(image.pixelColor(l.minusBar()), Qt::black, 20), c.minusBar) << c.value;
    }
    ind.push(kNaN);
    ind.push(std::numeric_limits<float>::infinity());
    (void)ind.picture();  // a number that is none paints without a fault
}

TEST(LcdIndicator, ChangedDigitsShowInTheirColourUntilLeftAlone) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // Without this put a changed digit is black like the others, as the layout test above relies
    // on. Blue makes the two kinds distinguishable.
    ind.bench.put("TextChangeColor", std::int32_t(0xFF0000));
    const QColor changed(0, 0, 255);
    ind.push(5.25f);
    EXPECT_TRUE(LcdShows(ind.picture(), "005", "25", changed)) << "every position changed from its dash";
    // Against 5.25 only the last digit differs, so the cells "005" and "2" go back to black and
    // the 6 alone is blue.
    ind.push(5.26f);
    const QImage image = ind.picture();
    EXPECT_TRUE(LcdShows(image, "005", "2", Qt::black));
    EXPECT_TRUE(CellShows(image, LcdLayout().decimal(1), '6', LcdLayout().t, changed));
    // The comparison is made position by position with the value before. An equal value changes no
    // position, so the last blue digit turns black as well.
    ind.push(5.26f);
    EXPECT_TRUE(LcdShows(ind.picture(), "005", "26", Qt::black)) << "a value that leaves it unchanged";
}

TEST(LcdIndicator, SettersThatChangeTheLayoutShowDashes) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(1.5f);
    // "0.01" means two decimals, which the indicator already has. The layout stays as it was, so
    // the digits are not replaced by dashes.
    ind.bench.put("Digits", std::string("0.01"));
    EXPECT_TRUE(LcdShows(ind.picture(), "001", "50", Qt::black)) << "the same number of decimals keeps them";
    ind.bench.put("Digits_", std::string("4"));
    EXPECT_EQ(ind.bench.get("Digits_"), Variant(std::string("4")));
    // The decimals are left out of the check: with four integer positions they sit 50 px further
    // right than the default layout expects.
    EXPECT_TRUE(LcdShows(ind.picture(), "----", "", Qt::black));
    // A text outside the list falls to one position here, while a stored number 9 is brought down
    // to six when a project loads. The two ways in follow different rules.
    ind.bench.put("Digits_", std::string("9"));
    EXPECT_EQ(ind.bench.get("Digits_"), Variant(std::string("1"))) << "any other text is one position";
    ind.bench.put("Digits_", std::string("3"));
    // Puts digits back on the display first; otherwise the dashes expected after BoldFont would
    // already be there and prove nothing.
    ind.push(1.5f);
    ind.bench.put("BoldFont", false);
    // Only the bar thickness differs, a fifteenth of the line height and not a tenth. The cells
    // stay where they were, but the sample points move with the thickness.
    const LcdLayout thin(40, false);
    EXPECT_TRUE(LcdShows(ind.picture(), "---", "--", Qt::black, thin));
    ind.push(1.5f);
    EXPECT_TRUE(LcdShows(ind.picture(), "001", "50", Qt::black, thin));

    ind.bench.put("Digits", std::string("1"));
    EXPECT_EQ(ind.bench.get("Digits"), Variant(std::string("1")));
    const QImage image = ind.picture();
    // The bold layout serves here too, since a cell's rectangle does not depend on the thickness.
    // Dashes in the decimals would leave black pixels inside it.
    const QRect firstDecimal = LcdLayout().decimal(0);
    EXPECT_EQ(orv::testing::CountPixels(image, firstDecimal, Qt::black), 0) << "no point, no decimals";
}

TEST(LcdIndicator, InactiveTurnsThePanelNotTheDigits) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // The value 5.25 is still taken and laid out although its type marks it bad. The digital
    // indicator shows the same state by the colour of its text instead.
    ind.pushTyped(COrvBasicOle::FloatBits(5.25f), VALUE_FLOAT_BAD);
    const QImage image = ind.picture();
    EXPECT_TRUE(SolidArea(image, QRect(100, 11, 100, 10), QColor(192, 192, 192)));
    EXPECT_TRUE(LcdShows(image, "005", "25", Qt::black));
}

TEST(LcdIndicator, OnTheDesignPageValuesAreKeptNotFormatted) {
    OnPage ind("OrvTableLCD", false);
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    ind.push(7.0f);
    // Only the property is read, so the test says that a value arriving on the design page is
    // stored, and nothing about a picture.
    EXPECT_EQ(ind.bench.get("IndValue"), Variant(7.0f));
}

TEST(LcdIndicator, SavesAndLoadsEveryProperty) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // The puts differ from the defaults the other tests rely on, such as two decimals, three
    // positions and a bold 40-point font, so a property lost on the way would read differently.
    ind.bench.put("Digits", std::string("0.001"));
    ind.bench.put("Digits_", std::string("5"));
    ind.bench.put("BoldFont", false);
    ind.bench.put("TextChangeColor", std::int32_t(0x00FF00));
    ind.bench.put("TextSize", std::int16_t(30));
    indtest::Reloaded same("OrvTableLCD", indtest::saved(ind.bench));
    ASSERT_GE(same.index, 0) << same.error;
    EXPECT_EQ(same.get("Digits"), Variant(std::string("0.001")));
    EXPECT_EQ(same.get("Digits_"), Variant(std::string("5")));
    EXPECT_EQ(same.get("BoldFont"), Variant(false));
    EXPECT_EQ(same.get("TextChangeColor"), Variant(std::int32_t(0x00FF00)));
    EXPECT_EQ(same.get("TextSize"), Variant(std::int16_t(30)));
}

// A project holds the positions as numbers: more than six of a kind load as six.
TEST(LcdIndicator, PositionsBeyondTheSixThereAreLoadAsSix) {
    OnPage ind("OrvTableLCD");
    ASSERT_TRUE(ind.ok()) << ind.bench.error();
    // Counts are held to 1 to 6 before the point and 0 to 6 after it. 0 before gives "1", meaning
    // one position, while -4 after gives "1", meaning no decimals: the same text stands for
    // different counts in the two properties.
    struct Case {
        std::int32_t before, after;
        const char* beforeShown;
        const char* afterShown;
    } cases[] = {{9, 9, "6", "0.000001"}, {0, -4, "1", "1"}, {4, 3, "4", "0.001"}};
    // Saved once before the loop, so each case starts from the same entries and changes only the
    // two counts.
    const CPropertyBag saved = indtest::saved(ind.bench);
    for (const Case& c : cases) {
        CPropertyBag bag;
        // The bag is built anew, entry by entry in the same order, with only the two counts
        // exchanged. Everything else loads exactly as saved.
        for (const auto& e : saved.entries()) {
            if (e.name == "Цифр до запятой")
                bag.add(e.name, Variant(c.before));
            else if (e.name == "Цифр после запятой")
                bag.add(e.name, Variant(c.after));
            else
                bag.add(e.name, e.value);
        }
        indtest::Reloaded loaded("OrvTableLCD", bag);
        ASSERT_GE(loaded.index, 0) << loaded.error;
        EXPECT_EQ(loaded.get("Digits_"), Variant(std::string(c.beforeShown))) << c.before;
        EXPECT_EQ(loaded.get("Digits"), Variant(std::string(c.afterShown))) << c.after;
        // A value is laid out over the positions it has.
        Variant r;
        // -123.5 needs more room than the single position of the second case gives, so laying it
        // out has to respect the limited count. Only the painting is checked, not the digits.
        loaded.control()->callMethod(DISPID_RefreshData, &r, std::int32_t(0), std::int32_t(1), std::string(),
                                     COrvBasicOle::FloatBits(-123.5f), std::int32_t(VALUE_FLOAT));
        EXPECT_FALSE(orv::testing::Render(*loaded.control()).isNull());
    }
}

}  // namespace
