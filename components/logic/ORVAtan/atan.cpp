// The arctangent block: the angle of the point (X, Y) in degrees, in
// (-180, 180]: 0 along +X, 90 along +Y, 180 along -X, -90 along -Y; 0 for the origin.
#include <cmath>
#include <numbers>

#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

namespace {
float angle(float x, float y) {
    if (y == 0.0f) y = 0.0f;  // -0 lies on the axis too: the negative X axis is 180, not -180
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / std::numbers::pi);
}
}  // namespace

ORV_TWO_OPERAND_BLOCK(CORVAtanCtrl,
                      (Spec{.stem = "Арктангенс",
                            .in1Name = "Вход X",
                            .in1Comment = "На вход подается координата X",
                            .in2Name = "Вход Y",
                            .in2Comment = "На вход подается координата Y",
                            .outComment = "На выходе арктангенс операнда",
                            .outFlagB = false}),
                      angle(a, b))

ORV_COMPONENT_CLASS(CORVAtanCtrl)
