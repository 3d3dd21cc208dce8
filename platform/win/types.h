// Basic types of the window layer: handles, message arguments, message numbers
// and the small records that travel with a few of the messages.
#pragma once

#include <cstdint>
#include <string>

namespace orv::win {

// A window handle: a number from the process-wide handle table; 0 means none.
using HWND = std::uint32_t;
using UINT = std::uint32_t;
// Message arguments are pointer-sized so an address is never truncated.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));

// Window messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_TIMER = 0x0113;
// Mouse messages: lParam holds the point in client coordinates (MAKELPARAM),
// wParam the keys and buttons held (MK_*); a wheel turn has its delta, in
// 120ths of a notch, in the high word of wParam.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT WM_USER = 0x0400;

// wParam of WM_SIZE.
inline constexpr WPARAM SIZE_RESTORED = 0;

// Flags of a position change (WindowPos::flags).
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Special values of WindowPos::insertAfter (real handles start far above them).
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;

// The shortest timer period; shorter periods (including 0) are raised to it.
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// Packing of two 16-bit values into one argument (WM_SIZE, WM_MOVE).
constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
constexpr int LOWORD(std::intptr_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
constexpr int HIWORD(std::intptr_t v) { return static_cast<std::uint16_t>((v >> 16) & 0xFFFF); }
// Signed coordinates of WM_MOVE.
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

// A rectangle in the coordinates of the parent; right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// lParam of WM_CREATE points to this record.
struct CreateParams {
  void* createParams = nullptr;  // what the creator passed along, untouched
  HWND parent = 0;
  int controlId = 0;
  Rect rect;
  std::string text;  // UTF-8
};

// lParam of WM_WINDOWPOSCHANGING points to this record; the handler may change
// the position, the size and the flags before the change is applied.
struct WindowPos {
  HWND hwnd = 0;
  HWND insertAfter = HWND_TOP;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

}  // namespace orv::win
