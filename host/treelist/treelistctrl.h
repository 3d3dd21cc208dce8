// CTreeListCtrl: typed calls on the tree-list control for the panes that
// use it (creation, columns, insertion, per-column texts), and the Delete
// key turned into WM_TREELIST_DELETEKEY for the parent.
#pragma once

#include "host/treelist/treelist.h"

namespace orv::treelist {

class CTreeListCtrl : public TreeList {
 public:
  // Creates the control as a child of parent. Returns false when it could not be made.
  bool Create(UINT style, const orv::win::Rect& rect, HWND parent, int id);

  // A column of the given width (>= 0: fixed) or weight (< 0: auto-width
  // with weight -width); format < 0 leaves the format alone; a minimum
  // other than 0x8000 sets the column's minimum width. The new index or -1.
  int InsertColumn(int position, const QString& text, int format = -1, int width = -1, int minimum = 0x8000);
  // The new item or 0.
  HTREEITEM InsertItem(UINT mask, const QString& text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM lParam, HTREEITEM parent, HTREEITEM insertAfter);
  HTREEITEM InsertItem(const QString& text, HTREEITEM parent = TVI_ROOT, HTREEITEM insertAfter = TVI_LAST);
  bool SetItemText(HTREEITEM item, const QString& text, int column = 0);
  // The stored text; a null string when the item or column does not exist.
  QString GetItemText(HTREEITEM item, int column = 0);
  bool DeleteItem(HTREEITEM item);
  HTREEITEM GetNextItem(HTREEITEM item, int code);
  LPARAM GetItemData(HTREEITEM item);

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  bool reflectNotify(int code, void* record, LRESULT* result) override;
};

}  // namespace orv::treelist
