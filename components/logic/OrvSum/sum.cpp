// The sum block: first + second.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

ORV_TWO_OPERAND_BLOCK(COrvSumCtrl, (Texts{.stem = "Сложение", .outComment = "На выходе сумма чисел"}),
                      PullAnswer::WhenInputsReady, true, a + b)

ORV_COMPONENT_CLASS(COrvSumCtrl)
