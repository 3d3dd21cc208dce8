// The needle gauge: the value on its pin, while the project runs, moves a
// needle over a scale with zones and a glass glare. Every setting lives in
// the gauge's layers; a setter stores it there, which drops the cached image
// of the layer it belongs to.
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "components/indicators/OrvGauge/gauge.h"
#include "components/indicators/common/indicator.h"
#include "framework/fontstyle.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;
using orv::gauge::Layer;

namespace {

// The input sits on the right edge, as it always did.
constexpr orv::kit::In<float> kValue{
    {.id = 1, .name = "Число (Yn)", .comment = "Входное значение", .x = 1, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue};
constexpr orv::kit::Shape kShape{.displayName = "Стрелочный индикатор №2", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .layout = kPins};

// The position in a table is the number stored in the layer: here 0 is flat and 1 volumetric.
// Reordering entries changes what a text selects.
constexpr const char* kStyles[] = {"Плоский", "Объемный"};
// 0 puts the labels inside the ticks and 1 outside, as Dial::placement expects.
constexpr const char* kPlacements[] = {"Числа под рисками", "Числа над рисками"};
// Must stay in the order of the ZoneKind enumeration, because the index is stored as the kind.
constexpr const char* kZoneKinds[] = {"Отсутствует",           "Отдельно градиентная",  "Отдельно четкие границы",
                                      "Отдельно только красная", "На рисках",           "На рисках только красная"};
// The index is one less than the number in the text: the second entry is style 1 in
// Needle::Render, and the first takes its default branches.
constexpr const char* kNeedleStyles[] = {"Стиль_1", "Стиль_2", "Стиль_3", "Стиль_4", "Стиль_5", "Стиль_6", "Стиль_7"};
// Here the index is not the stored number. The table only limits which names are accepted;
// FontStyleFromName supplies the value.
constexpr const char* kFontStyles[] = {"FontStyleRegular",    "FontStyleBold",      "FontStyleItalic",
                                       "FontStyleBoldItalic", "FontStyleUnderline", "FontStyleStrikeout"};

// Compares the whole text byte by byte, so case, blanks and encoding must match. An unknown text
// gives -1, which the setters take as a sign to keep the present setting.
template <std::size_t N>
int Find(const char* const (&names)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return -1;
}
// The reverse of Find; a number outside the table gives an empty text instead of reading past its
// end.
template <std::size_t N>
std::string NameOf(const char* const (&names)[N], int v) {
    return v >= 0 && static_cast<std::size_t>(v) < N ? names[v] : "";
}

// The decimal text-to-integer conversion: leading blanks and a sign, the leading digits, 0 for none.
std::int32_t TextToInt(const std::string& text) {
    // strtoll stops at the first character that is not a digit and saturates on overflow, and the
    // clamp then brings the result into 32 bits: "12abc" gives 12, "abc" gives 0, and "9999999999"
    // gives 2147483647.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Defines a getter and a setter for one field of one layer. Layer::Set does the comparison, so an
// equal value keeps the image, while Changed is called either way. Values are stored unchecked;
// the limits are applied where the layers render.
#define GAUGE_NUMBER(Name, Type, layer, field)                      \
    Type Get##Name() { return static_cast<Type>(gauge_.layer.field); } \
    void Set##Name(Type v) {                                         \
        gauge_.layer.Set(gauge_.layer.field, v);                     \
        Changed();                                                   \
    }
// The same pair for switches, without the conversion to the property's type.
#define GAUGE_BOOL(Name, layer, field)                 \
    bool Get##Name() { return gauge_.layer.field; }    \
    void Set##Name(bool v) {                           \
        gauge_.layer.Set(gauge_.layer.field, v);       \
        Changed();                                     \
    }
// Colours cross the property boundary as a signed number holding a COLORREF, 0x00BBGGRR, and are
// kept as QColor. Pure red is 255, pure blue 16711680.
#define GAUGE_COLOUR(Name, layer, field)                                                                   \
    std::int32_t Get##Name() { return static_cast<std::int32_t>(orv::paint::ToColorRef(gauge_.layer.field)); } \
    void Set##Name(std::int32_t v) {                                                                       \
        gauge_.layer.Set(gauge_.layer.field, orv::paint::FromColorRef(static_cast<std::uint32_t>(v)));     \
        Changed();                                                                                         \
    }

// Connects the host's properties and the input pin to one Gauge. Nothing is painted in a setter: a
// change leaves a layer stale, and the next OnDraw lets Gauge::Draw render it again. Choices and a
// few numbers travel as text, so their setters translate before they store.
struct COrvGaugeCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvGaugeCtrl() : CIndicator(kShape, {260, 260}) {}

    float GetCurrentValue() { return gauge_.value; }
    // Unlike the pin, this works in edit mode too. The value belongs to no layer, so no image is
    // dropped here; Gauge::Draw notices that the angle differs and turns the needle.
    void SetCurrentValue(float v) {
        gauge_.value = v;
        Changed();
    }
    std::string GetStyle() { return NameOf(kStyles, gauge_.style); }
    // One text drives two layers: the ring's shading and the dial's. The glare follows by itself,
    // because Gauge::Draw derives its lean from the dial's setting.
    void SetStyle(const std::string& text) {
        const int s = Find(kStyles, text);
        if (s >= 0 && s != gauge_.style) {
            gauge_.style = s;
            gauge_.ring.Set(gauge_.ring.style, s);
            gauge_.dial.Set(gauge_.dial.volumetric, s);
        }
        Changed();
    }
    // In the properties below, colour2 is the body of the ring for GaugeColor but the face for
    // DialBackColor; the meaning of the shared Layer fields depends on the layer.
    GAUGE_BOOL(DrawBorder, ring, flag)
    GAUGE_COLOUR(BorderColor, ring, colour1)
    GAUGE_COLOUR(GaugeColor, ring, colour2)
    GAUGE_COLOUR(DialBackColor, dial, colour2)
    GAUGE_COLOUR(DigitsColor, dial, labelColour)
    GAUGE_COLOUR(BigLinesColor, dial, bigColour)
    GAUGE_COLOUR(LittleLinesColor, dial, littleColour)
    GAUGE_COLOUR(NeedleColor, needle, colour)
    GAUGE_COLOUR(UnderlineColor, dial, underlineColour)
    GAUGE_BOOL(UnderlineVisible, dial, underlineVisible)
    GAUGE_BOOL(DigitsVisible, dial, labelsVisible)
    GAUGE_NUMBER(BigLinesLength, std::int32_t, dial, bigLength)
    GAUGE_NUMBER(LittleLinesLength, std::int32_t, dial, littleLength)
    GAUGE_NUMBER(BiglinesWidth, std::int32_t, dial, bigWidth)
    GAUGE_NUMBER(LittleLinesWidth, std::int32_t, dial, littleWidth)
    GAUGE_NUMBER(UnderlineWidth, std::int32_t, dial, underlineWidth)
    GAUGE_NUMBER(NeedleLength, std::int32_t, needle, length)
    std::string GetNeedleWidth() { return std::to_string(gauge_.needle.divisor); }
    // The text holds a divisor, so a larger number makes a thinner needle: with a hub of 45, 6
    // gives a half-width of 7 and 9 gives 5. A text without digits stores 0, which the rendering
    // treats as 1.
    void SetNeedleWidth(const std::string& text) {
        gauge_.needle.Set(gauge_.needle.divisor, TextToInt(text));
        Changed();
    }
    // The angle and value limits may be set in either order. Dial::Compute swaps them at the next
    // render, so AngleFrom 300 with AngleTo 220 reads back as 220 and 300 afterwards.
    GAUGE_NUMBER(NeedleArrowWidth, std::int32_t, needle, tip)
    GAUGE_NUMBER(AngleFrom, std::int32_t, dial, angleFrom)
    GAUGE_NUMBER(AngleTo, std::int32_t, dial, angleTo)
    GAUGE_NUMBER(ValueFrom, float, dial, valueFrom)
    GAUGE_NUMBER(ValueTo, float, dial, valueTo)
    GAUGE_NUMBER(Multiplexor, std::int32_t, dial, multiplier)
    std::string GetFontStyle() {
        // Searches backwards from the number to the name by converting each name in turn; the
        // first match is returned.
        for (const char* name : kFontStyles)
            if (FontStyleFromName(name) == gauge_.dial.fontStyle) return name;
        return "";
    }
    void SetFontStyle(const std::string& text) {
        // The name is checked first, so FontStyleFromName is not asked about a text outside the
        // table.
        if (Find(kFontStyles, text) >= 0) gauge_.dial.Set(gauge_.dial.fontStyle, FontStyleFromName(text));
        Changed();
    }
    // Stored as given; Dial::Render limits the font size to 1 to 500 and the band's pen to at
    // least 1.
    GAUGE_NUMBER(FontSize, std::int32_t, dial, fontSize)
    GAUGE_NUMBER(WidthZoneLine, std::int32_t, dial, zoneWidth)
    float Percent(float degrees) {
        // The zones are kept in degrees and shown as shares of the dial's span. With a span of
        // 260, the default 78, 65 and 117 degrees read as 30, 25 and 45 percent. The subtraction
        // is done in double, so extreme angles cannot overflow an int.
        const double span = static_cast<double>(gauge_.dial.angleTo) - gauge_.dial.angleFrom;
        return span == 0 ? 0.0f : static_cast<float>(degrees / span * 100);
    }
    // The zone must be a field of the dial, since it is the dial's image that Set drops. Degrees
    // are stored, so a later change of the angles changes the percentage: 30 percent of 260 is 78
    // degrees, which reads as 43.3 percent once the span is 180. Set the angles first and the
    // percentages after them.
    void SetPercent(float& zone, float percent) {
        const double span = static_cast<double>(gauge_.dial.angleTo) - gauge_.dial.angleFrom;
        gauge_.dial.Set(zone, static_cast<float>(span / 100 * percent));
        Changed();
    }
    float GetRedZonePercent() { return Percent(gauge_.dial.red); }
    void SetRedZonePercent(float v) { SetPercent(gauge_.dial.red, v); }
    float GetYellowZonePercent() { return Percent(gauge_.dial.yellow); }
    void SetYellowZonePercent(float v) { SetPercent(gauge_.dial.yellow, v); }
    float GetGreenZonePercent() { return Percent(gauge_.dial.green); }
    void SetGreenZonePercent(float v) { SetPercent(gauge_.dial.green, v); }
    // The tone matters only to the gradient band, and there only from a span of 180 degrees up.
    GAUGE_COLOUR(GradientZoneColorTone, dial, zoneTone)
    std::string GetDigitsPos() { return NameOf(kPlacements, gauge_.dial.placement); }
    void SetDigitsPos(const std::string& text) {
        // An unknown text is ignored, so the index stored is one that NameOf can turn back into
        // its text.
        if (const int i = Find(kPlacements, text); i >= 0) gauge_.dial.Set(gauge_.dial.placement, i);
        Changed();
    }
    std::string GetLLVS() { return std::to_string(gauge_.dial.divisions); }
    // Little divisions between two big ticks; 0 and negative numbers are stored and read back, but
    // drawn as 1.
    void SetLLVS(const std::string& text) {
        gauge_.dial.Set(gauge_.dial.divisions, TextToInt(text));
        Changed();
    }
    std::string GetZoneDialType() { return NameOf(kZoneKinds, gauge_.dial.zoneKind); }
    void SetZoneDialType(const std::string& text) {
        if (const int i = Find(kZoneKinds, text); i >= 0) gauge_.dial.Set(gauge_.dial.zoneKind, i);
        Changed();
    }
    std::string GetNeedleStyle() { return NameOf(kNeedleStyles, gauge_.needle.style); }
    // The style selects outline, fill and pen in Needle::Render, and in Gauge::Draw whether the
    // hub lies under or over the needle.
    void SetNeedleStyle(const std::string& text) {
        if (const int i = Find(kNeedleStyles, text); i >= 0) gauge_.needle.Set(gauge_.needle.style, i);
        Changed();
    }

    // In a run the needle follows the value.
    void OnValue(float v) {
        // An equal value causes no redraw. NaN never equals itself, so each one redraws, and
        // ValueToAngle then rests the needle at the start of the dial.
        if (!Running() || v == gauge_.value) return;
        gauge_.value = v;
        Redraw();
    }

    void OnDraw(QPainter& painter) override {
        // lastPage_ is empty at first, so the first drawing passes the page colour on; later ones
        // do so only after it changed.
        if (!lastPage_ || *lastPage_ != m_backColor) {
            lastPage_ = m_backColor;
            gauge_.SetBackColor(orv::paint::FromColorRef(m_backColor));
        }
        const QSize size = PictureSize();
        // The layout follows the size in edit mode; a gauge first shown while
        // the project runs is laid out then.
        if (OnOperatorPage() && (!Running() || gauge_.Layout().isEmpty()) &&
            (gauge_.Layout().width() != size.width() || gauge_.Layout().height() != size.height()))
            gauge_.Resize(QRect(0, 0, size.width(), size.height()));
        // While no layout has been made the gauge's rectangle is empty, and this call returns
        // without painting.
        gauge_.Draw(painter);
    }

    // Holds the settings as well as the cached images; the properties have no copies of their own.
    orv::gauge::Gauge gauge_;
    // The page colour last handed to gauge_, empty before the first drawing.
    std::optional<std::uint32_t> lastPage_;
};

// Ties the pin to OnValue and each property number and name to its getter and setter. Automation
// clients find a property by this number or name, so keep both fixed when adding entries, odd
// spellings such as "BiglinesWidth" included.
ORV_BEGIN_MEMBERS(COrvGaugeCtrl, CIndicator)
ORV_ON(kValue, OnValue)
ORV_DISP_PROPERTY_EX(1, "CurrentValue", GetCurrentValue, SetCurrentValue)
ORV_DISP_PROPERTY_EX(2, "Style", GetStyle, SetStyle)
ORV_DISP_PROPERTY_EX(3, "DrawBorder", GetDrawBorder, SetDrawBorder)
ORV_DISP_PROPERTY_EX(4, "BorderColor", GetBorderColor, SetBorderColor)
ORV_DISP_PROPERTY_EX(5, "GaugeColor", GetGaugeColor, SetGaugeColor)
ORV_DISP_PROPERTY_EX(6, "DialBackColor", GetDialBackColor, SetDialBackColor)
ORV_DISP_PROPERTY_EX(7, "DigitsColor", GetDigitsColor, SetDigitsColor)
ORV_DISP_PROPERTY_EX(8, "BigLinesColor", GetBigLinesColor, SetBigLinesColor)
ORV_DISP_PROPERTY_EX(9, "LittleLinesColor", GetLittleLinesColor, SetLittleLinesColor)
ORV_DISP_PROPERTY_EX(10, "NeedleColor", GetNeedleColor, SetNeedleColor)
ORV_DISP_PROPERTY_EX(11, "UnderlineColor", GetUnderlineColor, SetUnderlineColor)
ORV_DISP_PROPERTY_EX(12, "UnderlineVisible", GetUnderlineVisible, SetUnderlineVisible)
ORV_DISP_PROPERTY_EX(13, "DigitsVisible", GetDigitsVisible, SetDigitsVisible)
ORV_DISP_PROPERTY_EX(14, "BigLinesLength", GetBigLinesLength, SetBigLinesLength)
ORV_DISP_PROPERTY_EX(15, "LittleLinesLength", GetLittleLinesLength, SetLittleLinesLength)
ORV_DISP_PROPERTY_EX(16, "BiglinesWidth", GetBiglinesWidth, SetBiglinesWidth)
ORV_DISP_PROPERTY_EX(17, "LittleLinesWidth", GetLittleLinesWidth, SetLittleLinesWidth)
ORV_DISP_PROPERTY_EX(18, "UnderlineWidth", GetUnderlineWidth, SetUnderlineWidth)
ORV_DISP_PROPERTY_EX(19, "NeedleLength", GetNeedleLength, SetNeedleLength)
ORV_DISP_PROPERTY_EX(20, "NeedleWidth", GetNeedleWidth, SetNeedleWidth)
ORV_DISP_PROPERTY_EX(21, "NeedleArrowWidth", GetNeedleArrowWidth, SetNeedleArrowWidth)
ORV_DISP_PROPERTY_EX(22, "AngleFrom", GetAngleFrom, SetAngleFrom)
ORV_DISP_PROPERTY_EX(23, "AngleTo", GetAngleTo, SetAngleTo)
ORV_DISP_PROPERTY_EX(24, "ValueFrom", GetValueFrom, SetValueFrom)
ORV_DISP_PROPERTY_EX(25, "ValueTo", GetValueTo, SetValueTo)
ORV_DISP_PROPERTY_EX(26, "Multiplexor", GetMultiplexor, SetMultiplexor)
ORV_DISP_PROPERTY_EX(27, "FontStyle", GetFontStyle, SetFontStyle)
ORV_DISP_PROPERTY_EX(28, "FontSize", GetFontSize, SetFontSize)
ORV_DISP_PROPERTY_EX(29, "WidthZoneLine", GetWidthZoneLine, SetWidthZoneLine)
ORV_DISP_PROPERTY_EX(30, "RedZonePercent", GetRedZonePercent, SetRedZonePercent)
ORV_DISP_PROPERTY_EX(31, "YellowZonePercent", GetYellowZonePercent, SetYellowZonePercent)
ORV_DISP_PROPERTY_EX(32, "GreenZonePercent", GetGreenZonePercent, SetGreenZonePercent)
ORV_DISP_PROPERTY_EX(33, "GradientZoneColorTone", GetGradientZoneColorTone, SetGradientZoneColorTone)
ORV_DISP_PROPERTY_EX(34, "DigitsPos", GetDigitsPos, SetDigitsPos)
ORV_DISP_PROPERTY_EX(35, "LLVS", GetLLVS, SetLLVS)
ORV_DISP_PROPERTY_EX(36, "ZoneDialType", GetZoneDialType, SetZoneDialType)
ORV_DISP_PROPERTY_EX(37, "NeedleStyle", GetNeedleStyle, SetNeedleStyle)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGaugeCtrl)
