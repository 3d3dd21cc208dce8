// The comparison block: 1 when the first operand is not less than the second.
// It records operands and result for pulls, answers a pull once both inputs
// hold values, and starts in the second run-start pass.
#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

ORV_TWO_OPERAND_BLOCK(COrvComparisonCtrl,
                      (Spec{.stem = "Сравнение",
                            .outComment = "На выходе результат сравнения чисел",
                            .outPinType = orv::proto::OUT_BOOL,
                            .outValueType = orv::proto::VALUE_INT,
                            .outFlagB = false,
                            .pull = PullAnswer::WhenBothHold,
                            .recordsArrivals = true,
                            .recordsArrivingText = true,
                            .recordsResult = true,
                            .setterRecords = true,
                            .setterSends = true,
                            .queOnRun = 2}),
                      a >= b ? 1.0f : 0.0f)

ORV_COMPONENT_CLASS(COrvComparisonCtrl)
