// The AND gate of N inputs: 1 when every input is non-zero.
#include "components/logic/common/polygates.h"
#include "framework/glue/module.h"

ORV_MULTI_INPUT_GATE(COrvLogicalAndPolyCtrl, (Texts{.stem = "Операция И (множественное)",
                                                    .outComment = "Результат логической операции \"И\"",
                                                    .all = true}))

ORV_COMPONENT_CLASS(COrvLogicalAndPolyCtrl)
