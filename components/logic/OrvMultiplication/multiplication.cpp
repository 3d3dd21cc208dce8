// The multiplication block: first * second. Its second reaction flag is
// published as "SecondRection".
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

class COrvMultiplicationCtrl : public CTwoOperandBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvMultiplicationCtrl()
        : CTwoOperandBlock(Spec{.stem = "Умножение",
                                .outComment = "На выходе произведение чисел",
                                .pull = PullAnswer::WhenInputsReady,
                                .recordsArrivals = true,
                                .setterRecords = true}) {}
    float Compute(float a, float b) const override { return a * b; }
};

ORV_BEGIN_MEMBERS(COrvMultiplicationCtrl, CTwoOperandBlock)
ORV_DISP_PROPERTY_EX(2, "SecondRection", GetSecondReaction, SetSecondReaction)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMultiplicationCtrl)
