// The OR gate of N inputs: 1 when any input is non-zero.
#include "components/logic/common/polygates.h"
#include "framework/glue/module.h"

ORV_MULTI_INPUT_GATE(COrvLogicalOrPolyCtrl, (Texts{.stem = "Операция ИЛИ (множественное)",
                                                   .outComment = "Результат логической операции \"ИЛИ\"",
                                                   .all = false}))

ORV_COMPONENT_CLASS(COrvLogicalOrPolyCtrl)
