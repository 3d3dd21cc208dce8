// The increment block: a counter that a pulse of 1 advances by the step and
// a reset of 1 sets to 0; a value on the first input sets it silently.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "На вход подается значение", .x = 0, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Импульс", .comment = "Импульс", .x = 0, .y = 0.5f, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Выход", .comment = "На выходе результат инкрементирования", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 4, .name = "Сброс", .comment = "Сброс", .x = 0, .y = 0.75f, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Инкрементирование",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .pins = kPins};

class COrvIncrementCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvIncrementCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        switch (pinId) {
        case 1: value_ = AsFloat(value, valueType, text); break;
        case 2:
            if (AsInt(value, valueType, text) == 1) {
                value_ += step_;
                SendFloat(3, value_);
            }
            break;
        case 4:
            if (AsInt(value, valueType, text) == 1) {
                value_ = 0.0f;
                SendFloat(3, value_);
            }
            break;
        default: break;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

private:
    float value_ = 0;  // the count; not persisted
    float step_ = 0;
};

ORV_BEGIN_MEMBERS(COrvIncrementCtrl, CLogicBlock)
ORV_DISP_MEMBER(1, "Value", value_, nullptr)
ORV_PROPERTY(2, "Step", step_, "Шаг инкрементирования", 1.0f, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvIncrementCtrl)
