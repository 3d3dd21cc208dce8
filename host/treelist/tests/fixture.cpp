/*
 * Drives the control through window messages and records what it reports back. The helpers fill
 * the message structures and pass them to send; notifications reach Parent::onNotify, which copies
 * each into a Note and then lets the test's answer function decide the reply. Tests read the notes
 * after the send returns. The parent window must exist before the control and outlive it, an order
 * that SetUp and TearDown keep.
 */
#include "host/treelist/tests/fixture.h"

namespace orv::treelist::test {

using orv::win::SendMessage;

ORV_BEGIN_MESSAGE_MAP(Parent, orv::win::Window)
  ORV_ON_MESSAGE(WM_NOTIFY, &Parent::onNotify)
  ORV_ON_MESSAGE(WM_TREELIST_DELETEKEY, &Parent::onDeleteKey)
ORV_END_MESSAGE_MAP()

LRESULT Parent::onNotify(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  Note n;
  n.code = hdr->code;
  switch (hdr->code) {
    case TVN_GETDISPINFOW:
    case TVN_SETDISPINFOW:
    case TVN_BEGINLABELEDITW:
    case TVN_ENDLABELEDITW:
    case TLN_REQUESTEDIT: {
      // TLN_REQUESTEDIT is read through this type too, so its own record must begin with the same
      // header and item.
      auto* d = reinterpret_cast<NMTVDISPINFOW*>(lParam);
      // Copies the text pointer, not the text. The string belongs to the sender, so tests should
      // read n.text once the notification is over.
      n.itemNew = d->item;
      // In a display request the text is for the parent to supply, and the callback marker is not
      // a readable string, so neither is copied.
      if (d->item.pszText && !isTextCallback(d->item.pszText) && hdr->code != TVN_GETDISPINFOW)
        n.text = QString::fromUtf16(d->item.pszText);
      break;
    }
    // These do not carry an NMTREEVIEWW, so only the code is kept. Any further notification with
    // another layout needs a case here, or the default branch would misread its memory.
    case NM_SETFOCUS:
    case NM_KILLFOCUS:
    case NM_RETURN:
    case TVN_KEYDOWN:
      break;
    default: {
      auto* t = reinterpret_cast<NMTREEVIEWW*>(lParam);
      n.action = t->action;
      n.itemOld = t->itemOld;
      n.itemNew = t->itemNew;
      n.pt = t->ptDrag;
      if ((hdr->code == TLN_CHECKCHANGED || hdr->code == TLN_VALUECYCLED) && t->itemNew.pszText)
        n.text = QString::fromUtf16(t->itemNew.pszText);
      break;
    }
  }
  // Recorded before the answer runs, so whatever the answer writes into the structure does not
  // show up in the note.
  notes.push_back(n);
  return answer ? answer(hdr) : 0;
}

std::vector<int> Parent::codes() const {
  std::vector<int> out;
  for (const Note& n : notes)
    if (n.code != TVN_GETDISPINFOW) out.push_back(n.code);
  return out;
}

std::vector<Note> Parent::of(int code) const {
  std::vector<Note> out;
  for (const Note& n : notes)
    if (n.code == code) out.push_back(n);
  return out;
}

void TreeListTest::SetUp() {
  ASSERT_TRUE(parent.create(0, {0, 0, 640, 480}, 0));
  recreate(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT | TVS_EDITLABELS);
}

void TreeListTest::TearDown() {
  // The control goes first, while its parent window still exists.
  tl.reset();
  parent.destroy();
}

void TreeListTest::recreate(UINT style, int width, int height) {
  // Assigning destroys any earlier control before the new window is created; the clear below then
  // drops the notes from both steps.
  tl = std::make_unique<TreeList>();
  ASSERT_TRUE(tl->createControl(parent.handle(), style, {0, 0, width, height}, 100));
  parent.clear();
}

LRESULT TreeListTest::send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(tl->handle(), message, wParam, lParam);
}

HTREEITEM TreeListTest::insertItem(TVINSERTSTRUCTW ins) {
  return static_cast<HTREEITEM>(send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
}

HTREEITEM TreeListTest::insert(const QString& text, HTREEITEM parentItem, HTREEITEM after) {
  TVINSERTSTRUCTW ins;
  ins.hParent = parentItem;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = wstr(text);
  return insertItem(ins);
}

HTREEITEM TreeListTest::insertCallback(HTREEITEM parentItem, HTREEITEM after) {
  TVINSERTSTRUCTW ins;
  ins.hParent = parentItem;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = LPSTR_TEXTCALLBACKW;
  return insertItem(ins);
}

int TreeListTest::addColumn(const QString& text, int width, int position) {
  LVCOLUMNW col;
  col.mask = LVCF_TEXT;
  col.pszText = wstr(text);
  if (width >= 0) {
    col.mask |= LVCF_WIDTH;
    col.cx = width;
  } else {
    // A negative width becomes a weight: -3 is sent as LVCF_SUBITEM with cx 3.
    col.mask |= LVCF_SUBITEM;
    col.cx = -width;
  }
  return static_cast<int>(send(TLM_INSERTCOLUMN, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&col)));
}

void TreeListTest::setText(HTREEITEM h, int column, const QString& value) {
  TVITEMW tv;
  tv.mask = TVIF_TEXT | TLIF_COLUMN;
  tv.hItem = h;
  tv.cChildren = column;
  tv.pszText = wstr(value);
  ASSERT_TRUE(send(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
}

QString TreeListTest::text(HTREEITEM h, int column) {
  TVITEMW tv;
  // TLIF_TEXTPTR has the control hand back its text pointer, which is why no buffer is supplied.
  // The result may be the callback marker and is tested for that before it is read.
  tv.mask = TVIF_TEXT | TLIF_COLUMN | TLIF_TEXTPTR;
  tv.hItem = h;
  tv.cChildren = column;
  if (!send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return QStringLiteral("<none>");
  if (isTextCallback(tv.pszText)) return QStringLiteral("<callback>");
  return QString::fromUtf16(tv.pszText);
}

std::vector<HTREEITEM> TreeListTest::children(HTREEITEM parentItem) {
  std::vector<HTREEITEM> out;
  for (auto h = static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TVGN_CHILD, static_cast<LPARAM>(parentItem))); h;
       h = static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LPARAM>(h))))
    out.push_back(h);
  return out;
}

std::vector<QString> TreeListTest::childTexts(HTREEITEM parentItem) {
  std::vector<QString> out;
  for (HTREEITEM h : children(parentItem)) out.push_back(text(h));
  return out;
}

LPARAM TreeListTest::at(int x, int rowIndex) {
  // With a header and rows of 20 pixels, row 2 gives y = 20 + 40 + 10 = 70. Rows count from the
  // top of the view, so this fits an unscrolled list.
  return orv::win::MAKELPARAM(x, headerHeight() + rowIndex * rowHeight() + rowHeight() / 2);
}

void TreeListTest::key(int vk, bool shift, bool ctrl) {
  // The key messages carry no Shift or Ctrl state, so it is set on the control beforehand and
  // reset afterwards to keep it out of later keys.
  tl->setKeyModifiers(shift, ctrl);
  send(WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  send(WM_KEYUP, static_cast<WPARAM>(vk), 1);
  tl->setKeyModifiers(false, false);
}

void TreeListTest::type(const QString& chars) {
  for (QChar c : chars) send(WM_CHAR, c.unicode(), 1);
}

}  // namespace orv::treelist::test
