// The power block: first raised to second, in double precision.
#include <cmath>

#include "components/logic/common/twooperand.h"
#include "framework/glue/module.h"

ORV_TWO_OPERAND_BLOCK(COrvDegreeCtrl,
                      (Spec{.stem = "Степень",
                            .in1Name = "Число",
                            .in1Comment = "На вход подается число, возводимое в степень",
                            .in2Name = "Степень",
                            .in2Comment = "На вход подается степень, в которую будет возводиться число",
                            .outComment = "На выходе первый операнд в степени второго"}),
                      static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))))

ORV_COMPONENT_CLASS(COrvDegreeCtrl)
