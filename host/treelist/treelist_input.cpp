// The tree-list control's interaction: selection, focus mark, hot cell,
// mouse, keyboard, incremental search and tooltips.

#include "host/treelist/treelist.h"
#include "host/treelist/treelist_lock.h"

#include "platform/win/clock.h"

#include <QFontMetrics>

#include <algorithm>

namespace orv::treelist {

using orv::win::Clock;

namespace {

// The incremental search buffer is shared by every control of the process.
struct SearchBuffer {
  // Holds characters already folded by foldCase, so searches compare it without folding it again.
  QString text;
  // Clock reading in milliseconds at the last typed character; the search and onGetISearchString
  // both measure age from it.
  std::int64_t time = 0;
};

SearchBuffer& searchBuffer() {
  static SearchBuffer buffer;
  return buffer;
}

// Lifts a to z and the codes 224 to 254 by subtracting 32, so 233 becomes 201. Code 255 and
// everything above it stay as they are.
WCHAR foldCase(WCHAR c) {
  if ((c >= 97 && c <= 122) || (c >= 224 && c <= 254)) return static_cast<WCHAR>(c - 32);
  return c;
}

POINT pointOf(LPARAM pos) { return POINT{orv::win::GET_X_LPARAM(pos), orv::win::GET_Y_LPARAM(pos)}; }

}  // namespace

// Stores the same MK_ bits that mouse messages carry, so ctrlHeld and shiftHeld give the right
// answer whether the last update came from here or from a mouse message.
void TreeList::setKeyModifiers(bool shift, bool ctrl) {
  keyState_ = (shift ? MK_SHIFT : 0) | (ctrl ? MK_CONTROL : 0);
}

bool TreeList::ctrlHeld() const { return (keyState_ & MK_CONTROL) != 0; }
bool TreeList::shiftHeld() const { return (keyState_ & MK_SHIFT) != 0; }

// ---- selection -----------------------------------------------------------------------------

int TreeList::selectItem(HTREEITEM h, int column, UINT action) {
  // Returns 0 when refused, 1 when done and 2 when the single-expand step ran as well. Column 0 is
  // valid even in a control without columns, because it stands for the item itself.
  if (column != 0 && column >= columnCount()) return 0;
  if (column < 0) return 0;
  // An item handle is an index into items_, and a slot can be empty, so both the range and the
  // lookup are checked. Handle 0 passes and means no caret.
  if (h != 0 && (h >= items_.size() || !item(h))) return 0;
  const bool multi = (exStyle_ & TLXS_MULTISELECT) != 0;
  // The caret is already there and no other selected item needs dropping, so this succeeds without
  // any notification.
  if (h == caretItem_ && column == caretColumn_ && (selectedCount_ <= 1 || !multi)) return 1;
  // Single selection forces a replace, which keeps the selected count from growing past one.
  if (!multi) {
    action |= TLSEL_REPLACE;
    action &= ~TLSEL_WASSELECTED;
  } else if ((action & TLSEL_REPLACE) && selectedCount_ > 1) {
    // Deselects the other items one by one, each with its own notification, and stops early once
    // the count reaches zero. The old caret is left out because toggleSelection refuses it; the
    // replace step below deselects it.
    for (HTREEITEM x = static_cast<HTREEITEM>(items_.size() - 1); x > 0 && selectedCount_ > 0; --x) {
      Item* it = item(x);
      if (it && (it->state & TVIS_SELECTED) && x != caretItem_ && x != h) toggleSelection(x, action & 3);
    }
  } else if (caretItem_) {
    invalidateItem(caretItem_, -1);
  }
  const HTREEITEM oldCaret = caretItem_;
  // Both items are described before anything changes, so the handler sees the old states. The text
  // pointers are then cleared, so neither notification carries text.
  TVITEMW itemOld = describe(oldCaret, caretColumn_, 0x801C);
  TVITEMW itemNew = describe(h, column, 0x801C);
  itemOld.pszText = itemNew.pszText = nullptr;
  itemOld.cchTextMax = itemNew.cchTextMax = 0;
  // The replace and deselect bits steer this method and are not passed on; TLSEL_WASSELECTED stays
  // in what the handler gets.
  const UINT sent = action & ~(TLSEL_REPLACE | TLSEL_DESELECT);
  // A nonzero answer vetoes the move while the caret and its state are still untouched.
  if (notifyTree(TVN_SELCHANGINGW, sent, itemOld, itemNew)) return 0;
  // The handler may have deleted the target, so it is looked up again before use.
  if (h && !item(h)) return 0;

  if (action & TLSEL_REPLACE) {
    if (Item* old = item(caretItem_)) {
      invalidateItem(caretItem_, ((exStyle_ & TLXS_FULLROWMARK) || caretColumn_ != 0) ? -1 : 0);
      if (old->state & TVIS_SELECTED) {
        old->state &= ~TVIS_SELECTED;
        --selectedCount_;
      }
      // The old item was described while still selected; the copy is corrected so that the changed
      // notification reports it as deselected.
      itemOld.state &= ~TVIS_SELECTED;
    }
    caretItem_ = 0;
    caretColumn_ = 0;
  }
  if (Item* it = item(h)) {
    // With TLSEL_DESELECT the item becomes the caret but ends up unselected. The count moves only
    // when the bit really flips, which keeps selectedCount_ in step with the items.
    if (action & TLSEL_DESELECT) {
      if (it->state & TVIS_SELECTED) {
        it->state &= ~TVIS_SELECTED;
        --selectedCount_;
      }
    } else if (!(it->state & TVIS_SELECTED)) {
      it->state |= TVIS_SELECTED;
      ++selectedCount_;
    }
    if (column >= 1) makeCell(h, column);
    caretItem_ = h;
    caretColumn_ = column;
    invalidateItem(h, (exStyle_ & (TLXS_CELLSELECT | TLXS_FULLROWMARK)) ? -1 : 0);
  } else {
    // Handle 0 drops the caret. Without TLSEL_REPLACE the former caret item keeps its selected
    // bit, and mousePress relies on this to pass that item to toggleSelection afterwards.
    caretItem_ = 0;
    caretColumn_ = 0;
  }
  itemNew = describe(caretItem_ ? caretItem_ : h, column, 0x801C);
  itemNew.pszText = nullptr;
  itemNew.cchTextMax = 0;
  notifyTree(TVN_SELCHANGEDW, sent, itemOld, itemNew);

  if (!(style_ & TVS_SINGLEEXPAND)) {
    if ((style_ & TVS_SHOWSELALWAYS) && caretItem_) ensureVisible(caretItem_, caretColumn_, false);
    return 1;
  }
  // The expand step works on whole items, so both sides are described at column 0 and the old
  // caret comes from the handle saved before the move.
  TVITEMW o = describe(oldCaret, 0, 0x1C), n = describe(h, 0, 0x1C);
  const LRESULT answer = notifyTree(TVN_SINGLEEXPAND, sent, o, n);
  // The ancestors of the new caret stay; the old branch up to the common ancestor closes.
  std::vector<HTREEITEM> newSide;
  // Runs from the new caret up to its root, so the list is ordered deepest first.
  for (HTREEITEM a = h; a && item(a); a = item(a)->parent) newSide.push_back(a);
  // Bit 0 of the answer keeps the old branch open. Otherwise, moving from C under B under A to D
  // under A closes C and B and stops at A, which both paths share.
  if (!(answer & 1)) {
    for (HTREEITEM a = oldCaret; a && item(a); a = item(a) ? item(a)->parent : 0) {
      if (std::find(newSide.begin(), newSide.end(), a) != newSide.end()) break;
      if (item(a)->state & TVIS_EXPANDED) toggleExpand(a, false);
    }
  }
  if (!(answer & 2)) {
    // Walks the list backwards, so the root opens first and each parent is open before its child.
    // Items without a first child are passed over.
    for (auto i = newSide.rbegin(); i != newSide.rend(); ++i)
      if (item(*i) && !(item(*i)->state & TVIS_EXPANDED) && item(*i)->firstChild) toggleExpand(*i, false);
  }
  // Scrolling waits until the branches have closed and opened, since both change which row the
  // caret is on.
  if ((style_ & TVS_SHOWSELALWAYS) && caretItem_) ensureVisible(caretItem_, caretColumn_, false);
  return 2;
}

// Flips one item's selected bit without moving the caret, and returns 1 if it did. The caret item
// is refused, so callers must drop or handle the caret first. The old side of both notifications
// is an empty item.
int TreeList::toggleSelection(HTREEITEM h, UINT action) {
  Item* it = item(h);
  if (!it || h == caretItem_) return 0;
  TVITEMW empty;
  empty.mask = 0x801C;
  TVITEMW tv = describe(h, 0, 0x801C);
  tv.cChildren = 0;
  if (notifyTree(TVN_SELCHANGINGW, action, empty, tv)) return 0;
  // The handler ran in between and may have deleted the item, so the pointer is fetched again
  // instead of reused.
  if (!(it = item(h))) return 0;
  it->state ^= TVIS_SELECTED;
  if (it->state & TVIS_SELECTED) ++selectedCount_; else --selectedCount_;
  tv = describe(h, 0, 0x801C);
  tv.cChildren = 0;
  notifyTree(TVN_SELCHANGEDW, action, empty, tv);
  invalidateItem(h, (exStyle_ & TLXS_FULLROWMARK) ? -1 : 0);
  return 1;
}

LRESULT TreeList::onSelectItem(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const auto h = static_cast<HTREEITEM>(lParam);
  switch (wParam) {
    // selectItem can answer 2 after a single expand; the message reports any success as 1.
    case TVGN_CARET: return selectItem(h, 0, 0) ? 1 : 0;
    case TVGN_DROPHILITE: return setHotCell(h, 0);
    case TVGN_FIRSTVISIBLE: return ensureVisible(h, -1, true) >= 0;
    default: return 0;
  }
}

LRESULT TreeList::onSelectCell(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  // Without cell selection the requested column is ignored and the item itself is selected.
  const int column = (exStyle_ & TLXS_CELLSELECT) ? static_cast<int>(wParam) : 0;
  return selectItem(static_cast<HTREEITEM>(lParam), column, 0) ? 1 : 0;
}

// Covers the given item and the siblings after it. Bit 0 of wParam adds their descendants, and bit
// 1 deselects instead of selecting.
LRESULT TreeList::onSelectRange(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  if (!(exStyle_ & TLXS_MULTISELECT)) return FALSE;
  HTREEITEM h = static_cast<HTREEITEM>(lParam);
  if (h == TVI_ROOT) h = firstRoot_;
  if (!item(h)) return FALSE;
  const bool want = !(wParam & 2);
  // The handles are collected before any state changes, because each toggle notifies a handler
  // that could alter the links being walked.
  std::vector<HTREEITEM> todo;
  for (HTREEITEM s = h; s; s = item(s)->next) {
    todo.push_back(s);
    if (wParam & 1) {
      // The next sibling bounds the walk, but the last sibling has none. The climb through the
      // parents therefore also checks that d lies below s, and the walk ends at the first item
      // that does not.
      for (HTREEITEM d = nextInTree(s, true); d && d != item(s)->next; d = nextInTree(d, true)) {
        HTREEITEM a = item(d)->parent;
        while (a && a != s) a = item(a)->parent;
        if (a != s) break;
        todo.push_back(d);
      }
    }
  }
  for (HTREEITEM x : todo) {
    Item* it = item(x);
    // Skips items deleted since they were collected and those already in the wanted state, as a
    // toggle would turn the latter the wrong way.
    if (!it || ((it->state & TVIS_SELECTED) != 0) == want) continue;
    if (x == caretItem_) {
      if (!want) selectItem(0, 0, 0);
      continue;
    }
    toggleSelection(x, 0);
  }
  return TRUE;
}

// Moves the hot mark, which sits in the item's flags for column 0 and in the cell's flags for
// other columns. Handle 0 clears the mark and counts as success.
bool TreeList::setHotCell(HTREEITEM h, int column) {
  if (!(exStyle_ & TLXS_CELLSELECT)) column = 0;
  auto clear = [&] {
    if (Item* it = item(hotItem_)) {
      if (hotColumn_ == 0) it->flags &= ~IF_HOT;
      else if (Cell* c = cell(hotItem_, hotColumn_)) c->flags &= ~IF_HOT;
      invalidateItem(hotItem_, hotColumn_);
    }
    hotItem_ = 0;
    hotColumn_ = 0;
  };
  // At least one column is assumed, so column 0 works in a control that has none. An argument out
  // of range still clears the old mark before failing.
  if (column < 0 || column >= std::max(1, columnCount()) || (h != 0 && h >= items_.size())) {
    clear();
    return false;
  }
  // Repeated mouse moves over the same cell end here without a repaint.
  if (h == hotItem_ && column == hotColumn_) return true;
  clear();
  if (!h || !item(h)) return true;
  if (column == 0) {
    item(h)->flags |= IF_HOT;
  } else {
    Cell* c = cell(h, column);
    // The old mark is already gone at this point, so a missing cell leaves nothing hot.
    if (!c) return false;
    c->flags |= IF_HOT;
  }
  hotItem_ = h;
  hotColumn_ = column;
  invalidateItem(h, column);
  return true;
}

LRESULT TreeList::onSetHotCell(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  return setHotCell(static_cast<HTREEITEM>(lParam), static_cast<int>(wParam));
}

// Moves the focus mark, which in multiple selection can rest on an unselected item. Handle 0
// removes the mark; a handle or column of -1 stands for the current mark or, without one, the
// caret.
bool TreeList::setFocusCell(HTREEITEM h, int column) {
  if (h == static_cast<HTREEITEM>(-1)) h = focusItem_ ? focusItem_ : caretItem_;
  if (column == -1) column = focusItem_ ? focusColumn_ : caretColumn_;
  if (!(exStyle_ & TLXS_CELLSELECT)) column = 0;
  if (h == focusItem_ && column == focusColumn_ && h) return true;
  auto clearMark = [&] {
    if (Item* it = item(focusItem_)) {
      it->flags &= ~IF_FOCUSMARK;
      // The mark may have been put on the item or on its cell, so it is removed from both.
      if (Cell* c = cell(focusItem_, focusColumn_)) c->flags &= ~IF_FOCUSMARK;
      invalidateItem(focusItem_, focusColumn_);
    }
    focusItem_ = 0;
    focusColumn_ = 0;
  };
  if (h == 0) {
    clearMark();
    return true;
  }
  Item* it = item(h);
  if (!it || column >= std::max(1, columnCount())) return false;
  // With single selection there is no separate mark, so moving the focus means selecting the item,
  // with its notifications and possible veto.
  if (!(exStyle_ & TLXS_MULTISELECT)) return selectItem(h, column, 0) != 0;
  clearMark();
  // If the column has no cell yet, the item itself carries the mark.
  if (Cell* c = column >= 1 ? cell(h, column) : nullptr) c->flags |= IF_FOCUSMARK;
  else it->flags |= IF_FOCUSMARK;
  focusItem_ = h;
  focusColumn_ = column;
  // A selected item also becomes the caret, without notification. After a Ctrl click this brings
  // the caret back if a handler refused the deselection; otherwise the item is unselected and
  // there is no caret.
  if (it->state & TVIS_SELECTED) {
    invalidateItem(caretItem_, -1);
    caretItem_ = h;
    caretColumn_ = column;
  }
  invalidateItem(h, -1);
  return true;
}

LRESULT TreeList::onSetFocusCell(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  // Going through the signed pointer-sized type keeps a wParam of -1 as column -1, which
  // setFocusCell understands.
  return setFocusCell(static_cast<HTREEITEM>(lParam), static_cast<int>(static_cast<std::intptr_t>(wParam)));
}

// ---- check boxes ---------------------------------------------------------------------------

void TreeList::toggleCheck(HTREEITEM h, POINT pt) {
  Item* it = item(h);
  if (!it) return;
  // The state image number sits in the four bits from bit 12 up, so a state of 0x2000 gives image
  // 2.
  const UINT image = (it->state & TVIS_STATEIMAGEMASK) >> 12;
  // With TLXS_CHECKZEROONE the images swap between 0 and 1. Otherwise 1 becomes 2, while 2 and the
  // unset 0 both become 1.
  const UINT next = (exStyle_ & TLXS_CHECKZEROONE) ? (image ^ 1) : ((image & 1) ? 2 : 1);
  HTREEITEM turnedOff = 0;
  if (exStyle_ & TLXS_SINGLECHECK) {
    // In single-check mode a click on the box that is already on changes nothing, so the mark can
    // move to another item but not be clicked away.
    if (singleCheckItem_ == h && checkOn(it->state)) return;
    // The previously checked item is switched off before the new one is switched on.
    if (singleCheckItem_ && singleCheckItem_ != h && item(singleCheckItem_)) {
      turnedOff = singleCheckItem_;
      TVITEMW off;
      off.mask = TVIF_STATE;
      off.hItem = turnedOff;
      off.stateMask = TVIS_STATEIMAGEMASK;
      off.state = ((exStyle_ & TLXS_CHECKZEROONE) ? 0u : 1u) << 12;
      setItem(off);
    }
  }
  TVITEMW tv;
  tv.mask = TVIF_STATE;
  tv.hItem = h;
  tv.stateMask = TVIS_STATEIMAGEMASK;
  tv.state = next << 12;
  setItem(tv);
  if (!item(h)) return;
  if (checkOn(item(h)->state)) singleCheckItem_ = h;
  // itemNew points into this string, so it must live until the notification below has returned.
  const QString newText = itemText(h, 0);
  TVITEMW itemNew = describe(h, 0, 0x1D);
  itemNew.pszText = wstr(newText);
  itemNew.cchTextMax = static_cast<int>(newText.size());
  TVITEMW itemOld;
  // Declared outside the block because itemOld points into it during the notification. When no
  // other item was switched off, itemOld stays empty.
  QString oldText;
  if (turnedOff && item(turnedOff)) {
    oldText = itemText(turnedOff, 0);
    itemOld = describe(turnedOff, 0, 0x1D);
    itemOld.pszText = wstr(oldText);
    itemOld.cchTextMax = static_cast<int>(oldText.size());
  }
  notifyTree(TLN_CHECKCHANGED, 0x10000, itemOld, itemNew, pt);
}

// ---- focus ---------------------------------------------------------------------------------

LRESULT TreeList::onSetFocus(WPARAM, LPARAM) {
  Lock lock(*this);
  // A mouse press or key may already have taken the focus and sent NM_SETFOCUS; this check
  // prevents a second one.
  if (focused_) return 0;
  focused_ = true;
  // With two or more selected items, rows other than the caret's change their look with the focus,
  // so the whole row area is repainted.
  if (selectedCount_ >= 2) invalidateRowsArea(); else invalidateItem(caretItem_, -1);
  NMHDR nm;
  notify(NM_SETFOCUS, &nm);
  return 0;
}

LRESULT TreeList::onKillFocus(WPARAM, LPARAM) {
  Lock lock(*this);
  if (!focused_) return 0;
  focused_ = false;
  if (selectedCount_ >= 2) invalidateRowsArea(); else invalidateItem(caretItem_, -1);
  NMHDR nm;
  notify(NM_KILLFOCUS, &nm);
  return 0;
}

// ---- mouse ---------------------------------------------------------------------------------

void TreeList::mousePress(UINT message, WPARAM keys, LPARAM pos) {
  if (!enabled_) return;
  keyState_ = keys;
  const POINT pt = pointOf(pos);
  lastMouse_ = pt;
  if (message == WM_LBUTTONDOWN) {
    const std::int64_t now = Clock::nowMs();
    // While a tooltip is tracked, two presses within 700 ms count as a double click if the
    // horizontal and vertical distances add up to at most 6. A move of 4 across and 2 down still
    // qualifies.
    if (tipItem_ && leftPressPending_ && now - lastPressTime_ <= 700 &&
        std::abs(pt.x - lastPressPos_.x) + std::abs(pt.y - lastPressPos_.y) <= 6) {
      message = WM_LBUTTONDBLCLK;
      // Cleared so that a third quick press starts a new pair instead of making another double
      // click.
      leftPressPending_ = false;
    } else {
      lastPressTime_ = now;
      lastPressPos_ = pt;
      leftPressPending_ = true;
    }
  } else if (message != WM_LBUTTONUP) {
    leftPressPending_ = false;
  }
  // Takes the focus on a press even if no focus message came first, and announces it just as
  // onSetFocus does.
  if (!focused_) {
    focused_ = true;
    NMHDR nm;
    notify(NM_SETFOCUS, &nm);
    invalidateItem(caretItem_, -1);
  }
  TVHITTESTINFO info;
  info.pt = pt;
  const HTREEITEM h = hitTest(info);
  const bool shift = keys & MK_SHIFT, ctrl = keys & MK_CONTROL;
  const bool left = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP;
  const bool dbl = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK;
  const bool multi = (exStyle_ & TLXS_MULTISELECT) != 0;
  UINT itemArea = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
  UINT cellArea = TLHT_ONCELLICON | TLHT_ONCELLLABEL;
  // With full-row selection the space to the right of a label or cell text counts as part of it.
  if (style_ & TVS_FULLROWSELECT) {
    itemArea |= TVHT_ONITEMRIGHT;
    cellArea |= TLHT_ONCELLRIGHT;
  }
  // The hit test returns the column in the top eight bits of the flags, so 0x02000004 means column
  // 2.
  const int hitColumn = static_cast<int>((info.flags >> 24) & 0xFF);
  bool toggleAfter = false;

  if (message == WM_LBUTTONUP) {
    // A deferred press on a selected item, or an armed click-to-edit.
    const bool deferred = pressOnSelectedPending_;
    const bool armed = clickEditArmed_;
    // Both marks are read and cleared before the calls below, which can run handlers. The second
    // may be set again a few lines down.
    pressOnSelectedPending_ = clickEditArmed_ = false;
    // The press fell on an item that was already selected, so reducing the selection to it was
    // left until the release. Had a drag begun, mouseMove would have cleared the mark and the
    // whole selection would have stayed.
    if (deferred && h) {
      const HTREEITEM before = caretItem_;
      setFocusCell(0, 0);
      selectItem(h, (exStyle_ & TLXS_CELLSELECT) ? hitColumn : 0, TLSEL_REPLACE | TVC_BYMOUSE);
      if (before == h && (exStyle_ & TLXS_EDITCLICK)) clickEditArmed_ = true;
    }
    // The editor opens only if the button is released over the item that is now the caret.
    if ((armed || clickEditArmed_) && h && h == caretItem_) {
      clickEditArmed_ = false;
      const int column = clickEditColumn_;
      if (column < columnCount() && columns_[static_cast<std::size_t>(column)].editKind)
        columnEditor(column, 0x10002, pt);
      else
        requestEdit(h, column, 0x10002, pos);
    }
    dragArmed_ = 0;
    return;
  }

  if (h && (info.flags & TVHT_ONITEMBUTTON)) {
    Item* it = item(h);
    // The first click on the button of a partly expanded item marks it fully expanded; it takes
    // another click to collapse it.
    if ((it->state & TVIS_EXPANDED) && (it->state & TVIS_EXPANDPARTIAL)) {
      it->state &= ~TVIS_EXPANDPARTIAL;
      invalidateItem(h, 0);
    } else {
      // Expanding waits until the click has been notified, so the handler can prevent it.
      toggleAfter = true;
    }
  } else if (h && (info.flags & TVHT_ONITEMSTATEICON) && (style_ & TVS_CHECKBOXES)) {
    toggleCheck(h, pt);
  } else if (h && (info.flags & itemArea)) {
    if (!(style_ & TVS_DISABLEDRAGDROP)) {
      // Records which button may start a drag, 1 for left and 2 for right. The press only arms it;
      // mouseMove sends the notification.
      dragArmed_ = left ? 1 : 2;
      dragItem_ = h;
      dragColumn_ = 0;
    }
    Item* it = item(h);
    // Must be read before the selection moves, since it tells a second click on the caret from the
    // click that made it the caret.
    const bool wasCaret = caretItem_ == h && caretColumn_ == 0;
    // Selecting now would drop the other selected items before they could be dragged together, so
    // the change waits for the release.
    if (multi && left && !shift && !ctrl && (it->state & TVIS_SELECTED) && selectedCount_ > 0 && !dbl) {
      pressOnSelectedPending_ = true;
    } else if (multi && !left && (it->state & TVIS_SELECTED) && selectedCount_ >= 2) {
      // keep the selection for a context menu
    } else if (multi && ctrl && (it->state & TVIS_SELECTED)) {
      anchor_ = h;
      rangeAnchorPending_ = true;
      // The caret goes first because toggleSelection refuses the caret item. The focus mark then
      // returns to the item, so the keyboard can continue from there.
      selectItem(0, 0, TVC_BYMOUSE);
      toggleSelection(h, TVC_BYMOUSE);
      setFocusCell(h, 0);
    } else if (multi && shift && caretItem_ && isShown(caretItem_)) {
      // Both rows are measured before selectItem moves the caret. Only the rows strictly between
      // them need toggling: with the caret on row 3 and a click on row 7, those are rows 4, 5 and
      // 6.
      const int a = rowOf(caretItem_), b = rowOf(h);
      const HTREEITEM keep = caretItem_;
      selectItem(h, 0, TVC_BYMOUSE);
      for (int r = std::min(a, b) + 1; r < std::max(a, b); ++r) {
        const HTREEITEM x = rows_[static_cast<std::size_t>(r)];
        if (!(item(x)->state & TVIS_SELECTED)) toggleSelection(x, TVC_BYMOUSE);
      }
      (void)keep;
      ensureVisible(h, 0, false);
    } else {
      setFocusCell(0, 0);
      // Ctrl in multiple selection leaves out the replace bit, so the item joins the existing
      // selection.
      selectItem(h, 0, (ctrl && multi ? 0u : TLSEL_REPLACE) | TVC_BYMOUSE);
      ensureVisible(h, -1, false);
    }
    // Arms editing for a plain left click beside the icon of an item that was already the caret.
    // The editor opens when the button is released.
    if ((exStyle_ & TLXS_EDITCLICK) && left && !dbl && !shift && !ctrl && wasCaret && !(info.flags & TVHT_ONITEMICON)) {
      clickEditArmed_ = true;
      clickEditColumn_ = 0;
    }
    if (message == WM_LBUTTONDBLCLK) {
      int opened = 0;
      if (!columns_.empty() && columns_[0].editKind && (columns_[0].editFlags & TLEF_DBLCLICK))
        opened = columnEditor(0, 0x10000, pt);
      else
        opened = requestEdit(h, 0, 0x10000, pos);
      // A double click that opened no editor expands or collapses the item instead.
      if (!opened) toggleAfter = true;
    }
  } else if (h && (info.flags & cellArea)) {
    // Without cell selection the item is selected as a whole, yet the edit steps below still use
    // the column that was hit.
    const int column = (exStyle_ & TLXS_CELLSELECT) ? hitColumn : 0;
    if (!(style_ & TVS_DISABLEDRAGDROP)) {
      dragArmed_ = left ? 1 : 2;
      dragItem_ = h;
      dragColumn_ = column;
    }
    const bool wasCaret = caretItem_ == h && caretColumn_ == column;
    Item* it = item(h);
    if (multi && ctrl && (it->state & TVIS_SELECTED)) {
      anchor_ = h;
      rangeAnchorPending_ = true;
      selectItem(0, 0, TVC_BYMOUSE);
      toggleSelection(h, TVC_BYMOUSE);
      setFocusCell(h, column);
    } else {
      setFocusCell(0, 0);
      selectItem(h, column, (ctrl && multi ? 0u : TLSEL_REPLACE) | TVC_BYMOUSE);
      ensureVisible(h, column, false);
    }
    // The hit column can lie beyond the defined columns, so the pointer may be null and is tested
    // before each use.
    const Column* k = hitColumn < columnCount() ? &columns_[static_cast<std::size_t>(hitColumn)] : nullptr;
    const bool onIcon = info.flags & TLHT_ONCELLICON;
    if (message == WM_LBUTTONDBLCLK) {
      int opened = 0;
      if (k && k->editKind && ((k->editFlags & TLEF_DBLCLICK) || ((k->editFlags & TLEF_ICONCLICK) && onIcon)))
        opened = columnEditor(hitColumn, onIcon ? 0x10001 : 0x10000, pt);
      else
        opened = requestEdit(h, hitColumn, 0x10000, pos);
      if (!opened) toggleAfter = true;
    } else if (message == WM_LBUTTONDOWN && k && k->editKind && (k->editFlags & TLEF_ICONCLICK) && onIcon) {
      columnEditor(hitColumn, 0x10001, pt);
    } else if ((exStyle_ & TLXS_EDITCLICK) && left && !shift && !ctrl && wasCaret && !onIcon) {
      clickEditArmed_ = true;
      clickEditColumn_ = hitColumn;
    }
  }

  const int code = message == WM_LBUTTONDOWN   ? NM_CLICK
                   : message == WM_LBUTTONDBLCLK ? NM_DBLCLK
                   : message == WM_RBUTTONDOWN   ? NM_RCLICK
                                                 : NM_RDBLCLK;
  // Selecting, checking or editing may have led to the item's deletion, so it is looked up again
  // and handle 0 is described if it is gone.
  TVITEMW itemNew = describe(item(h) ? h : 0, 0, 0x401C);
  // cChildren carries the column that was hit, not a number of children.
  itemNew.cChildren = hitColumn;
  itemNew.pszText = nullptr;
  itemNew.cchTextMax = 0;
  const LRESULT answer = notifyTree(code, 0, TVITEMW{}, itemNew, pt);
  // An item opens when it has children or shows its button (its parent fills it as it opens).
  if (answer == 0 && toggleAfter && item(h) && (hasChildren(h) || showsButton(h))) toggleExpand(h, false);
}

LRESULT TreeList::onLButtonDown(WPARAM w, LPARAM l) {
  Lock lock(*this);
  mousePress(WM_LBUTTONDOWN, w, l);
  return 0;
}
LRESULT TreeList::onLButtonDblClk(WPARAM w, LPARAM l) {
  Lock lock(*this);
  mousePress(WM_LBUTTONDBLCLK, w, l);
  return 0;
}
LRESULT TreeList::onRButtonDown(WPARAM w, LPARAM l) {
  Lock lock(*this);
  mousePress(WM_RBUTTONDOWN, w, l);
  return 0;
}
LRESULT TreeList::onRButtonDblClk(WPARAM w, LPARAM l) {
  Lock lock(*this);
  mousePress(WM_RBUTTONDBLCLK, w, l);
  return 0;
}
LRESULT TreeList::onLButtonUp(WPARAM w, LPARAM l) {
  Lock lock(*this);
  // The release matters to mousePress only if the press left something to finish. It must run
  // before the drag is disarmed, since it clears the marks itself.
  if (pressOnSelectedPending_ || clickEditArmed_) mousePress(WM_LBUTTONUP, w, l);
  if (dragArmed_ == 1) dragArmed_ = 0;
  return 0;
}
LRESULT TreeList::onRButtonUp(WPARAM, LPARAM) {
  Lock lock(*this);
  if (dragArmed_ == 2) dragArmed_ = 0;
  return 0;
}

void TreeList::mouseMove(WPARAM keys, LPARAM pos) {
  const POINT pt = pointOf(pos);
  keyState_ = keys;
  TVHITTESTINFO info;
  info.pt = pt;
  const HTREEITEM h = hitTest(info);
  if (!(style_ & TVS_NOTOOLTIPS) && enabled_) updateTooltip(h, info.flags, pt);
  if ((style_ & TVS_TRACKSELECT) && enabled_) {
    const UINT areas = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON | TLHT_ONCELLICON | TLHT_ONCELLLABEL;
    if (h && (info.flags & areas)) setHotCell(h, static_cast<int>((info.flags >> 24) & 0xFF));
    else setHotCell(0, 0);
  }
  const WPARAM button = dragArmed_ == 1 ? MK_LBUTTON : dragArmed_ == 2 ? MK_RBUTTON : 0;
  if (button && (keys & button) && (pt.x != lastMouse_.x || pt.y != lastMouse_.y) &&
      (pt.x - lastMouse_.x > 2 || pt.y - lastMouse_.y > 2) && item(dragItem_)) {
    // Copied into locals so the drag can be disarmed before the handler runs; a nested mouse
    // message then cannot start a second drag.
    const HTREEITEM dh = dragItem_;
    const int dc = dragColumn_;
    dragArmed_ = 0;
    // The drag uses up the press, so the later release must neither reduce the selection nor open
    // an editor.
    pressOnSelectedPending_ = clickEditArmed_ = false;
    TVITEMW tv = describe(dh, 0, 0x401C);
    tv.cChildren = dc;
    tv.pszText = nullptr;
    tv.cchTextMax = 0;
    notifyTree(TVN_BEGINDRAGW, (item(dh)->state & TVIS_EXPANDED) ? 1 : 2, TVITEMW{}, tv, pt);
  }
  lastMouse_ = pt;
}

LRESULT TreeList::onMouseMove(WPARAM w, LPARAM l) {
  Lock lock(*this);
  mouseMove(w, l);
  return 0;
}

// ---- keyboard ------------------------------------------------------------------------------

void TreeList::keyDown(int key, LPARAM flags) {
  if (!enabled_) return;
  if (!focused_) {
    focused_ = true;
    NMHDR nm;
    notify(NM_SETFOCUS, &nm);
  }
  const bool shift = shiftHeld(), ctrl = ctrlHeld();
  // Enter is notified first, then starts editing at the caret, and returns before the general key
  // notification.
  if (key == VK_RETURN) {
    NMTVKEYDOWN nm;
    nm.wVKey = VK_RETURN;
    nm.flags = static_cast<UINT>(flags);
    notify(NM_RETURN, &nm);
    if (caretItem_) {
      const int column = caretColumn_;
      if (column < columnCount() && columns_[static_cast<std::size_t>(column)].editKind)
        columnEditor(column, ctrl ? 0x10001 : 13, POINT{});
      else
        requestEdit(caretItem_, column, 13, 0);
    }
    return;
  }
  // Ctrl without Shift scrolls and leaves the caret where it is. TLXS_CTRLHOMEEND exempts Home and
  // End, which then move the caret as they do without Ctrl.
  const bool ctrlScroll = ctrl && !shift && !((exStyle_ & TLXS_CTRLHOMEEND) && (key == VK_HOME || key == VK_END));
  if (ctrlScroll) {
    int top = topRow_;
    switch (key) {
      case VK_SPACE:
        if (caretItem_ && showsButton(caretItem_)) toggleExpand(caretItem_, false);
        break;
      case VK_PRIOR: top -= std::max(1, rowsFullyInView_); break;
      case VK_NEXT: top += std::max(1, rowsFullyInView_); break;
      case VK_END: top = maxTopRow(); break;
      case VK_HOME: top = 0; break;
      case VK_LEFT: setHPos(hPos_ - 16); break;
      case VK_RIGHT: setHPos(hPos_ + 16); break;
      case VK_UP: top -= 1; break;
      case VK_DOWN: top += 1; break;
      default: break;
    }
    if (top != topRow_) setTopRow(top);
  } else {
    HTREEITEM current = caretItem_;
    int column = caretColumn_;
    // Without a caret, movement starts from the focus mark. If that item is hidden in a collapsed
    // branch, the loop climbs to the nearest ancestor on show.
    if (!current && focusItem_) {
      current = focusItem_;
      while (current && !isShown(current)) current = item(current)->parent;
      column = focusColumn_;
      if (selectedCount_ < 2) setFocusCell(0, 0);
    }
    // Row -1 means there is no start row: Down leads to row 0, and Up is clamped to it as well.
    int row = current ? rowOf(current) : -1;
    const int oldRow = row, oldColumn = column;
    const bool cellSelect = (exStyle_ & TLXS_CELLSELECT) && columnCount() > 1;
    bool navigates = true;
    switch (key) {
      case VK_BACK:
        if (current && item(current)->parent && isShown(item(current)->parent)) row = rowOf(item(current)->parent);
        else row = 0;
        break;
      case VK_HOME: row = 0; break;
      case VK_END: row = static_cast<int>(rows_.size()) - 1; break;
      // Moves one row less than fits, so with 10 rows in view the caret moves 9 and one row of
      // context remains. The minimum of 1 keeps the key working in a tiny window.
      case VK_PRIOR: row -= std::max(1, rowsFullyInView_ - 1); break;
      case VK_NEXT: row += std::max(1, rowsFullyInView_ - 1); break;
      case VK_UP: row -= 1; break;
      case VK_DOWN: row += 1; break;
      // With cell selection Left changes the column. Otherwise it collapses an open item, and on a
      // closed or childless one it goes to the parent.
      case VK_LEFT:
        if (cellSelect) {
          --column;
        } else if (current && (item(current)->state & TVIS_EXPANDED) && item(current)->firstChild) {
          if (showsButton(current)) toggleExpand(current, false);
        } else if (current && item(current)->parent && isShown(item(current)->parent)) {
          row = rowOf(item(current)->parent);
        }
        break;
      case VK_RIGHT:
        if (cellSelect) {
          ++column;
        } else if (current && !(item(current)->state & TVIS_EXPANDED)) {
          if (showsButton(current)) toggleExpand(current, false);
        } else if (current && (item(current)->state & TVIS_EXPANDED) && item(current)->firstChild) {
          row += 1;
        }
        break;
      case VK_SPACE:
        if (caretItem_ && caretColumn_ == 0 && (style_ & TVS_CHECKBOXES)) toggleCheck(caretItem_, POINT{});
        navigates = false;
        break;
      default:
        navigates = false;
        break;
    }
    if (navigates && !rows_.empty()) {
      column = std::clamp(column, 0, (exStyle_ & TLXS_CELLSELECT) ? std::max(0, columnCount() - 1) : 0);
      row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
      // A move stopped by the clamp, such as Up on the first row, changes nothing and sends no
      // selection notification.
      if (row != oldRow || column != oldColumn) {
        if (selectedCount_ < 2) anchor_ = focusItem_;
        else setFocusCell(0, 0);
        const HTREEITEM target = rows_[static_cast<std::size_t>(row)];
        UINT action = TVC_BYKEYBOARD;
        // The selection is replaced unless Shift is held or a Ctrl click has just deselected an
        // item; after such a click the next move adds to what is left.
        if (!shift && !rangeAnchorPending_) action |= TLSEL_REPLACE;
        if (item(target)->state & TVIS_SELECTED) action |= TLSEL_WASSELECTED;
        selectItem(target, column, action);
        if (!(style_ & TVS_NOSCROLL) && caretItem_) ensureVisible(caretItem_, caretColumn_, false);
        if ((exStyle_ & TLXS_MULTISELECT) && shift && oldRow >= 0) {
          // selectItem has dealt with the target, so only the rows strictly between are flipped.
          // Moving from row 2 to row 6 flips rows 3, 4 and 5, which turns off those already
          // selected.
          for (int r = std::min(oldRow, row) + 1; r < std::max(oldRow, row); ++r)
            toggleSelection(rows_[static_cast<std::size_t>(r)], TVC_BYKEYBOARD);
        }
        rangeAnchorPending_ = false;
      }
    }
  }
  NMTVKEYDOWN nm;
  nm.wVKey = key;
  nm.flags = static_cast<UINT>(flags);
  // A nonzero answer makes charTyped swallow the next printable character, so a handled key
  // neither edits nor searches.
  suppressChar_ = notify(TVN_KEYDOWN, &nm) != 0;
}

LRESULT TreeList::onKeyDown(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  keyDown(static_cast<int>(wParam), lParam);
  return 0;
}

LRESULT TreeList::onKeyUp(WPARAM, LPARAM) { return 1; }

void TreeList::charTyped(WCHAR ch, LPARAM flags) {
  // Enter, Tab, Escape and Backspace also arrive as characters and have been handled as keys. They
  // return before the suppress mark is looked at.
  if (ch < 32) return;
  if (suppressChar_) {
    suppressChar_ = false;
    return;
  }
  int opened = 0;
  if (caretItem_) {
    const int column = caretColumn_;
    const Column* k = column < columnCount() ? &columns_[static_cast<std::size_t>(column)] : nullptr;
    // These column editors take the typed character themselves unless TLEF_NOTYPING is set;
    // everything else goes to requestEdit, with the character packed into its reason code.
    if (k && (k->editKind == TLEK_EDIT || k->editKind == TLEK_COMBO || k->editKind == TLEK_CYCLEICON ||
              k->editKind == TLEK_CHECKICON) &&
        !(k->editFlags & TLEF_NOTYPING))
      opened = columnEditor(column, ch, POINT{});
    else
      opened = requestEdit(caretItem_, column, 0x1000000u | ch, flags);
  }
  if (!opened && !(exStyle_ & TLXS_NOINCSEARCH)) incrementalSearch(ch);
}

LRESULT TreeList::onChar(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  // The low 16 bits of lParam hold the repeat count; a count of 0 still types the character once.
  const int repeat = std::max(1, static_cast<int>(lParam & 0xFFFF));
  for (int i = 0; i < repeat; ++i) charTyped(static_cast<WCHAR>(wParam), lParam);
  return 0;
}

void TreeList::incrementalSearch(WCHAR typed) {
  SearchBuffer& sb = searchBuffer();
  const WCHAR ch = foldCase(typed);
  const std::int64_t now = Clock::nowMs();
  const std::int64_t elapsed = now - sb.time;
  const qsizetype len = sb.text.size();
  // The pause allowed grows with the text: 750 ms after one or two characters, 1000 ms after more.
  const std::int64_t limit = len == 0 ? 500 : len <= 2 ? 750 : 1000;
  // Repeating a single letter restarts instead of building a double letter, so pressing B again
  // and again steps through the rows that start with B. A clock that went backwards or a text of
  // 16 characters also restarts.
  bool restart = elapsed < 0 || elapsed > limit || len > 15 || (len == 1 && sb.text[0] == QChar(ch));
  if (restart) sb.text.clear();
  sb.text.append(QChar(ch));
  sb.time = now;
  if (rows_.empty()) return;
  const int column = caretColumn_;
  auto matches = [&](HTREEITEM h, const QString& wanted) {
    Item* it = item(h);
    if (!it) return false;
    QString text;
    // Text supplied by callback counts as empty and never matches, so searching does not query the
    // owner for every row.
    if (column == 0) text = (it->callback & CB_TEXT) ? QString() : it->text;
    else if (Cell* c = cell(h, column)) text = (c->callback & CB_TEXT) ? QString() : c->text;
    if (text.size() < wanted.size()) return false;
    for (qsizetype i = 0; i < wanted.size(); ++i)
      if (foldCase(text[i].unicode()) != wanted[i].unicode()) return false;
    return true;
  };
  const int count = static_cast<int>(rows_.size());
  const int caretRow = caretItem_ ? rowOf(caretItem_) : -1;
  auto search = [&](bool fresh, const QString& wanted) -> HTREEITEM {
    // A fresh search starts below the caret so that it moves on. A longer one starts at the caret
    // row, so the current match stays if it still fits: with the caret on BA after typing B, A
    // keeps it there.
    const int start = fresh ? caretRow + 1 : std::max(caretRow, 0);
    for (int i = 0; i < count; ++i) {
      const HTREEITEM h = rows_[static_cast<std::size_t>((start + i) % count)];
      if (matches(h, wanted)) return h;
    }
    return 0;
  };
  const bool fresh = sb.text.size() == 1;
  HTREEITEM found = search(fresh, sb.text);
  // If the longer text matches nothing, the last character begins a new search: when BX finds no
  // row, X is tried alone and replaces the buffer.
  if (!found && !fresh) {
    sb.text = QString(QChar(ch));
    found = search(true, sb.text);
  }
  if (found) {
    selectItem(found, column, TLSEL_REPLACE | TVC_BYKEYBOARD);
    if (caretItem_) ensureVisible(caretItem_, caretColumn_, false);
  }
}

LRESULT TreeList::onGetISearchString(WPARAM, LPARAM lParam) {
  SearchBuffer& sb = searchBuffer();
  auto* buffer = reinterpret_cast<LPWSTR>(lParam);
  const std::int64_t since = Clock::nowMs() - sb.time;
  // The age limit here is a fixed 750 ms, whatever limit the search itself would allow for the
  // text.
  const bool live = since >= 0 && since <= 750 && !sb.text.isEmpty();
  // Without a buffer the call returns the length, not counting the terminator, so the caller can
  // size one.
  if (!buffer) return live ? sb.text.size() : 0;
  if (!live) {
    buffer[0] = 0;
    return 0;
  }
  // The caller's buffer must hold the text and its terminator. A search restarts once 16
  // characters are stored, so that is 17 characters at most.
  std::copy_n(sb.text.utf16(), sb.text.size(), buffer);
  buffer[sb.text.size()] = 0;
  return 1;
}

// ---- tooltips ------------------------------------------------------------------------------

void TreeList::hideTooltip() {
  const bool was = tipVisible_;
  tipVisible_ = false;
  tipItem_ = 0;
  tipColumn_ = 0;
  tipDelay_ = 0;
  tipText_.clear();
  if (handle()) orv::win::KillTimer(handle(), TLTIMER_TOOLTIP);
  // The sink hears of the change only if a tip was on view; cancelling one that was still waiting
  // is silent.
  if (was && sink_) sink_->tooltipChanged();
}

void TreeList::updateTooltip(HTREEITEM h, UINT flags, POINT) {
  const int column = static_cast<int>((flags >> 24) & 0xFF);
  const UINT over = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON | TLHT_ONCELLICON | TLHT_ONCELLLABEL;
  // No tip is shown over the cell being edited.
  if (!h || !(flags & over) || (editItem_ == h && editColumn_ == column)) {
    hideTooltip();
    return;
  }
  // Only a visible tip ends here. While a delay runs, each mouse move passes on and restarts it,
  // so the delay counts from the last move.
  if (tipVisible_ && tipItem_ == h && tipColumn_ == column) return;
  QRect r = itemRect(h, column, true, true);
  if (r.isNull()) {
    hideTooltip();
    return;
  }
  // The cell is cut at the window's right edge, so text that runs out of view counts as not
  // fitting below.
  r.setRight(std::min(r.right(), clientWidth_ - 1));
  QString text;
  bool show = false;
  int delay = 0;
  QPoint at = r.topLeft();
  if (exStyle_ & TLXS_TOOLTIPNOTIFY) {
    // The notification points into this string, so it stays alive while the handler runs and may
    // replace the pointer.
    const QString stored = itemText(h, column);
    NMTREEVIEWW nm;
    nm.itemNew = describe(h, column, 0x801C);
    nm.itemNew.pszText = wstr(stored);
    nm.itemNew.cchTextMax = static_cast<int>(stored.size());
    nm.ptDrag = POINT{r.left(), r.top()};
    if (notify(TLN_GETTOOLTIP, &nm)) {
      text = nm.itemNew.pszText && !isTextCallback(nm.itemNew.pszText) ? QString::fromUtf16(nm.itemNew.pszText) : QString();
      show = !text.isEmpty();
      at = QPoint(nm.ptDrag.x, nm.ptDrag.y);
      // Turns milliseconds into timer ticks of 500 ms, rounded up: 500 gives 1 and 1200 gives 3.
      if ((nm.itemNew.mask & TLIF_TIPDELAY) && nm.itemNew.lParam > 0)
        delay = static_cast<int>((nm.itemNew.lParam + 499) / 500);
      // A handler that answers but leaves no text suppresses the tip. One that answers zero gets
      // the default text below.
      if (!show) {
        hideTooltip();
        return;
      }
    }
  }
  if (!show) {
    if (!item(h)) return;
    text = itemText(h, column);
    if ((style_ & TVS_INFOTIP) && column == 0) {
      text.truncate(1023);
      show = !text.isEmpty();
    } else {
      const bool bold = item(h)->state & TVIS_BOLD;
      // Outside info tips, the text is repeated only when it and a margin of 4 do not fit in the
      // cell.
      show = !text.isEmpty() && textWidth(text, bold) + 4 >= r.width();
    }
  }
  if (!show) {
    hideTooltip();
    return;
  }
  tipItem_ = h;
  tipColumn_ = column;
  tipText_ = text;
  tipPos_ = at;
  tipDelay_ = delay;
  tipVisible_ = delay == 0;
  // One timer serves both phases: 500 ms ticks count down a delay, and 1500 ms ticks check whether
  // the mouse has left the cell of a visible tip.
  if (handle()) orv::win::SetTimer(handle(), TLTIMER_TOOLTIP, delay ? 500 : 1500);
  if (sink_) sink_->tooltipChanged();
}

LRESULT TreeList::onTimer(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  if (wParam != TLTIMER_TOOLTIP) return 0;
  TVHITTESTINFO info;
  // Tests the last position seen in a mouse message, not the live cursor.
  info.pt = lastMouse_;
  const HTREEITEM h = hitTest(info);
  const int column = static_cast<int>((info.flags >> 24) & 0xFF);
  if (tipDelay_ > 0) {
    if (--tipDelay_ > 0) return 0;
    // The delay is over, and the tip appears only if the mouse is still on the same cell.
    // Otherwise the code below starts over for the new cell or hides the tip.
    if (h == tipItem_ && column == tipColumn_) {
      tipVisible_ = true;
      orv::win::SetTimer(handle(), TLTIMER_TOOLTIP, 1500);
      if (sink_) sink_->tooltipChanged();
      return 0;
    }
  }
  if (h != tipItem_ || column != tipColumn_) updateTooltip(h, info.flags, lastMouse_);
  return 0;
}


}  // namespace orv::treelist
