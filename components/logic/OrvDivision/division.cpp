// The division block: first / second; a zero divisor gives 0.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

ORV_TWO_OPERAND_BLOCK(COrvDivisionCtrl, (Spec{.stem = "Деление", .outComment = "На выходе частное чисел"}),
                      b == 0.0f ? 0.0f : a / b)

ORV_COMPONENT_CLASS(COrvDivisionCtrl)
