// The label: a line of text on the operator page that arrives on its input and
// goes on at once on its output, followed by the component's help text while the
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

constexpr orv::kit::In<std::string> kInput{{.id = 1,
                                            .name = "Вход",
                                            .comment = "На вход подается строка - надпись метки",
                                            .value = VALUE_INT,
                                            .multiLink = true}};
constexpr orv::kit::Out<std::string> kOutput{{.id = 2,
                                              .name = "Выход",
                                              .comment = "На выход подается строка - надпись метки",
                                              .value = VALUE_INT,
                                              .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kInput, &kOutput};
constexpr orv::kit::Shape kShape{.displayName = "Метка", .sides = {.left = true, .right = true}, .width = 180,
                                 .height = 45, .version = 0x30000, .layout = kPins};

}  // namespace

class COrvLabelTextCtrl : public CTextBase {
    ORV_DECLARE_MEMBERS()
public:
    COrvLabelTextCtrl() : CTextBase(kShape, "Текст метки", 0xFFFFFF) {}

    // TextColor is the background here, stored as "Цвет фона".
    std::int32_t GetTextColor() { return background_; }
    void SetTextColor(std::int32_t v) { Store(background_, v); }
    void SendText() { Send(kOutput, orv::WithHelpText(text_, sHelpString)); }

    // The text that arrives is shown and goes on at once.
    void OnInput(const std::string& text) {
        text_ = text;
        Redraw();
        SendText();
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
ORV_ON(kInput, OnInput)
ORV_PROP_EX(5, "String", GetString, SetString, text_, "Строка пометки")
ORV_PROP_EX(4, "TextColor", GetTextColor, SetTextColor, background_, "Цвет фона")
ORV_KEPT(ink_, "Цвет текста")
ORV_PROP_EX(3, "Transparent", GetTransparent, SetTransparent, transparent_, "Прозрачность")
ORV_PROP_EX(1, "TextSize", GetTextSize, SetTextSize, size_, "Размер цифр", .since = 0x10001)
ORV_PROP_EX(2, "TextStyle", GetTextStyle, SetTextStyle, style_, "Стиль текста", .since = 0x10001)
ORV_PROP_EX(6, "Alignment", GetAlignment, SetAlignment, alignment_, kAlignmentName, .since = 0x10001)
ORV_PROP_EX(7, "Frame", GetFrame, SetFrame, framed_, "Надпись в рамке", .since = 0x10001)
ORV_DISP_METHOD(8, "SendText", SendText)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLabelTextCtrl)
