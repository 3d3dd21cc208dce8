// The tree-list control's drawing: colours, fonts, invalidation and painting.

#include "host/treelist/treelist.h"
#include "host/treelist/treelist_lock.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace orv::treelist {

namespace {

// System colour indexes the control uses.
enum SysColor {
  // These are the Win32 GetSysColor index values; sysColor answers 0 for an index its switch
  // doesn't list.
  COLOR_SCROLLBAR = 0,
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_INFOBK = 24,
};

// A COLORREF holds red in the low byte and blue in the third. Alpha is dropped here, so a colour
// that goes through toQColor again comes back opaque.
COLORREF fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
QColor toQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Lowers each channel by 16, but leaves one below 16 as it is, so nothing wraps below zero: 255
// becomes 239, 16 becomes 0 and 10 stays 10.
COLORREF darken(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (r >= 16) r -= 16;
  if (g >= 16) g -= 16;
  if (b >= 16) b -= 16;
  return RGB(r, g, b);
}

// Mixes seven parts of c with one part of highlight in all three channels at once. The shift
// divides by 8 and the mask drops bits that slid in from the neighbouring channel. A channel sums
// to at most 31 * 7 + 31 = 248, so no carry reaches the next one; 255 mixed with 0 gives 217.
COLORREF blendHighlight(COLORREF c, COLORREF highlight) {
  return ((c >> 3) & 0x1F1F1F) * 7 + ((highlight >> 3) & 0x1F1F1F);
}

const QString kEllipsis = QStringLiteral("...");

}  // namespace

COLORREF TreeList::sysColor(int index) const {
  // The application palette is read only when a QGuiApplication exists. Under a plain
  // QCoreApplication the cast gives null and a palette built from white stands in.
  const QPalette pal = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                                      : QPalette(Qt::white);
  switch (index) {
    case COLOR_SCROLLBAR: return fromQColor(pal.color(QPalette::Button));
    case COLOR_WINDOW: return fromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return fromQColor(pal.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return fromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return fromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return fromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW: return fromQColor(pal.color(QPalette::Mid));
    case COLOR_INFOBK: return fromQColor(pal.color(QPalette::ToolTipBase));
    default: return 0;
  }
}

// Refills the entries the caller hasn't set. The order matters: the odd-row colour is derived from
// the even-row one, and the column and row-mark colours from those, so each must be settled before
// it is read. Derived colours read colors_ rather than the system value, so a caller's override
// carries through to them.
void TreeList::computeColors() {
  auto set = [&](int i, COLORREF c) {
    if (!colorSet_[static_cast<std::size_t>(i)]) colors_[static_cast<std::size_t>(i)] = c;
  };
  // For the hot text below, the XOR with 0xFF0000 flips just the blue byte, so black text turns
  // pure blue.
  const COLORREF window = sysColor(COLOR_WINDOW);
  set(TLCLR_BK, window);
  set(TLCLR_EVENROW, window);
  set(TLCLR_GRID, sysColor(COLOR_BTNFACE));
  set(TLCLR_TEXT, sysColor(COLOR_WINDOWTEXT));
  set(TLCLR_BOXSIGN, sysColor(COLOR_WINDOWTEXT));
  set(TLCLR_BOXFRAME, sysColor(COLOR_BTNSHADOW));
  set(TLCLR_HOTTEXT, sysColor(COLOR_WINDOWTEXT) ^ 0xFF0000);
  set(TLCLR_INSERTMARK, sysColor(COLOR_INFOBK));
  set(TLCLR_BOXBK, window);
  // The disabled background is the average of the scrollbar and window colours. Each half is
  // truncated before adding, so 255 and 255 give 254.
  const COLORREF scroll = sysColor(COLOR_SCROLLBAR);
  set(TLCLR_DISABLED, RGB(GetRValue(scroll) / 2 + GetRValue(window) / 2, GetGValue(scroll) / 2 + GetGValue(window) / 2,
                          GetBValue(scroll) / 2 + GetBValue(window) / 2));
  {
    // The tooltip colour serves for odd rows unless it lies less than 8 from the even-row colour,
    // measured as a squared distance below 64. Against white, (255, 255, 250) gives 25, so the odd
    // row becomes white with blue lowered to 247; (255, 255, 220) gives 1225 and is used as it is.
    const COLORREF info = sysColor(COLOR_INFOBK);
    const COLORREF even = colors_[TLCLR_EVENROW];
    const int dr = GetRValue(info) - GetRValue(even), dg = GetGValue(info) - GetGValue(even),
              db = GetBValue(info) - GetBValue(even);
    if (dr * dr + dg * dg + db * db < 64)
      set(TLCLR_ODDROW, RGB(GetRValue(even), GetGValue(even), std::max(0, GetBValue(even) - 8)));
    else
      set(TLCLR_ODDROW, info);
  }
  set(TLCLR_COLBK, darken(window));
  set(TLCLR_COLODD, darken(colors_[TLCLR_ODDROW]));
  set(TLCLR_COLEVEN, darken(window));
  // The row marks are blended from the row colours now in force, so this has to come after both
  // have been set.
  const COLORREF highlight = sysColor(COLOR_HIGHLIGHT);
  set(TLCLR_ROWMARK, blendHighlight(colors_[TLCLR_ODDROW], highlight));
  set(TLCLR_ROWMARKEVEN, blendHighlight(colors_[TLCLR_EVENROW], highlight));
}

// Picks the fonts and takes the measurements that layout and painting use. Anything that changes
// font_ or ownFontSet_ must call this before relying on fontHeight_, underline_ or textNudge_.
void TreeList::measureFont() {
  if (!ownFontSet_) {
    font_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
    boldFont_ = font_;
    boldFont_.setBold(true);
  } else {
    boldFont_ = font_;  // a caller's font has no bold variant
  }
  const QFontMetrics fm(font_);
  fontHeight_ = fm.height();
  // An offset from the top of the text, one pixel below the baseline; paintLabel adds it to the
  // text's top to place the underline.
  underline_ = fm.ascent() + 1;
  // Text in a fixed-pitch font is drawn one pixel further left.
  textNudge_ = QFontInfo(font_).fixedPitch() ? -1 : 0;
  // Widths measured with the old font no longer hold. paintLabel stores new ones as it draws each
  // label. Slots in items_ and in a column's cells can be null, hence the tests.
  for (auto& it : items_)
    if (it) it->textWidth = 0;
  for (Column& c : columns_)
    for (auto& cell : c.cells)
      if (cell) cell->textWidth = 0;
}

int TreeList::textWidth(const QString& text, bool bold) {
  return QFontMetrics(bold ? boldFont_ : font_).horizontalAdvance(text);
}

// ---- invalidation --------------------------------------------------------------------------

void TreeList::invalidateAll() {
  if (sink_) sink_->invalidate(QRect(0, 0, clientWidth_, clientHeight_));
}

void TreeList::invalidateRowsArea() {
  // The header strip is left out, and a client area shorter than the header gives a height of zero
  // rather than a negative one.
  if (sink_) sink_->invalidate(QRect(0, headerHeight_, clientWidth_, std::max(0, clientHeight_ - headerHeight_)));
}

// Asks for a repaint of one cell, or of the whole row when column is negative or there are no
// columns. A column past the last one, an unknown item or a row out of view asks for nothing.
void TreeList::invalidateItem(HTREEITEM h, int column) {
  if (!sink_ || !item(h)) return;
  const int row = rowOf(h);
  if (row < topRow_ || row >= topRow_ + rowsInView_) return;
  // With a header of 20, rows of 16 and topRow_ 5, row 7 starts at 20 + 2 * 16 = 52.
  const int top = headerHeight_ + (row - topRow_) * rowHeight_;
  if (column < 0 || columns_.empty()) {
    sink_->invalidate(QRect(0, top, clientWidth_, rowHeight_));
  } else if (column < columnCount()) {
    const int l = edges_[static_cast<std::size_t>(column)] - hPos_;
    const int r = edges_[static_cast<std::size_t>(column + 1)] - hPos_;
    // The extra pixel takes in the first one of the next column, where paintRow draws that
    // column's grid line.
    sink_->invalidate(QRect(l, top, r - l + 1, rowHeight_));
  }
}

// Covers the full height, header included, unlike invalidateItem. A column scrolled wholly out of
// view is skipped.
void TreeList::invalidateColumn(int column) {
  if (!sink_ || column < 0 || column >= columnCount()) return;
  const int l = edges_[static_cast<std::size_t>(column)] - hPos_;
  const int r = edges_[static_cast<std::size_t>(column + 1)] - hPos_;
  if (r >= 0 && l < clientWidth_) sink_->invalidate(QRect(l, 0, r - l + 1, clientHeight_));
}

// ---- colour messages -----------------------------------------------------------------------

LRESULT TreeList::setColorIndex(int index, LPARAM value) {
  // Shared by the colour messages. The result is the colour in force before the call, or -1 for an
  // index out of range.
  if (index < 0 || index >= TLCLR_COUNT) return -1;
  const auto i = static_cast<std::size_t>(index);
  const COLORREF previous = colors_[i];
  // Either form gives the entry back to computeColors. The second test also catches a CLR_NONE
  // that arrives zero-extended in a 64-bit LPARAM, which doesn't compare equal to -1.
  if (value == -1 || static_cast<COLORREF>(value) == CLR_NONE) {
    if (colorSet_[i]) {
      colorSet_[i] = false;
      computeColors();
      invalidateAll();
    }
  } else {
    // The mark is set even when the colour is unchanged, so that a later system colour change
    // can't replace it.
    colorSet_[i] = true;
    if (colors_[i] != static_cast<COLORREF>(value)) {
      colors_[i] = static_cast<COLORREF>(value);
      // Other entries may be derived from this one, so they are worked out again before the
      // repaint.
      computeColors();
      invalidateAll();
    }
  }
  return static_cast<LRESULT>(previous);
}

LRESULT TreeList::onSetBkColor(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  // wParam picks the colour entry, so this message can set any of them, not just the background.
  return setColorIndex(static_cast<int>(wParam), lParam);
}
LRESULT TreeList::onGetBkColor(WPARAM wParam, LPARAM) {
  // wParam is unsigned, so a negative index arrives as a huge number and also ends in -1.
  return wParam < TLCLR_COUNT ? static_cast<LRESULT>(colors_[wParam]) : -1;
}
LRESULT TreeList::onSetTextColor(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  return setColorIndex(TLCLR_TEXT, lParam);
}
LRESULT TreeList::onGetTextColor(WPARAM, LPARAM) { return colors_[TLCLR_TEXT]; }
LRESULT TreeList::onSetLineColor(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  // The line colour is kept in the TLCLR_BOXSIGN entry, the one paintRow draws the plus and minus
  // signs with.
  return setColorIndex(TLCLR_BOXSIGN, lParam);
}
LRESULT TreeList::onGetLineColor(WPARAM, LPARAM) { return colors_[TLCLR_BOXSIGN]; }
LRESULT TreeList::onSetInsertMarkColor(WPARAM, LPARAM lParam) {
  Lock lock(*this);
  return setColorIndex(TLCLR_INSERTMARK, lParam);
}
LRESULT TreeList::onGetInsertMarkColor(WPARAM, LPARAM) { return colors_[TLCLR_INSERTMARK]; }

LRESULT TreeList::onSysColorChange(WPARAM, LPARAM) {
  Lock lock(*this);
  // Colours set by the caller survive this, since computeColors passes over them.
  computeColors();
  invalidateAll();
  return 0;
}

// A null wParam goes back to the application's font. Otherwise the QFont is copied, so the
// caller's object needn't outlive the call.
LRESULT TreeList::onSetFont(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  auto* f = reinterpret_cast<const QFont*>(wParam);
  const QFont before = font_;
  if (f) {
    font_ = *f;
    ownFontSet_ = true;
  } else {
    ownFontSet_ = false;
  }
  // This has to come before the comparison, because with a null wParam it is measureFont that
  // replaces font_. An equal font skips the new layout and repaint.
  measureFont();
  if (font_ != before) {
    computeRowHeight();
    updateVScroll(true);
    invalidateAll();
  }
  return 0;
}

// Sets or clears the colour of one cell, or of a whole row. The low 24 bits of wParam are the item
// and the top 8 of its 32 bits the column: 0x02000005 is column 2 of item 5, and column 255 means
// the whole row. The result is the earlier colour, or -1 if there was none.
LRESULT TreeList::setCellColor(WPARAM wParam, LPARAM lParam, bool background) {
  const auto h = static_cast<HTREEITEM>(wParam & 0xFFFFFF);
  const int column = static_cast<int>((wParam >> 24) & 0xFF);
  Item* it = item(h);
  // The limit of at least 1 keeps column 0 valid while the control has no columns.
  if (!it || (column != 255 && column >= std::max(1, columnCount()))) return -1;
  const std::uint8_t flag = background ? IF_BKCOLOR : IF_TEXTCOLOR;
  auto apply = [&](std::uint8_t& flags, COLORREF& colour) -> LRESULT {
    const LRESULT previous = (flags & flag) ? static_cast<LRESULT>(colour) : -1;
    // Clearing drops only the flag; the stored colour stays but isn't used while the flag is off.
    if (lParam == -1) {
      flags &= ~flag;
    } else {
      colour = static_cast<COLORREF>(lParam);
      flags |= flag;
    }
    return previous;
  };
  // Column 0 keeps its colours in the item itself, the others in a cell that is created on demand.
  // An unchanged colour causes no repaint.
  auto one = [&](int c) -> LRESULT {
    LRESULT previous;
    if (c == 0) {
      previous = apply(it->flags, background ? it->bkColor : it->textColor);
    } else {
      Cell* cl = makeCell(h, c);
      if (!cl) return -1;
      previous = apply(cl->flags, background ? cl->bkColor : cl->textColor);
    }
    if (previous != lParam) invalidateItem(h, c);
    return previous;
  };
  if (column == 255) {
    // Running down to column 0 makes its earlier colour the result for the whole row.
    for (int c = columnCount() - 1; c >= 1; --c) one(c);
    return one(0);
  }
  return one(column);
}

// Here the item and column come separately in wParam and lParam, not packed together as in
// setCellColor. A result of -1 means the cell has no colour of its own, or doesn't exist.
LRESULT TreeList::getCellColor(WPARAM wParam, LPARAM lParam, bool background) {
  const auto h = static_cast<HTREEITEM>(wParam);
  const int column = static_cast<int>(lParam);
  Item* it = item(h);
  if (!it || column < 0 || column >= std::max(1, columnCount())) return -1;
  const std::uint8_t flag = background ? IF_BKCOLOR : IF_TEXTCOLOR;
  if (column == 0) {
    if (!(it->flags & flag)) return -1;
    return static_cast<LRESULT>(background ? it->bkColor : it->textColor);
  }
  Cell* c = cell(h, column);
  if (!c || !(c->flags & flag)) return -1;
  return static_cast<LRESULT>(background ? c->bkColor : c->textColor);
}

LRESULT TreeList::onSetCellTextColor(WPARAM w, LPARAM l) {
  Lock lock(*this);
  return setCellColor(w, l, false);
}
LRESULT TreeList::onSetCellBkColor(WPARAM w, LPARAM l) {
  Lock lock(*this);
  return setCellColor(w, l, true);
}
LRESULT TreeList::onGetCellTextColor(WPARAM w, LPARAM l) {
  Lock lock(*this);
  return getCellColor(w, l, false);
}
LRESULT TreeList::onGetCellBkColor(WPARAM w, LPARAM l) {
  Lock lock(*this);
  return getCellColor(w, l, true);
}

// With wParam 1 this only reads the offset; with 0x80000001 it stores lParam and returns the old
// value. Other values change nothing and return 0. paintRow adds the offset to the icon index of
// expanded items that have children.
LRESULT TreeList::onExpandedImage(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const int previous = expandedImageOffset_;
  if (wParam == 1) return previous;
  if (wParam == 0x80000001u) {
    expandedImageOffset_ = static_cast<int>(lParam);
    if (!rows_.empty()) invalidateAll();
    return previous;
  }
  return 0;
}

// Renders the label of one cell into a new one-image list. The control keeps no pointer to the
// list, so whoever receives the result has to free it. Failure gives 0.
LRESULT TreeList::onCreateDragImage(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const int column = static_cast<int>(wParam);
  const auto h = static_cast<HTREEITEM>(lParam);
  if (!item(h) || column < 0 || column >= std::max(1, columnCount())) return 0;
  QString text = column > 0 && !cell(h, column) ? QStringLiteral("????") : itemText(h, column);
  // Fetching the text can reach the parent, which may delete the item, so it is looked up again.
  if (!item(h)) return 0;
  // Both sizes are at least 1, so an empty text still gives a valid image. A text wider than 240
  // pixels is clipped.
  const int w = std::min(240, std::max(1, textWidth(text, false)));
  const int hgt = std::min(32, std::max(1, fontHeight_));
  auto list = new ImageList;
  list->size = QSize(w, hgt);
  QImage image(w, hgt, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(font_);
  p.setPen(toQColor(colors_[TLCLR_TEXT]));
  p.drawText(QRect(0, 0, w, hgt), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  // Painting has to be finished before the image is copied into the list.
  p.end();
  list->images.push_back(image);
  return reinterpret_cast<LRESULT>(list);
}

// ---- painting ------------------------------------------------------------------------------

namespace {

void dottedVLine(QPainter& p, int x, int y0, int y1, const QColor& c) {
  // Dots fall on odd y values whatever the row's top is, so the lines of neighbouring rows join
  // without a gap or a doubled dot: a row from 20 to 35 ends with a dot at 35 and the next starts
  // at 37.
  for (int y = y0 | 1; y <= y1; y += 2) p.fillRect(x, y, 1, 1, c);
}

void dottedHLine(QPainter& p, int x0, int x1, int y, const QColor& c) {
  for (int x = x0; x <= x1; x += 2) p.fillRect(x, y, 1, 1, c);
}

void drawCheckBox(QPainter& p, const QRect& field, bool on, const QColor& frame, const QColor& sign) {
  // The box is 13 pixels square and centred in the field. The frame is drawn on a rectangle one
  // pixel smaller because drawRect with a one-pixel pen covers one more pixel each way.
  const QRect box(field.left() + (field.width() - 13) / 2, field.top() + (field.height() - 13) / 2, 13, 13);
  p.fillRect(box, Qt::white);
  p.setPen(frame);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  if (on) {
    p.setPen(QPen(sign, 2));
    p.drawLine(box.left() + 3, box.top() + 6, box.left() + 5, box.top() + 9);
    p.drawLine(box.left() + 5, box.top() + 9, box.left() + 10, box.top() + 3);
  }
}

}  // namespace

// Draws the header, the visible rows and the space below them, limited to clip; an empty clip
// means the whole client area. The painter's state is saved and restored for the caller.
void TreeList::paint(QPainter& painter, const QRect& clip) {
  Lock lock(*this);
  const QRect client(0, 0, clientWidth_, clientHeight_);
  const QRect U = clip.isEmpty() ? client : clip.intersected(client);
  if (U.isEmpty()) return;
  painter.save();
  painter.setClipRect(U);
  painter.setFont(font_);
  const bool grey = !enabled_ && (exStyle_ & TLXS_GREYDISABLED);
  const QColor bg = toQColor(colors_[grey ? TLCLR_DISABLED : TLCLR_BK]);
  // This comes before rows_ is read, since the loop below depends on its order and size.
  renumberRows();
  if (headerHeight_ > 0 && U.top() < headerHeight_) paintHeader(painter);
  int y = headerHeight_;
  const int last = std::min(topRow_ + rowsInView_, static_cast<int>(rows_.size()));
  for (int row = topRow_; row < last; ++row) {
    const HTREEITEM h = rows_[static_cast<std::size_t>(row)];
    // A row outside the update area is skipped, but y still moves on so that later rows land in
    // place. QRect's bottom is the last pixel inside, hence the + 1.
    if (y + rowHeight_ > U.top() && y < U.bottom() + 1) {
      paintRow(painter, h, row, y);
      if (rows_.size() <= static_cast<std::size_t>(row)) break;  // the parent changed the rows meanwhile
    }
    y += rowHeight_;
  }
  // Below the last row, highlighted columns carry on down to the bottom edge in their own colour,
  // except when the control is drawn as disabled.
  if (y < clientHeight_) {
    const QRect rest(0, y, clientWidth_, clientHeight_ - y);
    painter.fillRect(rest, bg);
    if (highlightedCount_ > 0 && !grey) {
      for (int c = 0; c < columnCount(); ++c) {
        if (!columns_[static_cast<std::size_t>(c)].highlighted) continue;
        const int l = edges_[static_cast<std::size_t>(c)] - hPos_;
        const int r = edges_[static_cast<std::size_t>(c + 1)] - hPos_;
        painter.fillRect(QRect(l, y, r - l + 1, clientHeight_ - y), toQColor(colors_[TLCLR_COLBK]));
      }
    }
  }
  painter.restore();
}

// The header strip: one button per column with its title.
void TreeList::paintHeader(QPainter& p) {
  const QColor face = toQColor(sysColor(COLOR_BTNFACE));
  const QColor shadow = toQColor(sysColor(COLOR_BTNSHADOW));
  p.fillRect(QRect(0, 0, clientWidth_, headerHeight_), face);
  p.setPen(toQColor(sysColor(COLOR_WINDOWTEXT)));
  for (int c = 0; c < columnCount(); ++c) {
    const Column& k = columns_[static_cast<std::size_t>(c)];
    const int left = edges_[static_cast<std::size_t>(c)] - hPos_;
    const QRect r(left, 0, k.headerWidth, headerHeight_);
    // Column edges run from left to right, so the columns after this one are out of view too.
    if (r.left() >= clientWidth_) break;
    const Qt::Alignment align = k.align == 1 ? Qt::AlignHCenter : k.align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    p.drawText(r.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font_).elidedText(k.text, Qt::ElideRight, std::max(0, r.width() - 8)));
    // The divider takes the last pixel of the column; QRect's right is inclusive.
    p.fillRect(QRect(r.right(), 2, 1, headerHeight_ - 4), shadow);
  }
  p.fillRect(QRect(0, headerHeight_ - 1, clientWidth_, 1), shadow);
}

// Draws one row: column 0 with its indent, lines, button and icons, then the other columns.
// Fetching an image or text can run the parent's code, which may delete the item or change the
// columns. After each such step the pointers are looked up again, and the row is given up if
// anything is gone, with restore called first to balance the save.
void TreeList::paintRow(QPainter& p, HTREEITEM h, int row, int y) {
  Item* it = item(h);
  if (!it) return;
  const bool alt = (exStyle_ & TLXS_ALTROWS) != 0;
  const bool grey = !enabled_ && (exStyle_ & TLXS_GREYDISABLED);
  const bool fullMark = (exStyle_ & TLXS_FULLROWMARK) && (it->state & TVIS_SELECTED);
  // A full-row mark wins over the disabled look, which wins over alternating colours. Rows count
  // from 0, so the first row is an even one.
  auto rowColour = [&](bool highlighted) -> COLORREF {
    if (fullMark) return colors_[alt && !(row & 1) ? TLCLR_ROWMARKEVEN : TLCLR_ROWMARK];
    if (grey) return colors_[highlighted ? TLCLR_COLBK : TLCLR_DISABLED];
    if (!alt) return colors_[highlighted ? TLCLR_COLBK : TLCLR_BK];
    if (row & 1) return colors_[highlighted ? TLCLR_COLODD : TLCLR_ODDROW];
    return colors_[highlighted ? TLCLR_COLEVEN : TLCLR_EVENROW];
  };
  const bool grid = (exStyle_ & TLXS_GRIDLINES) != 0;
  // With grid lines on, the bottom pixel of the row belongs to the grid and the contents get one
  // pixel less.
  const int h0 = grid ? rowHeight_ - 1 : rowHeight_;
  const int x0 = -hPos_;
  const int n = columnCount();
  const int col0Right = (n > 0 ? edges_[1] : clientWidth_ + hPos_) + x0;  // exclusive
  const QColor gridColour = toQColor(colors_[TLCLR_GRID]);
  const QColor lineColour = toQColor(sysColor(COLOR_BTNSHADOW));

  // ---- column 0 ----
  {
    const bool highlighted = n > 0 && columns_[0].highlighted;
    const QColor rc = toQColor(rowColour(highlighted));
    const QColor indentColour =
        (exStyle_ & TLXS_INDENTFILL) ? rc : toQColor(highlighted ? colors_[TLCLR_COLBK] : colors_[grey ? TLCLR_DISABLED : TLCLR_BK]);
    p.save();
    p.setClipRect(QRect(x0, y, col0Right - x0, rowHeight_), Qt::IntersectClip);
    // One indent cell per level, plus one for the root's lines. At level 2 with root lines, an
    // indent of 19 and no scrolling, there are 3 cells: the contents start at 57 and the item's
    // own button cell at 38.
    const int cells = it->level + (linesAtRoot_ ? 1 : 0);
    const int contentX = x0 + cells * indent_;
    p.fillRect(QRect(x0, y, contentX - x0, rowHeight_), indentColour);
    const int mid = y + h0 / 2;
    if (style_ & TVS_HASLINES) {
      // Ancestors' continuation lines, the parent's cell first (rightmost).
      int cellLeft = contentX - indent_ * 2;
      // Each step goes one ancestor up and one cell left, stopping once the cells are out of view.
      // An ancestor's line passes through this row only if it has a later sibling below.
      for (HTREEITEM a = it->parent; a && cellLeft >= x0 - indent_; a = item(a)->parent, cellLeft -= indent_) {
        if (item(a)->next && (linesAtRoot_ || item(a)->level > 0 || item(a)->parent))
          dottedVLine(p, cellLeft + buttonCentre_, y, y + rowHeight_ - 1, lineColour);
      }
    }
    if ((style_ & (TVS_HASBUTTONS | TVS_HASLINES)) && cells > 0) {
      const int cellLeft = contentX - indent_;
      const int cx = cellLeft + buttonCentre_;
      if (style_ & TVS_HASLINES) {
        const int top = (it->prev || it->parent || linesAtRoot_) ? y : mid;
        // The last sibling's line ends just past the middle of the row; otherwise it runs on to
        // the bottom to meet the next row.
        dottedVLine(p, cx, top, it->next ? y + rowHeight_ - 1 : mid + 1, lineColour);
        // Vertical dots sit on odd y values, so when mid is odd there is already a dot at cx and
        // the horizontal line starts two pixels along; otherwise it starts one pixel along. That
        // keeps the dots evenly spaced at the joint.
        dottedHLine(p, cx + 1 + (mid & 1), contentX - 1, mid, lineColour);
      }
      if ((style_ & TVS_HASBUTTONS) && showsButton(h)) {
        it = item(h);
        if (!it || columnCount() != n) {
          p.restore();
          return;
        }
        const QRect box(cx - 4, mid - 4, 9, 9);
        p.fillRect(box, toQColor(colors_[TLCLR_BOXFRAME]));
        p.fillRect(box.adjusted(1, 1, -1, -1), toQColor(colors_[TLCLR_BOXBK]));
        p.fillRect(QRect(cx - 2, mid, 5, 1), toQColor(colors_[TLCLR_BOXSIGN]));
        // The upright bar turns the minus into a plus. A partly expanded item keeps its plus.
        if (!((it->state & TVIS_EXPANDED) && !(it->state & TVIS_EXPANDPARTIAL)))
          p.fillRect(QRect(cx, mid - 2, 1, 5), toQColor(colors_[TLCLR_BOXSIGN]));
      }
    }
    int x = contentX;
    if (grid && !(exStyle_ & TLXS_INDENTFILL)) {
      p.fillRect(QRect(x, y, 1, rowHeight_), gridColour);
      x += 1;
    }
    // An item's own background gives way to a full-row mark.
    const QColor contentColour = ((it->flags & IF_BKCOLOR) && !fullMark) ? toQColor(it->bkColor) : rc;
    const bool bold = it->state & TVIS_BOLD;
    if (stateWidth()) {
      const QRect field(x, y, stateWidth(), h0);
      p.fillRect(field, contentColour);
      // The state image index sits above the low 12 bits of the state, so a state of 0x2000 means
      // image 2.
      const UINT image = (it->state & TVIS_STATEIMAGEMASK) >> 12;
      if (stateList_) {
        if (image < stateList_->images.size())
          p.drawImage(field.left(), y + (h0 - stateSize_.height()) / 2, stateList_->images[image]);
      } else if ((style_ & TVS_CHECKBOXES) && (image > 0 || (exStyle_ & TLXS_CHECKZEROONE))) {
        drawCheckBox(p, field, checkOn(it->state), toQColor(colors_[TLCLR_BOXFRAME]), toQColor(colors_[TLCLR_TEXT]));
      }
      x += stateWidth();
    }
    bool icon = false;
    if (normalList_) {
      int image = (it->state & TVIS_SELECTED) ? it->selectedImage : it->image;
      // The parent is asked only if the image for the item's present state, selected or not, is
      // marked as a callback.
      if ((it->state & TVIS_SELECTED) ? (it->callback & CB_SELIMAGE) : (it->callback & CB_IMAGE)) {
        TVITEMW out;
        fetchItemCallback(h, TVIF_IMAGE, out, 0);
        if (columnCount() != n || !(it = item(h))) {
          p.restore();
          return;
        }
        image = ((it->state & TVIS_SELECTED) && (it->callback & CB_SELIMAGE)) ? out.iSelectedImage : out.iImage;
      }
      // An index of -2 leaves out both the icon and its space. Another index that the list doesn't
      // hold still takes up the width, which keeps labels aligned.
      if (image != -2) {
        const QRect field(x, y, normalSize_.width(), h0);
        p.fillRect(field, contentColour);
        if ((exStyle_ & TLXS_EXPANDEDIMAGE) && (it->state & TVIS_EXPANDED) && it->firstChild)
          image += expandedImageOffset_;
        if (image >= 0 && static_cast<std::size_t>(image) < normalList_->images.size()) {
          p.save();
          if (it->state & TVIS_CUT) p.setOpacity(0.5);
          p.drawImage(field.left(), y + (h0 - normalSize_.height()) / 2, normalList_->images[static_cast<std::size_t>(image)]);
          p.restore();
        }
        x += normalSize_.width();
        icon = true;
      }
    }
    // Records whether an icon took up space in this drawing; the flag also goes into combined
    // below.
    if (icon) it->flags |= IF_ICON; else it->flags &= ~IF_ICON;
    // State bits stay in the low half and the item's flags move to the high half, which is why
    // paintLabel tests IF_ flags shifted by 16.
    UINT combined = it->state | (static_cast<UINT>(it->flags) << 16);
    // Between them, these two tests keep column 0 from looking selected whenever the caret is in
    // another column of this item.
    if (caretItem_ == h && caretColumn_ != 0 && (selectedCount_ < 2 || !(exStyle_ & TLXS_CELLSELECT)))
      combined &= ~TVIS_SELECTED;
    if (caretItem_ == h && caretColumn_ != 0 && (exStyle_ & TLXS_CELLSELECT)) combined &= ~TVIS_SELECTED;
    const QString text = itemText(h, 0, 0);
    if (columnCount() != n || !(it = item(h))) {
      p.restore();
      return;
    }
    // Column 0 is drawn left-aligned, and -1 sets no limit on the characters kept when the text is
    // cut.
    paintLabel(p, h, 0, QRect(x, y, col0Right - x, h0), combined, 0, text, bold, contentColour, -1);
    if (grid) p.fillRect(QRect(contentX, y + rowHeight_ - 1, col0Right - contentX, 1), gridColour);
    p.restore();
  }

  // ---- columns 1 and up ----
  for (int c = 1; c < n; ++c) {
    int left = edges_[static_cast<std::size_t>(c)] + x0;
    const int right = edges_[static_cast<std::size_t>(c + 1)] + x0;  // exclusive
    if (left >= clientWidth_) break;
    // Skipping hidden columns before the save keeps save and restore in balance.
    if (right <= left) continue;
    // Copies: the parent may change the columns while it answers a callback.
    const int editKind = columns_[static_cast<std::size_t>(c)].editKind;
    const UINT editFlags = columns_[static_cast<std::size_t>(c)].editFlags;
    const int align = columns_[static_cast<std::size_t>(c)].align;
    const bool highlighted = columns_[static_cast<std::size_t>(c)].highlighted;
    p.save();
    p.setClipRect(QRect(left, y, right - left, rowHeight_), Qt::IntersectClip);
    if (grid) {
      p.fillRect(QRect(left, y, 1, rowHeight_), gridColour);
      p.fillRect(QRect(left, y + rowHeight_ - 1, right - left, 1), gridColour);
      // The grid line takes the column's first pixel, so the contents start one further on.
      ++left;
    }
    const QColor rc = toQColor(rowColour(highlighted && !fullMark));
    Cell* cl = cell(h, c);
    const QRect field(left, y, right - left, h0);
    if (!cl) {
      p.fillRect(field, rc);
      p.restore();
      continue;
    }
    // Bits under 0xE2 come from the item, the rest from the cell. Only the caret's cell then keeps
    // the selected bit.
    UINT combined = (it->state & 0xE2) | (cl->state & ~0xE2u) | (static_cast<UINT>(cl->flags) << 16);
    if (!(caretItem_ == h && caretColumn_ == c)) combined &= ~TVIS_SELECTED;
    const QColor cellColour = ((cl->flags & IF_BKCOLOR) && !fullMark) ? toQColor(cl->bkColor) : rc;
    p.fillRect(field, cellColour);
    int x = left;
    bool icon = false;
    if (editKind == TLEK_CHECK || editKind == TLEK_CHECKICON) {
      UINT image = (cl->state & 0xF000) >> 12;
      // The top bit of the image number is ignored here, so a state of 0x9000 gives image 1
      // instead of 9.
      if (editFlags & TLEF_LOCKBIT) image &= 7;
      const int w = checkWidth();
      if (checkList_) {
        if (image < checkList_->images.size()) p.drawImage(x + 1, y + (h0 - checkSize_.height()) / 2, checkList_->images[image]);
      } else if (image > 0 || (exStyle_ & TLXS_CHECKZEROONE)) {
        drawCheckBox(p, QRect(x, y, w + 2, h0), checkOn(image << 12), toQColor(colors_[TLCLR_BOXFRAME]),
                     toQColor(colors_[TLCLR_TEXT]));
      }
      // The image is drawn one pixel in, with another left free after it, hence the 2.
      x += w + 2;
      icon = true;
    } else {
      ImageList* list = subList_ ? subList_ : normalList_;
      int image = cl->image;
      // An image of -1 reserves the icon's width without drawing; anything lower leaves no space.
      if (list && image >= -1) {
        if (cl->callback & CB_IMAGE) {
          TVITEMW out;
          fetchCellCallback(h, c, TVIF_IMAGE, out);
          // Both the item and the cell are looked up again, as either may have gone during the
          // callback.
          if (columnCount() != n || !(it = item(h)) || !(cl = cell(h, c))) {
            p.restore();
            return;
          }
          image = out.iImage;
        }
        const int w = list->size.width();
        if (image >= 0 && static_cast<std::size_t>(image) < list->images.size())
          p.drawImage(x + 1, y + (h0 - list->size.height()) / 2, list->images[static_cast<std::size_t>(image)]);
        x += w + 2;
        icon = true;
      }
    }
    if (icon) cl->flags |= IF_ICON; else cl->flags &= ~IF_ICON;
    const QString text = itemText(h, c, 0);
    if (columnCount() != n || !(it = item(h)) || !(cl = cell(h, c))) {
      p.restore();
      return;
    }
    // A label is bold if either the item or the cell says so. If it has to be cut, at most 253
    // characters are kept before the dots.
    paintLabel(p, h, c, QRect(x, y, right - x, h0), combined, align, text,
               ((cl->state | it->state) & TVIS_BOLD) != 0, cellColour, 253);
    p.restore();
  }
  // Right of the last column.
  if (n > 0) {
    // This space gets the plain background, not the row's colour, even for a marked row.
    const int r = edges_[static_cast<std::size_t>(n)] + x0;
    if (r < clientWidth_) p.fillRect(QRect(r, y, clientWidth_ - r, rowHeight_), toQColor(colors_[grey ? TLCLR_DISABLED : TLCLR_BK]));
  }
}

// Draws a label into field (the part of the cell after its icons).
void TreeList::paintLabel(QPainter& p, HTREEITEM h, int column, QRect field, UINT combined, int align,
                          const QString& fullText, bool bold, QColor background, int maxChars) {
  const QFont& f = bold ? boldFont_ : font_;
  const QFontMetrics fm(f);
  p.setFont(f);
  const int available = field.right() + 1 - field.left();
  const int columnEnd = field.right() + 1;
  const int ellipsis = fm.horizontalAdvance(kEllipsis);
  QString text = fullText;
  int width = fm.horizontalAdvance(text);
  Item* it = item(h);
  Cell* cl = column > 0 ? cell(h, column) : nullptr;
  // The full width is stored before any cutting, so it can be larger than the column.
  if (column == 0 && it) it->textWidth = width;
  if (cl) cl->textWidth = width;
  // Labels with one of these bits may get a box that reaches 2 pixels past the text, so the text
  // starts at 4 instead of 2 and has to end 2 pixels earlier.
  const bool decorated = (combined & 0x58000B) != 0;
  const int textStart = field.left() + (decorated ? 4 : 2);
  bool cut = false;
  if (textStart + width > columnEnd - (decorated ? 2 : 0)) {
    // Cut: as many characters as fit before "...", then "...".
    const int room = columnEnd - textStart - 2 - ellipsis;
    // Binary search for the longest prefix that fits. For a plain field from 0 to 99 with dots 9
    // wide, the text starts at 2 and room is 100 - 2 - 2 - 9 = 87.
    int lo = 0, hi = static_cast<int>(text.size());
    if (maxChars >= 0) hi = std::min(hi, maxChars);
    if (room < 0 || columnEnd - textStart < 3) {
      hi = 0;
    }
    while (lo < hi) {
      // Rounding up is needed for progress: with lo 3 and hi 4, rounding down would give 3 again
      // and the loop would never end.
      const int mid = (lo + hi + 1) / 2;
      if (fm.horizontalAdvance(text.left(mid)) <= room) lo = mid; else hi = mid - 1;
    }
    // With no room for characters only the dots remain, and below 3 pixels not even those.
    text = columnEnd - textStart < 3 ? QString() : text.left(lo) + kEllipsis;
    width = fm.horizontalAdvance(text);
    cut = true;
  }
  int tx = textStart;
  // Alignment applies only to text that fits; cut text stays at the left. A width of 40 centred in
  // 100 pixels starts 30 in.
  if (!cut) {
    if (align == 1) tx = field.left() + (available - width) / 2;
    else if (align == 2) tx = columnEnd - 2 - width;
    tx = std::max(tx, field.left());
  }
  tx += textNudge_;
  const int ty = field.top() + (field.height() - fontHeight_) / 2;
  const QRect textRect(tx, ty, width, fontHeight_);
  QColor textColour = toQColor(colors_[TLCLR_TEXT]);
  const bool ownText = (combined & (IF_TEXTCOLOR << 16)) != 0;
  const COLORREF own = cl ? cl->textColor : (it ? it->textColor : 0);
  p.fillRect(field, background);
  if (decorated) {
    const bool selected = combined & TVIS_SELECTED;
    const bool caretHere = caretItem_ == h && caretColumn_ == column;
    const QRect box = textRect.adjusted(-2, -1, 2, 1);
    const QColor highlight = toQColor(sysColor(COLOR_HIGHLIGHT));
    const QColor highlightText = toQColor(sysColor(COLOR_HIGHLIGHTTEXT));
    // The order sets which look wins: the focused caret cell, then a drop target, then a plain
    // selection. The cell's own text colour gives way to the highlight but is kept when the
    // control lacks the focus.
    if (selected && focused_ && caretHere) {
      p.fillRect(box, highlight);
      textColour = highlightText;
      p.setPen(QPen(highlightText, 1, Qt::DotLine));
      p.drawRect(box.adjusted(0, 0, -1, -1));
    } else if (combined & TVIS_DROPHILITED) {
      p.fillRect(box, highlight);
      textColour = highlightText;
    } else if (selected) {
      if (focused_) {
        p.fillRect(box, highlight);
        textColour = highlightText;
      } else {
        // With full-row marks on, the mark colour already behind the label shows the selection, so
        // no box is painted over it.
        if (!(exStyle_ & TLXS_FULLROWMARK)) p.fillRect(box, toQColor(sysColor(COLOR_BTNFACE)));
        textColour = ownText ? toQColor(own) : toQColor(colors_[TLCLR_TEXT]);
      }
    } else {
      // The hot colour goes before the cell's own text colour.
      textColour = (combined & (IF_HOT << 16)) ? toQColor(colors_[TLCLR_HOTTEXT])
                   : ownText                   ? toQColor(own)
                                               : toQColor(colors_[TLCLR_TEXT]);
    }
    // This frame comes after the branches above because it is drawn in the text colour they chose.
    if (combined & (IF_FOCUSMARK << 16)) {
      p.setPen(QPen(textColour, 1, Qt::DotLine));
      p.drawRect(box.adjusted(0, 0, -1, -1));
    }
  } else if (ownText) {
    textColour = toQColor(own);
  }
  p.setPen(textColour);
  p.drawText(QRect(tx, ty, std::max(width, 1) + 1, fontHeight_), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  if (((combined & TVIS_FOCUSED) || (combined & (IF_HOT << 16))) && !text.isEmpty())
    p.fillRect(QRect(tx, ty + underline_, width, 1), textColour);
}

}  // namespace orv::treelist
