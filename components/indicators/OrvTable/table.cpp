// The digital indicator: the value on its pin as text on a framed panel, in
// decimal with 0 to 6 decimals, in octal or in hexadecimal.
#include <QPainter>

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
constexpr orv::kit::Shape kShape{.displayName = "Цифровой индикатор", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .queOnRun = 3, .layout = kPins};

// Indexed by valueType_: 0 octal, 1 decimal, 2 hexadecimal. The ValueType property passes these
// very texts in and out, so callers depend on the exact spelling.
constexpr const char* kFormNames[] = {"Восьмиричный", "Десятичный", "Шестнадцатиричный"};

}  // namespace

// A new value or precision goes through Format, which caches the text in shown_. OnDraw paints
// that cached text and does no formatting itself, so code that alters value_ or digits_ has to
// call Format before the panel can show the change.
struct COrvTableCtrl : CIndicator {
    ORV_DECLARE_MEMBERS()
    COrvTableCtrl() : CIndicator(kShape, {100, 40}) {}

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
    std::string GetDigits() { return std::string(orv::ind::DigitsText(digits_)); }
    void SetDigits(const std::string& text) {
        // An unrecognised text leaves digits_ as it was; the formatting and the modified flag
        // follow all the same.
        if (auto d = orv::ind::DigitsFromText(text)) digits_ = *d;
        Format();
        SetModifiedFlag();
    }
    // A stored number other than 0 or 1 reads as the third name, which keeps the index inside the
    // array: 7 gives index 2.
    std::string GetValueType() { return kFormNames[valueType_ == 0 || valueType_ == 1 ? valueType_ : 2]; }
    void SetValueType(const std::string& text) {
        // The names are compared exactly, and a text that matches neither of the first two selects
        // 2.
        valueType_ = text == kFormNames[0] ? 0 : text == kFormNames[1] ? 1 : 2;
        SetModifiedFlag();
    }

    void OnNumber(float v, const orv::kit::Arrival& a) {
        value_ = TakeValue(enable_, v, a);
        Format();
    }

    // The shown text in the present form; a form or a number of decimals out
    // of range keeps the old text.
    void Format() {
        // FormatNumber may give no text, hence the test; before its first success the panel goes
        // on showing the initial stars of shown_.
        if (auto text = orv::ind::FormatNumber(value_, valueType_, digits_)) shown_ = std::move(*text);
        // In design mode the cached text is still brought up to date, only without a repaint.
        if (m_viewMode != VIEW_DESIGN) Redraw();
    }

    void OnDraw(QPainter& painter) override {
        if (!OnOperatorPage()) return;
        const QRect bounds(QPoint(0, 0), PictureSize());
        orv::ind::DrawFramedPanel(painter, bounds, orv::paint::FromColorRef(static_cast<std::uint32_t>(backColor_)));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(orv::paint::MakeFont("Arial", textSize_, FontStyleFromName(textStyle_)));
        // The colour is picked at paint time, so switching enable_ needs a repaint but no new
        // text. Only the text changes colour; the panel keeps backColor_.
        painter.setPen(orv::paint::FromColorRef(static_cast<std::uint32_t>(enable_ ? textColor_ : inactiveColor_)));
        orv::paint::DrawText(painter, orv::ind::PanelTextBox(bounds), QString::fromStdString(shown_),
                             orv::paint::Place::Centre, orv::paint::Place::Centre);
    }

    std::int32_t backColor_ = 0x007F7F;
    std::int32_t textColor_ = 0;
    std::int32_t digits_ = 1;
    float value_ = 0.0f;
    std::string shown_ = "* * *";
    std::int32_t textSize_ = 14;
    std::string textStyle_ = "FontStyleBoldItalic";
    bool enable_ = true;
    std::int32_t inactiveColor_ = 0xC0C0C0;
    std::int32_t valueType_ = 1;
};

// The colours, the style and Enable are tied straight to their fields with Redraw beside them,
// since OnDraw reads those fields afresh. Digits and ValueType go through methods because they are
// texts outside and numbers inside.
ORV_BEGIN_MEMBERS(COrvTableCtrl, CIndicator)
ORV_ON(kNumber, OnNumber)
ORV_DISP_METHOD(1, "ResetValue", ResetValue)
ORV_DISP_PROPERTY_EX(2, "IndValue", GetIndValue, SetIndValue)
ORV_PROP_NOTIFY(3, "BackColor", backColor_, "Цвет Фона", Redraw, .since = 0x10000)
ORV_PROP_NOTIFY(4, "TextColor", textColor_, "Цвет текста", Redraw, .since = 0x10000)
ORV_PROP_EX(7, "Digits", GetDigits, SetDigits, digits_, "Точность", .since = 0x10000)
ORV_PROP_EX(5, "TextSize", GetTextSize, SetTextSize, textSize_, "Размер цифр", .since = 0x10001)
ORV_PROP_NOTIFY(6, "TextStyle", textStyle_, "Стиль текста", Redraw, .since = 0x10001)
ORV_PROP_NOTIFY(8, "Enable", enable_, "Активность", Redraw, .since = 0x10001)
ORV_PROP_NOTIFY(9, "InactiveColor", inactiveColor_, "Цвет текста в неактивном состоянии", Redraw, .since = 0x10001)
ORV_PROP_EX(10, "ValueType", GetValueType, SetValueType, valueType_, "Тип отображаемого значения", .since = 0x10003)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTableCtrl)
