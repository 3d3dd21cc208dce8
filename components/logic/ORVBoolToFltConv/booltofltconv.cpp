// The logic-to-number converter: while running, a logical input of exactly 1
// sends the number for true, anything else the number for false; with
// repeats off, an input equal to the last one sends nothing.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Bool", .comment = "Истина или ложь", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT},
    {.id = 2, .name = "Float", .comment = "Соответствующее входному значению число", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (логика - число)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .pins = kPins};

class CORVBoolToFltConvCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kNoInput = 2;

    CORVBoolToFltConvCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && Running()) {
            const std::int32_t v = AsInt(value, valueType, text);
            if (repeat_ || v != last_) {
                last_ = v;
                SendFloat(2, v == 1 ? trueValue_ : falseValue_);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

private:
    void ForgetLast() { last_ = kNoInput; }

    float trueValue_ = 1.0f;
    float falseValue_ = 0.0f;
    bool repeat_ = true;
    std::int32_t last_ = kNoInput;  // the last input; kNoInput before the first
};

ORV_BEGIN_MEMBERS(CORVBoolToFltConvCtrl, CLogicBlock)
ORV_PROPERTY(1, "TrueConvertion", trueValue_, "Число, соответствующее Истине", 1.0f, .since = 0x10000)
ORV_PROPERTY(2, "FalseConvertion", falseValue_, "Число, соответствующее Лжи", 0.0f, .since = 0x10000)
ORV_PROPERTY_NOTIFY(3, "RepeatData", repeat_, "Реакция на повторные данные", true, ForgetLast, .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVBoolToFltConvCtrl)
