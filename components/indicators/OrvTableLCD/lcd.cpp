// The LCD indicator: the value on its pin as a row of segment digits, a
// fixed number of integer and decimal positions, a point and a minus bar;
// unlit segments show faintly, digits that changed at the last value show in
// a colour of their own.
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "components/indicators/common/indicator.h"
#include "components/indicators/common/numberformat.h"
#include "components/widgets/common/panel.h"
#include "framework/fontstyle.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kNumber{{.id = 1, .name = "Число", .comment = "Данные для отображения"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber};
constexpr orv::kit::Shape kShape{.displayName = "ЖК индикатор", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

// Size of the position arrays, for integer and decimal digits alike. SetDigitsBefore spells the
// same limit as the character '6', so the two have to change together.
constexpr int kPositions = 6;

// The characters that light each of the sixteen segments, in drawing order.
constexpr const char* kLitBy[16] = {"*",         "*",         "*1",        "*",  "02356789", "02356789",
                                    "01234789",  "013456789", "0235689",   "0235689",  "0268",     "045689",
                                    "2345689-*", "2345689-*", "*",         "*"};

// strchr also finds the terminating zero, so without the first test a zero character would light
// every segment. A space is in none of the strings and leaves the digit dark; '-' lights only
// segments 12 and 13, the two halves of the middle bar.
bool Lights(int segment, char c) { return c != '\0' && std::strchr(kLitBy[segment], c) != nullptr; }

// A line of width w from a to b whose ends are triangles reaching w/2 beyond them.
QPolygonF PointedLine(QPointF a, QPointF b, double w) {
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // u points along the line and n across it, both w/2 long. From (0,0) to (10,0) with w = 4, u
    // is (2,0) and n is (0,2), so the tips lie at x = -2 and x = 12. A line of no length gets a
    // horizontal u instead of a division by zero.
    const QPointF u = len > 0 ? d / len * (w / 2) : QPointF(w / 2, 0), n(-u.y(), u.x());
    return QPolygonF({a - u, a + n, b + n, b + u, b - n, a - n});
}

struct Cell {
    int x1, y1, x2, y2;
};

// One segment digit in its cell: stroke t, lit in `lit`, unlit segments in
// `unlit`, trims in the background colour.
void DrawDigit(QPainter& p, const Cell& c, char ch, int t, const QColor& lit, const QColor& unlit,
               const QColor& background) {
    const int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    const int cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2, d = t / 2;
    // Integer halves rounded from the right, where cx rounds from the left: for x1 = 0 and x2 =
    // 21, cx is 10 and half is 11.
    const int half = x2 - (x2 - x1) / 2;
    auto colour = [&](int s) { return Lights(s, ch) ? lit : unlit; };
    QPen flat(Qt::black, t, Qt::SolidLine, Qt::FlatCap);
    const QLineF diagonals[4] = {{double(x1), double(y1), double(cx), double(cy)},
                                 {double(cx), double(cy), double(x2), double(y2)},
                                 {double(cx), double(cy), double(x2), double(y1)},
                                 {double(x1), double(y2), double(cx), double(cy)}};
    // Segments 0 to 3, the diagonals, come first because they run right into the corners and the
    // centre; the background strips below then cut their ends off.
    for (int s = 0; s < 4; ++s) {
        flat.setColor(colour(s));
        p.setPen(flat);
        p.drawLine(diagonals[s]);
    }
    // The polygons further down are to be filled without an outline; fillRect does not use the
    // pen.
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(x1 - d, y1 - d, t, y2 - y1 + t), background);
    p.fillRect(QRectF(x2 - d, y1 - d, t, y2 - y1 + t), background);
    // Clears the middle column for the two upright segments: with t = 6 it spans cx - 4 to cx + 4.
    // All three strips must come before the pointed segments, which they would otherwise paint
    // over.
    p.fillRect(QRectF(cx - (2 * t) / 3, y1, t + t / 3, y2 - y1), background);
    // Segments 4 to 15: the top halves, right side, bottom halves, left side, middle halves and
    // the centre uprights. Ends are drawn in by about d because PointedLine adds a tip of t/2;
    // with an even t the tips of the top and right segments meet exactly at the corner (x2, y1).
    const QLineF pointed[12] = {{double(x1 + d), double(y1), double(half - d - 1), double(y1)},
                                {double(half + d + 1), double(y1), double(x2 - d), double(y1)},
                                {double(x2), double(y1 + d), double(x2), double(cy - d - 1)},
                                {double(x2), double(cy + d + 1), double(x2), double(y2 - d)},
                                {double(cx + d + 1), double(y2), double(x2 - d), double(y2)},
                                {double(x1 + d), double(y2), double(half - d - 1), double(y2)},
                                {double(x1), double(cy + d + 1), double(x1), double(y2 - d)},
                                {double(x1), double(y1 + d), double(x1), double(cy - d - 1)},
                                {double(cx + d + 1), double(cy), double(x2 - t), double(cy)},
                                {double(x1 + t), double(cy), double(half - d - 1), double(cy)},
                                {double(cx), double(y1 + t), double(cx), double(cy - t)},
                                {double(cx), double(cy + t), double(cx), double(y2 - t)}};
    for (int s = 0; s < 12; ++s) {
        p.setBrush(colour(s + 4));
        p.drawPolygon(PointedLine(pointed[s].p1(), pointed[s].p2(), t));
    }
}

}  // namespace

// Format turns value_ into one held character and one changed flag per position, and OnDraw paints
// from those without looking at the number's digits again. Changing the count of positions or the
// weight calls ResetPositions, so that old characters are not compared with a new layout.
struct COrvTableLCDCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvTableLCDCtrl() : CIndicator(kShape, {320, 110}) { ResetPositions(); }

    void ResetValue() {
        value_ = 0.0f;
        Format();
    }
    float GetIndValue() { return value_; }
    void SetIndValue(float v) {
        value_ = v;
        Format();
        SetModifiedFlag();
    }
    std::int16_t GetTextSize() { return static_cast<std::int16_t>(textSize_); }
    void SetTextSize(std::int16_t v) { Store(textSize_, v); }
    std::string GetDigits() { return std::string(orv::ind::DigitsText(after_)); }
    void SetDigits(const std::string& text) {
        if (auto d = orv::ind::DigitsFromText(text)) {
            precision_ = *d;
            // The comparison needs the old after_, so it stands before the assignment. Setting the
            // same number of decimals again keeps the held characters and their flags.
            if (*d != after_) ResetPositions();
            after_ = *d;
        }
        Changed();
    }
    std::string GetDigitsBefore() { return std::to_string(before_ >= 1 && before_ <= kPositions ? before_ : 1); }
    void SetDigitsBefore(const std::string& text) {
        int n = 1;
        // Accepts exactly one character from 1 to 6; "4" gives 4, while "0", "10" and an empty
        // text all give 1.
        if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') n = text[0] - '0';
        if (n != before_) ResetPositions();
        before_ = n;
        Changed();
    }
    bool GetBoldFont() { return bold_; }
    void SetBoldFont(bool v) {
        if (v != bold_) ResetPositions();
        bold_ = v;
        Changed();
    }
    std::int32_t GetTextChangeColor() { return changeColor_; }
    void SetTextChangeColor(std::int32_t v) {
        changeColor_ = v;
        Redraw();
    }

    void OnNumber(float v, const orv::kit::Arrival& a) {
        value_ = TakeValue(enable_, v, a);
        Format();
    }

    // Puts a dash in each position and clears the flags. No digit equals a dash, so the next
    // Format flags every position it fills with a digit as changed.
    void ResetPositions() {
        integer_.fill('-');
        decimal_.fill('-');
        integerChanged_.fill(false);
        decimalChanged_.fill(false);
    }

    // Lays the value out over the positions, flagging those whose character changed.
    void Format() {
        if (m_viewMode == VIEW_DESIGN) return;
        // The sign is left out here and shown separately. With a before_ of 3, an after_ of 2 and
        // the text "5.25", one integer digit is found and two zeros go in front: "005.25". The
        // integer positions take 0, 0, 5 and the decimals 2, 5. If the value was -5.25, the first
        // 0 then becomes a dash.
        std::string work = orv::ind::FixedText(std::fabs(static_cast<double>(value_)), after_);
        const auto point = work.find('.');
        const std::size_t integerDigits = point == std::string::npos ? work.size() : point;
        if (integerDigits < static_cast<std::size_t>(before_)) work.insert(0, before_ - integerDigits, '0');
        // The point is looked up again because the inserted zeros have moved it, from index 1 to 3
        // in "005.25". Without a point this is the text's end, so the decimal positions get
        // spaces.
        const std::size_t decimals = work.find('.') == std::string::npos ? work.size() : work.find('.') + 1;
        // The flag has to be set before held is overwritten, since it compares the new character
        // with the previous one.
        auto take = [](char& held, bool& changed, char c) {
            changed = c != held;
            held = c;
        };
        for (int i = 0; i < before_; ++i)
            take(integer_[i], integerChanged_[i], std::size_t(i) < work.size() ? work[std::size_t(i)] : ' ');
        for (int j = 0; j < after_; ++j) {
            const std::size_t at = decimals + std::size_t(j);
            take(decimal_[j], decimalChanged_[j], at < work.size() ? work[at] : ' ');
        }
        // A leading zero gives up its place to the minus. If the first position holds another
        // digit, as in -123, it stays and OnDraw lights the separate bar.
        if (integer_[0] == '0' && value_ < 0) integer_[0] = '-';
        Redraw();
    }

    void OnDraw(QPainter& painter) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int R = size.width(), B = size.height(), H = B;
        const QFont font = orv::paint::MakeFont("Arial", textSize_, FontStyleFromName(textStyle_));
        const double s = textSize_;
        const double h = QFontMetricsF(font).lineSpacing();
        // Stroke width follows the font's line height: a height of 60 gives 6 for bold and 4
        // otherwise.
        const int t = static_cast<int>(bold_ ? h / 10 : h / 15);
        // The gap unit, a quarter of the text size, from which the whole row is laid out. With
        // size 40, u is 10 and the pitch p is 50, so the integer cells span 30 to 60, 80 to 110
        // and 130 to 160.
        const int u = static_cast<int>(s * 0.25);
        const double p = s + u, z = h / 2;
        // Being inactive changes the background here, not the digits. DrawDigit gets the same
        // colour, as its trims must blend into this fill.
        const QColor background = orv::paint::FromColorRef(std::uint32_t(enable_ ? backColor_ : inactiveColor_));
        const QColor unlit(50, 50, 50, 20);
        const QColor text = orv::paint::FromColorRef(std::uint32_t(textColor_));
        const QColor changed = orv::paint::FromColorRef(std::uint32_t(changeColor_));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(0, 0, R, B), background);
        QColor glow = text;
        glow.setAlpha(155);
        orv::ind::DrawEdgeGlow(painter, R, B, 2 * t, glow, background);

        const int y1 = static_cast<int>(H / 2 - z), y2 = static_cast<int>(H / 2 + z);
        const int n = std::clamp(before_, 1, kPositions);
        for (int i = 0; i < n; ++i) {
            const Cell cell{int(3 * u + i * p), y1, int(u + (i + 1) * p), y2};
            DrawDigit(painter, cell, integer_[i], t, integerChanged_[i] ? changed : text, unlit, background);
            if (i == 0) {
                // Lit only when the first position does not already show the minus, so a negative
                // value never shows two.
                const bool lit = value_ < 0 && integer_[0] != '-';
                painter.fillRect(QRectF(u / 2, H / 2 - u / 2, 2 * u, u), lit ? text : unlit);
            }
        }
        // precision_ serves only as a switch here: zero drops the point and the decimals, while
        // after_ gives how many decimals are drawn.
        if (precision_ == 0) return;
        painter.fillRect(QRectF(int(3 * u + (n - 1) * p + s + u / 2), int(H / 2 + z - u / 2), u, u), text);
        // Origin of the decimal part. With size 40 and three integer digits it is 180, so the
        // point covers 175 to 185 and two decimal cells span 210 to 240 and 260 to 290.
        const int X = static_cast<int>(3 * u + (n - 1) * p + s + u);
        for (int j = 0; j < std::clamp(after_, 0, kPositions); ++j) {
            const Cell cell{int(X + 3 * u + j * p), y1, int(X + u + (j + 1) * p), y2};
            DrawDigit(painter, cell, decimal_[j], t, decimalChanged_[j] ? changed : text, unlit, background);
        }
    }

    std::int32_t backColor_ = 0x007F7F;
    std::int32_t textColor_ = 0;
    std::int32_t precision_ = 1;
    float value_ = 0.0f;
    std::int32_t textSize_ = 40;
    std::string textStyle_ = "FontStyleBoldItalic";
    bool enable_ = true;
    std::int32_t inactiveColor_ = 0xC0C0C0;
    // The characters shown last, kept between values so that Format can tell which positions
    // changed.
    std::array<char, kPositions> integer_{}, decimal_{};
    std::array<bool, kPositions> integerChanged_{}, decimalChanged_{};
    std::int32_t before_ = 3;
    std::int32_t after_ = 2;
    bool bold_ = true;
    std::int32_t changeColor_ = 0;
};

// Digits has no single field: SetDigits writes both precision_ and after_, and each of them has
// its own ORV_KEPT entry.
ORV_BEGIN_MEMBERS(COrvTableLCDCtrl, CIndicator)
ORV_ON(kNumber, OnNumber)
ORV_DISP_METHOD(1, "ResetValue", ResetValue)
ORV_DISP_PROPERTY_EX(2, "IndValue", GetIndValue, SetIndValue)
ORV_DISP_PROPERTY_EX(7, "Digits", GetDigits, SetDigits)
ORV_PROP_NOTIFY(3, "BackColor", backColor_, "Цвет Фона", Redraw, .since = 0x10000)
ORV_PROP_NOTIFY(4, "TextColor", textColor_, "Цвет текста", Redraw, .since = 0x10000)
ORV_KEPT(precision_, "Точность", .since = 0x10000)
ORV_PROP_EX(5, "TextSize", GetTextSize, SetTextSize, textSize_, "Размер цифр", .since = 0x10000)
ORV_PROP_NOTIFY(6, "TextStyle", textStyle_, "Стиль текста", Redraw, .since = 0x10000)
ORV_PROP_NOTIFY(8, "Enable", enable_, "Активность", Redraw, .since = 0x10000)
ORV_PROP_NOTIFY(9, "InactiveColor", inactiveColor_, "Цвет текста в неактивном состоянии", Redraw, .since = 0x10000)
// Six positions of each kind are all there are.
ORV_PROP_EX(10, "Digits_", GetDigitsBefore, SetDigitsBefore, before_, "Цифр до запятой", .since = 0x10000,
            .min = 1, .max = kPositions)
ORV_KEPT(after_, "Цифр после запятой", .since = 0x10000, .min = 0, .max = kPositions)
ORV_PROP_EX(11, "BoldFont", GetBoldFont, SetBoldFont, bold_, "Жирный шрифт", .since = 0x10000)
ORV_PROP_EX(12, "TextChangeColor", GetTextChangeColor, SetTextChangeColor, changeColor_,
            "Цвет измененного разряда", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTableLCDCtrl)
