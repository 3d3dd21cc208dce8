#include "components/logic/common/block.h"

#include "framework/glue/module.h"

ORV_BEGIN_MEMBERS(CLogicBlock, COrvBasicOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

void CLogicBlock::AboutBox() { orv::glue::showAboutBox(); }

CLogicBlock::~CLogicBlock() = default;
