// The equality block: 1 when both operands are equal floats.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

ORV_TWO_OPERAND_BLOCK(COrvEqualCtrl,
                      (Spec{.stem = "Сравнение",
                            .outComment = "На выходе результат сравнения чисел",
                            .outPinType = orv::proto::OUT_BOOL,
                            .outValueType = orv::proto::VALUE_INT,
                            .outFlagB = false,
                            .setterSends = true}),
                      a == b ? 1.0f : 0.0f)

ORV_COMPONENT_CLASS(COrvEqualCtrl)
