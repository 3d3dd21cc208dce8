// The NOT gate: 1 for an input of 0, else 0. The input and the result are
// recorded, so a pull of the output resends the last result.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Операнд", .comment = "Входное значение", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "! Операнд", .comment = "Логическая инверсия входного значения", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Операция Не",
                                 .sides = {.left = true, .right = true},
                                 .width = 75,
                                 .height = 40,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .managerPin = false,
                                 .exchangeBookkeeping = false};

struct COrvLogicalNotCtrl : CLogicBlock {
    COrvLogicalNotCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const std::int32_t v = AsInt(value, valueType, text);
            const std::int32_t result = v == 0 ? 1 : 0;
            RecordInt(1, v, text);
            RecordInt(2, result, text);
            SendInt(2, result);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
};

ORV_COMPONENT_CLASS(COrvLogicalNotCtrl)
