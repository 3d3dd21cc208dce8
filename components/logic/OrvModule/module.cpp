// The module block: the absolute value of its input, recorded for pulls.
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход", .comment = "На вход подается операнд", .multiLink = true}};
constexpr orv::kit::Out<float> kOut{
    {.id = 2, .name = "Выход", .comment = "На выходе модуль числа", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Модуль",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .managerPin = false,
                                 .layout = kPins};

class COrvModuleCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvModuleCtrl() : CLogicBlock(kShape) {}

private:
    void OnValue(float v, const orv::kit::Arrival& a) {
        Record(kIn, v, a.text());
        result_ = std::fabs(v);
        Record(kOut, result_);
        Send(kOut, result_);
    }

    float result_ = 0;
};

ORV_BEGIN_MEMBERS(COrvModuleCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvModuleCtrl)
