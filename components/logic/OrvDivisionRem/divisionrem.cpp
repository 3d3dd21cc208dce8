// The remainder block: both operands truncated toward zero to 32-bit integers,
// then the remainder with the sign of the dividend. A divisor below 1 in
// magnitude (or NaN) gives 0.
#include <cmath>

#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

namespace {
float remainder(float a, float b) {
    if (!(std::fabs(b) >= 1.0f)) return 0.0f;
    // In 64 bits: INT32_MIN % -1 has a result there.
    const std::int64_t n = CLogicBlock::TruncToInt(a), d = CLogicBlock::TruncToInt(b);
    return static_cast<float>(n % d);
}
}  // namespace

ORV_TWO_OPERAND_BLOCK(COrvDivisionRemCtrl,
                      (Spec{.stem = "Остаток от деления", .outComment = "На выходе остаток от деления чисел"}),
                      remainder(a, b))

ORV_COMPONENT_CLASS(COrvDivisionRemCtrl)
