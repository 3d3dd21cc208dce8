// Drawing into an offscreen image: truncation, row colours and the selection look.

#include "host/treelist/tests/fixture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace orv::treelist::test {
namespace {

// The control paints into an offscreen image of its client size, and the tests inspect pixels
// there instead of comparing whole pictures. Helpers turn a row and column into a rectangle using
// the control's current header height, row height and column edges, so they follow changes of
// style. Strong test colours are set beforehand so that text, background and selection can be told
// apart. State has to be set before painting, because an image shows only the moment it was taken.
class PaintTest : public TreeListTest {
 protected:
  QImage paint() {
    // The format has no alpha, so pixels read back opaque and can be compared directly with plain
    // RGB colours.
    QImage image(tl->clientWidth(), tl->clientHeight(), QImage::Format_RGB32);
    // Qt does not clear a new image. Black gives anything left undrawn a known value.
    image.fill(Qt::black);
    QPainter p(&image);
    tl->paint(p);
    return image;
  }
  // Counts the pixels of a rectangle that are close to a colour.
  static int count(const QImage& image, const QRect& r, const QColor& c, int tolerance = 24) {
    int n = 0;
    // QRect's right and bottom are the last pixels inside, so both loops include them.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor p = image.pixelColor(x, y);
        // The tolerance holds for each channel separately, so antialiased or slightly blended
        // pixels still count.
        if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
            std::abs(p.blue() - c.blue()) <= tolerance)
          ++n;
      }
    return n;
  }
  // For red text on white, green and blue fall below 110 only once ink covers about 57 percent of
  // a pixel, so faint glyph edges are ignored.
  static bool reddish(const QColor& c) { return c.red() > 140 && c.green() < 110 && c.blue() < 110; }
  // Index 0 is the topmost row on screen, not the first item, so after scrolling the same
  // rectangle shows another item.
  QRect rowRect(int rowIndex) const {
    return QRect(0, tl->headerHeight() + rowIndex * static_cast<int>(const_cast<PaintTest*>(this)->rowHeight()),
                 tl->clientWidth(), const_cast<PaintTest*>(this)->rowHeight());
  }
  QRect cellRect(int rowIndex, int column) const {
    const QRect r = rowRect(rowIndex);
    return QRect(tl->columnEdge(column), r.top(), tl->columnEdge(column + 1) - tl->columnEdge(column), r.height());
  }
};

TEST_F(PaintTest, TextTooWideForItsColumnEndsInDots) {
  recreate(0);
  send(TVM_SETITEMHEIGHT, 24);
  send(TVM_SETTEXTCOLOR, 0, RGB(255, 0, 0));
  send(TVM_SETBKCOLOR, TLCLR_BK, RGB(255, 255, 255));
  addColumn("Tree", 90);
  addColumn("Narrow", 14);
  addColumn("Rest", -1);
  const HTREEITEM h = insert("Pressure of the hydraulic accumulator, bar");
  setText(h, 1, "long text in a narrow column");
  const QImage image = paint();
  const QRect cell0 = cellRect(0, 0);
  // Keeps the rightmost red column of the cell, and -1 means no text was drawn at all.
  int lastRed = -1;
  for (int x = cell0.left(); x < cell0.right() + 1; ++x)
    for (int y = cell0.top(); y <= cell0.bottom(); ++y)
      if (reddish(image.pixelColor(x, y))) lastRed = x;
  ASSERT_GT(lastRed, 0) << "the text is drawn";
  EXPECT_LE(lastRed, tl->columnEdge(1) - 2) << "the text stops before the column's end";
  // The last glyphs are the three dots: low on the line, nothing above the baseline area.
  const QFontMetrics fm(tl->font());
  const int dotsWidth = fm.horizontalAdvance("...");
  int highest = cell0.bottom();
  // The scan covers just under the width of the three dots, so the letter before them stays out of
  // it.
  for (int x = lastRed - dotsWidth + 2; x <= lastRed; ++x)
    for (int y = cell0.top(); y <= cell0.bottom(); ++y)
      if (reddish(image.pixelColor(x, y))) highest = std::min(highest, y);
  const int textTop = cell0.top() + (cell0.height() - fm.height()) / 2;
  // Dots sit near the baseline. A letter in this strip would reach into the upper half of the
  // ascent and pull the highest red pixel up.
  EXPECT_GT(highest, textTop + fm.ascent() / 2) << "only dots at the end";
  // A column narrower than the dots plus three pixels shows nothing of the text itself.
  const QRect cell1 = cellRect(0, 1);
  int redInNarrow = 0;
  for (int x = cell1.left(); x <= cell1.right(); ++x)
    for (int y = cell1.top(); y <= cell1.bottom(); ++y)
      if (reddish(image.pixelColor(x, y)) && y < textTop + fm.ascent() / 2) ++redInNarrow;
  EXPECT_EQ(redInNarrow, 0);
}

TEST_F(PaintTest, AlternatingRowColoursFollowTheRowIndex) {
  recreate(0);
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", -1);
  send(TVM_SETEXTENDEDSTYLE, TLXS_ALTROWS, TLXS_ALTROWS);
  send(TVM_SETBKCOLOR, TLCLR_ODDROW, RGB(250, 0, 0));
  send(TVM_SETBKCOLOR, TLCLR_EVENROW, RGB(0, 0, 250));
  // Empty texts leave the rows bare, so the sampled pixels are pure background.
  for (int i = 0; i < 20; ++i) insert("");
  QImage image = paint();
  const int x = tl->clientWidth() - 20;
  // The lambda holds the image by reference, so after each new paint it reads the new picture.
  auto at = [&](int r) { return image.pixelColor(x, rowRect(r).center().y()); };
  EXPECT_EQ(at(0), QColor(0, 0, 250)) << "row 0 is even";
  EXPECT_EQ(at(1), QColor(250, 0, 0));
  EXPECT_EQ(at(2), QColor(0, 0, 250));
  // Scrolling one line tells the row index apart from the screen position: the top row is now row
  // 1 and must keep its odd colour.
  send(WM_VSCROLL, SB_LINEDOWN);
  image = paint();
  EXPECT_EQ(at(0), QColor(250, 0, 0)) << "row 1 on top keeps the odd colour";
  // The mask names the style and the value 0 clears it, so the rows fall back to the common
  // background.
  send(TVM_SETEXTENDEDSTYLE, TLXS_ALTROWS, 0);
  send(TVM_SETBKCOLOR, TLCLR_BK, RGB(0, 250, 0));
  image = paint();
  EXPECT_EQ(at(0), QColor(0, 250, 0));
  EXPECT_EQ(at(1), QColor(0, 250, 0));
}

TEST_F(PaintTest, CellSelectPaintsOnlyTheCaretCell) {
  recreate(TVS_FULLROWSELECT);
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", 100);
  addColumn("Value", 100);
  addColumn("Type", 100);
  send(TVM_SETEXTENDEDSTYLE, TLXS_CELLSELECT, TLXS_CELLSELECT);
  const HTREEITEM h = insert("Temperature");
  setText(h, 1, "21.5");
  setText(h, 2, "float");
  // The highlight colour is used only with the focus, so it has to be set before painting.
  send(WM_SETFOCUS);
  ASSERT_TRUE(send(TLM_SELECTCELL, 2, h));
  EXPECT_EQ(caretColumn(), 2);
  const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
  const QImage image = paint();
  // Asking for more than 20 matching pixels, not an exact count, leaves room for the text and any
  // frame drawn over the highlight.
  EXPECT_GT(count(image, cellRect(0, 2), highlight, 8), 20);
  EXPECT_EQ(count(image, cellRect(0, 1), highlight, 8), 0);
  EXPECT_EQ(count(image, cellRect(0, 0), highlight, 8), 0);

  // Moving the caret within the same row must clear the old cell as well as mark the new one, even
  // with TVS_FULLROWSELECT set.
  ASSERT_TRUE(send(TLM_SELECTCELL, 0, h));
  const QImage again = paint();
  EXPECT_GT(count(again, cellRect(0, 0), highlight, 8), 20);
  EXPECT_EQ(count(again, cellRect(0, 2), highlight, 8), 0);
}

TEST_F(PaintTest, SelectionLooksFocusedUnfocusedAndFullRowMark) {
  recreate(0);
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", -1);
  const HTREEITEM h = insert("Selected item");
  insert("Other");
  select(h);
  const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
  const QColor face = QGuiApplication::palette().color(QPalette::Button);
  QImage image = paint();
  EXPECT_EQ(count(image, rowRect(0), highlight, 8), 0) << "unfocused: no highlight";
  EXPECT_GT(count(image, rowRect(0), face, 4), 20) << "unfocused: a button-face box";
  send(WM_SETFOCUS);
  image = paint();
  EXPECT_GT(count(image, rowRect(0), highlight, 8), 20);
  EXPECT_EQ(count(image, rowRect(1), highlight, 8), 0);
  // Focus goes first, so the row mark is tested on its own without the highlight.
  send(WM_KILLFOCUS);
  send(TVM_SETBKCOLOR, TLCLR_ROWMARK, RGB(10, 200, 30));
  send(TVM_SETEXTENDEDSTYLE, TLXS_FULLROWMARK, TLXS_FULLROWMARK);
  image = paint();
  // Sampled ten pixels from the right edge, well past the text, to show that the mark spans the
  // full row.
  EXPECT_EQ(image.pixelColor(tl->clientWidth() - 10, rowRect(0).center().y()), QColor(10, 200, 30));
  EXPECT_NE(image.pixelColor(tl->clientWidth() - 10, rowRect(1).center().y()), QColor(10, 200, 30));
}

TEST_F(PaintTest, CellColoursAndGridLines) {
  recreate(0);
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", 100);
  addColumn("Value", 100);
  const HTREEITEM h = insert("x");
  // The column is packed into the top byte next to the handle. The result is the previous colour,
  // and -1 means there was none.
  EXPECT_EQ(send(TLM_SETCELLBKCOLOR, h | (1u << 24), RGB(0, 128, 255)), -1);
  EXPECT_EQ(send(TLM_GETCELLBKCOLOR, h, 1), RGB(0, 128, 255));
  EXPECT_EQ(send(TLM_GETCELLBKCOLOR, h, 0), -1);
  EXPECT_EQ(send(TLM_SETCELLBKCOLOR, h | (7u << 24), RGB(0, 0, 0)), -1) << "no such column";
  send(TVM_SETEXTENDEDSTYLE, TLXS_GRIDLINES, TLXS_GRIDLINES);
  send(TVM_SETBKCOLOR, TLCLR_GRID, RGB(255, 0, 255));
  const QImage image = paint();
  const QRect cell = cellRect(0, 1);
  // The sample point is 50 pixels in and 5 down, clear of the grid lines on the cell's left and
  // bottom edges.
  EXPECT_EQ(image.pixelColor(cell.left() + 50, cell.top() + 5), QColor(0, 128, 255));
  EXPECT_EQ(image.pixelColor(cell.left(), cell.top() + 5), QColor(255, 0, 255)) << "vertical grid line";
  // The height is read again here because grid lines can make rows taller than the 20 asked for.
  EXPECT_EQ(image.pixelColor(cell.left() + 50, cell.top() + rowHeight() - 1), QColor(255, 0, 255));
  // Setting -1 removes the cell's colour and returns the one it had.
  EXPECT_EQ(send(TLM_SETCELLBKCOLOR, h | (1u << 24), -1), RGB(0, 128, 255));
  EXPECT_EQ(send(TLM_GETCELLBKCOLOR, h, 1), -1);
}

// A parent may do anything while it answers a callback, also during drawing.
TEST_F(PaintTest, APaintSurvivesAParentThatChangesTheTreeInACallback) {
  recreate(TVS_HASBUTTONS | TVS_HASLINES);
  addColumn("Tree", 100);
  addColumn("Value", 100);
  addColumn("Type", 100);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(insertCallback());
    TVITEMW tv;
    tv.mask = TVIF_TEXT | TLIF_COLUMN;
    tv.hItem = items.back();
    // With TLIF_COLUMN set, cChildren carries the column number, so this makes the text of column
    // 2 a callback.
    tv.cChildren = 2;
    tv.pszText = LPSTR_TEXTCALLBACKW;
    send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  }
  int calls = 0;
  QString answer = "text";
  parent.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code != TVN_GETDISPINFOW) return 0;
    auto* d = reinterpret_cast<NMTVDISPINFOW*>(h);
    d->item.pszText = wstr(answer);
    ++calls;
    // The parent deletes the very item being asked about, later a column and finally the whole
    // tree, all from inside a callback. A paint that kept item or column references across the
    // call would then use something already gone.
    if (calls == 2) send(TVM_DELETEITEM, 0, static_cast<LPARAM>(d->item.hItem));
    if (calls == 4) send(TLM_DELETECOLUMN, 1);
    if (calls == 6) send(TVM_DELETEITEM, 0, TVI_ROOT);
    return 0;
  };
  // Several paints are made because the deletions cut down what each one still has to ask for, and
  // the last deletion needs a sixth call.
  for (int i = 0; i < 3; ++i) paint();
  EXPECT_GE(calls, 6);
  EXPECT_EQ(send(TVM_GETCOUNT), 0);
  EXPECT_EQ(tl->lockCollisions(), 0);
}

TEST_F(PaintTest, ADividerDoubleClickFitsTheWidestDrawnText) {
  recreate(0);
  addColumn("Tree", 40);
  addColumn("Value", 40);
  const HTREEITEM h = insert("short");
  setText(h, 1, "a considerably longer value");
  // Without this paint there would be no measured width for the fit to use.
  paint();  // widths are measured while drawing
  ASSERT_TRUE(tl->fitColumn(1));
  const QFontMetrics fm(tl->font());
  // The fit adds 8 pixels to the text's own advance width.
  EXPECT_EQ(tl->columnShownWidth(1), fm.horizontalAdvance("a considerably longer value") + 8);
  send(TVM_SETEXTENDEDSTYLE, TLXS_FIXEDCOLUMNS, TLXS_FIXEDCOLUMNS);
  EXPECT_FALSE(tl->fitColumn(0));
}

}  // namespace
}  // namespace orv::treelist::test
