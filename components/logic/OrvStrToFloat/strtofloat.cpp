// String to number: the number a text starts with ("12.5abc" is 12.5, with a
// point whatever the locale), 0 when there is none.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Строка", .comment = "Текстовая информация", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Число", .comment = "Число", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_SIGNAL,
     .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (строка - число)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .pins = kPins,
                                 .managerPin = false};

struct COrvStrToFloatCtrl : CLogicBlock {
    COrvStrToFloatCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SendFloat(2, textconv::ScanFloat(text));
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
};

ORV_COMPONENT_CLASS(COrvStrToFloatCtrl)
