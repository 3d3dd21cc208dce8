// The tree-list control: creation, the lock, notifications and the item store.

#include "host/treelist/treelist.h"
#include "host/treelist/treelist_lock.h"

#include <QGuiApplication>

#include <algorithm>
#include <new>

namespace orv::treelist {

using orv::win::SendMessage;

// The lock does not block; it counts. An entry while lockDepth_ is above 0 means that a handler
// was re-entered without an Unlocked around the outside call, and lockCollisions_ records it for
// the tests.
void TreeList::acquire() {
  if (lockDepth_ > 0) ++lockCollisions_;
  ++lockDepth_;
}

void TreeList::release() { --lockDepth_; }

// Handlers in this file that walk or change the store open with a Lock. Those that return one
// plain value, such as onGetCount, or pass the work on to another message, such as onEnable, do
// without.
ORV_BEGIN_MESSAGE_MAP(TreeList, orv::win::Window)
  ORV_ON_MESSAGE(orv::win::WM_CREATE, &TreeList::onCreate)
  ORV_ON_MESSAGE(orv::win::WM_DESTROY, &TreeList::onDestroy)
  ORV_ON_MESSAGE(orv::win::WM_SIZE, &TreeList::onSize)
  ORV_ON_MESSAGE(orv::win::WM_TIMER, &TreeList::onTimer)
  ORV_ON_MESSAGE(WM_SETFOCUS, &TreeList::onSetFocus)
  ORV_ON_MESSAGE(WM_KILLFOCUS, &TreeList::onKillFocus)
  ORV_ON_MESSAGE(WM_ENABLE, &TreeList::onEnable)
  ORV_ON_MESSAGE(WM_SETFONT, &TreeList::onSetFont)
  ORV_ON_MESSAGE(WM_SYSCOLORCHANGE, &TreeList::onSysColorChange)
  ORV_ON_MESSAGE(WM_STYLECHANGED, &TreeList::onStyleChanged)
  ORV_ON_MESSAGE(WM_GETDLGCODE, &TreeList::onGetDlgCode)
  ORV_ON_MESSAGE(WM_KEYDOWN, &TreeList::onKeyDown)
  ORV_ON_MESSAGE(WM_KEYUP, &TreeList::onKeyUp)
  ORV_ON_MESSAGE(WM_CHAR, &TreeList::onChar)
  ORV_ON_MESSAGE(WM_COMMAND, &TreeList::onCommand)
  ORV_ON_MESSAGE(WM_VSCROLL, &TreeList::onVScroll)
  ORV_ON_MESSAGE(WM_HSCROLL, &TreeList::onHScroll)
  ORV_ON_MESSAGE(WM_MOUSEWHEEL, &TreeList::onMouseWheel)
  ORV_ON_MESSAGE(WM_MOUSEMOVE, &TreeList::onMouseMove)
  ORV_ON_MESSAGE(WM_LBUTTONDOWN, &TreeList::onLButtonDown)
  ORV_ON_MESSAGE(WM_LBUTTONUP, &TreeList::onLButtonUp)
  ORV_ON_MESSAGE(WM_LBUTTONDBLCLK, &TreeList::onLButtonDblClk)
  ORV_ON_MESSAGE(WM_RBUTTONDOWN, &TreeList::onRButtonDown)
  ORV_ON_MESSAGE(WM_RBUTTONUP, &TreeList::onRButtonUp)
  ORV_ON_MESSAGE(WM_RBUTTONDBLCLK, &TreeList::onRButtonDblClk)
  ORV_ON_MESSAGE(WM_CUT, &TreeList::onCut)
  ORV_ON_MESSAGE(WM_COPY, &TreeList::onCopy)
  ORV_ON_MESSAGE(WM_PASTE, &TreeList::onPaste)
  ORV_ON_MESSAGE(WM_CLEAR, &TreeList::onClear)
  ORV_ON_MESSAGE(WM_NOTIFY, &TreeList::onNotifyMsg)
  ORV_ON_MESSAGE(TVM_DELETEITEM, &TreeList::onDeleteItem)
  ORV_ON_MESSAGE(TVM_EXPAND, &TreeList::onExpand)
  ORV_ON_MESSAGE(TVM_GETITEMRECT, &TreeList::onGetItemRect)
  ORV_ON_MESSAGE(TVM_GETCOUNT, &TreeList::onGetCount)
  ORV_ON_MESSAGE(TVM_GETINDENT, &TreeList::onGetIndent)
  ORV_ON_MESSAGE(TVM_SETINDENT, &TreeList::onSetIndent)
  ORV_ON_MESSAGE(TVM_GETIMAGELIST, &TreeList::onGetImageList)
  ORV_ON_MESSAGE(TVM_SETIMAGELIST, &TreeList::onSetImageList)
  ORV_ON_MESSAGE(TVM_GETNEXTITEM, &TreeList::onGetNextItem)
  ORV_ON_MESSAGE(TVM_SELECTITEM, &TreeList::onSelectItem)
  ORV_ON_MESSAGE(TVM_GETEDITCONTROL, &TreeList::onGetEditControl)
  ORV_ON_MESSAGE(TVM_GETVISIBLECOUNT, &TreeList::onGetVisibleCount)
  ORV_ON_MESSAGE(TVM_HITTEST, &TreeList::onHitTest)
  ORV_ON_MESSAGE(TVM_SORTCHILDREN, &TreeList::onSortChildren)
  ORV_ON_MESSAGE(TVM_ENSUREVISIBLE, &TreeList::onEnsureVisible)
  ORV_ON_MESSAGE(TVM_SORTCHILDRENCB, &TreeList::onSortChildrenCb)
  ORV_ON_MESSAGE(TVM_ENDEDITLABELNOW, &TreeList::onEndEditLabelNow)
  ORV_ON_MESSAGE(TVM_SETINSERTMARK, &TreeList::onSetInsertMark)
  ORV_ON_MESSAGE(TVM_SETITEMHEIGHT, &TreeList::onSetItemHeight)
  ORV_ON_MESSAGE(TVM_GETITEMHEIGHT, &TreeList::onGetItemHeight)
  ORV_ON_MESSAGE(TVM_SETBKCOLOR, &TreeList::onSetBkColor)
  ORV_ON_MESSAGE(TVM_SETTEXTCOLOR, &TreeList::onSetTextColor)
  ORV_ON_MESSAGE(TVM_GETBKCOLOR, &TreeList::onGetBkColor)
  ORV_ON_MESSAGE(TVM_GETTEXTCOLOR, &TreeList::onGetTextColor)
  ORV_ON_MESSAGE(TVM_SETINSERTMARKCOLOR, &TreeList::onSetInsertMarkColor)
  ORV_ON_MESSAGE(TVM_GETINSERTMARKCOLOR, &TreeList::onGetInsertMarkColor)
  ORV_ON_MESSAGE(TVM_GETITEMSTATE, &TreeList::onGetItemState)
  ORV_ON_MESSAGE(TVM_SETLINECOLOR, &TreeList::onSetLineColor)
  ORV_ON_MESSAGE(TVM_GETLINECOLOR, &TreeList::onGetLineColor)
  ORV_ON_MESSAGE(TVM_SETEXTENDEDSTYLE, &TreeList::onSetExtendedStyle)
  ORV_ON_MESSAGE(TVM_GETEXTENDEDSTYLE, &TreeList::onGetExtendedStyle)
  ORV_ON_MESSAGE(TVM_INSERTITEMW, &TreeList::onInsertItem)
  ORV_ON_MESSAGE(TVM_GETITEMW, &TreeList::onGetItem)
  ORV_ON_MESSAGE(TVM_SETITEMW, &TreeList::onSetItem)
  ORV_ON_MESSAGE(TVM_GETISEARCHSTRINGW, &TreeList::onGetISearchString)
  ORV_ON_MESSAGE(TVM_EDITLABELW, &TreeList::onEditLabel)
  ORV_ON_MESSAGE(TLM_SETFOCUSCELL, &TreeList::onSetFocusCell)
  ORV_ON_MESSAGE(TLM_GETVISIBILITY, &TreeList::onGetVisibility)
  ORV_ON_MESSAGE(TLM_EXPANDEDIMAGE, &TreeList::onExpandedImage)
  ORV_ON_MESSAGE(TLM_SELECTRANGE, &TreeList::onSelectRange)
  ORV_ON_MESSAGE(TLM_FINDITEM, &TreeList::onFindItem)
  ORV_ON_MESSAGE(TLM_GETROWSINVIEW, &TreeList::onGetRowsInView)
  ORV_ON_MESSAGE(TLM_SETCOLUMNIMAGEBASE, &TreeList::onSetColumnImageBase)
  ORV_ON_MESSAGE(TLM_SETCOLUMNEDIT, &TreeList::onSetColumnEdit)
  ORV_ON_MESSAGE(TLM_SORTCHILDRENEX, &TreeList::onSortChildrenEx)
  ORV_ON_MESSAGE(TLM_GETITEMEXTRA, &TreeList::onGetItemExtra)
  ORV_ON_MESSAGE(TLM_GETEXTRASIZE, &TreeList::onGetExtraSize)
  ORV_ON_MESSAGE(TLM_SETEXTRASIZE, &TreeList::onSetExtraSize)
  ORV_ON_MESSAGE(TLM_GETCOLUMNWIDTH, &TreeList::onGetColumnWidth)
  ORV_ON_MESSAGE(TLM_SETCOLUMNWIDTH, &TreeList::onSetColumnWidth)
  ORV_ON_MESSAGE(TLM_GETCOLUMN, &TreeList::onGetColumn)
  ORV_ON_MESSAGE(TLM_SETCOLUMN, &TreeList::onSetColumn)
  ORV_ON_MESSAGE(TLM_GETITEMROW, &TreeList::onGetItemRow)
  ORV_ON_MESSAGE(TLM_GETROWCOUNT, &TreeList::onGetRowCount)
  ORV_ON_MESSAGE(TLM_GETROWITEM, &TreeList::onGetRowItem)
  ORV_ON_MESSAGE(TLM_GETCELLTEXTCOLOR, &TreeList::onGetCellTextColor)
  ORV_ON_MESSAGE(TLM_SETCELLTEXTCOLOR, &TreeList::onSetCellTextColor)
  ORV_ON_MESSAGE(TLM_GETCELLBKCOLOR, &TreeList::onGetCellBkColor)
  ORV_ON_MESSAGE(TLM_SETCELLBKCOLOR, &TreeList::onSetCellBkColor)
  ORV_ON_MESSAGE(TLM_SETHOTCELL, &TreeList::onSetHotCell)
  ORV_ON_MESSAGE(TLM_SELECTCELL, &TreeList::onSelectCell)
  ORV_ON_MESSAGE(TLM_INSERTCOLUMN, &TreeList::onInsertColumn)
  ORV_ON_MESSAGE(TLM_DELETECOLUMN, &TreeList::onDeleteColumn)
  ORV_ON_MESSAGE(TLM_GETCOLUMNCOUNT, &TreeList::onGetColumnCount)
  ORV_ON_MESSAGE(TLM_GETHEADER, &TreeList::onGetHeader)
  ORV_ON_MESSAGE(CCM_GETUNICODEFORMAT, &TreeList::onGetUnicodeFormat)
  ORV_ON_MESSAGE(TVM_CREATEDRAGIMAGE, &TreeList::onCreateDragImage)
  ORV_ON_MESSAGE(TVM_SETTOOLTIPS, &TreeList::onSetToolTips)
  ORV_ON_MESSAGE(TVM_GETTOOLTIPS, &TreeList::onGetToolTips)
ORV_END_MESSAGE_MAP()

TreeList::TreeList() = default;

// destroy runs here while the members still exist, since onDestroy works on the items, columns and
// child windows.
TreeList::~TreeList() { destroy(); }

// style_ is set before create because onCreate already reads it. A control with an empty rectangle
// gets no WM_SIZE here and waits for its owner to give it a size.
bool TreeList::createControl(HWND parent, UINT style, const orv::win::Rect& rect, int id) {
  style_ = style;
  if (!create(parent, rect, id, {})) return false;
  if (rect.width() > 0 || rect.height() > 0)
    SendMessage(handle(), orv::win::WM_SIZE, 0, orv::win::MAKELPARAM(rect.width(), rect.height()));
  return true;
}

LRESULT TreeList::onCreate(WPARAM, LPARAM) {
  try {
    // Slot 0 stays empty for good, so handle 0 can mean "no item" and the number of usable handles
    // is items_.size() - 1.
    items_.resize(1);
    rows_.reserve(1);
  } catch (const std::bad_alloc&) {
    // -1 from WM_CREATE makes the creation fail, as in Win32.
    return -1;
  }
  Lock lock(*this);
  indent_ = 19;
  buttonCentre_ = 7;
  expandedImageOffset_ = 1;
  enabled_ = !(style_ & WS_DISABLED);
  linesAtRoot_ = (style_ & TVS_LINESATROOT) && (style_ & (TVS_HASBUTTONS | TVS_HASLINES));
  edges_.assign(2, 0);
  createTooltip();
  measureFont();
  computeRowHeight();
  computeColors();
  computeEdges();
  updateVScroll(true);
  return 0;
}

// The items go first: deleteItem tells the parent about each one and still uses the columns, the
// editor and the tooltip.
LRESULT TreeList::onDestroy(WPARAM, LPARAM) {
  Lock lock(*this);
  deleteAll();
  if (editor_) editor_->destroy();
  if (header_) header_->destroy();
  if (tooltip_) tooltip_->destroy();
  editItem_ = 0;
  for (Column& c : columns_) c.cells.clear();
  columns_.clear();
  return 0;
}

// ---- notifications -------------------------------------------------------------------------

LRESULT TreeList::notify(int code, void* record) {
  // The record must begin with an NMHDR, as the Win32 notification structures do. Outside code
  // runs from here on and may delete items, so a caller has to look its item up again by handle
  // afterwards.
  auto* hdr = static_cast<NMHDR*>(record);
  hdr->hwndFrom = handle();
  hdr->idFrom = static_cast<std::uintptr_t>(controlId());
  hdr->code = code;
  {
    // Drops the lock while reflectNotify runs, so that it may send messages back. If it returns
    // true, its result stands and the parent is not asked.
    Unlocked out(*this);
    LRESULT result = 0;
    if (reflectNotify(code, record, &result)) return result;
  }
  // Without a parent the answer is 0, which toggleExpand reads as "no veto".
  if (!parent()) return 0;
  Unlocked out(*this);
  return SendMessage(parent(), WM_NOTIFY, static_cast<WPARAM>(controlId()), reinterpret_cast<LPARAM>(record));
}

// The default takes no notification, so they go on to the parent.
bool TreeList::reflectNotify(int, void*, LRESULT*) { return false; }

LRESULT TreeList::notifyTree(int code, UINT action, const TVITEMW& oldItem, const TVITEMW& newItem, POINT pt) {
  NMTREEVIEWW nm;
  nm.action = action;
  nm.itemOld = oldItem;
  nm.itemNew = newItem;
  nm.ptDrag = pt;
  return notify(code, &nm);
}

// The record of an item (column 0) or a cell for a notification.
TVITEMW TreeList::describe(HTREEITEM h, int column, UINT mask) {
  TVITEMW tv;
  tv.mask = mask;
  tv.hItem = h;
  tv.stateMask = static_cast<UINT>(-1);
  // The text is not fetched for a notification; the callback mark and the length -1 stand in its
  // place. cChildren carries the column number instead of a child count.
  tv.pszText = LPSTR_TEXTCALLBACKW;
  tv.cchTextMax = -1;
  tv.cChildren = column;
  if (Item* it = item(h)) {
    tv.lParam = it->lParam;
    tv.state = it->state;
    if (column > 0) {
      Cell* c = cell(h, column);
      // The state bits 0xE2 belong to the item as a whole, the others to the cell. A cell that was
      // not made yet contributes 0.
      tv.state = (it->state & 0xE2) | (c ? (c->state & ~0xE2u) : 0);
    }
  } else {
    tv.hItem = 0;
  }
  return tv;
}

// ---- tables --------------------------------------------------------------------------------

TreeList::Item* TreeList::item(HTREEITEM h) const {
  // A handle is an index into items_. Handle 0, numbers past the table and emptied slots give
  // null, which is how stale handles are caught until their slot is used again. Growing the table
  // moves the owning pointers, not the records, so an Item pointer stays good until that item is
  // deleted.
  return h != 0 && h < items_.size() ? items_[h].get() : nullptr;
}

// Column 0 has no cells, as its data sits in the Item. Null also means a cell that nothing has
// needed yet.
TreeList::Cell* TreeList::cell(HTREEITEM h, int column) const {
  if (column < 1 || column >= columnCount() || h == 0) return nullptr;
  const auto& cells = columns_[static_cast<std::size_t>(column)].cells;
  return h < cells.size() ? cells[h].get() : nullptr;
}

// Cells are made on first use, so columns nobody writes to or reads from cost a null pointer per
// item. Null comes back for a bad handle or column, or when memory runs out.
TreeList::Cell* TreeList::makeCell(HTREEITEM h, int column) {
  Item* it = item(h);
  if (!it || column < 1 || column >= columnCount()) return nullptr;
  auto& cells = columns_[static_cast<std::size_t>(column)].cells;
  if (h >= cells.size()) return nullptr;
  if (!cells[h]) {
    try {
      cells[h] = std::make_unique<Cell>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    // A new cell starts with the bits 0x11 of its item's state.
    cells[h]->state = it->state & 0x11;
    // A cell of the insert mark takes the mark's colour at birth, so the mark shows as one band
    // across the columns.
    if (h == insertMark_) {
      cells[h]->bkColor = colors_[TLCLR_INSERTMARK];
      cells[h]->flags |= IF_BKCOLOR;
    }
  }
  return cells[h].get();
}

bool TreeList::growTables() {
  const std::size_t old = items_.size();
  const std::size_t capacity = old - 1;
  // Grows by half plus 64, and one for the unused slot 0. From the initial size 1 the capacity 0
  // becomes 64 handles in 65 slots; the next step gives 64 + 32 + 64 = 160 handles in 161 slots.
  const std::size_t grown = capacity + capacity / 2 + 64 + 1;
  try {
    // The new tables are built in full before an old one is touched, so a failed allocation leaves
    // the store as it was. rows_ gets room for as many rows as there are slots, so adding a row
    // later needs no memory.
    std::vector<std::unique_ptr<Item>> items(grown);
    std::vector<std::vector<std::unique_ptr<Cell>>> cells(columns_.size());
    for (std::size_t c = 1; c < columns_.size(); ++c) cells[c].resize(grown);
    rows_.reserve(grown);
    // Nothing can fail from here on.
    for (std::size_t i = 0; i < old; ++i) items[i] = std::move(items_[i]);
    items_.swap(items);
    for (std::size_t c = 1; c < columns_.size(); ++c) {
      for (std::size_t i = 0; i < columns_[c].cells.size(); ++i) cells[c][i] = std::move(columns_[c].cells[i]);
      columns_[c].cells.swap(cells[c]);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Searches round the table, starting after the last handle given out, so a freed handle is not
// reused at once and a stale copy of it keeps failing for a while. With 64 handles and the last
// one 64, h = 65 wraps to (65 - 1) % 64 + 1 = 1. The answer 0 means a full table, which insertItem
// prevents by growing first.
HTREEITEM TreeList::allocHandle() {
  const std::size_t capacity = items_.size() - 1;
  for (std::size_t n = 0; n < capacity; ++n) {
    HTREEITEM h = lastAllocated_ + 1 + static_cast<HTREEITEM>(n);
    if (h > capacity) h = static_cast<HTREEITEM>((h - 1) % capacity + 1);
    if (!items_[h]) {
      lastAllocated_ = h;
      return h;
    }
  }
  return 0;
}

// Parent 0 stands for the invisible root, whose ends are kept in firstRoot_ and lastRoot_.
HTREEITEM TreeList::firstChildOf(HTREEITEM parent) const {
  if (parent == 0) return firstRoot_;
  Item* p = item(parent);
  return p ? p->firstChild : 0;
}

HTREEITEM TreeList::lastChildOf(HTREEITEM parent) const {
  if (parent == 0) return lastRoot_;
  Item* p = item(parent);
  return p ? p->lastChild : 0;
}

// Counts from zero and walks the list, so the cost grows with index. Past the end the answer is 0.
HTREEITEM TreeList::childAt(HTREEITEM parent, int index) const {
  HTREEITEM h = firstChildOf(parent);
  for (int i = 0; h && i < index; ++i) h = item(h)->next;
  return h;
}

// Links h under parent (0: the roots) right after `after` (0: first).
void TreeList::linkAfter(HTREEITEM h, HTREEITEM parent, HTREEITEM after) {
  // A new generation makes the sibling cache of the sorted insertion out of date; whatever changes
  // links has to do the same.
  ++linkGen_;
  Item* it = item(h);
  Item* p = item(parent);
  it->parent = parent;
  it->level = p ? p->level + 1 : 0;
  // References to the two ends let one piece of code serve the roots and the children of an item.
  HTREEITEM& first = p ? p->firstChild : firstRoot_;
  HTREEITEM& last = p ? p->lastChild : lastRoot_;
  HTREEITEM next = after ? item(after)->next : first;
  it->prev = after;
  it->next = next;
  if (after) item(after)->next = h; else first = h;
  if (next) item(next)->prev = h; else last = h;
}

// Takes h out of its sibling list but leaves its own parent and children alone, so the children
// must be gone already. The row list is not touched either; that is left to deleteItem.
void TreeList::unlink(HTREEITEM h) {
  ++linkGen_;
  Item* it = item(h);
  Item* p = item(it->parent);
  HTREEITEM& first = p ? p->firstChild : firstRoot_;
  HTREEITEM& last = p ? p->lastChild : lastRoot_;
  if (it->prev) item(it->prev)->next = it->next; else first = it->next;
  if (it->next) item(it->next)->prev = it->prev; else last = it->prev;
  it->prev = it->next = 0;
  // The last child takes the parent's button with it.
  if (p && !p->firstChild) p->flags &= ~IF_BUTTON;
}

// The next item in top-to-bottom order: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. With ignoreExpansion false, children of a
// collapsed item are passed over, which gives the order of the rows.
HTREEITEM TreeList::nextInTree(HTREEITEM h, bool ignoreExpansion) const {
  Item* it = item(h);
  if (!it) return 0;
  if (it->firstChild && (ignoreExpansion || (it->state & TVIS_EXPANDED))) return it->firstChild;
  while (it) {
    if (it->next) return it->next;
    it = item(it->parent);
  }
  return 0;
}

bool TreeList::checkOn(UINT state) const {
  // The state image number sits in the bits from 12 up. By default image 2 means checked, so
  // 0x2000 is on and 0x1000 off; with TLXS_CHECKZEROONE the lowest bit decides, so 0x1000 is on.
  const UINT image = (state & TVIS_STATEIMAGEMASK) >> 12;
  return (exStyle_ & TLXS_CHECKZEROONE) ? (image & 1) != 0 : image == 2;
}

bool TreeList::showsButton(HTREEITEM h) {
  Item* it = item(h);
  if (!it) return false;
  // The parent decides: 0 means no button, 1 a button, and another answer leaves it to the real
  // children. The item is looked up again because the parent may have deleted it while answering.
  if (it->callback & CB_CHILDREN) {
    TVITEMW out;
    fetchItemCallback(h, TVIF_CHILDREN, out, 0);
    it = item(h);
    if (!it) return false;
    if (out.cChildren == 0) return false;
    if (out.cChildren == 1) return true;
    return it->firstChild != 0;
  }
  return (it->flags & IF_BUTTON) != 0;
}

// ---- rows ----------------------------------------------------------------------------------

void TreeList::renumberRows() {
  // SIZE_MAX means that all row numbers are current. Rows before rowsStaleFrom_ are right in any
  // case, so the pass starts there.
  if (rowsStaleFrom_ == SIZE_MAX) return;
  for (std::size_t i = rowsStaleFrom_; i < rows_.size(); ++i) {
    if (Item* it = item(rows_[i])) it->row = static_cast<std::uint32_t>(i + 1);
  }
  rowsStaleFrom_ = SIZE_MAX;
  pendingShift_ = 0;
}

// Item::row is one-based with 0 for hidden, and may lag behind the list after fast insertions. The
// stored place is tried first, then the few places below it, and only then are the rows
// renumbered. Example: stored row 6 means index 5; after two insertions above, the item is found
// at index 7 and its number is set to 8.
int TreeList::rowOf(HTREEITEM h) {
  Item* it = item(h);
  if (!it || it->row == 0) return -1;
  const std::size_t r = it->row - 1;
  if (r < rows_.size() && rows_[r] == h) return static_cast<int>(r);
  // Rows inserted since the last renumbering only pushed items down, by at
  // most pendingShift_ places.
  for (std::size_t d = 1; d <= pendingShift_ && r + d < rows_.size(); ++d) {
    if (rows_[r + d] == h) {
      it->row = static_cast<std::uint32_t>(r + d + 1);
      return static_cast<int>(r + d);
    }
  }
  renumberRows();
  return it->row ? static_cast<int>(it->row - 1) : -1;
}

// Needs no renumbering: a lagging number is still nonzero for an item that has a row.
bool TreeList::isShown(HTREEITEM h) {
  Item* it = item(h);
  return it && it->row != 0;
}

// Keeps the rows up to and including from and lists what follows again from the tree. Whatever
// changed must lie below that row. A from that is 0, unknown or hidden means the whole list.
void TreeList::rebuildRows(HTREEITEM from) {
  // The stored number of from is used as a position below, so the numbers have to be current
  // first.
  renumberRows();
  const std::size_t oldCount = rows_.size();
  std::size_t keep = 0;
  Item* start = item(from);
  if (start && start->row) {
    // The one-based number is also the count of rows to keep: an item at index 2 has row 3, and
    // the rows 0 to 2 stay.
    keep = start->row;
  } else {
    from = 0;
  }
  // Marks the rows after the kept ones as hidden; the walk below numbers those that are still
  // shown. Handles of deleted items may still be in the list and are skipped.
  for (std::size_t i = keep; i < rows_.size(); ++i) {
    if (Item* it = item(rows_[i])) {
      if (it->row == i + 1) it->row = 0;
    }
  }
  std::vector<HTREEITEM> old(rows_.begin() + static_cast<std::ptrdiff_t>(keep), rows_.end());
  rows_.resize(keep);
  HTREEITEM h = from ? nextInTree(from, false) : firstRoot_;
  while (h) {
    rows_.push_back(h);
    item(h)->row = static_cast<std::uint32_t>(rows_.size());
    h = nextInTree(h, false);
  }
  // Compares the old tail with the new one, so that painting starts at the first row that differs
  // and an unchanged list repaints nothing.
  std::size_t firstChanged = keep;
  while (firstChanged < rows_.size() && firstChanged - keep < old.size() && old[firstChanged - keep] == rows_[firstChanged])
    ++firstChanged;
  if (firstChanged < std::max(oldCount, rows_.size())) {
    const int y = headerHeight_ + std::max(0, static_cast<int>(firstChanged) - topRow_) * rowHeight_;
    if (y < clientHeight_ && sink_) sink_->invalidate(QRect(0, y, clientWidth_, clientHeight_ - y));
  }
  if (rows_.size() != oldCount) updateVScroll();
}

// Puts a new childless item into the row list without walking the rows after it.
void TreeList::insertRowFast(HTREEITEM h) {
  // The caller must have linked h already and made sure that its parent is shown and expanded.
  // Without a previous sibling or a parent, h is the first root and goes to row 0.
  Item* it = item(h);
  std::size_t pos = 0;
  if (it->prev) {
    // The previous sibling may have an open branch under it, so the new row belongs after the last
    // shown item of that branch. If the sibling is at row 0 with two open children at rows 1 and
    // 2, pos is 3.
    HTREEITEM last = it->prev;
    while (item(last)->firstChild && (item(last)->state & TVIS_EXPANDED)) last = item(last)->lastChild;
    pos = static_cast<std::size_t>(rowOf(last) + 1);
  } else if (it->parent) {
    pos = static_cast<std::size_t>(rowOf(it->parent) + 1);
  }
  const bool atEnd = pos == rows_.size();
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(pos), h);
  it->row = static_cast<std::uint32_t>(pos + 1);
  if (!atEnd) {
    // The items behind pos now sit one place further down than their numbers say; rowOf makes up
    // for that until the next renumbering.
    rowsStaleFrom_ = std::min(rowsStaleFrom_, pos + 1);
    // Looking an item up costs up to pendingShift_ steps: renumber now and then.
    if (++pendingShift_ > 256) renumberRows();
  }
  // Negative when the row goes in above the view; everything shown moves then, so the repaint
  // starts right below the header.
  const int top = static_cast<int>(pos) - topRow_;
  if (top < rowsInView_ + 1 && sink_) {
    const int y = headerHeight_ + std::max(0, top) * rowHeight_;
    if (y < clientHeight_) sink_->invalidate(QRect(0, y, clientWidth_, clientHeight_ - y));
  }
  updateVScroll();
}

// ---- insertion -----------------------------------------------------------------------------

HTREEITEM TreeList::insertItem(const TVINSERTSTRUCTW& ins) {
  // busy_ is set while a sort or a sorted insertion compares items. A new item would change the
  // list being worked on, so it is refused.
  if (busy_) return 0;
  HTREEITEM parent = ins.hParent;
  if (parent == TVI_ROOT) parent = 0;
  if (parent != 0 && !item(parent)) return 0;
  HTREEITEM where = ins.hInsertAfter;
  // A position of TVI_ROOT makes a root item whatever hParent says; it matches no place below, so
  // the item is appended.
  if (where == TVI_ROOT) parent = 0;
  if (where == TLI_AFTERPARENT || where == TLI_BEFOREPARENT) {
    if (parent == 0) {
      where = TVI_LAST;
    } else {
      // Here the named parent is really the neighbour. Its own parent becomes the parent, and the
      // position becomes "after that item" or "after its previous sibling", or TVI_FIRST when
      // there is none.
      HTREEITEM sibling = parent;
      parent = item(sibling)->parent;
      where = where == TLI_AFTERPARENT ? sibling : (item(sibling)->prev ? item(sibling)->prev : TVI_FIRST);
    }
  }

  if (itemCount_ + 1 > items_.size() - 1 && !growTables()) return 0;
  // The record is completed outside the table, so running out of memory here leaves the tree
  // unchanged.
  std::unique_ptr<Item> rec;
  try {
    rec = std::make_unique<Item>();
    // The trailing parentheses zero the extra bytes, which TLM_GETITEMEXTRA hands out.
    if (extraSize_) rec->extra.reset(new std::uint8_t[extraSize_]());
    const TVITEMW& tv = ins.item;
    if ((tv.mask & TVIF_TEXT) && !isTextCallback(tv.pszText) && tv.pszText)
      rec->text = QString::fromUtf16(tv.pszText);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const TVITEMW& tv = ins.item;
  if (tv.mask & TVIF_STATE) {
    rec->state = tv.state & tv.stateMask;
  } else if ((style_ & TVS_CHECKBOXES) && !(exStyle_ & TLXS_CHECKZEROONE)) {
    // State image 1, the unchecked box. With TLXS_CHECKZEROONE unchecked is image 0, which a new
    // record has already.
    rec->state = 0x1000;
  }
  if (tv.mask & TVIF_PARAM) rec->lParam = tv.lParam;
  if (tv.mask & TVIF_IMAGE) {
    rec->image = tv.iImage;
    if (tv.iImage == -1) rec->callback |= CB_IMAGE;
  }
  if (tv.mask & TVIF_SELECTEDIMAGE) {
    rec->selectedImage = tv.iSelectedImage;
    if (tv.iSelectedImage == -1) rec->callback |= CB_SELIMAGE;
  }
  if (tv.mask & TVIF_CHILDREN) {
    // -1 asks the parent each time, 1 shows a button from the start, 0 sets neither flag so that
    // children bring no button, and other values let the button follow the children, as when the
    // field is not given.
    if (tv.cChildren == -1) rec->callback |= CB_CHILDREN;
    else if (tv.cChildren == 1) rec->flags |= IF_BUTTON;
    else if (tv.cChildren != 0) rec->flags |= IF_BYCHILDREN;
  } else {
    rec->flags |= IF_BYCHILDREN;
  }
  // An item cannot be inserted open under TVS_SINGLEEXPAND; the bit would bypass the expansion
  // routine.
  if (style_ & TVS_SINGLEEXPAND) rec->state &= ~TVIS_EXPANDED;
  rec->state |= TVIS_EXPANDEDONCE;
  if ((tv.mask & TVIF_TEXT) && isTextCallback(tv.pszText)) rec->callback |= CB_TEXT;
  const bool wantsSelection = (rec->state & TVIS_SELECTED) != 0;
  rec->state &= ~TVIS_SELECTED;  // selected through the selection routine below

  const HTREEITEM h = allocHandle();
  if (!h) return 0;
  items_[h] = std::move(rec);
  Item* it = items_[h].get();
  Item* p = item(parent);
  // Noted before linking, which would make the answer yes in any case. The redraw decision below
  // needs the earlier state.
  const bool parentHadChildren = p && p->firstChild != 0;

  // Where among the siblings.
  HTREEITEM after = 0;
  bool placed = true;
  std::ptrdiff_t sortedAt = -1;
  if (where == TVI_FIRST) {
    after = 0;
  } else if (where == TVI_SORT || (where == TLI_SORTCB && ins.compare)) {
    // Sorted insertions into one parent in a row reuse its list of children.
    if (siblingCacheParent_ != parent || siblingCacheGen_ != linkGen_) {
      siblingCacheParent_ = parent;
      // 0 marks the list as unusable until it is complete, so that a failure halfway leaves no
      // partial list that looks current.
      siblingCacheGen_ = 0;
      try {
        siblingCache_.clear();
        for (HTREEITEM c = firstChildOf(parent); c; c = item(c)->next) siblingCache_.push_back(c);
      } catch (const std::bad_alloc&) {
        items_[h].reset();
        return 0;
      }
      siblingCacheGen_ = linkGen_;
    }
    const std::vector<HTREEITEM>& children = siblingCache_;
    std::size_t lo = 0, hi = children.size();
    // Texts and comparisons may run the parent's code, which must not insert, delete or sort while
    // children is in use.
    busy_ = true;
    // The item is in the table already, though not yet linked, so a callback text can be asked for
    // by its handle. It is asked once and kept as a copy for all steps.
    const QString newText = itemText(h, 0, 1);
    while (lo < hi) {
      // Assumes that the siblings are in order already. For Carl among Alpha, Beta, Delta: Beta
      // sends lo to 2, Delta sends hi to 2, and the item goes behind Beta.
      const std::size_t mid = lo + (hi - lo) / 2;
      const HTREEITEM child = children[mid];
      int r = 0;
      if (where == TVI_SORT) {
        r = QString::compare(newText, itemText(child, 0, 0), Qt::CaseInsensitive);
      } else if (ins.compare) {
        const QString childText = itemText(child, 0, 0);
        const LPARAM childParam = item(child)->lParam;
        // The caller's comparison runs with the lock dropped for the rest of this block, so it may
        // send messages to the control. The two texts are local copies, so the pointers stay good
        // during the call.
        Unlocked out(*this);
        r = ins.compare(handle(), child, wstr(childText), wstr(newText), childParam, it->lParam);
      }
      if (r < 0) {
        hi = mid;
      } else if (r > 0) {
        lo = mid + 1;
      } else {
        // An equal text ends the search on the spot, and the new item goes before that sibling,
        // which need not be the first of several equal ones.
        lo = hi = mid;
      }
    }
    busy_ = false;
    after = lo == 0 ? 0 : children[lo - 1];
    sortedAt = static_cast<std::ptrdiff_t>(lo);
  } else if (where >= TLI_POSITION(0) && where < TLI_POSITION(0x100000)) {
    // n is the index the new item is to have: 0 is the front, and n = 2 among a, b, c means behind
    // b, the child at index 1. Too large an index appends.
    const std::uint32_t n = where - TLI_POSITION(0);
    after = n == 0 ? 0 : (childAt(parent, static_cast<int>(n - 1)) ? childAt(parent, static_cast<int>(n - 1))
                                                                     : lastChildOf(parent));
  } else if (Item* sib = item(where); sib && sib->parent == parent && where != h) {
    after = where;
  } else {
    placed = false;
  }
  if (!placed) after = lastChildOf(parent);
  // Has to be worked out before linkAfter, which starts a new generation and would make the list
  // look stale.
  const bool cacheCurrent = sortedAt >= 0 && siblingCacheGen_ == linkGen_ && siblingCacheParent_ == parent;
  linkAfter(h, parent, after);
  if (cacheCurrent) {
    try {
      // Adds the new handle at the place found and takes over the new generation, so the next
      // sorted insertion under this parent finds the list ready.
      siblingCache_.insert(siblingCache_.begin() + sortedAt, h);
      siblingCacheGen_ = linkGen_;
    } catch (const std::bad_alloc&) {
      siblingCacheGen_ = 0;
    }
  }
  if (p && (p->flags & IF_BYCHILDREN)) p->flags |= IF_BUTTON;
  ++itemCount_;

  // Under a collapsed parent that had children before, nothing visible changes. Otherwise the item
  // gets a row, or a parent with a first child is repainted because its button may have appeared.
  if (!(p && parentHadChildren && !(p->state & TVIS_EXPANDED))) {
    const bool shown = !p || (p->row != 0 && (p->state & TVIS_EXPANDED));
    if (shown) insertRowFast(h);
    else if (p) invalidateItem(parent, 0);
  }
  // Selecting comes last, when the item is linked and counted and has its row if it is shown.
  if (wantsSelection) selectItem(h, 0, 0);
  return h;
}

LRESULT TreeList::onInsertItem(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  auto* ins = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
  if (!ins) return 0;
  return static_cast<LRESULT>(insertItem(*ins));
}

// ---- deletion ------------------------------------------------------------------------------

bool TreeList::deleteItem(HTREEITEM h, bool topLevel) {
  // Deletes the subtree from the bottom up. topLevel is true for the item the caller named; the
  // inner calls leave the rows alone, so the list is rebuilt once and not per item. The answer is
  // false when h names no item.
  Item* it = item(h);
  if (!it) return false;
  while (it->lastChild) {
    if (!deleteItem(it->lastChild, false)) return false;
    // The notifications of the child ran outside code, which may have deleted h as well. Then the
    // work is done already.
    it = item(h);
    if (!it) return true;
  }
  if (h == caretItem_) {
    // The parent learns of the lost selection while the item and its data still exist. The
    // selected bit is taken out of the record, which shows the state after the change.
    TVITEMW oldItem = describe(h, 0, 0x801C);
    oldItem.state &= ~TVIS_SELECTED;
    oldItem.cChildren = 0;
    TVITEMW newItem;
    newItem.mask = 0x801C;
    notifyTree(TVN_SELCHANGEDW, 0, oldItem, newItem);
    caretItem_ = 0;
    caretColumn_ = 0;
  }
  if (!item(h)) return true;
  {
    TVITEMW oldItem = describe(h, 0, 0x1C);
    notifyTree(TVN_DELETEITEMW, 0, oldItem, TVITEMW{});
  }
  it = item(h);
  if (!it) return true;
  // Members that hold this handle are cleared, because allocHandle will give the number to another
  // item some day, and the caret or the insert mark would then jump to it.
  if (caretItem_ == h) caretItem_ = 0, caretColumn_ = 0;
  if (hotItem_ == h) hotItem_ = 0, hotColumn_ = 0;
  if (insertMark_ == h) insertMark_ = 0;
  if (singleCheckItem_ == h) singleCheckItem_ = 0;
  if (focusItem_ == h) focusItem_ = 0;
  if (anchor_ == h) anchor_ = 0;
  if (tipItem_ == h) hideTooltip();
  if (editItem_ == h) {
    editItem_ = 0;
    if (editor_) editor_->showWindow(false);
  }
  // Read before unlink, which sets prev and next to 0; the rows are updated from these copies once
  // the record is gone.
  const HTREEITEM parent = it->parent;
  const HTREEITEM prev = it->prev;
  const bool hadSibling = it->prev || it->next;
  const bool wasShown = it->row != 0;
  const bool onlyRoot = !parent && !hadSibling;
  unlink(h);
  // Without this a later item with the same handle would show the old texts and colours in the
  // other columns.
  for (std::size_t c = 1; c < columns_.size(); ++c)
    if (h < columns_[c].cells.size()) columns_[c].cells[h].reset();
  if (it->state & TVIS_SELECTED) --selectedCount_;
  items_[h].reset();
  --itemCount_;

  if (topLevel) {
    if (hadSibling) {
      if (wasShown) {
        renumberRows();
        if (prev) {
          // prev is still in place, so the rows up to it are kept and the list is refilled from
          // there. Without one the rebuild starts at the parent, or at the top for a root.
          rebuildRows(prev);
        } else if (parent) {
          rebuildRows(parent);
        } else {
          rebuildRows(0);
        }
      }
    } else if (parent) {
      if (isShown(parent)) rebuildRows(parent);
      // The last child is gone, so the parent is repainted without its button.
      invalidateItem(parent, 0);
    } else if (onlyRoot) {
      rebuildRows(0);
    }
    // Pulls the view back when the list has become too short for topRow_. With 10 rows left and 4
    // fully in view the limit is 7.
    const int limit = std::max(0, static_cast<int>(rows_.size()) - rowsFullyInView_ + 1);
    if (topRow_ > limit) {
      topRow_ = limit;
      invalidateAll();
      updateVScroll(true);
    }
  }
  return true;
}

bool TreeList::deleteAll() {
  if (!firstRoot_) return false;
  // Goes from the last root to the first, with topLevel false so that no rows are rebuilt on the
  // way; the row list is cleared in one go afterwards.
  while (lastRoot_) {
    const HTREEITEM r = lastRoot_;
    if (!deleteItem(r, false)) return false;
    if (item(r)) return false;  // the parent kept it alive somehow; stop rather than loop
  }
  rows_.clear();
  rowsStaleFrom_ = SIZE_MAX;
  pendingShift_ = 0;
  topRow_ = 0;
  updateVScroll();
  invalidateAll();
  return true;
}

LRESULT TreeList::onDeleteItem(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  if (busy_) return FALSE;
  const auto h = static_cast<HTREEITEM>(lParam);
  // Handle 0 also means the whole tree, provided there are roots. In an empty tree 0 falls through
  // to the lookup and gives FALSE, and so does TVI_ROOT by way of deleteAll.
  if (h == TVI_ROOT || (h == 0 && firstRoot_)) return deleteAll();
  Item* it = item(h);
  if (!it) return FALSE;
  // Deletes the children but keeps h. The item is looked up on each pass because the parent's
  // handlers run in between and may delete it.
  if (wParam == 0x88) {
    if (!it->firstChild) return FALSE;
    while (item(h) && item(h)->lastChild)
      if (!deleteItem(item(h)->lastChild, false)) break;
    if (isShown(h)) rebuildRows(h);
    invalidateItem(h, 0);
    return TRUE;
  }
  return deleteItem(h, true);
}

// ---- texts and callbacks -------------------------------------------------------------------

void TreeList::fetchItemCallback(HTREEITEM h, UINT want, TVITEMW& out, int buffer) {
  Item* it = item(h);
  if (!it) return;
  // Room for the parent to write its answer into. It is told 259, which leaves the last place for
  // the terminator, and the zeroed array reads as an empty text if the parent writes nothing.
  std::array<WCHAR, 260> text{};
  NMTVDISPINFOW nm;
  nm.item.mask = want | 0x1C;
  nm.item.hItem = h;
  nm.item.state = it->state;
  nm.item.stateMask = static_cast<UINT>(-1);
  // -1 is what remains when the parent leaves a field alone. For the children it leads to the last
  // case below, where the button follows the real children.
  nm.item.iImage = -1;
  nm.item.iSelectedImage = -1;
  nm.item.cChildren = -1;
  nm.item.lParam = it->lParam;
  if (want & TVIF_TEXT) {
    nm.item.pszText = text.data();
    nm.item.cchTextMax = 259;
  }
  (void)buffer;
  notify(TVN_GETDISPINFOW, &nm);
  out = nm.item;
  // pszText may point at the local array, which ends with this call, so the caller gets null and
  // reads the text from lastCallbackText_.
  out.pszText = nullptr;
  // The answer may point at the parent's own storage: copy it now, so the
  // control never keeps a pointer into memory it does not own.
  if ((want & TVIF_TEXT) && nm.item.pszText && !isTextCallback(nm.item.pszText)) {
    lastCallbackText_ = QString::fromUtf16(nm.item.pszText);
  } else {
    lastCallbackText_.clear();
  }
  // Stores the parent's answer in the button flags, after a new lookup of the item.
  if ((want & TVIF_CHILDREN) && (it = item(h))) {
    if (nm.item.cChildren == 0) it->flags = (it->flags & ~IF_BUTTON) | IF_BYCHILDREN;
    else if (nm.item.cChildren == 1) it->flags = (it->flags & ~IF_BYCHILDREN) | IF_BUTTON;
    else it->flags = (it->flags | IF_BYCHILDREN) | (it->firstChild ? IF_BUTTON : 0);
  }
  // The text may differ from the one measured before, so its width has to be worked out again.
  if ((want & TVIF_TEXT) && (it = item(h))) it->textWidth = 0;
}

// The counterpart for a cell. The column travels in cChildren, so a cell cannot ask about
// children. Without a cell, out and lastCallbackText_ are left as they were.
void TreeList::fetchCellCallback(HTREEITEM h, int column, UINT want, TVITEMW& out) {
  Item* it = item(h);
  Cell* c = cell(h, column);
  if (!it || !c) return;
  std::array<WCHAR, 260> text{};
  NMTVDISPINFOW nm;
  nm.item.mask = want | 0x801C;
  nm.item.hItem = h;
  nm.item.state = (it->state & 0xE2) | (c->state & ~0xE2u);
  nm.item.stateMask = static_cast<UINT>(-1);
  nm.item.iImage = -1;
  nm.item.iSelectedImage = -1;
  nm.item.cChildren = column;
  nm.item.lParam = it->lParam;
  if (want & TVIF_TEXT) {
    nm.item.pszText = text.data();
    nm.item.cchTextMax = 259;
  }
  notify(TVN_GETDISPINFOW, &nm);
  out = nm.item;
  out.pszText = nullptr;
  if ((want & TVIF_TEXT) && nm.item.pszText && !isTextCallback(nm.item.pszText))
    lastCallbackText_ = QString::fromUtf16(nm.item.pszText);
  else
    lastCallbackText_.clear();
}

// The text shown in a column: the stored text, or the parent's answer for a
// callback text (copied).
QString TreeList::itemText(HTREEITEM h, int column, int buffer) {
  // Returns a copy on purpose: lastCallbackText_ is shared by all requests and the next one
  // overwrites it. A bad handle or a cell that was not made gives a null string.
  Item* it = item(h);
  if (!it) return {};
  if (column <= 0) {
    if (!(it->callback & CB_TEXT)) return it->text;
    TVITEMW out;
    fetchItemCallback(h, TVIF_TEXT, out, buffer);
    return lastCallbackText_;
  }
  Cell* c = cell(h, column);
  if (!c) return {};
  if (!(c->callback & CB_TEXT)) return c->text;
  TVITEMW out;
  fetchCellCallback(h, column, TVIF_TEXT, out);
  return lastCallbackText_;
}

// ---- TVM_SETITEMW / TVM_GETITEMW -----------------------------------------------------------

namespace {

// Copies text into a caller's buffer: at most max - 1 characters, terminated.
void copyOut(const QString& text, LPWSTR buffer, int max) {
  if (!buffer || isTextCallback(buffer) || max <= 0) return;
  // With max 8, a longer text gives 7 characters, and buffer[7] gets the terminating zero.
  const int n = std::min<qsizetype>(text.size(), max - 1);
  std::copy_n(text.utf16(), n, buffer);
  buffer[n] = 0;
}

}  // namespace

bool TreeList::setItem(TVITEMW& tv) {
  const HTREEITEM h = tv.hItem;
  Item* it = item(h);
  if (!it) return false;
  // With TLIF_COLUMN, cChildren is the column number and not a child count. Column 0 is accepted
  // even when there are no columns.
  const int column = (tv.mask & TLIF_COLUMN) ? tv.cChildren : 0;
  if (column < 0 || column >= std::max(1, columnCount())) return false;

  if (column > 0) {
    Cell* c = makeCell(h, column);
    if (!c) return false;
    bool changed = false;
    // A cell has no parameter of its own, so this changes the item's.
    if (tv.mask & TVIF_PARAM) it->lParam = tv.lParam;
    if (tv.mask & TVIF_IMAGE) {
      if (tv.iImage == -1) c->callback |= CB_IMAGE; else c->callback &= ~CB_IMAGE;
      changed |= c->image != tv.iImage;
      c->image = tv.iImage;
    }
    if (tv.mask & TVIF_TEXT) {
      if (isTextCallback(tv.pszText)) {
        c->text.clear();
        c->callback |= CB_TEXT;
      } else {
        try {
          c->text = tv.pszText ? QString::fromUtf16(tv.pszText) : QString();
        } catch (const std::bad_alloc&) {
          return false;
        }
        c->callback &= ~CB_TEXT;
      }
      c->textWidth = 0;
      changed = true;
    }
    if (tv.mask & TVIF_STATE) {
      // The bits 0xE2 are kept per item, so they are left out of the cell's state and handled
      // below through expansion and selection.
      const UINT m = tv.stateMask & ~0xE2u;
      const UINT old = c->state;
      c->state = (old & ~m) | (tv.state & m);
      if ((old ^ c->state) & 0x18) c->textWidth = 0;
      changed |= old != c->state;
      if ((tv.stateMask & TVIS_EXPANDED) && ((it->state ^ tv.state) & TVIS_EXPANDED) && it->firstChild) {
        toggleExpand(h, false);
        // The expansion ran the parent's handlers; if the item went, there is nothing left to set.
        if (!item(h)) return true;
      }
      if (tv.stateMask & TVIS_SELECTED) {
        if (tv.state & TVIS_SELECTED) {
          // The column counts only when single cells can be selected; otherwise the whole item is
          // selected.
          selectItem(h, (exStyle_ & TLXS_CELLSELECT) ? column : 0, 0);
        } else if (item(h)->state & TVIS_SELECTED) {
          // To deselect, the caret item is cleared through selectItem(0), while another item of a
          // multiple selection is toggled off without moving the caret.
          if (exStyle_ & TLXS_MULTISELECT) {
            if (caretItem_ == h) selectItem(0, 0, 0);
            else toggleSelection(h, 0);
          } else if (caretItem_ == h) {
            selectItem(0, 0, 0);
          }
        }
      }
    }
    if (changed) invalidateItem(h, column);
    return true;
  }

  bool changed = false;
  if (tv.mask & TVIF_PARAM) it->lParam = tv.lParam;
  if (tv.mask & TVIF_IMAGE) {
    if (tv.iImage == -1) it->callback |= CB_IMAGE; else it->callback &= ~CB_IMAGE;
    changed |= it->image != tv.iImage;
    it->image = tv.iImage;
  }
  if (tv.mask & TVIF_SELECTEDIMAGE) {
    if (tv.iSelectedImage == -1) it->callback |= CB_SELIMAGE; else it->callback &= ~CB_SELIMAGE;
    changed |= it->selectedImage != tv.iSelectedImage;
    it->selectedImage = tv.iSelectedImage;
  }
  if ((tv.mask & TVIF_CHILDREN) && !(tv.mask & TLIF_COLUMN)) {
    it->callback &= ~CB_CHILDREN;
    if (tv.cChildren == -1) {
      it->callback |= CB_CHILDREN;
      it->flags &= ~IF_BYCHILDREN;
    } else if (tv.cChildren == 0) {
      it->flags = (it->flags & ~IF_BUTTON) | IF_BYCHILDREN;
    } else if (tv.cChildren == 1) {
      it->flags = (it->flags & ~IF_BYCHILDREN) | IF_BUTTON;
    } else {
      it->flags = (it->flags | IF_BYCHILDREN) & ~IF_BUTTON;
      if (it->firstChild) it->flags |= IF_BUTTON;
    }
    changed = true;
  }
  if (tv.mask & TVIF_TEXT) {
    if (isTextCallback(tv.pszText)) {
      it->text.clear();
      it->callback |= CB_TEXT;
    } else {
      try {
        it->text = tv.pszText ? QString::fromUtf16(tv.pszText) : QString();
      } catch (const std::bad_alloc&) {
        return false;
      }
      it->callback &= ~CB_TEXT;
    }
    // 0 discards the measured width, since the text has changed.
    it->textWidth = 0;
    changed = true;
  }
  if (tv.mask & TVIF_STATE) {
    UINT mask = tv.stateMask;
    // Under TVS_SINGLEEXPAND the expanded bit cannot be set from here; TVM_EXPAND is the way.
    if (style_ & TVS_SINGLEEXPAND) mask &= ~TVIS_EXPANDED;
    const UINT old = it->state;
    const UINT wanted = (old & ~mask) | (tv.state & mask);
    // Selection and expansion go through their own routines.
    it->state = (wanted & ~(TVIS_SELECTED | TVIS_EXPANDED)) | (old & (TVIS_SELECTED | TVIS_EXPANDED));
    // An item without children has no rows to show or hide, so its expanded bit is stored without
    // notifications. Children inserted later then appear at once if the item is shown.
    if (!it->firstChild) it->state = (it->state & ~TVIS_EXPANDED) | (wanted & TVIS_EXPANDED);
    const UINT diff = old ^ it->state;
    if (diff & 0xF000) {
      // Remembers the item checked last and forgets it when its own check goes.
      if (checkOn(it->state)) singleCheckItem_ = h;
      else if (singleCheckItem_ == h) singleCheckItem_ = 0;
    }
    if (diff & 0x18) it->textWidth = 0;
    changed |= diff != 0;
    if (((old ^ wanted) & TVIS_SELECTED)) {
      if (wanted & TVIS_SELECTED) {
        selectItem(h, 0, 0);
      } else if (exStyle_ & TLXS_MULTISELECT) {
        if (caretItem_ == h) selectItem(0, 0, 0);
        else toggleSelection(h, 0);
      } else if (caretItem_ == h) {
        selectItem(0, 0, 0);
      }
      // selectItem notifies the parent, which may have deleted the item.
      if (!item(h)) return true;
    }
    if (((old ^ wanted) & TVIS_EXPANDED) && item(h)->firstChild) {
      const int r = toggleExpand(h, false);
      // A veto makes the whole call fail, though the fields handled above keep their new values.
      if (r != 1) return false;
    }
  }
  if (changed) invalidateItem(h, 0);
  return true;
}

bool TreeList::getItem(TVITEMW& tv) {
  const HTREEITEM h = tv.hItem;
  Item* it = item(h);
  if (!it) return false;
  const int column = (tv.mask & TLIF_COLUMN) ? tv.cChildren : 0;
  if (column < 0 || column >= std::max(1, columnCount())) return false;
  if (column > 0) {
    // Reading makes the cell too, so an untouched cell is reported with the defaults of a new one.
    Cell* c = makeCell(h, column);
    if (!c) return false;
    if (tv.mask & TVIF_PARAM) tv.lParam = it->lParam;
    if (tv.mask & TVIF_IMAGE) tv.iImage = c->image;
    if (tv.mask & TVIF_TEXT) {
      if (c->callback & CB_TEXT) {
        // The mark is handed back and the parent is not asked; itemText is the way to the text
        // itself.
        tv.pszText = LPSTR_TEXTCALLBACKW;
      } else if (tv.mask & TLIF_TEXTPTR) {
        static WCHAR empty[1] = {0};
        // Gives a pointer into the stored text instead of a copy, good until that text changes or
        // the item goes. cchTextMax becomes the length with the terminator, so abc gives 4; a null
        // text gives an empty string and 0.
        tv.pszText = c->text.isNull() ? empty : wstr(c->text);
        tv.cchTextMax = c->text.isNull() ? 0 : static_cast<int>(std::min<qsizetype>(c->text.size() + 1, INT_MAX));
      } else {
        copyOut(c->text, tv.pszText, tv.cchTextMax);
      }
    }
    if (tv.mask & TVIF_STATE) tv.state = c->state & tv.stateMask & ~0xE2u;
    return true;
  }
  if (tv.mask & TVIF_PARAM) tv.lParam = it->lParam;
  if (tv.mask & TVIF_IMAGE) tv.iImage = it->image;
  if (tv.mask & TVIF_SELECTEDIMAGE) tv.iSelectedImage = it->selectedImage;
  // Reports whether there are children, not whether a button is shown. With TLIF_COLUMN and column
  // 0 the column number passed in is overwritten.
  if ((tv.mask & TVIF_CHILDREN) || (tv.mask & TLIF_COLUMN))
    tv.cChildren = (it->callback & CB_CHILDREN) ? -1 : (it->firstChild ? 1 : 0);
  if (tv.mask & TVIF_TEXT) {
    if (it->callback & CB_TEXT) {
      tv.pszText = LPSTR_TEXTCALLBACKW;
    } else if (tv.mask & TLIF_TEXTPTR) {
      static WCHAR empty[1] = {0};
      tv.pszText = it->text.isNull() ? empty : wstr(it->text);
      tv.cchTextMax = it->text.isNull() ? 0 : static_cast<int>(std::min<qsizetype>(it->text.size() + 1, INT_MAX));
    } else {
      copyOut(it->text, tv.pszText, tv.cchTextMax);
    }
  }
  if (tv.mask & TVIF_STATE) tv.state = it->state & tv.stateMask;
  return true;
}

LRESULT TreeList::onSetItem(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  auto* tv = reinterpret_cast<TVITEMW*>(lParam);
  return tv && setItem(*tv);
}

LRESULT TreeList::onGetItem(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  auto* tv = reinterpret_cast<TVITEMW*>(lParam);
  return tv && getItem(*tv);
}

// ---- navigation ----------------------------------------------------------------------------

HTREEITEM TreeList::nextItem(int code, HTREEITEM h) {
  const bool root = h == TVI_ROOT;
  Item* it = item(h);
  switch (code) {
    case TVGN_ROOT: return firstRoot_;
    case TVGN_NEXT: return it ? it->next : 0;
    case TVGN_PREVIOUS: return it ? it->prev : 0;
    case TVGN_PARENT: return it ? it->parent : 0;
    case TVGN_CHILD: return root ? firstRoot_ : (it ? it->firstChild : 0);
    case TVGN_FIRSTVISIBLE: return topRow_ < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(topRow_)] : 0;
    case TVGN_NEXTVISIBLE: {
      if (root) return firstRoot_ && rowOf(firstRoot_) >= topRow_ ? firstRoot_ : 0;
      const int r = rowOf(h);
      // The item asked about must be fully in view, but the one returned may lie just below. With
      // topRow_ 5 and 10 rows in view, row 14 is still accepted and row 15 is returned.
      if (r < topRow_ || r >= topRow_ + rowsFullyInView_) return 0;
      return r + 1 < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(r + 1)] : 0;
    }
    case TVGN_PREVIOUSVISIBLE: {
      const int r = rowOf(h);
      if (r <= topRow_ || r >= topRow_ + rowsFullyInView_) return 0;
      return rows_[static_cast<std::size_t>(r - 1)];
    }
    case TVGN_DROPHILITE: return hotItem_;
    case TVGN_CARET: return caretItem_;
    case TVGN_LASTVISIBLE: return rows_.empty() ? 0 : rows_.back();
    case TLGN_NEXTSELECTED:
    case TLGN_NEXTSELECTEDCHILD: {
      HTREEITEM x;
      HTREEITEM stop = 0;
      if (root) {
        // The walk below starts after x, so the first root has to be tested by itself.
        if (firstRoot_ && (item(firstRoot_)->state & TVIS_SELECTED)) return firstRoot_;
        x = firstRoot_;
      } else {
        if (!it) return 0;
        if (code == TLGN_NEXTSELECTEDCHILD) {
          if (!it->firstChild) return 0;
          // The end of the subtree: the next item after it outside.
          stop = h;
        }
        x = h;
      }
      for (x = nextInTree(x, true); x; x = nextInTree(x, true)) {
        if (stop) {
          // Climbs from x to see whether it is still below stop. In tree order the first item
          // outside ends the subtree, so the search can give up there.
          HTREEITEM a = item(x)->parent;
          while (a && a != stop) a = item(a)->parent;
          if (a != stop) return 0;
        }
        if (item(x)->state & TVIS_SELECTED) return x;
      }
      return 0;
    }
    // The column codes return a plain number through the handle type.
    case TLGN_HOTCOLUMN: return static_cast<HTREEITEM>(hotColumn_);
    case TLGN_CARETCOLUMN: return static_cast<HTREEITEM>(caretColumn_);
    // Without a focus item of its own, the focus is where the caret is; the column follows the
    // same rule.
    case TLGN_FOCUSITEM: return focusItem_ ? focusItem_ : caretItem_;
    case TLGN_FOCUSCOLUMN: return static_cast<HTREEITEM>(focusItem_ ? focusColumn_ : caretColumn_);
    case TLGN_LASTCHILD: return root ? lastRoot_ : (it ? it->lastChild : 0);
    case TLGN_NEXTITEM: return root ? firstRoot_ : (it ? nextInTree(h, true) : 0);
    default: return 0;
  }
}

LRESULT TreeList::onGetNextItem(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  return static_cast<LRESULT>(nextItem(static_cast<int>(wParam), static_cast<HTREEITEM>(lParam)));
}

LRESULT TreeList::onGetCount(WPARAM, LPARAM) { return static_cast<LRESULT>(itemCount_); }

LRESULT TreeList::onGetItemState(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  Item* it = item(static_cast<HTREEITEM>(wParam));
  // Live items can be told from empty slots by this as long as some bit is set; insertItem sets
  // TVIS_EXPANDEDONCE for a start.
  return it ? static_cast<LRESULT>(it->state) : 0;
}

LRESULT TreeList::onGetItemRow(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  return rowOf(static_cast<HTREEITEM>(lParam));
}

LRESULT TreeList::onGetRowCount(WPARAM, LPARAM) { return static_cast<LRESULT>(rows_.size()); }

LRESULT TreeList::onGetRowItem(WPARAM, LPARAM lParam) {
  if (lParam < 0 || static_cast<std::size_t>(lParam) >= rows_.size()) return 0;
  return rows_[static_cast<std::size_t>(lParam)];
}

// ---- extra bytes ---------------------------------------------------------------------------

LRESULT TreeList::onGetItemExtra(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  Item* it = item(static_cast<HTREEITEM>(lParam));
  // The bytes belong to the item and are freed with it. They stay at their address when the table
  // grows, so the caller may keep the pointer while the item lives.
  return it && extraSize_ ? reinterpret_cast<LRESULT>(it->extra.get()) : 0;
}

LRESULT TreeList::onGetExtraSize(WPARAM, LPARAM) { return static_cast<LRESULT>(extraSize_); }

LRESULT TreeList::onSetExtraSize(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  // The limit is 16 MiB per item. Above it, or below zero, the answer is -1.
  if (lParam < 0 || lParam > 0x1000000) return -1;
  // Existing items were allocated with the old size, so a new size in their lifetime would let
  // callers run past the end of their bytes.
  if (itemCount_ > 0) return 0;
  extraSize_ = static_cast<std::size_t>(lParam);
  return lParam;
}

// ---- expansion -----------------------------------------------------------------------------

// Toggles the expansion of h: 1 done, 0 vetoed, -1 the item went.
int TreeList::toggleExpand(HTREEITEM h, bool partial) {
  Item* it = item(h);
  if (!it) return -1;
  const bool collapsing = (it->state & TVIS_EXPANDED) != 0;
  {
    TVITEMW tv = describe(h, 0, 0x1C);
    // The parent is shown the state the item is about to have, while the item itself still has the
    // old one.
    tv.state = it->state ^ TVIS_EXPANDED;
    if (collapsing) tv.state &= ~TVIS_EXPANDEDONCE;
    tv.cChildren = 0;
    tv.pszText = nullptr;
    tv.cchTextMax = 0;
    const LRESULT veto = notifyTree(TVN_ITEMEXPANDINGW, collapsing ? 1 : 2, TVITEMW{}, tv);
    // Deletion is tested before the veto, so a handler that deleted the item gives -1 whatever it
    // answered.
    if (!(it = item(h))) return -1;
    if (veto) return 0;
  }
  it->state = ((it->state & ~TVIS_EXPANDPARTIAL) ^ TVIS_EXPANDED) | (partial ? TVIS_EXPANDPARTIAL : 0);
  // A hidden item has no rows below it to show or take away; its new state counts once its
  // ancestors open.
  if (it->row) rebuildRows(h);
  invalidateItem(h, 0);
  {
    TVITEMW tv = describe(h, 0, 0x1C);
    if (collapsing) tv.state &= ~(TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    tv.cChildren = 0;
    tv.pszText = nullptr;
    tv.cchTextMax = 0;
    notifyTree(TVN_ITEMEXPANDEDW, collapsing ? 1 : 2, TVITEMW{}, tv);
    if (!item(h)) return -1;
  }
  if (caretItem_ && !isShown(caretItem_)) {
    // A caret inside the closed branch moves to the nearest ancestor that still has a row, so the
    // selection stays visible.
    HTREEITEM a = item(caretItem_) ? item(caretItem_)->parent : 0;
    while (a && !isShown(a)) a = item(a)->parent;
    selectItem(a, caretColumn_, TLSEL_REPLACE);
  } else if (caretItem_ && !item(caretItem_)) {
    caretItem_ = 0;
  }
  return 1;
}

LRESULT TreeList::expand(WPARAM action, HTREEITEM h) {
  Item* it = item(h);
  if (!it) return FALSE;
  // The low four bits hold the action; the partial and reset flags lie above them.
  switch (action & 0xF) {
    case TVE_COLLAPSE: {
      bool ok = true;
      if (it->state & TVIS_EXPANDED) {
        ok = toggleExpand(h, false) == 1;
      } else {
        // Collapsing a collapsed item succeeds without notifications and clears the partial mark.
        it->state &= ~TVIS_EXPANDPARTIAL;
        invalidateItem(h, 0);
      }
      if ((action & TVE_COLLAPSERESET) && (it = item(h))) {
        it->state &= ~TVIS_EXPANDEDONCE;
        // The children are thrown away so that the parent can fill the branch anew. Each pass
        // looks h up again, because the deletions run the parent's handlers.
        while (item(h) && item(h)->lastChild)
          if (!deleteItem(item(h)->lastChild, true)) break;
      }
      return ok;
    }
    case TVE_EXPAND:
      if (!(it->state & TVIS_EXPANDED)) return toggleExpand(h, (action & TVE_EXPANDPARTIAL) != 0) == 1;
      // An item that is open already changes its partial mark only, and the parent is not told.
      if (action & TVE_EXPANDPARTIAL) it->state |= TVIS_EXPANDPARTIAL; else it->state &= ~TVIS_EXPANDPARTIAL;
      invalidateItem(h, 0);
      return TRUE;
    case TVE_TOGGLE:
      // A partly expanded item goes to fully expanded on the first toggle and collapses on the
      // next.
      if ((it->state & TVIS_EXPANDED) && (it->state & TVIS_EXPANDPARTIAL)) {
        it->state &= ~TVIS_EXPANDPARTIAL;
        invalidateItem(h, 0);
        return TRUE;
      }
      return toggleExpand(h, false) == 1;
    default:
      return FALSE;
  }
}

LRESULT TreeList::onExpand(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  return expand(wParam, static_cast<HTREEITEM>(lParam));
}

// ---- sorting -------------------------------------------------------------------------------

int TreeList::compareTexts(HTREEITEM a, HTREEITEM b) {
  // Both texts are held as copies. Two callback texts share lastCallbackText_, so with references
  // the second request would replace the first.
  const QString ta = itemText(a, 0, 0);
  const QString tb = itemText(b, 0, 1);
  return QString::compare(ta, tb, Qt::CaseInsensitive);
}

// mode 0: texts; 1: TVSORTCB; 2: TLSORTEX.
bool TreeList::sortChildren(HTREEITEM parent, bool recursive, int mode, const void* record, bool inner) {
  if (parent == TVI_ROOT) parent = 0;
  if (parent != 0 && !item(parent)) return false;
  const HTREEITEM first = firstChildOf(parent);
  if (!first) return true;
  // A single child needs no ordering, so the sort moves down to its children, and on until it
  // meets a level with several items or none.
  if (!item(first)->next) return sortChildren(first, recursive, mode, record, inner);
  if (recursive) {
    // The branches are sorted before this level, with inner set so that the outermost call alone
    // rebuilds the rows.
    for (HTREEITEM c = first; c; c = item(c) ? item(c)->next : 0)
      if (item(c)->firstChild && !sortChildren(c, true, mode, record, true)) return false;
  }
  std::vector<HTREEITEM> children;
  try {
    children.reserve(128);
    for (HTREEITEM c = firstChildOf(parent); c; c = item(c)->next) children.push_back(c);
  } catch (const std::bad_alloc&) {
    // Not enough memory to sort: report it and leave the order as it was.
    return false;
  }
  // Insertions, deletions and further sorts sent from a comparison are refused while this is set,
  // so children keeps matching the tree.
  busy_ = true;
  auto less = [&](HTREEITEM a, HTREEITEM b) -> bool {
    if (!item(a) || !item(b)) return false;
    if (mode == 0) return compareTexts(a, b) < 0;
    if (mode == 1) {
      auto* cb = static_cast<const TVSORTCB*>(record);
      const LPARAM pa = item(a)->lParam, pb = item(b)->lParam;
      // The caller's function runs with the lock dropped. The parameters were read before, so no
      // item pointer is held across the call.
      Unlocked out(*this);
      return cb->lpfnCompare(pa, pb, cb->lParam) < 0;
    }
    auto* ex = static_cast<const TLSORTEX*>(record);
    const LPARAM pa = item(a)->lParam, pb = item(b)->lParam;
    Unlocked out(*this);
    return ex->lpfnCompare(handle(), a, b, pa, pb, ex->lParam) < 0;
  };
  // A merge sort stays within bounds whatever the caller's comparison answers.
  std::stable_sort(children.begin(), children.end(), less);
  busy_ = false;
  // The order changed, so a sibling list kept by the sorted insertion is out of date.
  ++linkGen_;
  Item* p = item(parent);
  HTREEITEM prev = 0;
  // Writes the sorted order back into the links. Parents and levels stay as they are, since no
  // item leaves its parent.
  for (HTREEITEM c : children) {
    Item* it = item(c);
    it->prev = prev;
    it->next = 0;
    if (prev) item(prev)->next = c;
    prev = c;
  }
  (p ? p->firstChild : firstRoot_) = children.front();
  (p ? p->lastChild : lastRoot_) = children.back();
  if (!inner) {
    // The roots have rows in any case; for another parent the rows change when it is both shown
    // and expanded.
    if (!p) rebuildRows(0);
    else if (p->row && (p->state & TVIS_EXPANDED)) rebuildRows(parent);
    if ((style_ & TVS_SHOWSELALWAYS) && caretItem_) ensureVisible(caretItem_, caretColumn_, false);
  }
  return true;
}

LRESULT TreeList::onSortChildren(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  if (busy_) return FALSE;
  return sortChildren(static_cast<HTREEITEM>(lParam), wParam != 0, 0, nullptr, false);
}

LRESULT TreeList::onSortChildrenCb(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* rec = reinterpret_cast<const TVSORTCB*>(lParam);
  // A missing comparison is refused here, because the sort calls it without a further test.
  if (busy_ || !rec || !rec->lpfnCompare) return FALSE;
  return sortChildren(rec->hParent, wParam != 0, 1, rec, false);
}

LRESULT TreeList::onSortChildrenEx(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* rec = reinterpret_cast<const TLSORTEX*>(lParam);
  if (busy_ || !rec || !rec->lpfnCompare) return FALSE;
  // Mode 2 differs from mode 1 in that the comparison also gets the control and the two item
  // handles.
  return sortChildren(rec->hParent, wParam != 0, 2, rec, false);
}

// ---- search --------------------------------------------------------------------------------

HTREEITEM TreeList::findItem(HTREEITEM start, const TLFINDITEM& f) {
  // Looks along one sibling list and does not go down into branches. The conditions asked for must
  // all hold; with none set, the first item of the list matches.
  HTREEITEM h;
  if (f.flags & TLFI_CHILDREN) {
    h = start == TVI_ROOT ? firstRoot_ : (item(start) ? item(start)->firstChild : 0);
  } else {
    if (!item(start)) return 0;
    h = (f.flags & TLFI_NEXT) ? item(start)->next : start;
  }
  if (f.column < 0 || f.column >= std::max(1, columnCount())) return 0;
  const QString wanted = f.text ? QString::fromUtf16(f.text) : QString();
  for (; h; h = item(h) ? item(h)->next : 0) {
    Item* it = item(h);
    if ((f.flags & TLFI_PARAM) && it->lParam != f.lParam) continue;
    if ((f.flags & TLFI_STATE) && ((it->state ^ f.state) & f.stateMask)) continue;
    if (f.flags & TLFI_TEXT) {
      const QString text = itemText(h, f.column, 0);
      // Asking for a callback text may have deleted the item, and with it the link to the next
      // one, so the search ends.
      if (!item(h)) return 0;
      if (text.size() != wanted.size()) continue;
      if (QString::compare(text, wanted, (f.flags & TLFI_NOCASE) ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
        continue;
    }
    return h;
  }
  return 0;
}

LRESULT TreeList::onFindItem(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* f = reinterpret_cast<const TLFINDITEM*>(lParam);
  return f ? static_cast<LRESULT>(findItem(static_cast<HTREEITEM>(wParam), *f)) : 0;
}

// ---- insert mark ---------------------------------------------------------------------------

LRESULT TreeList::onSetInsertMark(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  LRESULT result = TRUE;
  if (insertMark_) {
    // insertMark_ is cleared before the deletion, so that handlers running meanwhile do not find a
    // mark that is on its way out.
    const HTREEITEM old = insertMark_;
    insertMark_ = 0;
    result = deleteItem(old, true);
  }
  const auto h = static_cast<HTREEITEM>(lParam);
  // Handle 0 asks for removal alone, and the answer is TRUE even when there was no mark.
  if (h == 0) return result;
  Item* it = item(h);
  if (!it) return 0;
  TVINSERTSTRUCTW ins;
  ins.hParent = it->parent ? it->parent : TVI_ROOT;
  // Nonzero wParam puts the mark behind h. Otherwise it goes before h, which means behind the
  // previous sibling, or first when h has none.
  ins.hInsertAfter = wParam ? h : (it->prev ? it->prev : TVI_FIRST);
  ins.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  // -2 is no callback value, unlike -1, so the parent is not asked for images of the mark;
  // cChildren 0 keeps it without a button.
  ins.item.iImage = ins.item.iSelectedImage = -2;
  ins.item.cChildren = 0;
  const HTREEITEM mark = insertItem(ins);
  if (!mark) return 0;
  // Has to be set before the cells are made, since makeCell gives the mark's colour to cells of
  // insertMark_.
  insertMark_ = mark;
  Item* m = item(mark);
  m->bkColor = colors_[TLCLR_INSERTMARK];
  m->flags |= IF_BKCOLOR;
  for (int c = 1; c < columnCount(); ++c) makeCell(mark, c);
  return mark;
}

// ---- small ones ----------------------------------------------------------------------------

LRESULT TreeList::onGetUnicodeFormat(WPARAM, LPARAM) { return 1; }

LRESULT TreeList::onGetDlgCode(WPARAM, LPARAM lParam) {
  auto* msg = reinterpret_cast<const MSG*>(lParam);
  // In a dialog, Return would press the default button. Claiming the key for this one message
  // brings it to the control, while Tab keeps moving between the dialog's controls.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return DLGC_WANTALLKEYS;
  return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

LRESULT TreeList::onSetExtendedStyle(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  // wParam says which bits may change, and 0 means all of them. With wParam 4 and lParam 0, bit 4
  // is cleared and the rest stay.
  const UINT mask = wParam ? static_cast<UINT>(wParam) : 0xFFFFFFFFu;
  const UINT old = exStyle_;
  exStyle_ = (old & ~mask) | (static_cast<UINT>(lParam) & mask);
  const UINT diff = old ^ exStyle_;
  if (!diff) return exStyle_;
  if (diff & TLXS_NOHSCROLL) updateHScroll(true);
  if (diff & TLXS_GRIDLINES) {
    computeRowHeight();
    updateVScroll(true);
  }
  // Without cell selection the caret belongs to the whole item, so it returns to column 0.
  if ((diff & TLXS_CELLSELECT) && !(exStyle_ & TLXS_CELLSELECT) && caretItem_ && caretColumn_ != 0)
    selectItem(caretItem_, 0, 0);
  if (diff & TLXS_NOHEADER) {
    // The header takes 20 pixels, or none when it is absent or hidden. The number of rows in view
    // depends on it and is worked out next.
    headerHeight_ = hasHeader_ && !(exStyle_ & TLXS_NOHEADER) ? 20 : 0;
    computeRowsInView();
    if (sink_) sink_->headerChanged();
  }
  invalidateAll();
  return exStyle_;
}

LRESULT TreeList::onGetExtendedStyle(WPARAM, LPARAM) { return exStyle_; }

LRESULT TreeList::onStyleChanged(WPARAM wParam, LPARAM lParam) {
  auto* change = reinterpret_cast<const STYLESTRUCT*>(lParam);
  if (wParam != GWL_STYLE || !change) return 0;
  Lock lock(*this);
  applyStyle(change->styleNew);
  return 0;
}

void TreeList::applyStyle(UINT style) {
  const UINT old = style_;
  style_ = style;
  // Acts on the bits that differ, so setting the same style again costs a repaint and no more.
  const UINT diff = old ^ style_;
  if (diff & (TVS_CHECKBOXES | TVS_NONEVENHEIGHT)) {
    computeRowHeight();
    updateVScroll(true);
  }
  if (diff & 0x0347) linesAtRoot_ = (style_ & TVS_LINESATROOT) && (style_ & (TVS_HASBUTTONS | TVS_HASLINES));
  if (diff & TVS_NOSCROLL) {
    updateVScroll(true);
    updateHScroll(true);
  }
  if (diff & TVS_NOTOOLTIPS) {
    if (style_ & TVS_NOTOOLTIPS) {
      hideTooltip();
      if (tooltip_) tooltip_->destroy();
      tooltip_.reset();
    } else {
      createTooltip();
    }
  }
  if (diff & WS_DISABLED) {
    // enabled_ mirrors WS_DISABLED and is what onEnable compares with.
    enabled_ = !(style_ & WS_DISABLED);
    if (!enabled_) hideTooltip();
  }
  invalidateAll();
}

LRESULT TreeList::onEnable(WPARAM wParam, LPARAM) {
  const bool enable = wParam != 0;
  if (enable == enabled_) return 0;
  // Turns WM_ENABLE into a style change, so that applyStyle is the one place that reacts to it. An
  // unchanged state has returned above.
  STYLESTRUCT change;
  change.styleOld = style_;
  change.styleNew = enable ? (style_ & ~WS_DISABLED) : (style_ | WS_DISABLED);
  return SendMessage(handle(), WM_STYLECHANGED, GWL_STYLE, reinterpret_cast<LPARAM>(&change));
}

void TreeList::createTooltip() {
  if (tooltip_ || (style_ & TVS_NOTOOLTIPS)) return;
  auto tip = std::make_unique<orv::win::Window>();
  // Kept only when the window could be created, so a null tooltip_ means that there is none and
  // the callers test for it.
  if (tip->create(handle(), {}, TLID_TOOLTIP)) tooltip_ = std::move(tip);
}

LRESULT TreeList::onSetToolTips(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  const LRESULT previous = tooltip_ ? static_cast<LRESULT>(tooltip_->handle()) : static_cast<LRESULT>(foreignTooltip_);
  foreignTooltip_ = static_cast<HWND>(wParam);
  // Another window, or 0, replaces the control's own tooltip, which is then destroyed. Passing
  // back the control's own handle keeps it.
  if (tooltip_ && tooltip_->handle() != foreignTooltip_) {
    hideTooltip();
    tooltip_->destroy();
    tooltip_.reset();
  }
  return previous;
}

LRESULT TreeList::onGetToolTips(WPARAM, LPARAM) {
  return tooltip_ ? static_cast<LRESULT>(tooltip_->handle()) : static_cast<LRESULT>(foreignTooltip_);
}

LRESULT TreeList::onNotifyMsg(WPARAM, LPARAM) { return 0; }

}  // namespace orv::treelist
