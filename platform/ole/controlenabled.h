#pragma once
// A control's enabled state, onto its backing widget: a disabled control
// takes no mouse input, so a press on it reaches the window under it (its
// page, which picks and moves the control while the page is edited). A
// control without a widget (headless) only keeps the state.

class COleControl;

namespace orv::ole {

void SetEnabled(COleControl& control, bool enabled);

}  // namespace orv::ole
