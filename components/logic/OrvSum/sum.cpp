// The sum block: first + second.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

// Builds the whole block from a Spec and the expression a + b, so 5 and 3 give 8. Spec stays
// parenthesised because its commas would otherwise separate macro arguments.
ORV_TWO_OPERAND_BLOCK(COrvSumCtrl,
                      (Spec{.stem = "Сложение",
                            .outComment = "На выходе сумма чисел",
                            .pull = PullAnswer::WhenInputsReady,
                            .recordsArrivals = true,
                            .setterRecords = true}),
                      a + b)

ORV_COMPONENT_CLASS(COrvSumCtrl)
