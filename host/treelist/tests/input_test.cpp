// Selection, keyboard, mouse, incremental search and check boxes.

#include "host/treelist/tests/fixture.h"

#include "platform/win/clock.h"

namespace orv::treelist::test {
namespace {

using orv::win::ManualClock;

// Simulated keys, mouse messages and typed letters go to the control here, and the tests check the
// caret, the item states and the notifications the parent recorded. Rows are fixed at 20 pixels,
// so a click position can be given as an x offset and a row number. The parent's answer function
// lets a test veto or extend an action in the middle of its handling. Tests that depend on time
// create a manual clock first and advance it by hand, so nothing waits in real time.
class InputTest : public TreeListTest {
 protected:
  // The base set-up has to run first, since it provides the control that receives the row height.
  // Tests that call recreate() get a new control and must set the height again.
  void SetUp() override {
    TreeListTest::SetUp();
    send(TVM_SETITEMHEIGHT, 20);
  }
  std::vector<HTREEITEM> roots(const std::vector<QString>& texts) {
    std::vector<HTREEITEM> out;
    for (const QString& t : texts) out.push_back(insert(t));
    return out;
  }
  // The control writes the current search text into the buffer. The zeroed array keeps the result
  // terminated, and empty if nothing is written.
  QString searchString() {
    std::array<WCHAR, 32> buffer{};
    send(TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(buffer.data()));
    return QString::fromUtf16(buffer.data());
  }
};

TEST_F(InputTest, TypingLettersWithin750msFindsTheItemStartingWithThem) {
  // Time stands still until advance() is called, so the gaps between letters are exact.
  ManualClock clock(1'000'000);
  const auto items = roots({"Apple", "Banana", "abacus", "Cherry", "Яблоко"});
  type("a");
  EXPECT_EQ(caret(), items[0]);
  clock.advance(300);
  type("b");
  // "Apple" does not begin with AB, so the search extended by the second letter moves on to
  // "abacus".
  EXPECT_EQ(caret(), items[2]) << "AB, case folded";
  EXPECT_EQ(searchString(), "AB");
  // Without a buffer the message just returns the length of the search text.
  EXPECT_EQ(send(TVM_GETISEARCHSTRINGW), 2);
  // One millisecond past the 750 ms limit, so the stored letters no longer count.
  clock.advance(751);
  EXPECT_EQ(send(TVM_GETISEARCHSTRINGW), 0) << "the search has gone stale";
  // Typing the same letter twice steps through the items starting with it.
  type("a");
  // A new search starts after the caret and wraps round: from "abacus" it passes "Cherry" and the
  // Cyrillic item before reaching "Apple".
  EXPECT_EQ(caret(), items[0]);
  clock.advance(100);
  type("a");
  EXPECT_EQ(caret(), items[2]);
  clock.advance(2000);
  type("я");
  EXPECT_EQ(caret(), items[2]) << "Cyrillic letters are not case folded";
  clock.advance(2000);
  type("Я");
  EXPECT_EQ(caret(), items[4]);
  // Too late for a continuation: "b", then 800 ms later "a" searches "A" anew.
  clock.advance(2000);
  type("b");
  EXPECT_EQ(caret(), items[1]);
  clock.advance(800);
  type("a");
  // A continued search for "BA" would have stayed on "Banana". Landing on "abacus" shows that the
  // late letter began a new search.
  EXPECT_EQ(caret(), items[2]) << "the first A after Banana";
  send(TVM_SETEXTENDEDSTYLE, TLXS_NOINCSEARCH, TLXS_NOINCSEARCH);
  clock.advance(2000);
  type("c");
  // The caret stays on "abacus" although "Cherry" would match, because the style turns the letter
  // search off.
  EXPECT_EQ(caret(), items[2]);
}

TEST_F(InputTest, RightExpandsThenMovesToTheChild) {
  const HTREEITEM a = insert("a");
  const HTREEITEM a1 = insert("a1", a);
  const HTREEITEM b = insert("b");
  select(a);
  key(VK_RIGHT);
  EXPECT_EQ(caret(), a);
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
  key(VK_RIGHT);
  EXPECT_EQ(caret(), a1);
  key(VK_LEFT);
  EXPECT_EQ(caret(), a) << "Left goes to the parent";
  key(VK_LEFT);
  EXPECT_FALSE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED) << "then collapses it";
  // With the branch collapsed, the child is no longer a row, so Down goes straight to the next
  // root.
  key(VK_DOWN);
  EXPECT_EQ(caret(), b);
  key(VK_HOME);
  EXPECT_EQ(caret(), a);
  key(VK_END);
  EXPECT_EQ(caret(), b);
  const std::vector<Note> changes = parent.of(TVN_SELCHANGEDW);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back().action, TVC_BYKEYBOARD);
  // The key notification comes last, after the selection change that the same key caused.
  EXPECT_EQ(parent.codes().back(), TVN_KEYDOWN);
}

TEST_F(InputTest, CellSelectMovesBetweenColumns) {
  addColumn("Tree", 100);
  addColumn("Value", 100);
  addColumn("Type", 100);
  send(TVM_SETEXTENDEDSTYLE, TLXS_CELLSELECT, TLXS_CELLSELECT);
  const HTREEITEM a = insert("a");
  select(a);
  // Three steps from column 0 go 1, 2 and 2 again. The single Left below then reaches 1, so the
  // extra press was dropped and not counted.
  key(VK_RIGHT);
  key(VK_RIGHT);
  key(VK_RIGHT);
  EXPECT_EQ(caretColumn(), 2) << "clamped to the last column";
  key(VK_LEFT);
  EXPECT_EQ(caretColumn(), 1);
  EXPECT_EQ(caret(), a);
}

TEST_F(InputTest, AVetoedSelectionChangeLeavesTheCaret) {
  const auto items = roots({"a", "b"});
  select(items[0]);
  // Clears the notes left by the first selection, so the empty check below covers only the vetoed
  // change.
  parent.clear();
  // A nonzero answer to the "changing" notification refuses the change. The caret, the selected
  // bits and the missing "changed" notification must all agree with that.
  parent.answer = [](NMHDR* h) -> LRESULT { return h->code == TVN_SELCHANGINGW; };
  EXPECT_EQ(send(TVM_SELECTITEM, TVGN_CARET, items[1]), 0);
  EXPECT_EQ(caret(), items[0]);
  EXPECT_TRUE(parent.of(TVN_SELCHANGEDW).empty());
  EXPECT_TRUE(send(TVM_GETITEMSTATE, items[0]) & TVIS_SELECTED);
  EXPECT_FALSE(send(TVM_GETITEMSTATE, items[1]) & TVIS_SELECTED);
}

TEST_F(InputTest, CtrlPageDownScrollsAndLeavesTheCaret) {
  std::vector<QString> texts;
  for (int i = 0; i < 40; ++i) texts.push_back(QString::number(i));
  const auto items = roots(texts);
  select(items[0]);
  key(VK_NEXT, false, true);
  EXPECT_EQ(caret(), items[0]);
  // With Ctrl the view moves by the full visible count, one row more than SB_PAGEDOWN scrolls.
  EXPECT_EQ(tl->verticalScroll().pos, static_cast<int>(send(TVM_GETVISIBLECOUNT)));
  key(VK_NEXT);
  EXPECT_NE(caret(), items[0]) << "without Ctrl the caret moves";
}

TEST_F(InputTest, ClickingAButtonTogglesAndALabelSelects) {
  const HTREEITEM a = insert("Motor");
  const HTREEITEM a1 = insert("Speed", a);
  // At x = 7 the press lands on the button inside the first 19-pixel indent step, so it toggles
  // the branch instead of selecting.
  send(WM_LBUTTONDOWN, 0, at(7, 0));
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
  const Note click = parent.of(NM_CLICK).back();
  EXPECT_EQ(click.itemNew.hItem, a);
  EXPECT_EQ(click.itemNew.mask, 0x401Cu);
  send(WM_LBUTTONUP, 0, at(7, 0));
  // The child's label starts after two indent steps, and it is row 1 only because the first click
  // opened its parent.
  send(WM_LBUTTONDOWN, 0, at(19 + 19 + 5, 1));
  EXPECT_EQ(caret(), a1);
  EXPECT_EQ(parent.of(TVN_SELCHANGEDW).back().action, TVC_BYMOUSE);
  EXPECT_TRUE(tl->focused());
  // A parent answering NM_CLICK keeps the item as it is.
  parent.answer = [](NMHDR* h) -> LRESULT { return h->code == NM_CLICK; };
  send(WM_LBUTTONDOWN, 0, at(7, 0));
  // Without the parent's answer this third press would have collapsed the branch.
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
}

TEST_F(InputTest, AButtonWithoutChildrenYetOpensByTheMouseAndItsParentFillsIt) {
  TVINSERTSTRUCTW ins;
  ins.hParent = TVI_ROOT;
  ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  QString text = "Server";
  ins.item.pszText = wstr(text);
  // A child count of 1 gives the item a button although it has no children yet. The same record is
  // reused for the three items, with the count set to 0 for the last.
  ins.item.cChildren = 1;
  const HTREEITEM byButton = insertItem(ins);
  const HTREEITEM byLabel = insertItem(ins);
  ins.item.cChildren = 0;
  const HTREEITEM none = insertItem(ins);
  parent.answer = [&](NMHDR* h) -> LRESULT {
    auto* t = reinterpret_cast<NMTREEVIEWW*>(h);
    // The child is inserted while the "expanding" notification is being handled, so it exists by
    // the time the branch opens. Action 2 is the expand request.
    if (h->code == TVN_ITEMEXPANDINGW && t->action == 2) insert("Tag", t->itemNew.hItem);
    return 0;
  };
  send(WM_LBUTTONDOWN, 0, at(7, 0));
  send(WM_LBUTTONUP, 0, at(7, 0));
  EXPECT_TRUE(send(TVM_GETITEMSTATE, byButton) & TVIS_EXPANDED);
  EXPECT_EQ(childTexts(byButton), std::vector<QString>{"Tag"});
  // A double click on the label opens it as well; an item without a button stays as it is.
  send(WM_LBUTTONDOWN, 0, at(19 + 5, 2));
  send(WM_LBUTTONDBLCLK, 0, at(19 + 5, 2));
  EXPECT_TRUE(send(TVM_GETITEMSTATE, byLabel) & TVIS_EXPANDED);
  EXPECT_EQ(childTexts(byLabel), std::vector<QString>{"Tag"});
  send(WM_LBUTTONDOWN, 0, at(19 + 5, 4));
  send(WM_LBUTTONDBLCLK, 0, at(19 + 5, 4));
  EXPECT_FALSE(send(TVM_GETITEMSTATE, none) & TVIS_EXPANDED);
  // Just the two items with buttons asked the parent. The double click on the third sent no
  // expanding notification.
  EXPECT_EQ(parent.of(TVN_ITEMEXPANDINGW).size(), 2u);
}

TEST_F(InputTest, APressOnOneOfSeveralSelectedItemsKeepsThemUntilRelease) {
  send(TVM_SETEXTENDEDSTYLE, TLXS_MULTISELECT, TLXS_MULTISELECT);
  const auto items = roots({"a", "b", "c"});
  select(items[0]);
  // With Shift the press extends the selection from the caret in row 0 to row 2, taking in the row
  // between.
  send(WM_LBUTTONDOWN, MK_SHIFT, at(30, 2));
  EXPECT_EQ(send(TVM_GETNEXTITEM, TLGN_NEXTSELECTED, TVI_ROOT), items[0]);
  int selected = 0;
  for (HTREEITEM h : items) selected += (send(TVM_GETITEMSTATE, h) & TVIS_SELECTED) ? 1 : 0;
  EXPECT_EQ(selected, 3);
  send(WM_LBUTTONUP, MK_SHIFT, at(30, 2));
  // A plain press on an item that is already selected cannot reduce the selection yet, because a
  // drag might follow. The release without a move does it.
  send(WM_LBUTTONDOWN, 0, at(30, 1));
  selected = 0;
  for (HTREEITEM h : items) selected += (send(TVM_GETITEMSTATE, h) & TVIS_SELECTED) ? 1 : 0;
  EXPECT_EQ(selected, 3) << "a drag may still take the whole selection";
  send(WM_LBUTTONUP, 0, at(30, 1));
  selected = 0;
  for (HTREEITEM h : items) selected += (send(TVM_GETITEMSTATE, h) & TVIS_SELECTED) ? 1 : 0;
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(caret(), items[1]);
}

TEST_F(InputTest, SelectRangeAndWalkingTheSelection) {
  const auto items = roots({"a", "b", "c"});
  const HTREEITEM b1 = insert("b1", items[1]);
  EXPECT_FALSE(send(TLM_SELECTRANGE, 0, items[0])) << "only with TLXS_MULTISELECT";
  send(TVM_SETEXTENDEDSTYLE, TLXS_MULTISELECT, TLXS_MULTISELECT);
  // Mode 1 selects from the given item to the end of the tree, so "a" stays out. Mode 2 below
  // clears the same kind of range, starting at "c".
  EXPECT_TRUE(send(TLM_SELECTRANGE, 1, items[1]));
  std::vector<HTREEITEM> selected;
  // TVI_ROOT starts the walk at the first selected item. After that each handle found is the
  // starting point for the next, until 0 ends the loop.
  for (auto h = static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TLGN_NEXTSELECTED, TVI_ROOT)); h;
       h = static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TLGN_NEXTSELECTED, h)))
    selected.push_back(h);
  EXPECT_EQ(selected, (std::vector<HTREEITEM>{items[1], b1, items[2]})) << "descendants too, expansion ignored";
  EXPECT_EQ(send(TVM_GETNEXTITEM, TLGN_NEXTSELECTEDCHILD, items[1]), b1);
  EXPECT_TRUE(send(TLM_SELECTRANGE, 2, items[2]));
  EXPECT_FALSE(send(TVM_GETITEMSTATE, items[2]) & TVIS_SELECTED);
  EXPECT_TRUE(send(TVM_GETITEMSTATE, items[1]) & TVIS_SELECTED);
}

TEST_F(InputTest, DraggingStartsAfterAMoveOfMoreThanTwoPixels) {
  const auto items = roots({"a", "b"});
  send(WM_LBUTTONDOWN, MK_LBUTTON, at(30, 0));
  // One pixel from the press is still a click. The next move is five pixels away and starts the
  // drag, which must be announced once only.
  send(WM_MOUSEMOVE, MK_LBUTTON, at(31, 0));
  EXPECT_TRUE(parent.of(TVN_BEGINDRAGW).empty());
  send(WM_MOUSEMOVE, MK_LBUTTON, at(35, 0));
  ASSERT_EQ(parent.of(TVN_BEGINDRAGW).size(), 1u);
  EXPECT_EQ(parent.of(TVN_BEGINDRAGW)[0].itemNew.hItem, items[0]);
}

TEST_F(InputTest, SingleCheckTurnsThePreviousItemOff) {
  recreate(TVS_CHECKBOXES);
  send(TVM_SETITEMHEIGHT, 20);
  send(TVM_SETEXTENDEDSTYLE, TLXS_SINGLECHECK, TLXS_SINGLECHECK);
  const auto items = roots({"one", "two"});
  // The state image index sits in bits 12 to 15: 0x1000 is image 1, the empty box, and 0x2000 is
  // image 2, the checked one.
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[0]) & TVIS_STATEIMAGEMASK, 0x1000) << "an empty box at first";
  send(WM_LBUTTONDOWN, 0, at(5, 0));
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[0]) & TVIS_STATEIMAGEMASK, 0x2000);
  send(WM_LBUTTONDOWN, 0, at(5, 1));
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[1]) & TVIS_STATEIMAGEMASK, 0x2000);
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[0]) & TVIS_STATEIMAGEMASK, 0x1000);
  // A single notification covers both items: itemOld is the one turned off and itemNew the one
  // turned on.
  const Note n = parent.of(TLN_CHECKCHANGED).back();
  EXPECT_EQ(n.action, 0x10000u);
  EXPECT_EQ(n.itemOld.hItem, items[0]);
  EXPECT_EQ(n.itemNew.hItem, items[1]);
  EXPECT_EQ(n.text, "two");
  EXPECT_EQ(caret(), 0u) << "a check box click does not select";
  // Space acts on the caret item, and the box clicks above did not set a caret, so one has to be
  // selected first.
  select(items[0]);
  key(VK_SPACE);
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[0]) & TVIS_STATEIMAGEMASK, 0x2000);
  EXPECT_EQ(send(TVM_GETITEMSTATE, items[1]) & TVIS_STATEIMAGEMASK, 0x1000);
}

TEST_F(InputTest, TooltipShowsATruncatedText) {
  addColumn("Tree", 60);
  addColumn("Value", 60);
  const HTREEITEM a = insert("A text much wider than its column");
  const HTREEITEM b = insert("b");
  (void)b;
  send(WM_MOUSEMOVE, 0, at(30, 0));
  EXPECT_EQ(tl->tooltipText(), "A text much wider than its column");
  send(WM_MOUSEMOVE, 0, at(25, 1));
  EXPECT_EQ(tl->tooltipText(), "") << "a text that fits needs no tooltip";
  send(TVM_DELETEITEM, 0, a);
}

TEST_F(InputTest, HotTrackingFollowsTheMouse) {
  recreate(TVS_TRACKSELECT);
  send(TVM_SETITEMHEIGHT, 20);
  const auto items = roots({"a", "b"});
  send(WM_MOUSEMOVE, 0, at(5, 1));
  EXPECT_EQ(send(TVM_GETNEXTITEM, TVGN_DROPHILITE), items[1]);
  // Row 5 is below the two items, so the highlight must be cleared and not left on the last item.
  send(WM_MOUSEMOVE, 0, at(5, 5));
  EXPECT_EQ(send(TVM_GETNEXTITEM, TVGN_DROPHILITE), 0);
  EXPECT_FALSE(send(TLM_SETHOTCELL, 0, 999)) << "beyond the table";
}

TEST_F(InputTest, ADisabledControlIgnoresTheMouseAndKeys) {
  const auto items = roots({"a", "b"});
  select(items[0]);
  send(WM_ENABLE, FALSE);
  EXPECT_TRUE(tl->style() & WS_DISABLED);
  send(WM_LBUTTONDOWN, 0, at(30, 1));
  key(VK_DOWN);
  EXPECT_EQ(caret(), items[0]);
  send(WM_ENABLE, TRUE);
  key(VK_DOWN);
  EXPECT_EQ(caret(), items[1]);
}

TEST_F(InputTest, DialogCodesAndChildWindows) {
  MSG ret;
  ret.message = WM_KEYDOWN;
  ret.wParam = VK_RETURN;
  // With a pending key message the control claims that key. Asked without one, it reports the
  // general classes it wants, arrows and characters.
  EXPECT_EQ(send(WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&ret)), DLGC_WANTALLKEYS);
  EXPECT_EQ(send(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
  EXPECT_EQ(send(CCM_GETUNICODEFORMAT), 1);
  EXPECT_EQ(send(TLM_GETHEADER), 0) << "no header before the first column";
  addColumn("Tree", -1);
  const auto header = static_cast<HWND>(send(TLM_GETHEADER));
  ASSERT_NE(header, 0u);
  EXPECT_EQ(orv::win::GetDlgCtrlID(header), TLID_HEADER);
  const auto tip = static_cast<HWND>(send(TVM_GETTOOLTIPS));
  ASSERT_NE(tip, 0u);
  EXPECT_EQ(orv::win::GetDlgCtrlID(tip), TLID_TOOLTIP);
  // The header exists only while there are columns, so deleting the last one destroys its window
  // and makes the old handle invalid.
  send(TLM_DELETECOLUMN, 0);
  EXPECT_EQ(send(TLM_GETHEADER), 0);
  EXPECT_FALSE(orv::win::IsWindow(header));
  recreate(TVS_NOTOOLTIPS);
  EXPECT_EQ(send(TVM_GETTOOLTIPS), 0);
}

TEST_F(InputTest, SingleExpandOpensTheNewBranchAndClosesTheOld) {
  recreate(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
  send(TVM_SETITEMHEIGHT, 20);
  const HTREEITEM a = insert("a");
  insert("a1", a);
  const HTREEITEM b = insert("b");
  insert("b1", b);
  select(a);
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
  select(b);
  EXPECT_FALSE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
  EXPECT_TRUE(send(TVM_GETITEMSTATE, b) & TVIS_EXPANDED);
  // Replaces the default answer from here on, so the same step from one branch to another now
  // leaves both open.
  parent.answer = [](NMHDR* h) -> LRESULT { return h->code == TVN_SINGLEEXPAND ? 1 : 0; };
  select(a);
  EXPECT_TRUE(send(TVM_GETITEMSTATE, b) & TVIS_EXPANDED) << "answer bit 0 keeps the old branch";
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED);
}

TEST_F(InputTest, ATooltipDelayFromTheParentCountsDownOnTheClock) {
  ManualClock clock(5'000'000);
  send(TVM_SETEXTENDEDSTYLE, TLXS_TOOLTIPNOTIFY, TLXS_TOOLTIPNOTIFY);
  insert("short");
  QString tip = "From the parent";
  parent.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code != TLN_GETTOOLTIP) return 0;
    auto* t = reinterpret_cast<NMTREEVIEWW*>(h);
    t->itemNew.pszText = wstr(tip);
    // The mask bit tells the control that lParam holds a delay, here 1000 ms. The text stays in a
    // local string that outlives the callback.
    t->itemNew.mask |= TLIF_TIPDELAY;
    t->itemNew.lParam = 1000;
    return 1;
  };
  send(WM_MOUSEMOVE, 0, at(30, 0));
  EXPECT_EQ(tl->tooltipText(), "") << "waiting";
  clock.advance(600);
  EXPECT_EQ(tl->tooltipText(), "");
  // 600 + 500 = 1100 ms in total, past the requested 1000, so the text appears without another
  // mouse move.
  clock.advance(500);
  EXPECT_EQ(tl->tooltipText(), "From the parent");
  send(WM_MOUSEMOVE, 0, at(30, 4));
  EXPECT_EQ(tl->tooltipText(), "") << "off the items";
}

TEST_F(InputTest, TwoPressesOverATooltipWithin700msAreADoubleClick) {
  ManualClock clock(9'000'000);
  addColumn("Tree", 50);
  const HTREEITEM h = insert("A label too wide for fifty pixels");
  send(WM_MOUSEMOVE, 0, at(30, 0));
  // The tooltip has to be showing, as the 700 ms rule covers presses made over it.
  ASSERT_FALSE(tl->tooltipText().isEmpty());
  send(WM_LBUTTONDOWN, 0, at(30, 0));
  send(WM_LBUTTONUP, 0, at(30, 0));
  clock.advance(300);
  // An ordinary press message, 300 ms after the first and two pixels away, must still be reported
  // as a double click.
  send(WM_LBUTTONDOWN, 0, at(32, 0));
  const std::vector<Note> dbl = parent.of(NM_DBLCLK);
  ASSERT_EQ(dbl.size(), 1u);
  EXPECT_EQ(dbl[0].itemNew.hItem, h);
  clock.advance(800);
  send(WM_LBUTTONDOWN, 0, at(30, 0));
  EXPECT_EQ(parent.of(NM_DBLCLK).size(), 1u) << "too late for a double click";
}

}  // namespace
}  // namespace orv::treelist::test
