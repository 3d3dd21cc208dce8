// The AND gate of two inputs: the bitwise AND of the two integers, so 1 and 1
// give 1 but 2 and 1 give 0.
#include "components/logic/common/gates.h"
#include "framework/glue/module.h"

ORV_TWO_INPUT_GATE(COrvLogicalAndCtrl,
                   (Texts{.stem = "Операция И",
                          .in1Name = "Вход 1",
                          .in1Comment = "1 операнд",
                          .in2Name = "Вход 2",
                          .in2Comment = "2 операнд",
                          .outName = "Результат",
                          .outComment = "Результат логической операции \"И\"",
                          .height = 52,
                          .echoesInputs = true}),
                   a & b)

ORV_COMPONENT_CLASS(COrvLogicalAndCtrl)
