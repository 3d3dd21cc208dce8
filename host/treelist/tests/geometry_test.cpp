// Columns, row height, scrolling, rectangles and hit testing.

#include "host/treelist/tests/fixture.h"

namespace orv::treelist::test {
namespace {

// These tests drive a live tree list through window messages, or by calling the control object,
// and read the resulting geometry back. Most expectations are pixel arithmetic on the fixture's
// client area, 301 pixels wide, with row height and columns set first because later positions
// depend on them. The column tests compare the summed nominal widths with the client width after
// simulated size messages. Scrolling, rectangle and hit tests then build on fixed 20-pixel rows
// below the header.
int nominalSum(TreeList& t) {
  int sum = 0;
  for (int c = 0; c < t.columnCount(); ++c) sum += t.columnNominalWidth(c);
  return sum;
}

// The message goes straight to the control with the width in the low word and the height in the
// high word. It is handled before the call returns, so the new widths can be read on the next
// line.
void resize(TreeListTest* t, TreeList& tl, int w, int h) {
  (void)t;
  orv::win::SendMessage(tl.handle(), orv::win::WM_SIZE, 0, orv::win::MAKELPARAM(w, h));
}

TEST_F(TreeListTest, ThreeAutoColumnsFillTheWidthExactlyAcrossResizes) {
  ASSERT_EQ(addColumn("Tree", -1), 0);
  ASSERT_EQ(addColumn("Value", -1), 1);
  ASSERT_EQ(addColumn("Type", -1), 2);
  // 301 does not divide by three, so the spare pixel must land in some column, as in 100 + 100 +
  // 101. Rounding each share down would lose it and give 300.
  EXPECT_EQ(nominalSum(*tl), 301);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(tl->columnNominalWidth(c), 100, 1);
  int width = 301;
  // The list grows, shrinks and drops to 17 pixels before jumping to 1000, so rounding errors
  // carried over from one size to the next would show up in the sum.
  for (int w : {302, 299, 450, 451, 17, 1000, 333, 301}) {
    resize(this, *tl, w, 200);
    width = w;
    EXPECT_EQ(nominalSum(*tl), width) << "after resizing to " << w;
    for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(tl->columnNominalWidth(c) - tl->columnNominalWidth(0)), 2) << w;
  }
  // The last edge reaches the client's right side.
  EXPECT_GE(tl->columnEdge(3), width - 1);
}

TEST_F(TreeListTest, WeightsAndFixedColumnsShareTheWidth) {
  addColumn("fixed", 100);
  addColumn("one", -1);
  addColumn("three", -3);
  // Positive widths are pixels and negative ones are weights. The 301 - 100 = 201 pixels left over
  // are split 1:3, about 50 and 151.
  EXPECT_EQ(tl->columnNominalWidth(0), 100);
  EXPECT_EQ(tl->columnNominalWidth(1) + tl->columnNominalWidth(2), 201);
  resize(this, *tl, 501, 200);
  EXPECT_EQ(tl->columnNominalWidth(0), 100) << "a fixed column keeps its width";
  EXPECT_EQ(tl->columnNominalWidth(1) + tl->columnNominalWidth(2), 401);
  // The ideal split of 401 is 100.25 and 300.75. Moving one pixel between the two columns changes
  // this difference by four, hence the tolerance.
  EXPECT_NEAR(tl->columnNominalWidth(2), 3 * tl->columnNominalWidth(1), 4);
}

TEST_F(TreeListTest, AThirtyThirdColumnIsRefused) {
  // Columns get the indexes 0 to 31. The next request must return -1 and leave the count as it
  // was.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(addColumn(QString::number(i), 20), i);
  EXPECT_EQ(addColumn("33", 20), -1);
  EXPECT_EQ(send(TLM_GETCOLUMNCOUNT), 32);
}

TEST_F(TreeListTest, DeletingColumnZeroKeepsTheTreeTexts) {
  addColumn("Tree", 80);
  addColumn("One", 80);
  addColumn("Two", 80);
  const HTREEITEM h = insert("tree text");
  setText(h, 1, "one");
  setText(h, 2, "two");
  // Titles and item texts shift differently here. The title "One" moves into column 0, but the
  // item keeps its tree text there, so "one" is dropped and "two" slides from column 2 to column
  // 1.
  EXPECT_TRUE(send(TLM_DELETECOLUMN, 0));
  EXPECT_EQ(send(TLM_GETCOLUMNCOUNT), 2);
  EXPECT_EQ(text(h, 0), "tree text");
  EXPECT_EQ(text(h, 1), "two");
  EXPECT_EQ(tl->columnText(0), "One");
  EXPECT_FALSE(send(TLM_DELETECOLUMN, 5));
  // A column inserted in the middle starts empty and the later ones keep theirs.
  addColumn("Mid", 50, 1);
  EXPECT_EQ(text(h, 1), "");
  EXPECT_EQ(text(h, 2), "two");
}

TEST_F(TreeListTest, RowHeight) {
  struct Case {
    int asked;
    int expected;
  };
  // Odd heights round down to even ones, so 7 gives 6, and the result is held between 1 and 256. A
  // height of 1 stays as it is instead of rounding down to 0.
  for (const Case& c : std::vector<Case>{{7, 6}, {0, 1}, {1000, 256}, {20, 20}, {1, 1}}) {
    send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(c.asked));
    EXPECT_EQ(rowHeight(), c.expected) << c.asked;
  }
  // The first argument masks the style bits to change and the second gives their values, so other
  // extended styles stay as they were.
  send(TVM_SETEXTENDEDSTYLE, TLXS_EDITARROWS, TLXS_EDITARROWS);
  send(TVM_SETITEMHEIGHT, 7);
  EXPECT_EQ(rowHeight(), 7) << "odd heights stay under TLXS_EDITARROWS";
  // Passing -1 returns to the automatic height. Its exact value is not fixed here, so only a lower
  // bound is checked and the value is kept for the next comparison.
  send(TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1));
  const int automatic = rowHeight();
  EXPECT_GE(automatic, 10);
  send(TVM_SETEXTENDEDSTYLE, TLXS_GRIDLINES, TLXS_GRIDLINES);
  EXPECT_EQ(rowHeight(), automatic + 1) << "grid lines make rows one pixel taller";
}

TEST_F(TreeListTest, LongListsScrollToTheExactThumbPosition) {
  send(TVM_SETITEMHEIGHT, 20);
  // More rows than a signed 16-bit position can hold (32767), so a thumb position cut to that size
  // would go wrong.
  const int rows = 40000;
  for (int i = 0; i < rows; ++i) {
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.item.mask = TVIF_PARAM;
    ins.item.lParam = i;
    insertItem(ins);
  }
  ASSERT_EQ(send(TLM_GETROWCOUNT), rows);
  EXPECT_EQ(tl->verticalScroll().max, rows);
  for (int target : {39000, 32512, 65537 - 30000, 12345}) {
    // The full position has to be in place before the message, because the message itself has only
    // 16 bits for it. 39000 read as a signed word would be -26536.
    tl->setScrollTrack(true, target);
    send(WM_VSCROLL, static_cast<WPARAM>(SB_THUMBTRACK) | (static_cast<WPARAM>(target & 0xFFFF) << 16));
    const auto top = static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE));
    EXPECT_EQ(row(top), target);
  }
  // The end of the range: one row past the last fully shown one at most.
  send(WM_VSCROLL, SB_THUMBTRACK);
  tl->setScrollTrack(true, rows + 50);
  send(WM_VSCROLL, SB_THUMBTRACK);
  // A target past the end is pulled back. With ten visible rows the last position is 40000 - 10 +
  // 1 = 39991.
  EXPECT_EQ(tl->verticalScroll().pos, rows - static_cast<int>(send(TVM_GETVISIBLECOUNT)) + 1);
}

TEST_F(TreeListTest, ScrollMessagesAndTheWheel) {
  send(TVM_SETITEMHEIGHT, 20);  // 10 rows fit in 200 pixels
  for (int i = 0; i < 50; ++i) insert(QString::number(i));
  EXPECT_EQ(send(TVM_GETVISIBLECOUNT), 10);
  send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(tl->verticalScroll().pos, 1);
  // A page is one row less than the visible count, so a row stays in view as context: 1 + 9 = 10.
  send(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(tl->verticalScroll().pos, 10);
  // The wheel delta travels in the high word. The 16-bit cast turns -120 into 0xFF88 and leaves
  // the low word free for key flags such as MK_CONTROL.
  send(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16);
  EXPECT_EQ(tl->verticalScroll().pos, 12) << "two rows per notch";
  EXPECT_EQ(send(WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16) | MK_CONTROL), 0);
  EXPECT_EQ(tl->verticalScroll().pos, 12) << "Ctrl with the wheel does not scroll";
  // Two pages up from 12 would pass the top, so the position must stop at 0 and not go negative.
  send(WM_VSCROLL, SB_PAGEUP);
  send(WM_VSCROLL, SB_PAGEUP);
  EXPECT_EQ(tl->verticalScroll().pos, 0);
}

TEST_F(TreeListTest, HitTesting) {
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", 150);
  addColumn("Value", 100);
  const HTREEITEM a = insert("Motor");
  const HTREEITEM a1 = insert("Speed", a);
  setText(a, 1, "42");
  // The child only takes up row 1 once its parent is expanded. The y1 checks below depend on that.
  expand(a);
  auto hit = [&](int x, int y) {
    TVHITTESTINFO info;
    info.pt = {x, y};
    send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  };
  // Both values lie in the middle of a 20-pixel row, the first in row 0 and the second in row 1.
  const int y0 = headerHeight() + 10, y1 = headerHeight() + 30;
  TVHITTESTINFO info = hit(-3, y0);
  EXPECT_EQ(info.hItem, 0u);
  EXPECT_EQ(info.flags, TVHT_TOLEFT);
  EXPECT_EQ(hit(10, headerHeight() - 1).flags, TVHT_ABOVE);
  // 100 pixels below the header is row 5, and only two rows exist.
  EXPECT_EQ(hit(10, headerHeight() + 100).flags, TVHT_NOWHERE);
  info = hit(7, y0);
  EXPECT_EQ(info.hItem, a);
  EXPECT_EQ(info.flags, TVHT_ONITEMBUTTON);
  EXPECT_EQ(hit(7, y1).flags, TVHT_ONITEMINDENT) << "the child's indent";
  // The child is one level down, so its label starts after two indent steps of 19 pixels. Three
  // more pixels land inside the text.
  info = hit(19 + 19 + 3, y1);
  EXPECT_EQ(info.hItem, a1);
  EXPECT_EQ(info.flags, TVHT_ONITEMLABEL);
  EXPECT_EQ(hit(145, y0).flags, TVHT_ONITEMRIGHT);
  info = hit(155, y0);
  // For cells the column index sits in the top byte of the flags, next to the hit code, so column
  // 1 adds 1 << 24.
  EXPECT_EQ(info.flags, (1u << 24) | TLHT_ONCELLLABEL);
  EXPECT_EQ(hit(240, y0).flags, (1u << 24) | TLHT_ONCELLRIGHT);
  EXPECT_EQ(hit(155, y1).flags, (1u << 24) | TLHT_ONCELLLABEL) << "no cell: no text to be right of";
  // The two columns end near x = 250, so 280 is still inside the client area but right of them
  // both.
  EXPECT_EQ(hit(280, y0).flags, TLHT_BEYONDCOLUMNS);
}

TEST_F(TreeListTest, ItemRectanglesAndVisibility) {
  send(TVM_SETITEMHEIGHT, 20);
  addColumn("Tree", 150);
  addColumn("Value", 100);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 30; ++i) items.push_back(insert(QString::number(i)));
  RECT rc;
  // The item handle goes in through the left field, and the result overwrites it. The field has to
  // be loaded again before each request.
  rc.left = static_cast<int>(items[2]);
  ASSERT_TRUE(send(TVM_GETITEMRECT, 0x80 | (1u << 24), reinterpret_cast<LPARAM>(&rc)));
  // Row 2 begins two 20-pixel rows below the header, at +40, and ends at +60.
  EXPECT_EQ(rc.top, headerHeight() + 40);
  EXPECT_EQ(rc.bottom, headerHeight() + 60);
  EXPECT_EQ(rc.left, tl->columnEdge(1));
  EXPECT_EQ(rc.right, tl->columnEdge(2));
  rc = RECT{};
  rc.left = static_cast<int>(items[20]);
  EXPECT_FALSE(send(TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc)));
  EXPECT_EQ(rc.top, 0);
  // The answers tell the cases apart: 1 for a row scrolled out of view, 4 for a visible one, 0 for
  // an item inside a collapsed branch and -1 for an unknown handle.
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, items[20]), 1);
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, items[0]), 4);
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, 999), -1);
  // The result 1 means scrolling was enough. Row 20 coming into view pushes row 0 out, as the next
  // checks show.
  EXPECT_EQ(send(TVM_ENSUREVISIBLE, 0, items[20]), 1);
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, items[20]), 4);
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, items[0]), 1);
  const HTREEITEM hidden = insert("hidden", items[0]);
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, hidden), 0);
  // The parent is out of view as well as collapsed, so this one call has to expand the branch and
  // scroll to it.
  EXPECT_EQ(send(TVM_ENSUREVISIBLE, 0, hidden), 0) << "branches had to be expanded";
  EXPECT_EQ(send(TLM_GETVISIBILITY, 0, hidden), 4);
}

TEST_F(TreeListTest, SplitterResizeKeepsTheSumOfTheTwoColumns) {
  addColumn("A", 100);
  addColumn("B", 100);
  addColumn("C", 90);
  send(TVM_SETEXTENDEDSTYLE, TLXS_SPLITTERRESIZE, TLXS_SPLITTERRESIZE);
  // Column 0 gains 40 pixels and its right neighbour gives them up, going from 100 to 60, so
  // column 2 does not move.
  EXPECT_TRUE(tl->trackColumn(0, 140));
  EXPECT_EQ(tl->columnShownWidth(0), 140);
  EXPECT_EQ(tl->columnShownWidth(0) + tl->columnShownWidth(1), 200);
  EXPECT_TRUE(tl->trackColumn(0, 500)) << "the neighbour cannot give more than it has";
  EXPECT_EQ(tl->columnShownWidth(0) + tl->columnShownWidth(1), 200);
  EXPECT_EQ(tl->columnShownWidth(2), 90);
  send(TVM_SETEXTENDEDSTYLE, TLXS_FIXEDCOLUMNS, TLXS_FIXEDCOLUMNS);
  EXPECT_FALSE(tl->trackColumn(0, 50));
}

TEST_F(TreeListTest, ColumnRecordsReadAndWritten) {
  addColumn("Tree", 120);
  addColumn("Value", 80);
  LVCOLUMNW col;
  col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | TLCF_MARK;
  QString title = "Значение";
  col.pszText = wstr(title);
  col.fmt = LVCFMT_RIGHT | TLCFMT_MARK;
  col.cx = 90;
  EXPECT_TRUE(send(TLM_SETCOLUMN, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_FALSE(send(TLM_SETCOLUMN, 2, reinterpret_cast<LPARAM>(&col)));
  std::array<WCHAR, 32> buffer{};
  LVCOLUMNW got;
  got.mask = LVCF_TEXT;
  got.pszText = buffer.data();
  got.cchTextMax = 32;
  ASSERT_TRUE(send(TLM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&got)));
  // Only the text was asked for, but the mask is rewritten to show what was filled in. The width
  // and format checked below are therefore valid too.
  EXPECT_EQ(got.mask, 0x17u);
  EXPECT_EQ(QString::fromUtf16(buffer.data()), "Значение");
  EXPECT_EQ(got.cx, 90);
  // The low two bits hold the alignment, and the mask strips the other format flags. The control's
  // own numbering below differs: right is 2 there, while LVCFMT_RIGHT is 1.
  EXPECT_EQ(got.fmt & 3, LVCFMT_RIGHT);
  EXPECT_EQ(tl->columnAlignment(1), 2);
  EXPECT_EQ(send(TLM_GETCOLUMNWIDTH, 0), 120);
  EXPECT_TRUE(send(TLM_SETCOLUMNWIDTH, 0, 150));
  EXPECT_EQ(send(TLM_GETCOLUMNWIDTH, 0), 150);
  // A column edge lies one pixel short of the summed widths, so 150 gives 149.
  EXPECT_EQ(tl->columnEdge(1), 149) << "the cells follow the new width";
  const HTREEITEM h = insert("x");
  EXPECT_EQ(send(TVM_CREATEDRAGIMAGE, 5, h), 0) << "no such column";
  auto* image = reinterpret_cast<ImageList*>(send(TVM_CREATEDRAGIMAGE, 0, h));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->images.size(), 1u);
  EXPECT_LE(image->size.width(), 240);
  delete image;  // the caller owns it
}

TEST_F(TreeListTest, IndentAndColoursAreClamped) {
  // The call returns the previous indent, 19, not the one just set. The new value is clamped to
  // 5..64, so 2 becomes 5 and 100 becomes 64.
  EXPECT_EQ(send(TVM_SETINDENT, 2), 19);
  EXPECT_EQ(send(TVM_GETINDENT), 5);
  send(TVM_SETINDENT, 100);
  EXPECT_EQ(send(TVM_GETINDENT), 64);
  EXPECT_EQ(send(TVM_SETBKCOLOR, 16, RGB(1, 2, 3)), -1);
  // Taken while the row mark has no colour of its own, so it can be compared both after the
  // odd-row colour changes and after -1 resets it.
  const LRESULT before = send(TVM_GETBKCOLOR, TLCLR_ROWMARK);
  send(TVM_SETBKCOLOR, TLCLR_ODDROW, RGB(200, 0, 0));
  EXPECT_NE(send(TVM_GETBKCOLOR, TLCLR_ROWMARK), before) << "the row mark follows the odd-row colour";
  send(TVM_SETBKCOLOR, TLCLR_ODDROW, -1);
  EXPECT_EQ(send(TVM_GETBKCOLOR, TLCLR_ROWMARK), before) << "back to the default";
  EXPECT_EQ(send(TLM_EXPANDEDIMAGE, 2, 5), 0);
  // The top bit turns the call into a write for index 1. Without that bit the call only reads, so
  // the last line gets back the 3 stored here.
  EXPECT_EQ(send(TLM_EXPANDEDIMAGE, 0x80000001u, 3), 1);
  EXPECT_EQ(send(TLM_EXPANDEDIMAGE, 1), 3);
}

}  // namespace
}  // namespace orv::treelist::test
