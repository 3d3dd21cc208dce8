// The tree-list control's geometry: columns, row height, client size, scroll
// bars, rectangles, hit testing and bringing items into view.

#include "host/treelist/treelist.h"
#include "host/treelist/treelist_lock.h"

#include <algorithm>
#include <climits>
#include <new>

namespace orv::treelist {

namespace {

// Height of the header window that insertColumn creates with the first column. With TLXS_NOHEADER
// the window is still created, but with height 0.
constexpr int kHeaderHeight = 20;
// Column numbers therefore stay below 32, which fits the single byte in which hitTest and
// onGetItemRect pack them.
constexpr int kMaxColumns = 32;

}  // namespace

// An image list wins over the style: its width counts even when TVS_CHECKBOXES is set. A result of
// 0 means that rows have no state area.
int TreeList::stateWidth() const {
  if (stateList_) return stateSize_.width();
  return (style_ & TVS_CHECKBOXES) ? 16 : 0;
}

int TreeList::stateHeight() const {
  if (stateList_) return stateSize_.height();
  return (style_ & TVS_CHECKBOXES) ? 16 : 0;
}

// The width belongs to the whole control, not to one column: without a list, a single column whose
// edit kind is TLEK_CHECK or higher is enough to give 16.
int TreeList::checkWidth() const {
  if (checkList_) return checkSize_.width();
  for (const Column& c : columns_)
    if (c.editKind >= TLEK_CHECK) return 16;
  return 0;
}

// ---- edges and sizes -----------------------------------------------------------------------

void TreeList::computeEdges() {
  const int n = columnCount();
  // Column i spans edges_[i] to edges_[i + 1], measured in content pixels before hPos_ is taken
  // off. Widths 100 and 50 in a client 300 wide give 0, 99, 149, and then the closing entry 301.
  // Without columns, one span covers the client.
  edges_.assign(static_cast<std::size_t>(std::max(n, 1) + 1), 0);
  if (n == 0) {
    edges_[1] = clientWidth_ + 1;
    return;
  }
  for (int i = 0; i < n; ++i) {
    int e = edges_[static_cast<std::size_t>(i)] + columns_[static_cast<std::size_t>(i)].shown - (i == 0 ? 1 : 0);
    // Edges must not run backwards, because hitTest walks them from left to right. A first column
    // of width 0 would otherwise end at -1.
    e = std::max(e, edges_[static_cast<std::size_t>(i)]);
    // A last column that reaches the client's right side gets back the pixel the first column gave
    // up: widths 100 and 50 in a client of 150 end at 150, not 149.
    if (i == n - 1 && e >= clientWidth_ - 1) ++e;
    edges_[static_cast<std::size_t>(i + 1)] = e;
  }
  edges_.push_back(clientWidth_ + 1);
}

void TreeList::computeRowsInView() {
  // rowsInView_ rounds up and counts a cut-off last row, while rowsFullyInView_ rounds down. With
  // 105 pixels and rows of 20 they are 6 and 5. Both are 0 while the row height is 0.
  rowsHeight_ = std::max(0, clientHeight_ - headerHeight_);
  rowsInView_ = rowHeight_ > 0 ? (rowsHeight_ + rowHeight_ - 1) / rowHeight_ : 0;
  rowsFullyInView_ = rowHeight_ > 0 ? rowsHeight_ / rowHeight_ : 0;
}

// A height set through onSetItemHeight stays, and only the row counts are refreshed. Otherwise the
// tallest of the images and the font, each with 2 pixels added, decides, with 10 as the least.
void TreeList::computeRowHeight() {
  if (rowHeightFixed_) {
    computeRowsInView();
    return;
  }
  int h = 10;
  if (checkWidth()) h = std::max(h, (checkList_ ? checkSize_.height() : 16) + 2);
  if (stateWidth()) h = std::max(h, stateHeight() + 2);
  if (subList_) h = std::max(h, subList_->size.height() + 2);
  else if (normalList_) h = std::max(h, normalSize_.width() + 2);
  if (normalList_) h = std::max(h, normalSize_.height() + 2);
  h = std::max(h, fontHeight_ + 2);
  if (exStyle_ & TLXS_GRIDLINES) ++h;
  if ((style_ & TVS_NONEVENHEIGHT) && (h & 1)) ++h;
  // An unchanged height needs no repaint, but the row counts below are refreshed either way, since
  // the header or client height may have changed.
  if (h != rowHeight_) {
    rowHeight_ = h;
    invalidateAll();
  }
  computeRowsInView();
}

// The last position leaves one empty row below the final item: 100 rows with 5 fully in view give
// 96, which shows rows 96 to 99.
int TreeList::maxTopRow() const {
  return std::max(0, static_cast<int>(rows_.size()) - rowsFullyInView_ + 1);
}

int TreeList::contentWidth() const {
  // With columns, this is the right edge of the last one, not the closing entry that computeEdges
  // appends after it.
  return columns_.empty() ? contentWidth_ : edges_[columns_.size()];
}

// The last row count and page size are remembered, so an unforced call with neither changed does
// nothing. topRow_ is corrected before it is copied into the scroll bar position.
void TreeList::updateVScroll(bool force) {
  const int rows = static_cast<int>(rows_.size());
  if (!force && rows == lastVRows_ && rowsFullyInView_ == lastVPage_) return;
  lastVRows_ = rows;
  lastVPage_ = rowsFullyInView_;
  if (topRow_ > maxTopRow()) topRow_ = maxTopRow();
  vScroll_.min = 0;
  vScroll_.max = (style_ & TVS_NOSCROLL) ? 0 : rows;
  vScroll_.page = rowsFullyInView_;
  // True when the page covers the whole range, both ends included. With 5 rows fully in view, 4
  // rows go back to the top, while 5 rows can still scroll by one, in step with maxTopRow.
  if (vScroll_.page >= vScroll_.max - vScroll_.min + 1 && topRow_ != 0) {
    topRow_ = 0;
    invalidateAll();
  }
  vScroll_.pos = topRow_;
  if (sink_) sink_->scrollBarsChanged();
}

// Works like updateVScroll, but compares content and client width. contentWidth reads edges_, so
// computeEdges has to run first after a width change.
void TreeList::updateHScroll(bool force) {
  const int content = contentWidth();
  if (!force && content == lastHContent_ && clientWidth_ == lastHClient_) return;
  lastHContent_ = content;
  lastHClient_ = clientWidth_;
  hScroll_.min = 0;
  hScroll_.max = (style_ & TVS_NOSCROLL) || (exStyle_ & TLXS_NOHSCROLL) ? 0 : std::max(0, content - 2);
  hScroll_.page = clientWidth_;
  // Content one pixel wider than the client does not scroll yet: content 151 gives a maximum of
  // 149, and a page of 150 covers it.
  if (hScroll_.page >= hScroll_.max + 1 && hPos_ != 0) {
    hPos_ = 0;
    invalidateAll();
    if (sink_) sink_->headerChanged();
  }
  hScroll_.pos = hPos_;
  if (sink_) sink_->scrollBarsChanged();
}

void TreeList::setTopRow(int top) {
  // Callers may pass a position outside the range, as onVScroll does when it subtracts a page near
  // the top.
  top = std::clamp(top, 0, maxTopRow());
  if (style_ & TVS_NOSCROLL) return;
  if (top == topRow_) return;
  topRow_ = top;
  vScroll_.pos = top;
  invalidateRowsArea();
  if (sink_) sink_->scrollBarsChanged();
}

void TreeList::setHPos(int pos) {
  // Halving twice drops the odd pixel: content 500 in a client of 301 gives a limit of 200, not
  // 199.
  const int limit = std::max(0, contentWidth() - clientWidth_ / 2 - clientWidth_ / 2);
  pos = std::clamp(pos, 0, limit);
  if (pos == hPos_) return;
  hPos_ = pos;
  hScroll_.pos = pos;
  invalidateAll();
  if (sink_) {
    sink_->scrollBarsChanged();
    // The columns move sideways with the rows, so the header has to follow. setTopRow has no need
    // of this.
    sink_->headerChanged();
  }
}

// Shares a width change among the auto-width columns so that their nominal
// widths change by exactly delta in total.
void TreeList::autoSize(int delta) {
  std::vector<int> autos;
  // W is the total weight of the auto-width columns. It is at least 1 once the empty check below
  // has passed, so dividing by it is defined.
  int W = 0;
  for (int i = 0; i < columnCount(); ++i) {
    if (columns_[static_cast<std::size_t>(i)].weight > 0) {
      autos.push_back(i);
      W += columns_[static_cast<std::size_t>(i)].weight;
    }
  }
  if (autos.empty() || delta == 0) return;
  if (autos.size() == 1) {
    Column& c = columns_[static_cast<std::size_t>(autos[0])];
    c.nominal += delta;
  } else {
    // Division truncates towards zero, so q and r never have opposite signs. A delta of 10 over
    // weights 1 and 2 gives q 3 and r 1: the columns get 3 and 6, and one pixel is left. A delta
    // of -10 mirrors this.
    const int q = delta / W;
    const int r = delta % W;
    for (int i : autos) columns_[static_cast<std::size_t>(i)].nominal += q * columns_[static_cast<std::size_t>(i)].weight;
    if (r != 0) {
      // Spread the remainder one pixel per weight unit, starting at a unit
      // that moves with the client width so no column always gets it.
      const int startUnit = static_cast<int>((static_cast<long long>(clientWidth_) + (delta <= 0 ? -delta : 0)) % W);
      const int step = r > 0 ? 1 : -1;
      int left = r > 0 ? r : -r;
      // Lists each column once per weight unit: weights 1 and 2 in columns 0 and 1 give 0, 1, 1.
      // Heavier columns thus get a matching share of the spare pixels.
      std::vector<int> unitColumn;
      for (int i : autos)
        for (int u = 0; u < columns_[static_cast<std::size_t>(i)].weight; ++u) unitColumn.push_back(i);
      for (int u = startUnit; left > 0; u = (u + 1) % W, --left)
        columns_[static_cast<std::size_t>(unitColumn[static_cast<std::size_t>(u)])].nominal += step;
    }
  }
  autoSum_ = fixedSum_ = 0;
  for (Column& c : columns_) {
    // Only the shown width is held at the minimum. The nominal width may fall below it, and the
    // sums count nominal widths, so the shares still add up when the control grows again.
    c.shown = std::max(c.nominal, c.minimum);
    c.headerWidth = c.shown;
    (c.weight > 0 ? autoSum_ : fixedSum_) += c.nominal;
  }
  if (sink_) sink_->headerChanged();
}

void TreeList::onClientSize(int width, int height) {
  if (width != clientWidth_) {
    const int old = clientWidth_;
    // Stored before autoSize, which reads the new width to choose its starting unit. The edges
    // then follow from the new column widths, and the horizontal scroll bar from the edges.
    clientWidth_ = width;
    if (autoCount_ > 0) autoSize(width - old);
    computeEdges();
    invalidateAll();
    updateHScroll();
    if (sink_) sink_->headerChanged();
  }
  if (height != clientHeight_) {
    const bool grew = height > clientHeight_;
    clientHeight_ = height;
    computeRowsInView();
    // When a taller view would leave more than one empty row below the last item, the list moves
    // down to fill it: 20 rows from top row 15 with 10 now fitting start at row 11, the value
    // maxTopRow gives.
    if (grew && rowsFullyInView_ > 2 && topRow_ > 0 &&
        static_cast<int>(rows_.size()) - topRow_ < rowsFullyInView_)
      topRow_ = std::max(0, static_cast<int>(rows_.size()) - rowsFullyInView_ + 1);
    updateVScroll(true);
    invalidateAll();
  }
}

LRESULT TreeList::onSize(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  onClientSize(orv::win::LOWORD(lParam), orv::win::HIWORD(lParam));
  return 0;
}

// ---- columns -------------------------------------------------------------------------------

int TreeList::insertColumn(int position, const LVCOLUMNW& col) {
  if (!hasHeader_) {
    // The first column brings the header into being. The window is held locally until it has been
    // created, so a failure returns -1 with the control's members unchanged.
    auto header = std::make_unique<orv::win::Window>();
    if (!header->create(handle(), {0, 0, clientWidth_, (exStyle_ & TLXS_NOHEADER) ? 0 : kHeaderHeight}, TLID_HEADER))
      return -1;
    header->showWindow(true);
    header_ = std::move(header);
    hasHeader_ = true;
    // Must be set before the row counts are refreshed, because the header's height is taken off
    // the space for rows.
    headerHeight_ = (exStyle_ & TLXS_NOHEADER) ? 0 : kHeaderHeight;
    computeRowHeight();
    computeRowsInView();
    invalidateAll();
  }
  const int n = columnCount();
  if (n >= kMaxColumns) return -1;
  if (position < 0 || position > n) position = n;

  Column c;
  const bool fixed = (col.mask & LVCF_WIDTH) != 0;
  // Weight 0 marks a column of fixed width. Otherwise cx is read as the weight if LVCF_SUBITEM is
  // given, held to 1 to 255, and the weight is 1 without it.
  c.weight = fixed ? 0 : std::clamp((col.mask & LVCF_SUBITEM) ? col.cx : 1, 1, 255);
  if (col.mask & LVCF_ORDER) {
    // iOrder carries the minimum width here, and its sign says whether trackColumn enforces it: 40
    // and -40 both give a minimum of 40, but only 40 limits dragging. The shown width respects the
    // minimum in both cases.
    c.minimum = col.iOrder < 0 ? -col.iOrder : col.iOrder;
    c.minEnforced = col.iOrder >= 0;
  }
  if (col.mask & LVCF_FMT) {
    c.fmt = col.fmt;
    // The stored values differ from the format bits: 1 (right) becomes 2, and 2 (centre) becomes
    // 1. hitTest relies on this numbering.
    c.align = (col.fmt & 3) == 1 ? 2 : (col.fmt & 3) == 2 ? 1 : 0;
  }
  if (col.mask & LVCF_IMAGE) c.image = col.iImage;
  if ((col.mask & LVCF_TEXT) && col.pszText && !isTextCallback(col.pszText)) c.text = QString::fromUtf16(col.pszText);
  int width;
  if (fixed) {
    width = col.cx;
  } else if (autoCount_ > 0) {
    // The new column gets its share by weight of what the auto columns hold now: 300 pixels over a
    // weight sum of 2, joined by weight 1, give 100. The product is formed in 64 bits so that it
    // can't overflow.
    width = static_cast<int>(static_cast<long long>(autoSum_) * c.weight / (weightSum_ + c.weight));
  } else {
    // The first auto column takes what the fixed ones leave. This is negative when they are wider
    // than the client, and the shown width is then raised to the minimum.
    width = clientWidth_ - fixedSum_ - autoSum_;
  }
  c.nominal = width;
  c.shown = std::max(width, c.minimum);
  c.headerWidth = c.shown;
  c.fixed = (col.mask & TLCF_FIXED) && (col.fmt & TLCFMT_FIXED);
  c.highlighted = (col.mask & TLCF_MARK) && (col.fmt & TLCFMT_MARK);
  // The new column's cells: a column inserted at 0 pushes the old column 0's
  // texts into column 1 only as far as the tree texts go, so the cell table
  // of the new column sits at the place of the shifted columns.
  std::vector<std::unique_ptr<Cell>> cells;
  // The cell table is allocated before the column list is touched, so running out of memory here
  // returns -1 with the columns as they were. A sole column needs no table, since its texts are in
  // the items.
  if (n >= 1) {
    try {
      cells.resize(items_.size());
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  const std::size_t at = static_cast<std::size_t>(position);
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
  if (n >= 1) {
    // Columns 1 and up own a cell table; a column inserted at 0 takes the
    // tree, and the column it pushes to 1 starts with empty cells.
    columns_[std::max<std::size_t>(at, 1)].cells.swap(cells);
  }
  Column& nc = columns_[at];
  if (autoCount_ > 0) {
    // The columns that were there give up the new column's width.
    const int weight = nc.weight;
    // With weight 0 the new column is passed over by autoSize, so only the older ones shrink. Two
    // columns of 150 that make room for one of 100 end at 100 each. The weight is put back
    // afterwards.
    nc.weight = 0;
    autoSize(-nc.nominal);
    columns_[at].weight = weight;
  }
  if (nc.weight > 0) {
    ++autoCount_;
    weightSum_ += nc.weight;
  }
  if (nc.highlighted) ++highlightedCount_;
  // Summed afresh, because autoSize ran while the new column's weight was 0 and counted it among
  // the fixed ones.
  autoSum_ = fixedSum_ = 0;
  for (Column& k : columns_) (k.weight > 0 ? autoSum_ : fixedSum_) += k.nominal;
  auto shift = [&](int& column) {
    // Column 0 is the tree, so a position on it stays there even when a column is inserted at 0. A
    // position on column 2 becomes 3 after an insertion at 1 or 2.
    if (column != 0 && column >= position) ++column;
  };
  shift(caretColumn_);
  shift(editColumn_);
  shift(focusColumn_);
  shift(hotColumn_);
  computeEdges();
  invalidateAll();
  updateHScroll();
  // The item with the insert mark needs its colour in the new column too. Column 0 has no cell
  // table, so it is left out, and a null cell skips the colouring.
  if (insertMark_ && position > 0) {
    if (Cell* mc = makeCell(insertMark_, position)) {
      mc->bkColor = colors_[TLCLR_INSERTMARK];
      mc->flags |= IF_BKCOLOR;
    }
  }
  if (sink_) sink_->headerChanged();
  return position;
}

bool TreeList::deleteColumn(int column) {
  const int n = columnCount();
  if (column < 0 || column >= n) return false;
  // Selection, editing and focus leave the column while its cells still exist. For column 0 they
  // stay, because the next column becomes the tree column in its place.
  if (column != 0) {
    if (caretColumn_ == column && caretItem_) selectItem(caretItem_, 0, 0);
    if (editItem_ && editColumn_ == column) endEdit(0);
    if (focusColumn_ == column) focusItem_ = 0, focusColumn_ = 0;
  }
  if (hotColumn_ == column) hotItem_ = 0, hotColumn_ = 0;
  // Width and kind are copied now, since the erase below destroys the column, and both are needed
  // after it.
  const int removedWidth = columns_[static_cast<std::size_t>(column)].nominal;
  const bool wasAuto = columns_[static_cast<std::size_t>(column)].weight > 0;
  if (columns_[static_cast<std::size_t>(column)].highlighted) --highlightedCount_;
  if (n > 1) {
    // Column 0 keeps the tree texts; removing it loses the cells of column 1.
    if (column == 0) {
      columns_.erase(columns_.begin());
      columns_[0].cells.clear();
    } else {
      columns_.erase(columns_.begin() + column);
    }
  } else {
    columns_.clear();
  }
  weightSum_ = autoCount_ = autoSum_ = fixedSum_ = 0;
  for (Column& k : columns_) {
    if (k.weight > 0) {
      weightSum_ += k.weight;
      ++autoCount_;
    }
    (k.weight > 0 ? autoSum_ : fixedSum_) += k.nominal;
  }
  auto shift = [&](int& c) {
    // Columns to the right move down by one: after column 1 is removed, a position on column 3
    // becomes 2.
    if (c > column) --c;
  };
  shift(caretColumn_);
  shift(editColumn_);
  shift(focusColumn_);
  shift(hotColumn_);
  // The header goes with the last column. Its height is set to 0 before the recount so that the
  // rows gain its space, and the next insertColumn creates a new header.
  if (columns_.empty()) {
    hasHeader_ = false;
    if (header_) header_->destroy();
    header_.reset();
    headerHeight_ = 0;
    computeRowHeight();
    computeRowsInView();
  }
  // The remaining auto columns take over the removed nominal width, so the nominal total stays the
  // same. This needs the sums and counts rebuilt above, and has to come before computeEdges.
  if (autoCount_ > 0 && removedWidth) autoSize(removedWidth);
  if (!wasAuto && autoCount_ == 0) autoSum_ = 0;
  computeEdges();
  invalidateAll();
  updateHScroll();
  if (sink_) sink_->headerChanged();
  return true;
}

LRESULT TreeList::onInsertColumn(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
  if (!col) return -1;
  return insertColumn(static_cast<int>(wParam), *col);
}

LRESULT TreeList::onDeleteColumn(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  return deleteColumn(static_cast<int>(wParam));
}

LRESULT TreeList::onGetColumnCount(WPARAM, LPARAM) { return columnCount(); }

LRESULT TreeList::onGetHeader(WPARAM, LPARAM) { return header_ ? static_cast<LRESULT>(header_->handle()) : 0; }

LRESULT TreeList::onGetColumn(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
  const int c = static_cast<int>(wParam);
  if (!col || !hasHeader_ || c < 0 || c >= columnCount()) return FALSE;
  const Column& k = columns_[static_cast<std::size_t>(c)];
  if (col->mask & LVCF_TEXT) {
    if (col->pszText && col->cchTextMax > 0) {
      // The caller's size includes the closing zero: a buffer of 5 receives at most 4 characters.
      const int len = std::min<qsizetype>(k.text.size(), col->cchTextMax - 1);
      std::copy_n(k.text.utf16(), len, col->pszText);
      col->pszText[len] = 0;
    }
  }
  // The caller's mask is replaced only after it was tested for text. The remaining fields are
  // filled in whether they were asked for or not.
  col->mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_IMAGE;
  col->fmt = k.fmt;
  col->cx = k.headerWidth;
  col->iImage = k.image;
  return TRUE;
}

LRESULT TreeList::onSetColumn(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
  const int c = static_cast<int>(wParam);
  if (!col || c < 0 || c >= columnCount()) return FALSE;
  Column& k = columns_[static_cast<std::size_t>(c)];
  if (col->mask & LVCF_FMT) {
    k.fmt = col->fmt;
    k.align = (col->fmt & 3) == 1 ? 2 : (col->fmt & 3) == 2 ? 1 : 0;
  }
  if (col->mask & LVCF_IMAGE) k.image = col->iImage;
  if ((col->mask & LVCF_TEXT) && col->pszText && !isTextCallback(col->pszText))
    k.text = QString::fromUtf16(col->pszText);
  if (col->mask & LVCF_WIDTH) {
    k.headerWidth = col->cx;
    k.nominal = col->cx;
  }
  if (col->mask & TLCF_FIXED) k.fixed = (col->fmt & TLCFMT_FIXED) != 0;
  if (col->mask & TLCF_MARK) {
    const bool mark = (col->fmt & TLCFMT_MARK) != 0;
    // The count changes only when the mark really changes, so setting the same mark twice doesn't
    // count the column twice.
    if (mark != k.highlighted) {
      k.highlighted = mark;
      highlightedCount_ += mark ? 1 : -1;
      invalidateColumn(c);
    }
  }
  if (sink_) sink_->headerChanged();
  return TRUE;
}

LRESULT TreeList::onGetColumnWidth(WPARAM wParam, LPARAM) {
  const int c = static_cast<int>(wParam);
  if (!hasHeader_ || c < 0 || c >= columnCount()) return 0;
  return columns_[static_cast<std::size_t>(c)].headerWidth;
}

LRESULT TreeList::onSetColumnWidth(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const int c = static_cast<int>(wParam);
  if (!hasHeader_ || c < 0 || c >= columnCount()) return FALSE;
  // The cells follow the header: the width becomes the column's nominal width.
  Column& k = columns_[static_cast<std::size_t>(c)];
  const int w = static_cast<int>(lParam);
  (k.weight > 0 ? autoSum_ : fixedSum_) += w - k.nominal;
  // Has to follow the line above, which corrects the sum by the difference from the old nominal
  // width. The width may be below the minimum here; only the shown width is raised.
  k.nominal = w;
  k.shown = std::max(w, k.minimum);
  k.headerWidth = k.shown;
  computeEdges();
  invalidateAll();
  updateHScroll();
  if (sink_) sink_->headerChanged();
  return TRUE;
}

QString TreeList::columnText(int column) const {
  return column >= 0 && column < columnCount() ? columns_[static_cast<std::size_t>(column)].text : QString();
}

int TreeList::columnShownWidth(int column) const {
  return column >= 0 && column < columnCount() ? columns_[static_cast<std::size_t>(column)].shown : 0;
}

int TreeList::columnNominalWidth(int column) const {
  return column >= 0 && column < columnCount() ? columns_[static_cast<std::size_t>(column)].nominal : 0;
}

int TreeList::columnAlignment(int column) const {
  return column >= 0 && column < columnCount() ? columns_[static_cast<std::size_t>(column)].align : 0;
}

// A divider dragged (or double-clicked) to width w; false when refused.
bool TreeList::trackColumn(int column, int w) {
  Lock lock(*this);
  if (column < 0 || column >= columnCount()) return false;
  if ((exStyle_ & TLXS_FIXEDCOLUMNS) || columns_[static_cast<std::size_t>(column)].fixed) return false;
  Column& k = columns_[static_cast<std::size_t>(column)];
  if (k.minEnforced) w = std::max(w, k.minimum);
  // The width is already in place, so the request counts as accepted and nothing is repainted.
  if (w == k.nominal) return true;
  if (exStyle_ & TLXS_SPLITTERRESIZE) {
    if (column == 0) w = std::max(w, 1);
    // In this mode the next column to the right that isn't fixed pays for the change, so the
    // dragged column is refused if there is none.
    int j = column + 1;
    while (j < columnCount() && columns_[static_cast<std::size_t>(j)].fixed) ++j;
    if (j >= columnCount()) return false;
    Column& nj = columns_[static_cast<std::size_t>(j)];
    int grow = w - k.shown;
    int newJ = nj.shown - grow;
    const int floorJ = nj.minEnforced ? nj.minimum : 0;
    // The neighbour stops at its floor, and the dragged column gets only what was freed. Going
    // from 100 to 130 beside a column of 60 with an enforced minimum of 40 gives 120 and 40.
    if (newJ < floorJ) {
      grow -= floorJ - newJ;
      newJ = floorJ;
    }
    // The neighbour is already at its floor and has nothing to give.
    if (grow == 0 && w != k.shown) return false;
    w = k.shown + grow;
    (nj.weight > 0 ? autoSum_ : fixedSum_) += newJ - nj.nominal;
    nj.nominal = newJ;
    nj.shown = newJ;
    nj.headerWidth = newJ;
  }
  (k.weight > 0 ? autoSum_ : fixedSum_) += w - k.nominal;
  k.nominal = w;
  k.shown = std::max(w, k.minimum);
  k.headerWidth = k.shown;
  computeEdges();
  invalidateAll();
  updateHScroll();
  if (sink_) sink_->headerChanged();
  return true;
}

// The width that shows every cached text of a column (a divider double click).
bool TreeList::fitColumn(int column) {
  {
    Lock lock(*this);
    if (column < 0 || column >= columnCount()) return false;
    if ((exStyle_ & TLXS_FIXEDCOLUMNS) || columns_[static_cast<std::size_t>(column)].fixed) return false;
  }
  int best = 0;
  {
    Lock lock(*this);
    // Handles index items_, and 0 means no item, so the scan starts at 1. Empty slots and items
    // whose row is 0 don't count.
    for (std::size_t h = 1; h < items_.size(); ++h) {
      Item* it = items_[h].get();
      if (!it || !it->row) continue;
      int w;
      if (column == 0) {
        // With an indent of 20, an item at level 2 with text 50 wide and an icon of 16 needs 40 +
        // 50 + 8 + 16 = 114.
        w = indent_ * it->level + it->textWidth + 8 + ((it->flags & IF_ICON) ? normalSize_.width() : 0);
      } else {
        Cell* c = cell(static_cast<HTREEITEM>(h), column);
        w = c ? c->textWidth + 8 + ((c->flags & IF_ICON) && (subList_ || normalList_) ? (subList_ ? subList_->size.width() : normalSize_.width()) : 0) : 8;
      }
      best = std::max(best, w);
    }
    // These parts are equal for every row, so they are added once to the widest row.
    if (column == 0) {
      if (exStyle_ & TLXS_GRIDLINES) best += 1;
      if (linesAtRoot_) best += indent_;
      best += stateWidth();
    }
    const Column& k = columns_[static_cast<std::size_t>(column)];
    if (k.minEnforced) best = std::max(best, k.minimum);
  }
  // Called after the block has released its lock; trackColumn takes its own and applies the width
  // like a drag, including the splitter rules.
  return best > 0 && trackColumn(column, best);
}

// ---- row height, indent, image lists --------------------------------------------------------

LRESULT TreeList::onSetItemHeight(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  const int previous = rowHeight_;
  const int value = static_cast<int>(static_cast<std::intptr_t>(wParam));
  // -1 goes back to the automatic height. The scroll bar is then updated by force, since the row
  // size may have changed.
  if (value == -1) {
    rowHeightFixed_ = false;
    computeRowHeight();
    updateVScroll(true);
    return previous;
  }
  int h = value;
  if ((h & 1) && !(exStyle_ & TLXS_EDITARROWS)) --h;
  // Comes after the rounding, because a requested height of 1 has just become 0.
  h = std::clamp(h, 1, 256);
  if (h != rowHeight_) {
    rowHeight_ = h;
    rowHeightFixed_ = true;
    computeRowsInView();
    updateVScroll(true);
    invalidateAll();
  }
  return previous;
}

LRESULT TreeList::onGetItemHeight(WPARAM, LPARAM) { return rowHeight_; }

LRESULT TreeList::onGetIndent(WPARAM, LPARAM) { return indent_; }

LRESULT TreeList::onSetIndent(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  const int previous = indent_;
  const int v = std::clamp(static_cast<int>(static_cast<std::intptr_t>(wParam)), 5, 64);
  if (v != indent_) {
    indent_ = v;
    invalidateAll();
  }
  return previous;
}

LRESULT TreeList::onGetImageList(WPARAM wParam, LPARAM) {
  switch (wParam) {
    case 0: return reinterpret_cast<LRESULT>(normalList_);
    case 2: return reinterpret_cast<LRESULT>(stateList_);
    case 3: return reinterpret_cast<LRESULT>(checkList_);
    case 4: return reinterpret_cast<LRESULT>(subList_);
    default: return 0;
  }
}

LRESULT TreeList::onSetImageList(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* list = reinterpret_cast<ImageList*>(lParam);
  ImageList* previous = nullptr;
  // A null list gives QSize(), whose sides are -1. This is why stateWidth and checkWidth test the
  // list pointer before they use the stored size.
  auto sizeOf = [](const ImageList* l) { return l ? l->size : QSize(); };
  switch (wParam) {
    case 0:
      previous = normalList_;
      if (previous == list) return reinterpret_cast<LRESULT>(previous);
      normalList_ = list;
      normalSize_ = sizeOf(list);
      break;
    case 2:
      previous = stateList_;
      if (previous == list) return reinterpret_cast<LRESULT>(previous);
      stateList_ = list;
      stateSize_ = sizeOf(list);
      break;
    case 3:
      previous = checkList_;
      if (previous == list) return reinterpret_cast<LRESULT>(previous);
      checkList_ = list;
      checkSize_ = sizeOf(list);
      break;
    case 4:
      previous = subList_;
      // The normal list is stored as null here, so a set subList_ always differs from the normal
      // list that was current at this call. Asking for list 4 then gives 0.
      subList_ = list == normalList_ ? nullptr : list;
      break;
    default:
      return 0;
  }
  // Images can't change a fixed row height, so a repaint is enough. Otherwise the height is worked
  // out again from the new sizes.
  if (rowHeightFixed_) invalidateAll(); else computeRowHeight();
  updateVScroll(true);
  return reinterpret_cast<LRESULT>(previous);
}

// ---- rectangles and hit testing ---------------------------------------------------------------

QRect TreeList::itemRect(HTREEITEM h, int column, bool textOnly, bool cellMode) {
  Item* it = item(h);
  if (!it) return {};
  const int row = rowOf(h);
  // Hidden items and rows outside the view give a null rectangle. A partly visible last row still
  // counts as in view.
  if (row < 0 || row < topRow_ || row >= topRow_ + rowsInView_) return {};
  const int top = headerHeight_ + (row - topRow_) * rowHeight_;
  int left, right;
  if (cellMode && columnCount() > 0) {
    if (column < 0 || column >= columnCount()) column = 0;
    left = edges_[static_cast<std::size_t>(column)] - hPos_;
    right = edges_[static_cast<std::size_t>(column + 1)] - hPos_;
  } else {
    column = 0;
    left = -hPos_;
    right = clientWidth_;
  }
  if (textOnly) {
    if (column == 0) {
      // The text starts after the same parts that hitTest peels off: root indent, level, state
      // area, grid line and icon. With an indent of 20, lines at the root, level 1 and a state
      // width of 16, the first three add up to 56.
      if (linesAtRoot_) left += indent_;
      left += indent_ * it->level;
      left += stateWidth();
      if (!(style_ & TVS_HASLINES)) left -= 1;
      if (exStyle_ & TLXS_GRIDLINES) left += 1;
      if (it->flags & IF_ICON) left += normalSize_.width() + ((exStyle_ & TLXS_GRIDLINES) ? 1 : 0);
    } else {
      const Column& k = columns_[static_cast<std::size_t>(column)];
      Cell* c = cell(h, column);
      if (k.editKind == TLEK_CHECK) left += checkWidth();
      else if (c && (c->flags & IF_ICON)) left += normalSize_.width();
    }
    // Icons wider than the column would put the left side past the right one. The rectangle then
    // has width 0 instead of a negative one.
    left = std::min(left, right);
  }
  // QRect built from two points includes both, hence the -1. onGetItemRect adds it back, because
  // RECT excludes its right and bottom sides.
  return QRect(QPoint(left, top), QPoint(right - 1, top + rowHeight_ - 1));
}

LRESULT TreeList::onGetItemRect(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  auto* rc = reinterpret_cast<RECT*>(lParam);
  if (!rc) return FALSE;
  // The handle comes in through rc->left, so it has to be read before the rectangle is written.
  const auto h = static_cast<HTREEITEM>(static_cast<std::uint32_t>(rc->left));
  // Bit 0x80 selects cell mode, the top byte of the low 32 bits is the column, and bit 1 asks for
  // the text part only. 0x02000081 means the text of the cell in column 2.
  const bool cellMode = (wParam & 0xFF) & 0x80;
  const int column = cellMode ? static_cast<int>((wParam >> 24) & 0xFF) : 0;
  const QRect r = itemRect(h, column, wParam & 1, cellMode);
  // isNull needs both width and height to be 0, so a text area squeezed to width 0 still counts as
  // found.
  if (r.isNull()) {
    *rc = RECT{};
    return FALSE;
  }
  rc->left = r.left();
  rc->top = r.top();
  rc->right = r.right() + 1;
  rc->bottom = r.bottom() + 1;
  return TRUE;
}

HTREEITEM TreeList::hitTest(TVHITTESTINFO& info) {
  info.hItem = 0;
  info.flags = 0;
  int x = info.pt.x;
  const int y = info.pt.y - headerHeight_;
  if (x < 0) info.flags |= TVHT_TOLEFT;
  else if (x >= clientWidth_) info.flags |= TVHT_TORIGHT;
  if (y < 0) info.flags |= TVHT_ABOVE;
  else if (y >= rowsHeight_) info.flags |= TVHT_BELOW;
  // Outside the rows area the flags may combine a side with above or below, and no item is
  // reported.
  if (info.flags) return 0;
  // A y of 45 in rows of 20 is the third row on screen, so with topRow_ 5 it is row 7.
  const int row = y / rowHeight_ + topRow_;
  if (row >= static_cast<int>(rows_.size())) {
    info.flags = TVHT_NOWHERE;
    return 0;
  }
  const HTREEITEM h = rows_[static_cast<std::size_t>(row)];
  Item* it = item(h);
  // From here on x is in content pixels like edges_. The client bounds had to be tested before
  // this.
  x += hPos_;
  const int n = columnCount();
  if (n > 0 && x >= edges_[static_cast<std::size_t>(n)]) {
    info.flags = TLHT_BEYONDCOLUMNS;
    info.hItem = h;
    return h;
  }
  int column = 0;
  while (n > 0 && column + 1 < n && x >= edges_[static_cast<std::size_t>(column + 1)]) ++column;
  info.hItem = h;
  if (column == 0) {
    // Without lines at the root, level 0 has no indent area, so x is moved past it. With an indent
    // of 20, x 5 at level 0 becomes 25 and goes on to the state area, while at level 1 it becomes
    // 5 and stays in the indent.
    if (!linesAtRoot_) x += indent_;
    x -= indent_ * it->level;
    if (x < indent_) {
      // Distance from the middle of the row. The button answers in a square of 14 by 14 pixels,
      // from 6 before its centre to 7 after it.
      const int dy = y - ((row - topRow_) * rowHeight_ + rowHeight_ / 2);
      if ((style_ & TVS_HASBUTTONS) && showsButton(h) && x >= buttonCentre_ - 6 && x <= buttonCentre_ + 7 &&
          dy >= -6 && dy <= 7)
        info.flags = TVHT_ONITEMBUTTON;
      else
        info.flags = TVHT_ONITEMINDENT;
      return h;
    }
    // Each step takes off the width of the part it has ruled out, so x is always measured from the
    // start of the next part. The order must match the one in itemRect.
    x -= indent_;
    if (exStyle_ & TLXS_GRIDLINES) x -= 1;
    if (x < stateWidth()) {
      info.flags = TVHT_ONITEMSTATEICON;
      return h;
    }
    x -= stateWidth();
    if (it->flags & IF_ICON) {
      const int w = normalSize_.width() + ((exStyle_ & TLXS_GRIDLINES) ? 1 : 0);
      if (x < w) {
        info.flags = TVHT_ONITEMICON;
        return h;
      }
      x -= w;
    }
    // A width of 0 means not measured yet. The result is kept in the item, where fitColumn also
    // reads it.
    if (it->textWidth == 0 && !it->text.isEmpty()) it->textWidth = textWidth(it->text, it->state & TVIS_BOLD);
    // The label reaches 5 pixels past its text. An empty text without a callback has no end to
    // measure from, so the whole rest of the cell counts as label.
    if (x < it->textWidth + 5) info.flags = TVHT_ONITEMLABEL;
    else info.flags = it->text.isEmpty() && !(it->callback & CB_TEXT) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    return h;
  }
  // The column goes into the top byte, so column 2 gives 0x02000000, and the flags below are added
  // to it.
  info.flags = static_cast<UINT>(column) << 24;
  const Column& k = columns_[static_cast<std::size_t>(column)];
  Cell* c = cell(h, column);
  x -= edges_[static_cast<std::size_t>(column)];
  int e = 0;
  if (k.editKind == TLEK_CHECK || k.editKind == TLEK_CHECKICON) e = checkWidth();
  else if (c && (c->flags & IF_ICON)) e = normalSize_.width();
  if (x < e) {
    info.flags |= TLHT_ONCELLICON;
    return h;
  }
  // A cell without text counts as label all over. With text, the tests below find the free space
  // beside it, which depends on the alignment.
  UINT where = TLHT_ONCELLLABEL;
  if (c && !c->text.isEmpty()) {
    if (c->textWidth == 0) c->textWidth = textWidth(c->text, (c->state | it->state) & TVIS_BOLD);
    const int cellWidth = edges_[static_cast<std::size_t>(column + 1)] - edges_[static_cast<std::size_t>(column)];
    // Left-aligned text ends at its width after the icon: 16 and 40 make the free space start
    // beyond 61. Centred text of 40 in a cell of 100 without an icon covers 27 to 73.
    if (k.align == 0 && x > e + c->textWidth + 5) where = TLHT_ONCELLRIGHT;
    else if (k.align == 2 && x < cellWidth - c->textWidth - 5) where = TLHT_ONCELLRIGHT;
    else if (k.align == 1 && std::abs(x - (e + (cellWidth - e) / 2)) > c->textWidth / 2 + 3) where = TLHT_ONCELLRIGHT;
  }
  info.flags |= where;
  return h;
}

LRESULT TreeList::onHitTest(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
  return info ? static_cast<LRESULT>(hitTest(*info)) : 0;
}

// ---- visibility ------------------------------------------------------------------------------

LRESULT TreeList::onGetVisibility(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const auto h = static_cast<HTREEITEM>(lParam);
  // The results are -1 for no such item, 0 for an item without a row, 1 for out of view, 2 for a
  // row cut off at the bottom, 3 for a full row with its column cut at a side, and 4 for fully
  // visible.
  if (!item(h)) return -1;
  const int row = rowOf(h);
  if (row < 0) return 0;
  if (row < topRow_ || row >= topRow_ + rowsInView_) return 1;
  const int column = static_cast<int>(wParam);
  // A column number outside the range asks about the row alone.
  const bool beyond = column < 0 || column >= columnCount();
  int L = 0, R = 0;
  if (!beyond) {
    L = edges_[static_cast<std::size_t>(column)];
    R = edges_[static_cast<std::size_t>(column + 1)];
  }
  const bool overlaps = beyond || (R > hPos_ && L < hPos_ + clientWidth_);
  if (row >= topRow_ + rowsFullyInView_) return overlaps ? 2 : 1;
  if (beyond) return 4;
  if (!overlaps) return 1;
  return (L < hPos_ || R > hPos_ + clientWidth_) ? 3 : 4;
}

// Returns 1 if the item was already shown, 0 if parents had to be expanded or could not be, and -1
// for an unknown item. Only the first and the successful second case go on to scroll.
int TreeList::ensureVisible(HTREEITEM h, int column, bool topMode) {
  Item* it = item(h);
  if (!it) return -1;
  int result = 1;
  if (!isShown(h)) {
    result = 0;
    std::vector<HTREEITEM> chain;
    // The parents are collected before the first one is expanded. After that only handles are used
    // and looked up again, since expanding may change the items.
    for (HTREEITEM a = it->parent; a; a = item(a)->parent) chain.push_back(a);
    for (HTREEITEM a : chain) {
      if (!item(a)) return 0;
      if (!(item(a)->state & TVIS_EXPANDED) && toggleExpand(a, false) != 1) return 0;
    }
    if (!isShown(h)) return 0;
  }
  const int row = rowOf(h);
  int top = topRow_;
  // Scrolls no further than needed unless topMode asks for the row at the top. With top row 5 and
  // 5 full rows, row 12 gives 8, so rows 8 to 12 are shown.
  if (row < top || topMode) top = row;
  else if (row >= top + rowsFullyInView_) top = row + 1 - rowsFullyInView_;
  top = std::clamp(top, 0, maxTopRow());
  if (top != topRow_ && !(style_ & TVS_NOSCROLL)) {
    topRow_ = top;
    vScroll_.pos = top;
    invalidateRowsArea();
    if (sink_) sink_->scrollBarsChanged();
  }
  if (column >= 0 && column < columnCount()) {
    const int L = edges_[static_cast<std::size_t>(column)];
    const int R = edges_[static_cast<std::size_t>(column + 1)];
    int p = hPos_;
    // A column wholly outside the view on either side is first brought to the left edge. One cut
    // off at the right then moves in, but never so far that its own left edge is lost, which
    // matters when it is wider than the client.
    if (p + clientWidth_ <= L) p = L;
    if (p >= R) p = L;
    if (p + clientWidth_ < R) p = R - clientWidth_;
    p = std::min(p, L);
    // Half a client width of columns stays in view at the far right, and the position can't become
    // negative, so the lower bound comes last.
    p = std::min(p, edges_[columns_.size()] - clientWidth_ / 2);
    p = std::max(p, 0);
    if (p != hPos_) {
      hPos_ = p;
      hScroll_.pos = p;
      invalidateAll();
      if (sink_) {
        sink_->scrollBarsChanged();
        sink_->headerChanged();
      }
    }
  }
  return result;
}

LRESULT TreeList::onEnsureVisible(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  return ensureVisible(static_cast<HTREEITEM>(lParam), static_cast<int>(wParam), false);
}

LRESULT TreeList::onGetVisibleCount(WPARAM, LPARAM) { return rowsFullyInView_; }
LRESULT TreeList::onGetRowsInView(WPARAM, LPARAM) { return rowsInView_; }

// ---- scrolling -------------------------------------------------------------------------------

void TreeList::setScrollTrack(bool vertical, int pos) { (vertical ? vScroll_ : hScroll_).track = pos; }

LRESULT TreeList::onVScroll(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  // Scrolling is ignored while an item is being edited; the same holds for onHScroll and
  // onMouseWheel.
  if (editItem_) return 0;
  const int code = static_cast<int>(wParam & 0xFFFF);
  int top = topRow_;
  // One row stays in view from page to page. The step is at least 1, so paging still moves when no
  // full row fits.
  const int page = std::max(1, rowsFullyInView_ - 1);
  switch (code) {
    case SB_LINEUP: top -= 1; break;
    case SB_LINEDOWN: top += 1; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The message carries 16 bits; long lists take the position the scroll bar tracks.
      top = rows_.size() > 32511 ? vScroll_.track : static_cast<int>((wParam >> 16) & 0xFFFF);
      break;
    default: return 0;
  }
  // setTopRow holds the result to the valid range, so the cases above need no checks of their own.
  setTopRow(top);
  return 0;
}

LRESULT TreeList::onHScroll(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  if (editItem_) return 0;
  const int code = static_cast<int>(wParam & 0xFFFF);
  int pos = hPos_;
  switch (code) {
    case SB_LINELEFT: pos -= 16; break;
    case SB_LINERIGHT: pos += 16; break;
    case SB_PAGELEFT: pos -= clientWidth_; break;
    case SB_PAGERIGHT: pos += clientWidth_; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // As in onVScroll, wide content takes the tracked position instead of the 16 bits in the
      // message.
      pos = contentWidth() > 32511 ? hScroll_.track : static_cast<int>((wParam >> 16) & 0xFFFF);
      break;
    default: return 0;
  }
  setHPos(pos);
  return 0;
}

LRESULT TreeList::onMouseWheel(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  // The low bits report mouse buttons, Shift and Ctrl. With one of them down the wheel is not
  // handled, and 0 is returned.
  if ((wParam & 0x1F) || editItem_) return 0;
  // The high word is signed: without the cast, turning the wheel towards the user would give a
  // large positive number.
  const int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
  // One notch is 120, so it moves two rows, and a positive delta moves up. A delta smaller than 60
  // gives 0 and moves nothing.
  if (!(style_ & TVS_NOSCROLL)) setTopRow(topRow_ - delta / 60);
  return 1;
}

}  // namespace orv::treelist
