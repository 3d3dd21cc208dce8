// The label: a line of text on the operator page that arrives on pin 1 and
// goes on at once on pin 2, followed by the component's help text while the
// program keeps that form (framework/helptext.h).

#include <QPainter>

#include "components/controls/common/label.h"
#include "framework/glue/module.h"
#include "framework/helptext.h"
#include "framework/painting.h"
#include "framework/visual.h"

using namespace orv::proto;
using namespace orv::controls;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "На вход подается строка - надпись метки", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_STRING, .value = VALUE_INT, .multiLink = true, .hostMark = false},
    {.id = 2, .name = "Выход", .comment = "На выход подается строка - надпись метки", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_STRING, .value = VALUE_INT, .multiLink = true, .hostMark = false}};
constexpr orv::kit::Shape kShape{.displayName = "Метка", .sides = {.left = true, .right = true}, .width = 180,
                                 .height = 45, .version = 0x30000, .pins = kPins};

}  // namespace

class COrvLabelTextCtrl : public CTextBase {
    ORV_DECLARE_MEMBERS()
public:
    COrvLabelTextCtrl() : CTextBase(kShape, "Текст метки", 0xFFFFFF) {}

    // TextColor is the background here, stored as "Цвет фона".
    std::int32_t GetTextColor() { return background_; }
    void SetTextColor(std::int32_t v) { Store(background_, v); }
    void SendText() { COrvBasicOle::SendText(2, orv::WithHelpText(text_, sHelpString)); }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            text_ = text;
            Redraw();
            SendText();
        }
        return CTextBase::RefreshData(sender, pinId, text, value, valueType);
    }

protected:
    int OnCreateBlock() override {
        SetStandardSize(180, 45, 120, 30, true);
        return 0;
    }
    void OnTextSet() override { SendText(); }
    void OnDraw(QPainter& p) override {
        if (m_viewMode == VIEW_OPERATOR) DrawText(p, QColor(0, 0, 0));
    }

private:
    std::int32_t ink_ = 0;  // kept for the project, not drawn
};

ORV_BEGIN_MEMBERS(COrvLabelTextCtrl, CTextBase)
ORV_PROPERTY_EX(5, "String", GetString, SetString, text_, "Строка пометки", "Текст метки")
ORV_PROPERTY_EX(4, "TextColor", GetTextColor, SetTextColor, background_, "Цвет фона", 0xFFFFFF)
ORV_PERSISTED(ink_, "Цвет текста", 0)
ORV_PROPERTY_EX(3, "Transparent", GetTransparent, SetTransparent, transparent_, "Прозрачность", true)
ORV_PROPERTY_EX(1, "TextSize", GetTextSize, SetTextSize, size_, "Размер цифр", 12, .since = 0x10001)
ORV_PROPERTY_EX(2, "TextStyle", GetTextStyle, SetTextStyle, style_, "Стиль текста", "FontStyleItalic",
                .since = 0x10001)
ORV_PROPERTY_EX(6, "Alignment", GetAlignment, SetAlignment, alignment_, kAlignmentName, "По левому краю",
                .since = 0x10001)
ORV_PROPERTY_EX(7, "Frame", GetFrame, SetFrame, framed_, "Надпись в рамке", false, .since = 0x10001)
ORV_DISP_METHOD(8, "SendText", SendText)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLabelTextCtrl)
