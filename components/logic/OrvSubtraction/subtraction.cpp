// The subtraction block: first - second.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

// Operand order matters here: 5 and 3 give 2, while 3 and 5 give -2. The parentheses around Spec
// keep its commas from splitting the macro's arguments.
ORV_TWO_OPERAND_BLOCK(COrvSubtractionCtrl,
                      (Spec{.stem = "Вычитание",
                            .outComment = "На выходе разность чисел",
                            .pull = PullAnswer::WhenFirstHolds,
                            .recordsArrivals = true}),
                      a - b)

ORV_COMPONENT_CLASS(COrvSubtractionCtrl)
