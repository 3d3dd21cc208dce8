#include "host/treelist/treelistctrl.h"

namespace orv::treelist {

using orv::win::SendMessage;

bool CTreeListCtrl::Create(UINT style, const orv::win::Rect& rect, HWND parentWindow, int id) {
  return createControl(parentWindow, style, rect, id);
}

LRESULT CTreeListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(handle(), message, wParam, lParam);
}

int CTreeListCtrl::InsertColumn(int position, const QString& text, int format, int width, int minimum) {
  LVCOLUMNW col;
  QString copy = text;
  if (!text.isNull()) {
    col.mask |= LVCF_TEXT;
    col.pszText = wstr(copy);
    col.cchTextMax = 256;
  }
  if (format >= 0) {
    col.mask |= LVCF_FMT | 0x80000000u;
    col.fmt = format;
  }
  if (width >= 0) {
    col.mask |= LVCF_WIDTH;
    col.cx = width;
  } else {
    col.mask |= LVCF_SUBITEM;
    col.cx = -width;
  }
  if (minimum != 0x8000) {
    col.mask |= LVCF_ORDER;
    col.iOrder = minimum;
  }
  return static_cast<int>(Send(TLM_INSERTCOLUMN, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&col)));
}

HTREEITEM CTreeListCtrl::InsertItem(UINT mask, const QString& text, int image, int selectedImage, UINT state,
                                    UINT stateMask, LPARAM lParam, HTREEITEM parentItem, HTREEITEM insertAfter) {
  QString copy = text;
  TVINSERTSTRUCTW ins;
  ins.hParent = parentItem;
  ins.hInsertAfter = insertAfter;
  ins.item.mask = mask;
  ins.item.pszText = wstr(copy);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selectedImage;
  ins.item.state = state;
  ins.item.stateMask = stateMask;
  ins.item.lParam = lParam;
  return static_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

HTREEITEM CTreeListCtrl::InsertItem(const QString& text, HTREEITEM parentItem, HTREEITEM insertAfter) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parentItem, insertAfter);
}

bool CTreeListCtrl::SetItemText(HTREEITEM item, const QString& text, int column) {
  QString copy = text;
  TVITEMW tv;
  tv.mask = TVIF_TEXT | TLIF_COLUMN;
  tv.hItem = item;
  tv.stateMask = 0;
  tv.pszText = text.isNull() ? nullptr : wstr(copy);
  tv.cchTextMax = text.isNull() ? 0 : 256;
  tv.cChildren = column;
  return Send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0;
}

QString CTreeListCtrl::GetItemText(HTREEITEM item, int column) {
  TVITEMW tv;
  tv.mask = TVIF_TEXT | TLIF_COLUMN | TLIF_TEXTPTR;
  tv.hItem = item;
  tv.cChildren = column;
  if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return {};
  if (!tv.pszText || isTextCallback(tv.pszText)) return QStringLiteral("");
  return QString::fromUtf16(tv.pszText);
}

bool CTreeListCtrl::DeleteItem(HTREEITEM item) { return Send(TVM_DELETEITEM, 0, static_cast<LPARAM>(item)) != 0; }

HTREEITEM CTreeListCtrl::GetNextItem(HTREEITEM item, int code) {
  return static_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, static_cast<WPARAM>(code), static_cast<LPARAM>(item)));
}

LPARAM CTreeListCtrl::GetItemData(HTREEITEM item) {
  TVITEMW tv;
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  return Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) ? tv.lParam : 0;
}

// The Delete key becomes a posted WM_TREELIST_DELETEKEY naming the caret item.
bool CTreeListCtrl::reflectNotify(int code, void* record, LRESULT* result) {
  if (code != TVN_KEYDOWN) return false;
  auto* key = static_cast<NMTVKEYDOWN*>(record);
  if (key->wVKey == VK_DELETE && parent())
    orv::win::PostMessage(parent(), WM_TREELIST_DELETEKEY, GetNextItem(0, TVGN_CARET), 0);
  *result = 0;
  return true;
}

}  // namespace orv::treelist
