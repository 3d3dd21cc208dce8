// The tree-list control's protocol: message numbers, notification codes,
// style bits, item-mask bits and the records that travel with them.
//
// The control speaks the tree-view message protocol (TVM_*, TVN_*, NM_*) and
// adds its own messages (TLM_*), notifications (TLN_*), extended styles
// (TLXS_*) and item-mask bits (TLIF_*). Texts are UTF-16 (char16_t).
#pragma once

#include "platform/win/types.h"

#include <QString>

#include <cstdint>

namespace orv::treelist {

using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::UINT;
using orv::win::WPARAM;

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using HTREEITEM = std::uint32_t;
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

inline constexpr LRESULT FALSE = 0;
inline constexpr LRESULT TRUE = 1;

// The text value that asks the parent (TVN_GETDISPINFOW) for the text.
inline LPWSTR const LPSTR_TEXTCALLBACKW = reinterpret_cast<LPWSTR>(static_cast<std::intptr_t>(-1));
inline bool isTextCallback(const WCHAR* p) { return p == LPSTR_TEXTCALLBACKW; }

// The UTF-16 characters of a QString as the records carry them (valid while
// the string lives and is unchanged).
inline LPWSTR wstr(const QString& s) { return const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(s.utf16())); }

// ---- Window messages the control handles -------------------------------------------------
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_STYLECHANGED = 0x007D;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_CUT = 0x0300;
inline constexpr UINT WM_COPY = 0x0301;
inline constexpr UINT WM_PASTE = 0x0302;
inline constexpr UINT WM_CLEAR = 0x0303;

// Posted to the parent of a CTreeListCtrl on the Delete key.
inline constexpr UINT WM_TREELIST_DELETEKEY = 0x1000;

// Key flags of mouse messages (wParam).
inline constexpr WPARAM MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08,
                        MK_MBUTTON = 0x10;

// Virtual keys.
inline constexpr int VK_BACK = 0x08, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                     VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
                     VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                     VK_DELETE = 0x2E;

// Scroll codes.
inline constexpr int SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                     SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7;
inline constexpr int SB_LINELEFT = 0, SB_LINERIGHT = 1, SB_PAGELEFT = 2, SB_PAGERIGHT = 3;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x01, DLGC_WANTALLKEYS = 0x04, DLGC_WANTCHARS = 0x80;

// ---- Styles ---------------------------------------------------------------------------------
inline constexpr UINT TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004,
                      TVS_EDITLABELS = 0x0008, TVS_DISABLEDRAGDROP = 0x0010, TVS_SHOWSELALWAYS = 0x0020,
                      TVS_NOTOOLTIPS = 0x0080, TVS_CHECKBOXES = 0x0100, TVS_TRACKSELECT = 0x0200,
                      TVS_SINGLEEXPAND = 0x0400, TVS_INFOTIP = 0x0800, TVS_FULLROWSELECT = 0x1000,
                      TVS_NOSCROLL = 0x2000, TVS_NONEVENHEIGHT = 0x4000;
inline constexpr UINT WS_DISABLED = 0x08000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                      WS_BORDER = 0x00800000;

inline constexpr UINT TLXS_MULTISELECT = 0x00000002, TLXS_NOHSCROLL = 0x00000020,
                      TLXS_SINGLECHECK = 0x00002000, TLXS_EDITARROWS = 0x00004000,
                      TLXS_CHECKZEROONE = 0x00008000, TLXS_GRIDLINES = 0x00010000,
                      TLXS_ALTROWS = 0x00020000, TLXS_CELLSELECT = 0x00040000,
                      TLXS_FULLROWMARK = 0x00080000, TLXS_TOOLTIPNOTIFY = 0x00100000,
                      TLXS_EXPANDEDIMAGE = 0x00200000, TLXS_NOINCSEARCH = 0x00400000,
                      TLXS_FIXEDCOLUMNS = 0x00800000, TLXS_NOHEADER = 0x01000000,
                      TLXS_GREYDISABLED = 0x02000000, TLXS_INDENTFILL = 0x04000000,
                      TLXS_SPLITTERRESIZE = 0x08000000, TLXS_CTRLHOMEEND = 0x10000000,
                      TLXS_SHAREDIMAGELISTS = 0x20000000, TLXS_EDITCLICK = 0x40000000,
                      TLXS_SELECTALLONCLICK = 0x80000000;

// ---- Item state and mask bits ---------------------------------------------------------------
inline constexpr UINT TVIS_FOCUSED = 0x0001, TVIS_SELECTED = 0x0002, TVIS_CUT = 0x0004,
                      TVIS_DROPHILITED = 0x0008, TVIS_BOLD = 0x0010, TVIS_EXPANDED = 0x0020,
                      TVIS_EXPANDEDONCE = 0x0040, TVIS_EXPANDPARTIAL = 0x0080,
                      TVIS_OVERLAYMASK = 0x0F00, TVIS_STATEIMAGEMASK = 0xF000;

inline constexpr UINT TVIF_TEXT = 0x0001, TVIF_IMAGE = 0x0002, TVIF_PARAM = 0x0004, TVIF_STATE = 0x0008,
                      TVIF_HANDLE = 0x0010, TVIF_SELECTEDIMAGE = 0x0020, TVIF_CHILDREN = 0x0040;
inline constexpr UINT TLIF_HITCOLUMN = 0x00004000, TLIF_COLUMN = 0x00008000, TLIF_EDITCANCEL = 0x01000000,
                      TLIF_EDITRETURN = 0x10000000, TLIF_EDITCHANGED = 0x20000000,
                      TLIF_TIPDELAY = 0x40000000, TLIF_TEXTPTR = 0x80000000;

// ---- Special handles and insertion positions ------------------------------------------------
inline constexpr HTREEITEM TVI_ROOT = 0xFFFF0000, TVI_FIRST = 0xFFFF0001, TVI_LAST = 0xFFFF0002,
                           TVI_SORT = 0xFFFF0003, TLI_AFTERPARENT = 0xFFFF0005,
                           TLI_BEFOREPARENT = 0xFFFF0006, TLI_SORTCB = 0xFFFF0007;
constexpr HTREEITEM TLI_POSITION(std::uint32_t n) { return 0xFFE00000u + n; }

// ---- Navigation codes (TVM_GETNEXTITEM) ------------------------------------------------------
inline constexpr int TVGN_ROOT = 0, TVGN_NEXT = 1, TVGN_PREVIOUS = 2, TVGN_PARENT = 3, TVGN_CHILD = 4,
                     TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7,
                     TVGN_DROPHILITE = 8, TVGN_CARET = 9, TVGN_LASTVISIBLE = 10, TLGN_NEXTSELECTED = 11,
                     TLGN_HOTCOLUMN = 12, TLGN_CARETCOLUMN = 13, TLGN_FOCUSITEM = 15,
                     TLGN_FOCUSCOLUMN = 16, TLGN_NEXTSELECTEDCHILD = 17, TLGN_LASTCHILD = 18,
                     TLGN_NEXTITEM = 19;

// ---- Expansion actions ----------------------------------------------------------------------
inline constexpr WPARAM TVE_COLLAPSE = 1, TVE_EXPAND = 2, TVE_TOGGLE = 3, TVE_EXPANDPARTIAL = 0x4000,
                        TVE_COLLAPSERESET = 0x8000;

// ---- Selection actions ----------------------------------------------------------------------
inline constexpr UINT TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2, TLSEL_DESELECT = 0x4000,
                      TLSEL_REPLACE = 0x8000, TLSEL_WASSELECTED = 0x800000;

// ---- Hit-test flags -------------------------------------------------------------------------
inline constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4,
                      TVHT_ONITEMINDENT = 0x8, TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20,
                      TVHT_ONITEMSTATEICON = 0x40, TVHT_ABOVE = 0x100, TVHT_BELOW = 0x200,
                      TVHT_TORIGHT = 0x400, TVHT_TOLEFT = 0x800, TLHT_ONCELLRIGHT = 0x100000,
                      TLHT_ONCELLICON = 0x200000, TLHT_ONCELLLABEL = 0x400000,
                      TLHT_BEYONDCOLUMNS = 0x800000;

// ---- Search flags (TLM_FINDITEM) -------------------------------------------------------------
inline constexpr UINT TLFI_TEXT = 0x00000001, TLFI_PARAM = 0x00000004, TLFI_STATE = 0x00000008,
                      TLFI_CHILDREN = 0x02000000, TLFI_NEXT = 0x04000000, TLFI_NOCASE = 0x08000000;

// ---- Column record flags (LVCOLUMNW) --------------------------------------------------------
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8,
                      LVCF_IMAGE = 0x10, LVCF_ORDER = 0x20;
inline constexpr UINT TLCF_FIXED = 0x40000000, TLCF_MARK = 0x80000000;  // mask bits
inline constexpr int TLCFMT_FIXED = 0x20000000, TLCFMT_MARK = 0x10000000;  // fmt bits
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;

// ---- Column editors -------------------------------------------------------------------------
inline constexpr int TLEK_NONE = 0, TLEK_EDIT = 1, TLEK_COMBO = 2, TLEK_LIST = 3, TLEK_CYCLE = 4,
                     TLEK_CYCLEICON = 5, TLEK_CHECK = 6, TLEK_CHECKICON = 7;
inline constexpr UINT TLEF_NEXTROW = 0x01, TLEF_DBLCLICK = 0x02, TLEF_FULLCELL = 0x04, TLEF_ARRAY = 0x08,
                      TLEF_NOTYPING = 0x10, TLEF_LOCKBIT = 0x20, TLEF_ICONCLICK = 0x40,
                      TLEF_DROPDOWN = 0x80;
// Packs the wParam of TLM_SETCOLUMNEDIT.
constexpr WPARAM TLM_COLUMNEDIT(int column, int kind, UINT flags, int separator = 0, int count = 0) {
  return static_cast<WPARAM>((flags & 0xFF) | ((kind & 7) << 8) | ((column & 0x3F) << 11) |
                             (static_cast<UINT>(separator & 0xFF) << 17) | (static_cast<UINT>(count & 0x7F) << 25));
}
// The editor word of TVM_EDITLABELW that asks the parent about a column.
constexpr WPARAM TLEDIT_ASKPARENT(int column) { return 0xF5A5A500u | (column & 0xFF); }

// Editor notification codes (WM_COMMAND from the editor, identifier 3).
inline constexpr int CBN_SELCHANGE = 1, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, EN_KILLFOCUS = 0x200,
                     EN_CHANGE = 0x300, TLEN_TEXTSET = 0x1000, TLEN_ACCEPT = 0x1578, TLEN_CANCEL = 0x1579;
inline constexpr int TLID_HEADER = 1, TLID_TOOLTIP = 2, TLID_EDITOR = 3;
inline constexpr std::uintptr_t TLTIMER_TOOLTIP = 14610;

// ---- Colour indexes -------------------------------------------------------------------------
inline constexpr int TLCLR_BK = 0, TLCLR_ODDROW = 1, TLCLR_EVENROW = 2, TLCLR_GRID = 3, TLCLR_TEXT = 4,
                     TLCLR_BOXSIGN = 5, TLCLR_BOXFRAME = 6, TLCLR_HOTTEXT = 7, TLCLR_ROWMARK = 8,
                     TLCLR_ROWMARKEVEN = 9, TLCLR_INSERTMARK = 10, TLCLR_BOXBK = 11, TLCLR_COLBK = 12,
                     TLCLR_COLODD = 13, TLCLR_COLEVEN = 14, TLCLR_DISABLED = 15, TLCLR_COUNT = 16;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

// ---- Messages -------------------------------------------------------------------------------
inline constexpr UINT TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102, TVM_GETITEMRECT = 0x1104,
                      TVM_GETCOUNT = 0x1105, TVM_GETINDENT = 0x1106, TVM_SETINDENT = 0x1107,
                      TVM_GETIMAGELIST = 0x1108, TVM_SETIMAGELIST = 0x1109, TVM_GETNEXTITEM = 0x110A,
                      TVM_SELECTITEM = 0x110B, TVM_GETEDITCONTROL = 0x110F, TVM_GETVISIBLECOUNT = 0x1110,
                      TVM_HITTEST = 0x1111, TVM_CREATEDRAGIMAGE = 0x1112, TVM_SORTCHILDREN = 0x1113,
                      TVM_ENSUREVISIBLE = 0x1114, TVM_SORTCHILDRENCB = 0x1115, TVM_ENDEDITLABELNOW = 0x1116,
                      TVM_SETTOOLTIPS = 0x1118, TVM_GETTOOLTIPS = 0x1119, TVM_SETINSERTMARK = 0x111A,
                      TVM_SETITEMHEIGHT = 0x111B, TVM_GETITEMHEIGHT = 0x111C, TVM_SETBKCOLOR = 0x111D,
                      TVM_SETTEXTCOLOR = 0x111E, TVM_GETBKCOLOR = 0x111F, TVM_GETTEXTCOLOR = 0x1120,
                      TVM_SETINSERTMARKCOLOR = 0x1125, TVM_GETINSERTMARKCOLOR = 0x1126,
                      TVM_GETITEMSTATE = 0x1127, TVM_SETLINECOLOR = 0x1128, TVM_GETLINECOLOR = 0x1129,
                      TVM_SETEXTENDEDSTYLE = 0x112C, TVM_GETEXTENDEDSTYLE = 0x112D,
                      TVM_INSERTITEMW = 0x1132, TVM_GETITEMW = 0x113E, TVM_SETITEMW = 0x113F,
                      TVM_GETISEARCHSTRINGW = 0x1140, TVM_EDITLABELW = 0x1141;
inline constexpr UINT TLM_SETFOCUSCELL = 0x1143, TLM_GETVISIBILITY = 0x1144, TLM_EXPANDEDIMAGE = 0x1145,
                      TLM_SELECTRANGE = 0x1146, TLM_FINDITEM = 0x1147, TLM_GETROWSINVIEW = 0x1148,
                      TLM_SETCOLUMNIMAGEBASE = 0x1149, TLM_SETCOLUMNEDIT = 0x114A,
                      TLM_SORTCHILDRENEX = 0x114B, TLM_GETITEMEXTRA = 0x114C, TLM_GETEXTRASIZE = 0x114D,
                      TLM_SETEXTRASIZE = 0x114E, TLM_GETCOLUMNWIDTH = 0x114F, TLM_SETCOLUMNWIDTH = 0x1150,
                      TLM_GETCOLUMN = 0x1151, TLM_SETCOLUMN = 0x1152, TLM_GETITEMROW = 0x1153,
                      TLM_GETROWCOUNT = 0x1154, TLM_GETROWITEM = 0x1155, TLM_GETCELLTEXTCOLOR = 0x1156,
                      TLM_SETCELLTEXTCOLOR = 0x1157, TLM_GETCELLBKCOLOR = 0x1158,
                      TLM_SETCELLBKCOLOR = 0x1159, TLM_SETHOTCELL = 0x115A, TLM_SELECTCELL = 0x115B,
                      TLM_INSERTCOLUMN = 0x115C, TLM_DELETECOLUMN = 0x115D, TLM_GETCOLUMNCOUNT = 0x115E,
                      TLM_GETHEADER = 0x115F, CCM_GETUNICODEFORMAT = 0x2006;

// ---- Notifications --------------------------------------------------------------------------
inline constexpr int NM_CLICK = -2, NM_DBLCLK = -3, NM_RETURN = -4, NM_RCLICK = -5, NM_RDBLCLK = -6,
                     NM_SETFOCUS = -7, NM_KILLFOCUS = -8, TVN_KEYDOWN = -412, TVN_SINGLEEXPAND = -415,
                     TLN_GETTOOLTIP = -432, TLN_CHECKCHANGED = -433, TLN_VALUECYCLED = -434,
                     TLN_REQUESTEDIT = -435, TVN_SELCHANGINGW = -450, TVN_SELCHANGEDW = -451,
                     TVN_GETDISPINFOW = -452, TVN_SETDISPINFOW = -453, TVN_ITEMEXPANDINGW = -454,
                     TVN_ITEMEXPANDEDW = -455, TVN_BEGINDRAGW = -456, TVN_DELETEITEMW = -458,
                     TVN_BEGINLABELEDITW = -459, TVN_ENDLABELEDITW = -460, HDN_ITEMCLICKW = -322,
                     HDN_ITEMDBLCLICKW = -323;

// ---- Records --------------------------------------------------------------------------------
struct POINT {
  int x = 0;
  int y = 0;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A queued message, as WM_GETDLGCODE's lParam points to it.
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// lParam of WM_STYLECHANGED; wParam is GWL_STYLE for the window style.
inline constexpr WPARAM GWL_STYLE = static_cast<WPARAM>(-16);
struct STYLESTRUCT {
  UINT styleOld = 0;
  UINT styleNew = 0;
};

struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};

// The comparison of a TLI_SORTCB insertion: negative when the new item sorts
// before the child.
using PFNTLCOMPAREINSERT = int (*)(HWND control, HTREEITEM child, const WCHAR* childText,
                                   const WCHAR* newText, LPARAM childParam, LPARAM newParam);

struct TVINSERTSTRUCTW {
  HTREEITEM hParent = 0;
  HTREEITEM hInsertAfter = TVI_LAST;
  TVITEMW item;
  // TLI_SORTCB: the comparison function (a handle field cannot hold an address).
  PFNTLCOMPAREINSERT compare = nullptr;
};

struct NMHDR {
  HWND hwndFrom = 0;
  std::uintptr_t idFrom = 0;
  int code = 0;
};

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  int wVKey = 0;
  UINT flags = 0;
};

// TLN_REQUESTEDIT: the display record followed by what the parent may fill in.
struct NMTVREQUESTEDIT {
  NMHDR hdr;
  TVITEMW item;
  UINT trigger = 0;
  int dropDownWidth = 0;
  int choiceCount = 255;
  const WCHAR* choiceString = nullptr;
  const WCHAR* const* choiceArray = nullptr;
  int x = 0;
  int y = 0;
};

struct LVCOLUMNW {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct TVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  HTREEITEM hItem = 0;
};

struct TLFINDITEM {
  UINT flags = 0;
  int column = 0;
  UINT state = 0;
  UINT stateMask = 0;
  LPARAM lParam = 0;
  const WCHAR* text = nullptr;
};

using PFNTVCOMPARE = int (*)(LPARAM first, LPARAM second, LPARAM sortParam);
struct TVSORTCB {
  HTREEITEM hParent = 0;
  PFNTVCOMPARE lpfnCompare = nullptr;
  LPARAM lParam = 0;
};

using PFNTLCOMPAREEX = int (*)(HWND control, HTREEITEM first, HTREEITEM second, LPARAM firstParam,
                               LPARAM secondParam, LPARAM sortParam);
struct TLSORTEX {
  HTREEITEM hParent = 0;
  PFNTLCOMPAREEX lpfnCompare = nullptr;
  LPARAM lParam = 0;
};

}  // namespace orv::treelist
