// The variable: keeps the last float that arrived (or was set), passes it on
// at once and answers pulls with it.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Знач. {Yn}", .comment = "Вход", .multiLink = true}};
constexpr orv::kit::Out<float> kOut{{.id = 2, .name = "Знач. {Yn}", .comment = "Выход", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{
    .displayName = "Переменная", .sides = {.left = true, .right = true}, .width = 75, .height = 45, .layout = kPins};

class CORVVariableCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVVariableCtrl() : CLogicBlock(kShape) {}

    // Not persisted: a project starts with 0.
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        Record(kIn, v);
        Send(kOut, v);
        SetModifiedFlag();
    }

private:
    void OnValue(float v, const orv::kit::Arrival& a) {
        value_ = v;
        Record(kIn, value_, a.text());
        Send(kOut, value_);
    }
    void OnPull() {
        PullEmpty(kIn);
        if (Holds(kIn)) Send(kOut, Pin(kIn)->floatValue);
    }

    float value_ = 0.0f;
};

ORV_BEGIN_MEMBERS(CORVVariableCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_ON_PULL(kOut, OnPull)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVVariableCtrl)
