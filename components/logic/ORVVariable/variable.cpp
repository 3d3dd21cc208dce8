// The variable: keeps the last float that arrived (or was set), passes it on
// at once and answers pulls with it.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Знач. {Yn}", .comment = "Вход", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Знач. {Yn}", .comment = "Выход", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{
    .displayName = "Переменная", .sides = {.left = true, .right = true}, .width = 75, .height = 45, .pins = kPins};

class CORVVariableCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVVariableCtrl() : CLogicBlock(kShape) {}

    // Not persisted: a project starts with 0.
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        RecordFloat(1, v);
        SendFloat(2, v);
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            value_ = AsFloat(value, valueType, text);
            RecordFloat(1, value_, text);
            SendFloat(2, value_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmptyInputs({1});
        if (Holds(1)) SendFloat(2, Pin(1)->floatValue);
        return 0;
    }

private:
    float value_ = 0.0f;
};

ORV_BEGIN_MEMBERS(CORVVariableCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVVariableCtrl)
