// The logarithm block: the logarithm of second to the base first; 0 unless
// both are positive and the base is not 1.
#include <cmath>

#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

class COrvLogarithmCtrl : public CTwoOperandBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvLogarithmCtrl()
        : CTwoOperandBlock(Spec{.stem = "Логарифм",
                                .outComment = "На выходе логарифм второго операнда по основанию первого"}) {}
    float Compute(float a, float b) const override {
        if (!(a > 0.0f && b > 0.0f && a != 1.0f)) return 0.0f;
        return static_cast<float>(std::log10(b)) / static_cast<float>(std::log10(a));
    }
    float GetValue() { return result_; }
    void SetValue(float) { SetModifiedFlag(); }
};

ORV_BEGIN_MEMBERS(COrvLogarithmCtrl, CTwoOperandBlock)
ORV_DISP_PROPERTY_EX(5, "value", GetValue, SetValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLogarithmCtrl)
