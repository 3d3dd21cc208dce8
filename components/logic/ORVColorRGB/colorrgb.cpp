// The colour block: red, green and blue packed into one colour number
// (blue * 65536 + green * 256 + red, each its low byte), sent as a float.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Red", .comment = "Red", .x = 0, .y = 0.25f, .direction = PIN_INPUT, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Green", .comment = "Green", .x = 0, .y = 0.5f, .direction = PIN_INPUT, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    {.id = 3, .name = "Blue", .comment = "Blue", .x = 0, .y = 0.75f, .direction = PIN_INPUT, .type = IN_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true},
    // Declared as an integer output; its values travel as floats.
    {.id = 4, .name = "Цвет", .comment = "На выходе число, определяющее цвет в формате RGB", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Преобразование цвета",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 68,
                                 .pins = kPins,
                                 .managerPin = false};

class CORVColorRGBCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVColorRGBCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId >= 1 && pinId <= 3) {
            (pinId == 1 ? red_ : pinId == 2 ? green_ : blue_) = AsInt(value, valueType, text);
            SendColour();
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

private:
    // A component set through its property is sent while running; none is persisted.
    void OnComponentSet() {
        if (Running()) SendColour();
    }
    void SendColour() {
        const std::uint32_t colour = (static_cast<std::uint32_t>(blue_) & 0xFF) << 16 |
                                     (static_cast<std::uint32_t>(green_) & 0xFF) << 8 |
                                     (static_cast<std::uint32_t>(red_) & 0xFF);
        SendFloat(4, static_cast<float>(colour));
    }

    std::int32_t red_ = 0;
    std::int32_t green_ = 0;
    std::int32_t blue_ = 0;
};

ORV_BEGIN_MEMBERS(CORVColorRGBCtrl, CLogicBlock)
ORV_DISP_MEMBER(1, "Red", red_, &ThisClass::OnComponentSet)
ORV_DISP_MEMBER(2, "Green", green_, &ThisClass::OnComponentSet)
ORV_DISP_MEMBER(3, "Blue", blue_, &ThisClass::OnComponentSet)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVColorRGBCtrl)
