// The logic-to-number converter: while running, a logical input of exactly 1
// sends the number for true, anything else the number for false; with
// repeats off, an input equal to the last one sends nothing.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<std::int32_t> kBool{{.id = 1, .name = "Bool", .comment = "Истина или ложь"}};
constexpr orv::kit::Out<float> kFloat{
    {.id = 2, .name = "Float", .comment = "Соответствующее входному значению число", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kBool, &kFloat};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (логика - число)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

class CORVBoolToFltConvCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kNoInput = 2;

    CORVBoolToFltConvCtrl() : CLogicBlock(kShape) {}

private:
    void OnBool(std::int32_t v) {
        if (!Running() || (!repeat_ && v == last_)) return;
        last_ = v;
        Send(kFloat, v == 1 ? trueValue_ : falseValue_);
    }
    void ForgetLast() { last_ = kNoInput; }

    float trueValue_ = 1.0f;
    float falseValue_ = 0.0f;
    bool repeat_ = true;
    std::int32_t last_ = kNoInput;  // the last input; kNoInput before the first
};

ORV_BEGIN_MEMBERS(CORVBoolToFltConvCtrl, CLogicBlock)
ORV_ON(kBool, OnBool)
ORV_PROP(1, "TrueConvertion", trueValue_, "Число, соответствующее Истине", .since = 0x10000)
ORV_PROP(2, "FalseConvertion", falseValue_, "Число, соответствующее Лжи", .since = 0x10000)
ORV_PROP_NOTIFY(3, "RepeatData", repeat_, "Реакция на повторные данные", ForgetLast, .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVBoolToFltConvCtrl)
