// The item store: insertion positions, buttons, deletion, expansion,
// sorting, search, callbacks and the extra bytes.

#include "host/treelist/tests/fixture.h"

#include <QString>

#include <functional>
#include <random>

namespace orv::treelist::test {
namespace {

using Texts = std::vector<QString>;

// TVI_ROOT as the position overrides hParent: insertItem sets the parent to 0 and, as TVI_ROOT
// names no sibling, appends. c therefore lands behind a and b, in row 2, although hParent names a.
TEST_F(TreeListTest, RootPositionWithAParentMakesARootItem) {
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  TVINSERTSTRUCTW ins;
  ins.hParent = a;
  ins.hInsertAfter = TVI_ROOT;
  ins.item.mask = TVIF_TEXT;
  QString t = "c";
  ins.item.pszText = wstr(t);
  const HTREEITEM c = insertItem(ins);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(send(TVM_GETNEXTITEM, TVGN_PARENT, c), 0);
  EXPECT_EQ(children(TVI_ROOT), (std::vector<HTREEITEM>{a, b, c}));
  EXPECT_EQ(row(c), 2);
}

TEST_F(TreeListTest, InsertionPositions) {
  const HTREEITEM p = insert("p");
  insert("x", p);
  insert("y", p);
  // after goes into hInsertAfter; expected holds the texts under p once the new item is in.
  // TLI_POSITION counts from zero, so 1 puts the item behind x, and 99 runs past the two children
  // and appends.
  struct Case {
    HTREEITEM after;
    Texts expected;
  };
  // Each case starts from x, y under p.
  const std::vector<Case> cases = {
      {TVI_FIRST, {"new", "x", "y"}},
      {TVI_LAST, {"x", "y", "new"}},
      {TLI_POSITION(0), {"new", "x", "y"}},
      {TLI_POSITION(1), {"x", "new", "y"}},
      {TLI_POSITION(99), {"x", "y", "new"}},
      {0xFFFF0004, {"x", "y", "new"}},  // an unknown position appends
  };
  for (const Case& c : cases) {
    const HTREEITEM h = insert("new", p, c.after);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(childTexts(p), c.expected) << std::hex << c.after;
    // Taking the new item out again restores x, y for the next case. If it stayed, the expected
    // lists that follow would be wrong, hence the ASSERT.
    ASSERT_TRUE(send(TVM_DELETEITEM, 0, h));
  }
  // After a given sibling; an item of another parent appends.
  const HTREEITEM x = children(p)[0];
  // other is a root item, so its parent is not p and it cannot serve as a sibling there;
  // insertItem falls back to the end of p's children.
  const HTREEITEM other = insert("other");
  EXPECT_NE(insert("afterX", p, x), 0u);
  EXPECT_NE(insert("stranger", p, other), 0u);
  EXPECT_EQ(childTexts(p), (Texts{"x", "afterX", "y", "stranger"}));
  // Beside the parent item.
  EXPECT_NE(insert("behind", x, TLI_AFTERPARENT), 0u);
  // x is the first child of p at this point, so there is no previous sibling to link behind and
  // insertItem turns the place into TVI_FIRST. Both new items become siblings of x, not children.
  EXPECT_NE(insert("before", x, TLI_BEFOREPARENT), 0u);
  EXPECT_EQ(childTexts(p), (Texts{"before", "x", "behind", "afterX", "y", "stranger"}));
  // A parent that names no item fails.
  EXPECT_EQ(insert("bad", 4000), 0u);
}

TEST_F(TreeListTest, SortedInsertionPlacesEqualTextsBeforeTheSiblingTheSearchMeets) {
  const HTREEITEM p = insert("p");
  for (const char* t : {"Alpha", "Beta", "Gamma"}) insert(t, p, TVI_LAST);
  const HTREEITEM beta = children(p)[1];
  // The binary search over Alpha, Beta, Gamma looks at the middle one first. Beta compares equal
  // without regard to case, the search stops there, and BETA is linked behind Alpha.
  const HTREEITEM equal = insert("BETA", p, TVI_SORT);
  EXPECT_EQ(children(p)[1], equal);
  EXPECT_EQ(children(p)[2], beta);
  // With four siblings the search meets Beta at index 2, goes right, meets Gamma at index 3 and
  // ends between the two.
  insert("delta", p, TVI_SORT);
  insert("aaa", p, TVI_SORT);
  insert("zulu", p, TVI_SORT);
  EXPECT_EQ(childTexts(p), (Texts{"aaa", "Alpha", "BETA", "Beta", "delta", "Gamma", "zulu"}));
}

namespace {
// A negative answer puts the new item before the child. Negating the usual comparison gives
// descending order: new c against child b compares positive, is returned negative, and c goes
// before b.
int reverseInsert(HWND, HTREEITEM, const WCHAR* childText, const WCHAR* newText, LPARAM, LPARAM) {
  return -QString::compare(QString::fromUtf16(newText), QString::fromUtf16(childText));
}
}  // namespace

TEST_F(TreeListTest, SortedInsertionWithTheCallersComparison) {
  for (const char* t : {"b", "d", "a", "c"}) {
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TLI_SORTCB;
    ins.compare = &reverseInsert;
    QString s = t;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = wstr(s);
    ASSERT_NE(insertItem(ins), 0u);
  }
  EXPECT_EQ(childTexts(TVI_ROOT), (Texts{"d", "c", "b", "a"}));
}


TEST_F(TreeListTest, ExpandButtonRules) {
  // Finds out by hit testing whether an item has a button. TVM_GETITEMRECT takes the handle in the
  // first field of the RECT and overwrites it with the rectangle, so rc is input and output. The
  // point is x = 7 at half the row's height; onCreate sets the button centre 7 and the indent 19,
  // and the items asked about are roots, hence level 0.
  auto hasButton = [&](HTREEITEM h) {
    RECT rc;
    rc.left = static_cast<int>(h);
    if (!send(TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc))) return false;
    const int level = 0;
    TVHITTESTINFO info;
    info.pt = {7 + level * 19, (rc.top + rc.bottom) / 2};
    send(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info.hItem == h && info.flags == TVHT_ONITEMBUTTON;
  };
  // Without TVIF_CHILDREN the button follows the real children. With it, cChildren 0 gives no
  // button, and 1 gives one even while the item is empty.
  const HTREEITEM byChildren = insert("by children");
  TVINSERTSTRUCTW ins;
  ins.hParent = TVI_ROOT;
  ins.item.mask = TVIF_CHILDREN;
  ins.item.cChildren = 0;
  const HTREEITEM never = insertItem(ins);
  ins.item.cChildren = 1;
  const HTREEITEM always = insertItem(ins);

  EXPECT_FALSE(hasButton(byChildren));
  EXPECT_FALSE(hasButton(never));
  EXPECT_TRUE(hasButton(always));
  const HTREEITEM c1 = insert("c", byChildren);
  insert("c", never);
  EXPECT_TRUE(hasButton(byChildren));
  EXPECT_FALSE(hasButton(never)) << "TVIF_CHILDREN 0 never shows a button by itself";
  // unlink clears the parent's button flag once no child is left, which undoes what the insertion
  // of c1 did.
  EXPECT_TRUE(send(TVM_DELETEITEM, 0, c1));
  EXPECT_FALSE(hasButton(byChildren)) << "the last child took the button with it";
  EXPECT_TRUE(hasButton(always));
}

TEST_F(TreeListTest, DeletingTheCaretSendsSelChangedBeforeDeleteItem) {
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  const HTREEITEM child = insert("child", b);
  select(b);
  // Drops the notifications of the selection above, so that codes() holds what the deletion alone
  // sends.
  parent.clear();
  ASSERT_TRUE(send(TVM_DELETEITEM, 0, b));
  EXPECT_EQ(parent.codes(), (std::vector<int>{TVN_DELETEITEMW, TVN_SELCHANGEDW, TVN_DELETEITEMW}));
  EXPECT_EQ(parent.notes[0].itemOld.hItem, child) << "children go first";
  const Note changed = parent.of(TVN_SELCHANGEDW)[0];
  EXPECT_EQ(changed.itemOld.hItem, b);
  // deleteItem strips the selected bit from the old item's record, so the parent sees b as
  // deselected already. The new item is empty, since no other item takes over the caret.
  EXPECT_EQ(changed.itemOld.state & TVIS_SELECTED, 0u);
  EXPECT_EQ(changed.itemNew.hItem, 0u);
  EXPECT_EQ(changed.itemNew.mask, 0x801Cu);
  EXPECT_EQ(caret(), 0u);
  EXPECT_EQ(send(TVM_GETCOUNT), 1);
  EXPECT_EQ(row(a), 0);
  EXPECT_EQ(send(TLM_GETROWCOUNT), 1);
}

TEST_F(TreeListTest, DeleteAllAndDeleteChildren) {
  EXPECT_FALSE(send(TVM_DELETEITEM, 0, TVI_ROOT)) << "nothing to delete";
  const HTREEITEM a = insert("a");
  insert("a1", a);
  insert("a2", a);
  expand(a);
  EXPECT_EQ(send(TLM_GETROWCOUNT), 3);
  // wParam 0x88 limits the deletion to the children: a stays, and the row count falls from 3 to 1.
  EXPECT_TRUE(send(TVM_DELETEITEM, 0x88, a));
  EXPECT_FALSE(send(TVM_DELETEITEM, 0x88, a)) << "no children left";
  EXPECT_EQ(send(TLM_GETROWCOUNT), 1);
  insert("b");
  EXPECT_TRUE(send(TVM_DELETEITEM, 0, TVI_ROOT));
  EXPECT_EQ(send(TVM_GETCOUNT), 0);
  EXPECT_EQ(send(TLM_GETROWCOUNT), 0);
  EXPECT_FALSE(send(TVM_DELETEITEM, 0, a)) << "a deleted handle";
}

TEST_F(TreeListTest, AVetoedExpansionReturnsFalseAndSendsNoExpanded) {
  const HTREEITEM a = insert("a");
  insert("a1", a);
  // A nonzero answer to TVN_ITEMEXPANDINGW is the veto; toggleExpand returns before it touches the
  // state or the rows.
  parent.answer = [](NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGW ? 1 : 0; };
  EXPECT_FALSE(send(TVM_EXPAND, TVE_EXPAND, a));
  EXPECT_EQ(parent.codes(), (std::vector<int>{TVN_ITEMEXPANDINGW}));
  EXPECT_EQ(send(TVM_GETITEMSTATE, a) & TVIS_EXPANDED, 0);
  EXPECT_EQ(send(TLM_GETROWCOUNT), 1);

  parent.answer = nullptr;
  parent.clear();
  EXPECT_TRUE(send(TVM_EXPAND, TVE_EXPAND, a));
  ASSERT_EQ(parent.codes(), (std::vector<int>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
  // Action 2 stands for expanding, 1 for collapsing.
  EXPECT_EQ(parent.notes[0].action, 2u);
  EXPECT_TRUE(parent.notes[0].itemNew.state & TVIS_EXPANDED) << "the state after the change";
  EXPECT_EQ(send(TLM_GETROWCOUNT), 2);
  EXPECT_TRUE(send(TVM_EXPAND, TVE_TOGGLE, a));
  EXPECT_EQ(send(TLM_GETROWCOUNT), 1);
  EXPECT_FALSE(send(TVM_EXPAND, 7, a)) << "unknown action";
}

// The tag browser fills a branch when it first opens: it inserts the
// children while handling TVN_ITEMEXPANDINGW.
TEST_F(TreeListTest, ChildrenInsertedWhileExpandingAreShown) {
  TVINSERTSTRUCTW ins;
  ins.hParent = TVI_ROOT;
  ins.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  QString server = "Server";
  ins.item.pszText = wstr(server);
  ins.item.cChildren = 1;
  const HTREEITEM s = insertItem(ins);
  const HTREEITEM after = insert("after");
  int filled = 0;
  // Runs inside toggleExpand, before the state changes. The lock is dropped around the
  // notification and busy_ is not set, so the insertions are accepted; filled keeps a second
  // expansion from adding the tags again. The children go in while the item is still collapsed and
  // get their rows from the rebuild that follows.
  parent.answer = [&](NMHDR* h) -> LRESULT {
    auto* t = reinterpret_cast<NMTREEVIEWW*>(h);
    if (h->code == TVN_ITEMEXPANDINGW && t->action == 2 && !filled++) {
      for (const char* tag : {"Tag.B", "Tag.A", "Tag.C"}) insert(tag, t->itemNew.hItem, TVI_SORT);
    }
    return 0;
  };
  EXPECT_TRUE(send(TVM_EXPAND, TVE_EXPAND, s));
  EXPECT_EQ(childTexts(s), (Texts{"Tag.A", "Tag.B", "Tag.C"}));
  EXPECT_EQ(send(TLM_GETROWCOUNT), 5);
  EXPECT_EQ(row(after), 4);
  // lockCollisions counts entries into a lock already held; the insertions sent from the handler
  // must not add to it.
  EXPECT_EQ(tl->lockCollisions(), 0);
}

TEST_F(TreeListTest, CollapsingMovesTheCaretToTheShownAncestor) {
  const HTREEITEM a = insert("a");
  const HTREEITEM a1 = insert("a1", a);
  expand(a);
  select(a1);
  // a1 loses its row, so toggleExpand walks up from the caret to the nearest item that still has
  // one, here a.
  send(TVM_EXPAND, TVE_COLLAPSE, a);
  EXPECT_EQ(caret(), a);
  send(TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, a);
  EXPECT_EQ(send(TVM_GETNEXTITEM, TVGN_CHILD, a), 0) << "collapse-reset deletes the children";
}

TEST_F(TreeListTest, SortingASingleChildParentSortsTheGrandchildren) {
  const HTREEITEM p = insert("p");
  const HTREEITEM only = insert("only", p);
  for (const char* t : {"c", "a", "b"}) insert(t, only);
  // The order is now z, c, a, b, so a sort that did nothing would show. p has one child and
  // nothing to order, which makes sortChildren pass the request down.
  insert("z", only, TVI_FIRST);
  EXPECT_TRUE(send(TVM_SORTCHILDREN, 0, p));
  EXPECT_EQ(childTexts(only), (Texts{"a", "b", "c", "z"}));
}

TEST_F(TreeListTest, RecursiveSortAndRowsFollow) {
  const HTREEITEM b = insert("b");
  const HTREEITEM a = insert("a");
  insert("y", a);
  insert("x", a);
  expand(a);
  // wParam 1 sorts the branches below as well. The rows become a, x, y, b, hence row 3 for b.
  EXPECT_TRUE(send(TVM_SORTCHILDREN, 1, TVI_ROOT));
  EXPECT_EQ(childTexts(TVI_ROOT), (Texts{"a", "b"}));
  EXPECT_EQ(childTexts(a), (Texts{"x", "y"}));
  EXPECT_EQ(row(a), 0);
  EXPECT_EQ(row(b), 3);
  EXPECT_EQ(text(static_cast<HTREEITEM>(send(TLM_GETROWITEM, 0, 1))), "x");
  EXPECT_FALSE(send(TVM_SORTCHILDREN, 0, 999)) << "not an item";
}

// State shared with probeCompare through the sort's lParam. Both results start at -1, which
// neither refusal returns, so the zeros checked after the sort show that the messages were
// answered.
struct BusyProbe {
  TreeListTest* test = nullptr;
  HWND control = 0;
  HTREEITEM victim = 0;
  LRESULT insertResult = -1;
  LRESULT deleteResult = -1;
};

// Sends an insertion and a deletion into the control from the middle of a sort. busy_ is set then,
// so both must come back as 0; if they were carried out, the list being sorted would no longer
// match the tree. The order itself is by ascending lParam.
int probeCompare(LPARAM a, LPARAM b, LPARAM sortParam) {
  auto* probe = reinterpret_cast<BusyProbe*>(sortParam);
  TVINSERTSTRUCTW ins;
  ins.hParent = TVI_ROOT;
  ins.item.mask = 0;
  probe->insertResult = orv::win::SendMessage(probe->control, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
  probe->deleteResult = orv::win::SendMessage(probe->control, TVM_DELETEITEM, 0, static_cast<LPARAM>(probe->victim));
  return static_cast<int>(a - b);
}

TEST_F(TreeListTest, BusyRefusesInsertAndDeleteFromASortCallback) {
  for (int i = 3; i > 0; --i) {
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.item.mask = TVIF_PARAM;
    ins.item.lParam = i;
    insertItem(ins);
  }
  BusyProbe probe;
  probe.control = tl->handle();
  // A live item, so that a refusal comes from the busy state and not from a bad handle.
  probe.victim = children(TVI_ROOT)[0];
  TVSORTCB sort;
  sort.hParent = TVI_ROOT;
  sort.lpfnCompare = &probeCompare;
  sort.lParam = reinterpret_cast<LPARAM>(&probe);
  EXPECT_TRUE(send(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
  EXPECT_EQ(probe.insertResult, 0);
  EXPECT_EQ(probe.deleteResult, FALSE);
  EXPECT_EQ(send(TVM_GETCOUNT), 3);
  std::vector<LPARAM> params;
  for (HTREEITEM h : children(TVI_ROOT)) {
    TVITEMW tv;
    tv.mask = TVIF_PARAM;
    tv.hItem = h;
    send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    params.push_back(tv.lParam);
  }
  EXPECT_EQ(params, (std::vector<LPARAM>{1, 2, 3}));
  EXPECT_EQ(tl->lockCollisions(), 0);
  // Once the sort is over the control takes insertions again.
  EXPECT_NE(insert("after"), 0u);
}

TEST_F(TreeListTest, NavigationCodes) {
  const HTREEITEM a = insert("a");
  const HTREEITEM a1 = insert("a1", a);
  const HTREEITEM a2 = insert("a2", a);
  const HTREEITEM b = insert("b");
  struct Case {
    int code;
    HTREEITEM from;
    HTREEITEM expected;
  };
  // TLGN_NEXTITEM ignores the expansion: from the collapsed a it goes to a1, and from a2, the last
  // child, up and on to b. 999 names no item and 14 is no known code; both give 0.
  const std::vector<Case> cases = {
      {TVGN_ROOT, 0, a},          {TVGN_NEXT, a, b},           {TVGN_PREVIOUS, b, a},
      {TVGN_PARENT, a2, a},       {TVGN_CHILD, a, a1},         {TVGN_CHILD, TVI_ROOT, a},
      {TLGN_LASTCHILD, a, a2},    {TLGN_LASTCHILD, TVI_ROOT, b}, {TLGN_NEXTITEM, a, a1},
      {TLGN_NEXTITEM, a2, b},     {TLGN_NEXTITEM, TVI_ROOT, a}, {TVGN_LASTVISIBLE, 0, b},
      {TVGN_NEXT, 999, 0},        {14, a, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(TVM_GETNEXTITEM, static_cast<WPARAM>(c.code), c.from), c.expected) << c.code << " from " << c.from;
  EXPECT_EQ(row(a1), -1) << "hidden in a collapsed branch";
}

TEST_F(TreeListTest, HandlesAreReusedAfterTheLastAllocated) {
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  EXPECT_EQ(b, a + 1);
  // The freed slot lies behind the last allocated one, so the search for c, which starts after b,
  // takes a fresh slot first.
  send(TVM_DELETEITEM, 0, a);
  const HTREEITEM c = insert("c");
  EXPECT_EQ(c, b + 1) << "the first free slot after the last allocated";
  EXPECT_EQ(send(TVM_GETITEMSTATE, a), 0) << "an empty slot has no state";
}

TEST_F(TreeListTest, FindItem) {
  addColumn("Tree", -1);
  addColumn("Value", -1);
  const HTREEITEM p = insert("p");
  const HTREEITEM x = insert("Motor", p);
  const HTREEITEM y = insert("pump", p);
  setText(y, 1, "Pump speed");
  TLFINDITEM f;
  // TLFI_CHILDREN makes wParam the parent whose children are searched. Without it the search
  // starts at that item, or at its next sibling with TLFI_NEXT.
  f.flags = TLFI_CHILDREN | TLFI_TEXT | TLFI_NOCASE;
  QString wanted = "PUMP";
  f.text = wstr(wanted);
  EXPECT_EQ(send(TLM_FINDITEM, p, reinterpret_cast<LPARAM>(&f)), y);
  f.flags = TLFI_CHILDREN | TLFI_TEXT;
  EXPECT_EQ(send(TLM_FINDITEM, p, reinterpret_cast<LPARAM>(&f)), 0) << "case matters without TLFI_NOCASE";
  wanted = "Pump speed";
  // The pointer is taken anew after each assignment, because the string may have moved to another
  // buffer.
  f.text = wstr(wanted);
  f.column = 1;
  EXPECT_EQ(send(TLM_FINDITEM, p, reinterpret_cast<LPARAM>(&f)), y);
  wanted = "Pump";
  f.text = wstr(wanted);
  EXPECT_EQ(send(TLM_FINDITEM, p, reinterpret_cast<LPARAM>(&f)), 0) << "the length must match";
  // TLFI_NEXT alone sets no condition, so the sibling after x matches at once, whatever f.text
  // holds.
  f.flags = TLFI_NEXT;
  EXPECT_EQ(send(TLM_FINDITEM, x, reinterpret_cast<LPARAM>(&f)), y);
  f.column = 5;
  f.flags = TLFI_CHILDREN;
  EXPECT_EQ(send(TLM_FINDITEM, p, reinterpret_cast<LPARAM>(&f)), 0);
}

TEST_F(TreeListTest, ExtraBytes) {
  EXPECT_EQ(send(TLM_SETEXTRASIZE, 0, 0x1000001), -1);
  EXPECT_EQ(send(TLM_SETEXTRASIZE, 0, 20), 20);
  const HTREEITEM a = insert("a");
  auto* extra = reinterpret_cast<unsigned char*>(send(TLM_GETITEMEXTRA, 0, a));
  ASSERT_NE(extra, nullptr);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(extra[i], 0);
  EXPECT_EQ(send(TLM_SETEXTRASIZE, 0, 8), 0) << "not while items exist";
  EXPECT_EQ(send(TLM_GETEXTRASIZE), 20);
}

TEST_F(TreeListTest, InsertMarkIsARowOfItsOwn) {
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  // TRUE puts the mark behind a, FALSE in front of it. The answer is the handle of a real item,
  // which is why it turns up among the children.
  const auto mark = static_cast<HTREEITEM>(send(TVM_SETINSERTMARK, TRUE, a));
  ASSERT_NE(mark, 0u);
  EXPECT_EQ(children(TVI_ROOT), (std::vector<HTREEITEM>{a, mark, b}));
  EXPECT_EQ(send(TLM_GETCELLBKCOLOR, mark, 0), send(TVM_GETINSERTMARKCOLOR));
  EXPECT_TRUE(send(TVM_SETINSERTMARK, 0, 0));
  EXPECT_EQ(children(TVI_ROOT), (std::vector<HTREEITEM>{a, b}));
  const auto again = static_cast<HTREEITEM>(send(TVM_SETINSERTMARK, FALSE, a));
  EXPECT_EQ(children(TVI_ROOT)[0], again);
  // The mark is deleted like an ordinary item here. deleteItem must clear insertMark_, or the next
  // TVM_SETINSERTMARK would act on a handle that is gone or belongs to another item.
  EXPECT_TRUE(send(TVM_DELETEITEM, 0, again));
  // Forgotten: removing the mark now deletes nothing more.
  send(TVM_SETINSERTMARK, 0, 0);
  EXPECT_EQ(send(TVM_GETCOUNT), 2);
}

// ---- callbacks and the mended faults --------------------------------------------------------

TEST_F(TreeListTest, CallbackTextsAreAskedForAndNeverStored) {
  QString own = "from the parent";
  parent.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code == TVN_GETDISPINFOW) reinterpret_cast<NMTVDISPINFOW*>(h)->item.pszText = wstr(own);
    return 0;
  };
  const HTREEITEM h = insertCallback();
  // TVM_GETITEMW reports a callback text by its mark and does not ask the parent; the search below
  // does ask.
  EXPECT_EQ(text(h), "<callback>");
  TLFINDITEM f;
  f.flags = TLFI_CHILDREN | TLFI_TEXT;
  QString wanted = "from the parent";
  f.text = wstr(wanted);
  EXPECT_EQ(send(TLM_FINDITEM, TVI_ROOT, reinterpret_cast<LPARAM>(&f)), h);
  const Note ask = parent.of(TVN_GETDISPINFOW).back();
  EXPECT_EQ(ask.itemNew.mask, TVIF_TEXT | 0x1Cu);
  EXPECT_EQ(ask.itemNew.cchTextMax, 259);
}

// The parent answers every text request from one buffer of its own, as a
// parent that formats texts on demand does. A control that kept the pointer
// would compare the second text with itself and leave the order unsorted.
TEST_F(TreeListTest, CallbackTextsAreCopiedBeforeTheNextRequest) {
  std::vector<HTREEITEM> items;
  std::vector<QString> names = {"c", "a", "d", "b"};
  QString shared;
  parent.answer = [&](NMHDR* h) -> LRESULT {
    if (h->code != TVN_GETDISPINFOW) return 0;
    auto* d = reinterpret_cast<NMTVDISPINFOW*>(h);
    // Handles and names are filled in the same order, so the index of a handle is the index of its
    // text.
    const auto i = std::find(items.begin(), items.end(), d->item.hItem) - items.begin();
    shared = names[static_cast<std::size_t>(i)];
    d->item.pszText = wstr(shared);
    return 0;
  };
  for (std::size_t i = 0; i < names.size(); ++i) items.push_back(insertCallback());
  ASSERT_TRUE(send(TVM_SORTCHILDREN, 0, TVI_ROOT));
  std::vector<QString> order;
  for (HTREEITEM h : children(TVI_ROOT)) order.push_back(names[static_cast<std::size_t>(std::find(items.begin(), items.end(), h) - items.begin())]);
  EXPECT_EQ(order, (Texts{"a", "b", "c", "d"}));
}

// Texts longer than 65535 characters keep their length.
TEST_F(TreeListTest, LongTextsKeepTheirLength) {
  addColumn("Tree", -1);
  addColumn("Value", -1);
  const QString longText(70000, QChar('x'));
  const HTREEITEM h = insert(longText);
  setText(h, 1, longText + "y");
  TVITEMW tv;
  tv.mask = TVIF_TEXT | TLIF_COLUMN | TLIF_TEXTPTR;
  tv.hItem = h;
  tv.cChildren = 1;
  ASSERT_TRUE(send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  // 70001 characters plus the terminator. The column was passed in cChildren, which carries it
  // when TLIF_COLUMN is set.
  EXPECT_EQ(tv.cchTextMax, 70002);
  EXPECT_EQ(text(h).size(), 70000);
  TLFINDITEM f;
  f.flags = TLFI_CHILDREN | TLFI_TEXT;
  f.text = wstr(longText);
  EXPECT_EQ(send(TLM_FINDITEM, TVI_ROOT, reinterpret_cast<LPARAM>(&f)), h);
  // 70000 - 65536 = 4464 characters, the length a 16-bit count of the full text would show.
  const QString prefix = longText.left(70000 - 65536);
  f.text = wstr(prefix);
  EXPECT_EQ(send(TLM_FINDITEM, TVI_ROOT, reinterpret_cast<LPARAM>(&f)), 0) << "a wrapped length would match";
  // A copy into a short buffer stops at its size and terminates.
  std::array<WCHAR, 8> buffer{};
  tv.mask = TVIF_TEXT | TLIF_COLUMN;
  tv.pszText = buffer.data();
  tv.cchTextMax = 8;
  ASSERT_TRUE(send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(QString::fromUtf16(buffer.data()), QString(7, QChar('x')));
}

TEST_F(TreeListTest, StateChangesThroughSetItem) {
  const HTREEITEM a = insert("a");
  const HTREEITEM a1 = insert("a1", a);
  TVITEMW tv;
  tv.mask = TVIF_STATE;
  tv.hItem = a;
  // Bold is stored directly, while the expanded bit goes through toggleExpand, since a has a
  // child; that is what gives a1 its row.
  tv.state = TVIS_EXPANDED | TVIS_BOLD;
  tv.stateMask = TVIS_EXPANDED | TVIS_BOLD;
  EXPECT_TRUE(send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(row(a1), 1) << "the expanded bit expands";
  EXPECT_TRUE(send(TVM_GETITEMSTATE, a) & TVIS_BOLD);
  tv.state = TVIS_SELECTED;
  tv.stateMask = TVIS_SELECTED;
  tv.hItem = a1;
  EXPECT_TRUE(send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(caret(), a1) << "the selected bit selects";
  parent.answer = [](NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGW; };
  tv.hItem = a;
  tv.state = 0;
  tv.stateMask = TVIS_EXPANDED;
  EXPECT_FALSE(send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) << "a vetoed toggle fails the call";
}

}  // namespace
}  // namespace orv::treelist::test

namespace orv::treelist::test {
namespace {

// The rows as the tree and the expansion states say they should be.
std::vector<HTREEITEM> expectedRows(TreeListTest& t, LRESULT (*send)(TreeListTest&, UINT, WPARAM, LPARAM)) {
  std::vector<HTREEITEM> out;
  // Walks a sibling list and goes down into an item when its expanded bit is set, which gives the
  // order from top to bottom. It relies on links and states, not on the control's row list, so the
  // two can be compared. An expanded item without children adds nothing: the child handle is 0 and
  // the inner loop ends at once.
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM first) {
    for (auto h = static_cast<HTREEITEM>(first); h; h = static_cast<HTREEITEM>(send(t, TVM_GETNEXTITEM, TVGN_NEXT, h))) {
      out.push_back(h);
      if (send(t, TVM_GETITEMSTATE, h, 0) & TVIS_EXPANDED)
        walk(static_cast<HTREEITEM>(send(t, TVM_GETNEXTITEM, TVGN_CHILD, h)));
    }
  };
  walk(static_cast<HTREEITEM>(send(t, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
  return out;
}

class RowsTest : public TreeListTest {
 public:
  // Gives expectedRows, a free function, a way to send. The cast requires t to be a RowsTest,
  // which holds because check passes itself.
  static LRESULT call(TreeListTest& t, UINT m, WPARAM w, LPARAM l) {
    return static_cast<RowsTest&>(t).send(m, w, l);
  }
  // Compares both directions: row to handle through TLM_GETROWITEM, handle to row through row().
  // The count comes first, so that the loop covers rows that exist. A failed ASSERT leaves this
  // function but not its caller, which therefore has to test HasFatalFailure.
  void check(const char* when) {
    const std::vector<HTREEITEM> expected = expectedRows(*this, &RowsTest::call);
    ASSERT_EQ(send(TLM_GETROWCOUNT), static_cast<LRESULT>(expected.size())) << when;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(send(TLM_GETROWITEM, 0, static_cast<LPARAM>(i)), expected[i]) << when << " row " << i;
      ASSERT_EQ(row(expected[i]), static_cast<int>(i)) << when;
    }
  }
};

// Sorted and positioned insertions into shown branches, expansion, deletion
// and sorting, checked against the tree after every step.
TEST_F(RowsTest, RowsFollowEveryChangeOfTheTree) {
  // A fixed seed, so that a failing step can be run again.
  std::mt19937 rng(7);
  std::vector<HTREEITEM> items;
  auto pick = [&]() -> HTREEITEM { return items.empty() ? TVI_ROOT : items[rng() % items.size()]; };
  for (int step = 0; step < 600; ++step) {
    const int op = static_cast<int>(rng() % 10);
    // Half of the operations insert, and so does a step with fewer than 5 items, so pick has a
    // real item to offer in the other branches.
    if (op < 5 || items.size() < 5) {
      const HTREEITEM parentItem = (rng() % 3 == 0) ? TVI_ROOT : pick();
      // TLI_POSITION(2) is the third place, or the end when there are fewer siblings. TVI_SORT
      // also meets lists here that are not in order; the item then goes wherever the search ends,
      // and the rows must still follow.
      const HTREEITEM where = std::array<HTREEITEM, 4>{TVI_SORT, TVI_LAST, TVI_FIRST, TLI_POSITION(2)}[rng() % 4];
      const HTREEITEM h = insert(QString::number(rng() % 1000), parentItem, where);
      ASSERT_NE(h, 0u);
      items.push_back(h);
    } else if (op < 7) {
      send(TVM_EXPAND, TVE_TOGGLE, static_cast<LPARAM>(pick()));
    } else if (op < 8) {
      const HTREEITEM victim = pick();
      send(TVM_DELETEITEM, 0, static_cast<LPARAM>(victim));
      // A deletion takes the whole subtree, so the handles that died with it are dropped too.
      // State 0 means an empty slot: insertItem sets TVIS_EXPANDEDONCE in the items it makes, and
      // nothing this test sends clears it.
      items.erase(std::remove_if(items.begin(), items.end(),
                                 [&](HTREEITEM h) { return send(TVM_GETITEMSTATE, h) == 0; }),
                  items.end());
    } else {
      send(TVM_SORTCHILDREN, rng() % 2, static_cast<LPARAM>(pick()));
    }
    check(("step " + std::to_string(step)).c_str());
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orv::treelist::test
