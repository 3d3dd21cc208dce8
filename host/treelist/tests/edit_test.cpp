// In-place editing: the editor, column editors and asking the parent.

#include "host/treelist/tests/fixture.h"

namespace orv::treelist::test {
namespace {

// Gives each test three columns, so that column 0 (the tree) and columns 1 and 2 can be edited.
// The row height of 20 is what the mouse test's coordinates rely on. The extended style is passed
// as both mask and value, which changes that one bit alone.
class EditTest : public TreeListTest {
 protected:
  void SetUp() override {
    TreeListTest::SetUp();
    send(TVM_SETITEMHEIGHT, 20);
    addColumn("Tree", 100);
    addColumn("Value", 100);
    addColumn("State", 100);
    send(TVM_SETEXTENDEDSTYLE, TLXS_CELLSELECT, TLXS_CELLSELECT);
  }
  TreeListEditor* editor() { return tl->editor(); }
  // A failed ASSERT leaves only this helper; the test is marked as failed but runs on.
  void columnEdit(int column, int kind, UINT flags, const WCHAR* choices = nullptr, int separator = 0) {
    ASSERT_TRUE(send(TLM_SETCOLUMNEDIT, TLM_COLUMNEDIT(column, kind, flags, separator),
                     reinterpret_cast<LPARAM>(choices)));
  }
};

TEST_F(EditTest, EscapeCancelsAndKeepsTheText) {
  const HTREEITEM h = insert("Pressure");
  ASSERT_NE(send(TVM_EDITLABELW, 0, h), 0);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), "Pressure");
  EXPECT_EQ(tl->editedItem(), h);
  const Note begin = parent.of(TVN_BEGINLABELEDITW).back();
  EXPECT_EQ(begin.text, "Pressure");
  editor()->typeText("Flow");
  editor()->pressKey(VK_ESCAPE);
  const Note end = parent.of(TVN_ENDLABELEDITW).back();
  // The cancel bit and the null text together let the parent tell a cancelled edit from one
  // accepted with an empty text.
  EXPECT_TRUE(end.itemNew.mask & TLIF_EDITCANCEL);
  EXPECT_EQ(end.itemNew.pszText, nullptr);
  EXPECT_EQ(text(h), "Pressure");
  EXPECT_EQ(tl->editedItem(), 0u);
  EXPECT_FALSE(editor()->isVisible());
}

TEST_F(EditTest, ReturnAcceptsAndStores) {
  const HTREEITEM h = insert("Pressure");
  select(h);
  send(TLM_SELECTCELL, 1, h);
  ASSERT_NE(send(TVM_EDITLABELW, 1, h), 0);
  editor()->typeText("12.5");
  editor()->pressKey(VK_RETURN);
  const Note end = parent.of(TVN_ENDLABELEDITW).back();
  // Both bits are required: one says that Return ended the edit, the other that the text differs
  // from what the editor opened with.
  EXPECT_EQ(end.itemNew.mask & (TLIF_EDITRETURN | TLIF_EDITCHANGED), TLIF_EDITRETURN | TLIF_EDITCHANGED);
  EXPECT_EQ(end.text, "12.5");
  EXPECT_EQ(text(h, 1), "12.5");
  // A parent that answers TVN_ENDLABELEDITW keeps the text as it was.
  parent.answer = [](NMHDR* n) -> LRESULT { return n->code == TVN_ENDLABELEDITW; };
  ASSERT_NE(send(TVM_EDITLABELW, 1, h), 0);
  editor()->typeText("99");
  editor()->pressKey(VK_RETURN);
  EXPECT_EQ(text(h, 1), "12.5");
  // A refused TVN_BEGINLABELEDITW opens nothing.
  parent.answer = [](NMHDR* n) -> LRESULT { return n->code == TVN_BEGINLABELEDITW; };
  EXPECT_EQ(send(TVM_EDITLABELW, 1, h), 0);
  EXPECT_EQ(tl->editedItem(), 0u);
}

TEST_F(EditTest, AnEditedCallbackTextGoesBackToTheParent) {
  QString own = "Parent's text";
  // The string is captured by reference and outlives the edit, so the pointer lent in the answer
  // stays valid while the control reads it.
  parent.answer = [&](NMHDR* n) -> LRESULT {
    if (n->code == TVN_GETDISPINFOW) reinterpret_cast<NMTVDISPINFOW*>(n)->item.pszText = wstr(own);
    return 0;
  };
  const HTREEITEM h = insertCallback();
  ASSERT_NE(send(TVM_EDITLABELW, 0, h), 0);
  EXPECT_EQ(editor()->text(), "Parent's text");
  editor()->replaceText("New text");
  editor()->pressKey(VK_RETURN);
  const std::vector<Note> set = parent.of(TVN_SETDISPINFOW);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].text, "New text");
  EXPECT_EQ(set[0].itemNew.hItem, h);
  // The helper returns this marker while the item still holds the callback value, so the new text
  // went to the parent alone.
  EXPECT_EQ(text(h), "<callback>") << "the control stores nothing";
}

TEST_F(EditTest, WithoutEditLabelsNoEditorOpens) {
  // This is a new control, without TVS_EDITLABELS and without the columns from SetUp, so the tree
  // column has to be added again.
  recreate(TVS_HASBUTTONS);
  addColumn("Tree", 100);
  const HTREEITEM h = insert("x");
  EXPECT_EQ(send(TVM_EDITLABELW, 0, h), 0);
}

TEST_F(EditTest, NextRowMovesOnlyAfterAChange) {
  columnEdit(1, TLEK_EDIT, TLEF_NEXTROW);
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  setText(a, 1, "1");
  send(TLM_SELECTCELL, 1, a);
  // Return on the cell opens the editor and Return inside it closes it. The first pair changes
  // nothing and the caret stays on a; the second pair turns "1" into "2" and the caret moves to b
  // in the same column.
  key(VK_RETURN);
  ASSERT_NE(editor(), nullptr);
  ASSERT_EQ(tl->editedItem(), a);
  editor()->pressKey(VK_RETURN);
  EXPECT_EQ(caret(), a) << "Return without a change keeps the caret";
  key(VK_RETURN);
  editor()->typeText("2");
  editor()->pressKey(VK_RETURN);
  EXPECT_EQ(text(a, 1), "2");
  EXPECT_EQ(caret(), b);
  EXPECT_EQ(caretColumn(), 1);
}

TEST_F(EditTest, CheckColumnTogglesOnDoubleClick) {
  columnEdit(2, TLEK_CHECK, TLEF_DBLCLICK);
  EXPECT_FALSE(send(TLM_SETCOLUMNEDIT, TLM_COLUMNEDIT(0, TLEK_CHECK, 0), 0)) << "not on the tree column";
  const HTREEITEM h = insert("Valve");
  // A point 30 pixels into column 2 and 10 below the header, the middle of the first row at the
  // height of 20 set in SetUp.
  const LPARAM cell = orv::win::MAKELPARAM(tl->columnEdge(2) + 30, headerHeight() + 10);
  auto image = [&] {
    TVITEMW tv;
    tv.mask = TVIF_STATE | TLIF_COLUMN;
    tv.hItem = h;
    // With TLIF_COLUMN set, cChildren carries the column number instead of a child count.
    tv.cChildren = 2;
    tv.stateMask = 0xF000;
    send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // The state image index sits in bits 12 to 15, so a state of 0x2000 gives 2.
    return tv.state >> 12;
  };
  std::vector<UINT> seen;
  // Each round sends the whole message sequence of a double click, yet must toggle once. The image
  // goes to 1, then 2, then back to 1; it does not return to the empty image 0.
  for (int i = 0; i < 3; ++i) {
    send(WM_LBUTTONDOWN, 0, cell);
    send(WM_LBUTTONUP, 0, cell);
    send(WM_LBUTTONDBLCLK, 0, cell);
    send(WM_LBUTTONUP, 0, cell);
    seen.push_back(image());
  }
  EXPECT_EQ(seen, (std::vector<UINT>{1, 2, 1}));
  const std::vector<Note> checks = parent.of(TLN_CHECKCHANGED);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].action, 0x10000u);
  EXPECT_EQ(checks[0].itemNew.cChildren, 2);
  EXPECT_EQ(tl->editedItem(), 0u) << "no editor window for a check box";
}

TEST_F(EditTest, CycleColumnStepsThroughItsChoices) {
  static const WCHAR choices[] = u"1|2|3";
  columnEdit(1, TLEK_CYCLE, 0, choices, '|');
  const HTREEITEM h = insert("Mode");
  setText(h, 1, "1");
  send(TLM_SELECTCELL, 1, h);
  std::vector<QString> seen;
  // Return steps the value in place and wraps at the end: starting from "1", four presses give 2,
  // 3, 1, 2.
  for (int i = 0; i < 4; ++i) {
    key(VK_RETURN);
    seen.push_back(text(h, 1));
  }
  EXPECT_EQ(seen, (std::vector<QString>{"2", "3", "1", "2"}));
  const Note cycled = parent.of(TLN_VALUECYCLED).front();
  EXPECT_EQ(cycled.action, 13u);
  EXPECT_EQ(cycled.text, "2");
  // An image base gives each choice its image.
  EXPECT_TRUE(send(TLM_SETCOLUMNIMAGEBASE, 1, 10));
  EXPECT_FALSE(send(TLM_SETCOLUMNIMAGEBASE, 2, 10)) << "a column without an editor";
  // The fifth press moves "2" to "3", the choice with index 2, so its image is the base 10 plus 2.
  key(VK_RETURN);
  TVITEMW tv;
  tv.mask = TVIF_IMAGE | TLIF_COLUMN;
  tv.hItem = h;
  tv.cChildren = 1;
  send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  EXPECT_EQ(text(h, 1), "3");
  EXPECT_EQ(tv.iImage, 12);
}

TEST_F(EditTest, TypingOpensTheEditorWithALetterButNotWithASpace) {
  columnEdit(1, TLEK_EDIT, 0);
  const HTREEITEM h = insert("Speed");
  setText(h, 1, "old");
  send(TLM_SELECTCELL, 1, h);
  // Only WM_CHAR is sent, with no key-down message, so the character alone decides whether the
  // editor opens.
  type(" ");
  EXPECT_EQ(tl->editedItem(), 0u);
  type("7");
  ASSERT_EQ(tl->editedItem(), h);
  EXPECT_EQ(editor()->text(), "7") << "the letter replaces the text";
  // Text typed now is appended, because the letter that opened the editor is not left selected:
  // "7" and "5" give "75".
  editor()->typeText("5");
  editor()->pressKey(VK_RETURN);
  EXPECT_EQ(text(h, 1), "75");
}

TEST_F(EditTest, ComboColumnOffersItsChoices) {
  static const WCHAR a[] = u"off";
  static const WCHAR b[] = u"on";
  // With TLEF_ARRAY the parameter points to an array of strings, not to one separated string; the
  // null entry ends it.
  static const WCHAR* const array[] = {a, b, nullptr};
  ASSERT_TRUE(send(TLM_SETCOLUMNEDIT, TLM_COLUMNEDIT(2, TLEK_LIST, TLEF_ARRAY | TLEF_DROPDOWN),
                   reinterpret_cast<LPARAM>(array)));
  send(TLM_SETCOLUMNIMAGEBASE, 2, 4);
  const HTREEITEM h = insert("Pump");
  setText(h, 2, "on");
  send(TLM_SELECTCELL, 2, h);
  key(VK_RETURN);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->kind(), 2);
  EXPECT_EQ(editor()->choices(), (QStringList{"off", "on"}));
  // The editor opens on the entry that equals the cell's text: "on" is the second, index 1.
  EXPECT_EQ(editor()->currentChoice(), 1);
  EXPECT_TRUE(editor()->dropped());
  editor()->chooseEntry(0);
  editor()->pressKey(VK_RETURN);
  EXPECT_EQ(text(h, 2), "off");
  TVITEMW tv;
  tv.mask = TVIF_IMAGE | TLIF_COLUMN;
  tv.hItem = h;
  tv.cChildren = 2;
  send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  // Entry 0 was chosen, so the image is the base 4 plus 0.
  EXPECT_EQ(tv.iImage, 4);
}

TEST_F(EditTest, TheSpecialEditWordAsksTheParentAsReturnWould) {
  const HTREEITEM h = insert("x");
  // With no answer set the parent replies 0 to TLN_REQUESTEDIT, which refuses the edit. The same
  // message with the reply 1 opens the editor on column 2 below.
  EXPECT_EQ(send(TVM_EDITLABELW, TLEDIT_ASKPARENT(2), h), 0) << "the parent said no";
  const Note asked = parent.of(TLN_REQUESTEDIT).back();
  EXPECT_EQ(asked.itemNew.cChildren, 2);
  parent.answer = [](NMHDR* n) -> LRESULT { return n->code == TLN_REQUESTEDIT ? 1 : 0; };
  EXPECT_NE(send(TVM_EDITLABELW, TLEDIT_ASKPARENT(2), h), 0);
  EXPECT_EQ(tl->editedColumn(), 2);
}

// The parent lends its choice string and sets the answer bit that once asked
// the control to free it; the control reads the string and leaves it alone.
TEST_F(EditTest, TheParentsChoiceStringIsNeverFreedByTheControl) {
  const HTREEITEM h = insert("x");
  WCHAR* choices = new WCHAR[16];
  std::u16string s = u"alpha;beta";
  std::copy(s.begin(), s.end(), choices);
  choices[s.size()] = 0;
  parent.answer = [&](NMHDR* n) -> LRESULT {
    if (n->code != TLN_REQUESTEDIT) return 0;
    auto* r = reinterpret_cast<NMTVREQUESTEDIT*>(n);
    r->choiceString = choices;
    // The separator travels in the second byte of the answer: ';' is 0x3B and adds 0x3B00, which
    // is how "alpha;beta" becomes two choices.
    return static_cast<LRESULT>(0x20000000u | (';' << 8) | 0x80);
  };
  send(TLM_SELECTCELL, 1, h);
  key(VK_RETURN);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->choices(), (QStringList{"alpha", "beta"}));
  editor()->pressKey(VK_ESCAPE);
  // Read after the edit has ended, while the test still owns the buffer; a control that freed it
  // would make this read and the delete below invalid.
  EXPECT_EQ(QString::fromUtf16(choices), "alpha;beta") << "still the parent's";
  delete[] choices;  // the owner frees it once
}

TEST_F(EditTest, ArrowKeysLeaveTheEditorUnderEditArrows) {
  send(TVM_SETEXTENDEDSTYLE, TLXS_EDITARROWS, TLXS_EDITARROWS);
  columnEdit(1, TLEK_EDIT, 0);
  const HTREEITEM a = insert("a");
  const HTREEITEM b = insert("b");
  send(TLM_SELECTCELL, 1, a);
  key(VK_RETURN);
  ASSERT_EQ(tl->editedItem(), a);
  editor()->typeText("9");
  // Down here accepts the text as well as leaving the editor: "9" is stored in row a before the
  // caret goes to b, and the column stays the same.
  editor()->pressKey(VK_DOWN);
  EXPECT_EQ(tl->editedItem(), 0u);
  EXPECT_EQ(text(a, 1), "9");
  EXPECT_EQ(caret(), b);
  EXPECT_EQ(caretColumn(), 1);
}

TEST_F(EditTest, DeletingTheEditedColumnCancelsTheEdit) {
  const HTREEITEM h = insert("x");
  ASSERT_NE(send(TVM_EDITLABELW, 2, h), 0);
  EXPECT_TRUE(send(TLM_DELETECOLUMN, 2));
  EXPECT_EQ(tl->editedItem(), 0u);
  // The parent must still be told, so that every begun edit it has seen also gets an end.
  EXPECT_TRUE(parent.of(TVN_ENDLABELEDITW).back().itemNew.mask & TLIF_EDITCANCEL);
}

}  // namespace
}  // namespace orv::treelist::test
