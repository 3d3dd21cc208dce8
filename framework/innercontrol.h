#pragma once
// The framework's inner control (child 1001) made in-process: a component
// that carries its control's code hands the control itself where the other
// form takes a class id. The control is placed and shown as a created one
// and sized by the framework with the component.

#include "framework/orvbasicole.h"

namespace orv::framework {

// False (and nothing kept) when the control's window cannot be made.
bool CreateInnerControl(COrvBasicOle& owner, orv::com::Ref<COleControl> control, bool enabled);

}  // namespace orv::framework
