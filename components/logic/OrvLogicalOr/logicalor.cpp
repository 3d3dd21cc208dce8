// The OR gate of two inputs: 1 when either input is non-zero.
#include "components/logic/common/gates.h"
#include "framework/glue/module.h"

ORV_TWO_INPUT_GATE(COrvLogicalOrCtrl,
                   (Texts{.stem = "Операция ИЛИ",
                          .in1Name = "Операнд 1",
                          .in1Comment = "Первый операнд",
                          .in2Name = "Операнд 2",
                          .in2Comment = "Второй операнд",
                          .outName = "Значение",
                          .outComment = "Логическое \"ИЛИ\" 1 и 2 операнда",
                          .height = 50}),
                   (a != 0 || b != 0) ? 1 : 0)

ORV_COMPONENT_CLASS(COrvLogicalOrCtrl)
