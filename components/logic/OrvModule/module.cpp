// The module block: the absolute value of its input, recorded for pulls.
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "На вход подается операнд", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Выход", .comment = "На выходе модуль числа", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Модуль",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .pins = kPins,
                                 .managerPin = false};

class COrvModuleCtrl : public CLogicBlock {
public:
    COrvModuleCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const float v = AsFloat(value, valueType, text);
            RecordFloat(1, v, text);
            result_ = std::fabs(v);
            RecordFloat(2, result_);
            SendFloat(2, result_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

private:
    float result_ = 0;
};

ORV_COMPONENT_CLASS(COrvModuleCtrl)
