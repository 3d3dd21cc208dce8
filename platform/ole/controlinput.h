#pragma once
// Pointer and keyboard for the controls that take them: the pointer captured
// while a button is held, the pointer's shape over the control, and the
// keyboard focus on a click (WM_SETFOCUS and WM_KILLFOCUS tell the control
// when it comes and goes). The backing widget does each on screen; a control
// without one (headless) only keeps the state.

#include "platform/win/types.h"

class COleControl;

namespace orv::win {
// The keyboard focus came (wParam: the window that lost it, or 0) or went
// (wParam: the window that takes it, or 0).
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
}  // namespace orv::win

namespace orv::ole {

// Every pointer message goes to the control until ReleaseCapture, wherever
// the pointer is (the backing widget grabs the mouse).
void SetCapture(COleControl& control);
void ReleaseCapture(COleControl& control);
bool HasCapture(const COleControl& control);

enum class PointerShape { Arrow, Hand };
void SetPointerShape(COleControl& control, PointerShape shape);
PointerShape GetPointerShape(const COleControl& control);

// A click gives the control the keyboard focus. Off unless a control asks.
void SetTakesFocus(COleControl& control, bool takes);
bool TakesFocus(const COleControl& control);

}  // namespace orv::ole
