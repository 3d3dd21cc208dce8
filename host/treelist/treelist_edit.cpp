// The tree-list control's in-place editing: the editor window, column
// editors (edit, combo, list, cycle, check) and asking the parent.

#include "host/treelist/treelist.h"
#include "host/treelist/treelist_lock.h"

#include <QFontMetrics>

#include <algorithm>

namespace orv::treelist {

using orv::win::PostMessage;
using orv::win::SendMessage;

namespace {

constexpr int kMaxEditText = 2048;

WPARAM commandParam(int id, int code) { return static_cast<WPARAM>((id & 0xFFFF) | ((code & 0xFFFF) << 16)); }

}  // namespace

// ---- the editor window ---------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(TreeListEditor, orv::win::Window)
  ORV_ON_MESSAGE(orv::win::WM_SETTEXT, &TreeListEditor::onSetText)
  ORV_ON_MESSAGE(WM_KEYDOWN, &TreeListEditor::onKeyDown)
  ORV_ON_MESSAGE(WM_CHAR, &TreeListEditor::onChar)
  ORV_ON_MESSAGE(WM_KILLFOCUS, &TreeListEditor::onKillFocus)
ORV_END_MESSAGE_MAP()

void TreeListEditor::command(int code) {
  if (parent()) SendMessage(parent(), WM_COMMAND, commandParam(TLID_EDITOR, code), static_cast<LPARAM>(handle()));
}

LRESULT TreeListEditor::onSetText(WPARAM wParam, LPARAM lParam) {
  defaultHandler(orv::win::WM_SETTEXT, wParam, lParam);
  selStart_ = selEnd_ = static_cast<int>(text().size());
  command(TLEN_TEXTSET);
  return 1;
}

LRESULT TreeListEditor::onKeyDown(WPARAM wParam, LPARAM) {
  const int key = static_cast<int>(wParam);
  const int length = static_cast<int>(text().size());
  if (key == VK_RETURN) {
    command(TLEN_ACCEPT);
    return 0;
  }
  if (key == VK_ESCAPE) {
    command(TLEN_CANCEL);
    return 0;
  }
  if (extendedArrows_) {
    const bool editField = kind_ != 2;
    bool leave = false;
    if (key == VK_LEFT && editField && selStart_ == 0 && selEnd_ == 0) leave = true;
    if (key == VK_RIGHT && editField && selStart_ == length && selEnd_ == length) leave = true;
    if ((key == VK_UP || key == VK_DOWN) && kind_ == 0) leave = true;
    if (leave) {
      PostMessage(parent(), WM_COMMAND, commandParam(TLID_EDITOR, TLEN_ACCEPT), static_cast<LPARAM>(handle()));
      PostMessage(parent(), WM_KEYDOWN, static_cast<WPARAM>(key), 0x00500001);
      PostMessage(parent(), WM_KEYUP, static_cast<WPARAM>(key), 0x00500001);
      return 0;
    }
    if (key == VK_DOWN && kind_ != 0 && !dropped_) {
      dropped_ = true;
      return 0;
    }
  }
  if (key == VK_LEFT) selStart_ = selEnd_ = std::max(0, std::min(selStart_, selEnd_) - 1);
  if (key == VK_RIGHT) selStart_ = selEnd_ = std::min(length, std::max(selStart_, selEnd_) + 1);
  if (key == VK_HOME) selStart_ = selEnd_ = 0;
  if (key == VK_END) selStart_ = selEnd_ = length;
  return 0;
}

LRESULT TreeListEditor::onChar(WPARAM wParam, LPARAM) {
  const auto ch = static_cast<WCHAR>(wParam);
  if (ch == VK_RETURN || ch == VK_ESCAPE || ch < 32 || kind_ == 2) return 0;
  typeText(QString(QChar(ch)));
  return 0;
}

LRESULT TreeListEditor::onKillFocus(WPARAM, LPARAM) {
  if (isVisible()) command(kind_ == 0 ? EN_KILLFOCUS : CBN_KILLFOCUS);
  return 0;
}

void TreeListEditor::typeText(const QString& typed) {
  QString t = text();
  const int a = std::clamp(std::min(selStart_, selEnd_), 0, static_cast<int>(t.size()));
  const int b = std::clamp(std::max(selStart_, selEnd_), 0, static_cast<int>(t.size()));
  t.replace(a, b - a, typed);
  t.truncate(kMaxEditText);
  // Store without WM_SETTEXT: typing is not a programmatic change.
  const std::string stored = t.toStdString();
  defaultHandler(orv::win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&stored));
  selStart_ = selEnd_ = std::min(a + static_cast<int>(typed.size()), static_cast<int>(t.size()));
  command(kind_ == 0 ? EN_CHANGE : CBN_EDITCHANGE);
}

void TreeListEditor::replaceText(const QString& replacement) {
  selStart_ = 0;
  selEnd_ = static_cast<int>(text().size());
  typeText(replacement);
}

void TreeListEditor::pressKey(int key) {
  if (!handle()) return;
  SendMessage(handle(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
  orv::win::processPostedMessages();
}

void TreeListEditor::chooseEntry(int index) {
  if (index < 0 || index >= choices_.size()) return;
  current_ = index;
  QString t = choices_[index];
  const std::string stored = t.toStdString();
  defaultHandler(orv::win::WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&stored));
  command(CBN_SELCHANGE);
}

// ---- choices -------------------------------------------------------------------------------

QStringList TreeList::choicesOf(int column) const {
  QStringList out;
  if (column < 0 || column >= columnCount()) return out;
  const Column& k = columns_[static_cast<std::size_t>(column)];
  if (!k.choices) return out;
  const int count = k.choiceCount ? k.choiceCount : 1024;
  if (k.editFlags & TLEF_ARRAY) {
    auto* array = static_cast<const WCHAR* const*>(k.choices);
    for (int i = 0; i < count && array[i]; ++i) out << QString::fromUtf16(array[i]).left(256);
    return out;
  }
  const QString all = QString::fromUtf16(static_cast<const WCHAR*>(k.choices));
  if (k.separator == 0) {
    out << all.left(256);
    return out;
  }
  for (const QString& s : all.split(QChar(k.separator))) {
    if (out.size() >= count) break;
    out << s.left(256);
  }
  return out;
}

LRESULT TreeList::onSetColumnEdit(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const UINT flags = wParam & 0xFF;
  const int kind = static_cast<int>((wParam >> 8) & 7);
  const int column = static_cast<int>((wParam >> 11) & 0x3F);
  const int separator = static_cast<int>((wParam >> 17) & 0xFF);
  const int count = static_cast<int>((wParam >> 25) & 0x7F);
  if (column >= columnCount()) return FALSE;
  if (column == 0 && (kind == TLEK_CHECK || kind == TLEK_CHECKICON)) return FALSE;
  Column& k = columns_[static_cast<std::size_t>(column)];
  const bool wasCheck = k.editKind >= TLEK_CHECK;
  const UINT oldFlags = k.editFlags;
  k.choices = reinterpret_cast<const void*>(lParam);
  k.editKind = kind;
  k.editFlags = kind ? flags : 0;
  k.separator = kind ? separator : 0;
  k.choiceCount = kind ? count : 0;
  k.imageBase = -1;
  const bool isCheck = kind >= TLEK_CHECK;
  if (isCheck && !wasCheck && !checkList_) {
    computeRowHeight();
    updateVScroll(true);
  }
  if (wasCheck != isCheck || ((oldFlags ^ k.editFlags) & TLEF_LOCKBIT)) invalidateColumn(column);
  return TRUE;
}

LRESULT TreeList::onSetColumnImageBase(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  const int column = static_cast<int>(wParam);
  if (column < 0 || column >= columnCount() || !columns_[static_cast<std::size_t>(column)].editKind) return FALSE;
  columns_[static_cast<std::size_t>(column)].imageBase = static_cast<int>(lParam);
  return TRUE;
}

// ---- opening -------------------------------------------------------------------------------

TreeListEditor* TreeList::openEditor(HTREEITEM h, UINT word) {
  if (!(style_ & TVS_EDITLABELS)) return nullptr;
  const int column = static_cast<int>(word & 0xFF);
  if (column >= std::max(1, columnCount()) || !item(h)) return nullptr;
  if (editItem_) endEdit(0);
  if (h != caretItem_ || column != caretColumn_) {
    selectItem(h, (exStyle_ & TLXS_CELLSELECT) ? column : 0, 0);
    if (!item(h)) return nullptr;
  }
  ensureVisible(h, column, false);
  if (editor_) {
    editor_->destroy();
    editor_.reset();
  }
  const UINT kindBits = (word >> 29) & 3;
  const int kind = kindBits == 1 ? 1 : kindBits == 2 ? 2 : 0;
  auto editor = std::make_unique<TreeListEditor>(kind);
  if (!editor->create(handle(), {}, TLID_EDITOR)) return nullptr;
  editor->extendedArrows_ = (exStyle_ & TLXS_EDITARROWS) != 0;
  editCallbackText_ = false;
  const bool fullCell = (word & 0x80000000u) != 0;

  QString text;
  bool bold = false;
  QRect rect = itemRect(h, column, !fullCell, true);
  if (column > 0) {
    if (Cell* c = cell(h, column)) {
      if (c->callback & CB_TEXT) editCallbackText_ = true;
      text = itemText(h, column);
      bold = ((c->state | item(h)->state) & TVIS_BOLD) != 0;
    }
  } else {
    editCallbackText_ = (item(h)->callback & CB_TEXT) != 0;
    text = itemText(h, 0);
    bold = item(h)->state & TVIS_BOLD;
  }
  if (!item(h)) return nullptr;
  const QFontMetrics fm(bold ? boldFont_ : font_);
  int width = fullCell ? rect.width() - 2 : fm.horizontalAdvance(text) + 10;
  width = std::max(width, kind ? 60 : 48);

  NMTVDISPINFOW nm;
  nm.item = describe(h, column, 0x801D);
  nm.item.pszText = wstr(text);
  nm.item.cchTextMax = static_cast<int>(text.size());
  if (notify(TVN_BEGINLABELEDITW, &nm)) {
    editor->destroy();
    return nullptr;
  }
  if (!item(h)) {
    editor->destroy();
    return nullptr;
  }
  hideTooltip();
  editor_ = std::move(editor);
  editItem_ = h;
  editColumn_ = column;
  const bool modified = editModified_;
  editor_->setText(text.left(kMaxEditText));
  editModified_ = modified;
  editorRect_ = QRect(rect.left() + 2, rect.top() + 1, width, kind ? 260 : fontHeight_ + 4);
  editor_->moveWindow(orv::win::Rect{editorRect_.left(), editorRect_.top(), editorRect_.right() + 1,
                                     editorRect_.bottom() + 1});
  editor_->showWindow(true);

  const UINT place = (word >> 8) & 0xFFFFF;
  const int length = static_cast<int>(editor_->text().size());
  int a = 0, b = length;
  if (place >= 0x40000 && place <= 0x7FFFF) {
    int x = static_cast<int>(place - 0x40000);
    x = x > 4 ? x - 4 : x;
    int n = 0;
    while (n < length && fm.horizontalAdvance(text.left(n + 1)) - fm.horizontalAdvance(text[n]) / 2 <= x) ++n;
    if (x < fm.horizontalAdvance(text)) a = b = n;
  } else if (place >= 0x80000 && place <= 0xBFFFF) {
    a = b = std::min(length, static_cast<int>(place - 0x80000));
  } else if (place >= 0xC0000 && place <= 0xFFFFF) {
    a = std::min(length, static_cast<int>(place & 0x1FF));
    b = std::min(length, static_cast<int>((place >> 9) & 0x1FF));
  }
  editor_->selStart_ = a;
  editor_->selEnd_ = b;
  if (sink_) sink_->editorChanged();
  return editor_.get();
}

LRESULT TreeList::onEditLabel(WPARAM wParam, LPARAM lParam) {
  Lock lock(*this);
  if (!(style_ & TVS_EDITLABELS)) return 0;
  const auto h = static_cast<HTREEITEM>(lParam);
  const auto word = static_cast<UINT>(wParam);
  if ((word & 0xFFFFFF00u) == 0xF5A5A500u) {
    if (!requestEdit(h, static_cast<int>(word & 0xFF), 13, 0)) return 0;
    return editor_ && editItem_ ? static_cast<LRESULT>(editor_->handle()) : 0;
  }
  editModified_ = false;
  TreeListEditor* e = openEditor(h, word);
  return e ? static_cast<LRESULT>(e->handle()) : 0;
}

LRESULT TreeList::onGetEditControl(WPARAM, LPARAM) { return editor_ ? static_cast<LRESULT>(editor_->handle()) : 0; }

LRESULT TreeList::onEndEditLabelNow(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  endEdit(wParam ? 0 : 1);
  return 0;
}

// ---- ending --------------------------------------------------------------------------------

int TreeList::endEdit(int mode) {
  const HTREEITEM h = editItem_;
  const int column = editColumn_;
  const bool callbackText = editCallbackText_;
  editItem_ = 0;
  editColumn_ = 0;
  editCallbackText_ = false;
  if (!h || !item(h) || column >= std::max(1, columnCount())) {
    if (editor_) editor_->showWindow(false);
    if (sink_) sink_->editorChanged();
    return 0;
  }
  const QString text = editor_ ? editor_->text().left(2051) : QString();
  const int choice = editor_ ? editor_->currentChoice() : -1;
  NMTVDISPINFOW nm;
  nm.item = describe(h, column, 0x801C);
  if (column > 0 && !cell(h, column)) {
    nm.item.state = 0;
    nm.item.lParam = 0;
  }
  if (mode == 0) {
    nm.item.mask = 0x801C | TLIF_EDITCANCEL;
    nm.item.pszText = nullptr;
    nm.item.cchTextMax = 0;
  } else {
    nm.item.mask = 0x801D | (editModified_ ? TLIF_EDITCHANGED : 0) | (mode == 2 ? TLIF_EDITRETURN : 0);
    nm.item.pszText = wstr(text);
    nm.item.cchTextMax = 2051;
  }
  if (editor_) editor_->showWindow(false);
  if (sink_) sink_->editorChanged();
  const LRESULT answer = notify(TVN_ENDLABELEDITW, &nm);
  if (answer || mode == 0 || !item(h)) return 0;
  if (callbackText) {
    NMTVDISPINFOW set;
    set.item = describe(h, column, 0x801D);
    set.item.stateMask = 0xFFFFFF1D;
    set.item.pszText = wstr(text);
    set.item.cchTextMax = static_cast<int>(text.size());
    notify(TVN_SETDISPINFOW, &set);
    return 1;
  }
  const Column* k = column < columnCount() ? &columns_[static_cast<std::size_t>(column)] : nullptr;
  const bool nextRow = k && (k->editFlags & TLEF_NEXTROW) && mode == 2 && k->editKind != 0 && k->editKind != TLEK_CYCLE;
  if (nextRow && !editModified_ && itemText(h, column) == text) return 1;
  TVITEMW tv;
  tv.mask = TVIF_TEXT | TLIF_COLUMN;
  tv.hItem = h;
  tv.cChildren = column;
  tv.pszText = wstr(text);
  setItem(tv);
  if (k && k->editKind && k->imageBase >= 0 && item(h)) {
    int index = -1;
    if ((k->editKind == TLEK_COMBO || k->editKind == TLEK_LIST) && choice >= 0) {
      index = choice;
    } else {
      const QStringList choices = choicesOf(column);
      index = (k->editFlags & TLEF_ARRAY) ? static_cast<int>(choices.lastIndexOf(text)) : static_cast<int>(choices.indexOf(text));
    }
    TVITEMW img;
    img.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TLIF_COLUMN;
    img.hItem = h;
    img.cChildren = column;
    img.iImage = img.iSelectedImage = index < 0 ? -1 : k->imageBase + index;
    setItem(img);
  }
  if (nextRow && item(h)) {
    const int row = rowOf(h);
    if (row >= 0 && row + 1 < static_cast<int>(rows_.size()))
      selectItem(rows_[static_cast<std::size_t>(row + 1)], caretColumn_, TLSEL_REPLACE | TVC_BYKEYBOARD);
  }
  return 1;
}

LRESULT TreeList::onCommand(WPARAM wParam, LPARAM) {
  Lock lock(*this);
  if ((wParam & 0xFFFF) != TLID_EDITOR) return 0;
  const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
  switch (code) {
    case CBN_SELCHANGE:
    case CBN_EDITCHANGE:
    case EN_CHANGE:
    case TLEN_TEXTSET:
      editModified_ = true;
      break;
    case CBN_KILLFOCUS:
    case EN_KILLFOCUS:
      endEdit(1);
      break;
    case TLEN_ACCEPT:
      endEdit(2);
      break;
    case TLEN_CANCEL:
      endEdit(0);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT TreeList::clipboard(UINT message, WPARAM, LPARAM) {
  if (editor_ && editItem_) PostMessage(editor_->handle(), message, 0, 0);
  return 0;
}

// ---- column editors ------------------------------------------------------------------------

int TreeList::columnEditor(int column, UINT trigger, POINT pt) {
  const HTREEITEM h = caretItem_;
  if (editItem_ || !item(h) || column >= columnCount() || !(style_ & TVS_EDITLABELS)) return 0;
  const Column& k = columns_[static_cast<std::size_t>(column)];
  if (!k.editKind) return 0;
  if (k.editFlags & TLEF_LOCKBIT) {
    if (item(h)->state & 0x8000) return 0;
    if (Cell* c = cell(h, column); c && (c->state & 0x8000)) return 0;
  }
  const bool typed = trigger >= 32 && trigger <= 0xFFFF && trigger != 13;
  if (trigger == 13 || trigger > 0xFFFF) editModified_ = false;
  if (typed) {
    if (!(k.editKind == TLEK_EDIT || k.editKind == TLEK_COMBO || k.editKind == TLEK_CYCLEICON ||
          k.editKind == TLEK_CHECKICON) ||
        (k.editFlags & TLEF_NOTYPING) || trigger < 33)
      return 0;
    editModified_ = true;
  }
  const int kind = k.editKind;
  if (kind >= TLEK_CYCLE && (kind == TLEK_CYCLE || kind == TLEK_CHECK || trigger == 0x10001)) {
    QString text = itemText(h, column);
    UINT state = column > 0 ? (cell(h, column) ? cell(h, column)->state : 0) : item(h)->state;
    if (kind == TLEK_CHECK || kind == TLEK_CHECKICON) {
      const UINT lock = (k.editFlags & TLEF_LOCKBIT) ? (state & 0x8000) : 0;
      UINT image = (state & 0xF000) >> 12;
      if (k.editFlags & TLEF_LOCKBIT) image &= 7;
      const UINT next = (exStyle_ & TLXS_CHECKZEROONE) ? (1 - (image & 1)) : ((image & 1) ? 2 : 1);
      state = (state & ~0xF000u) | (next << 12) | lock;
    }
    const QStringList choices = choicesOf(column);
    int index = 0;
    if (!choices.isEmpty()) {
      const int at = static_cast<int>(choices.indexOf(text));
      index = (at < 0 || at + 1 >= choices.size()) ? 0 : at + 1;
      text = choices[index];
    } else if (kind == TLEK_CYCLE || kind == TLEK_CYCLEICON) {
      return 0;
    }
    TVITEMW tv;
    tv.mask = TVIF_TEXT | TVIF_STATE | TLIF_COLUMN;
    tv.hItem = h;
    tv.cChildren = column;
    tv.state = state;
    tv.stateMask = 0xF000;
    tv.pszText = wstr(text);
    if (k.imageBase >= 0) {
      tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      tv.iImage = tv.iSelectedImage = k.imageBase + index;
    }
    const bool stored = setItem(tv);
    if (!item(h)) return 0;
    TVITEMW itemNew = describe(h, column, 0x801D);
    itemNew.state = state;
    itemNew.pszText = wstr(text);
    itemNew.cchTextMax = 256;
    TVITEMW itemOld;
    itemOld.mask = 0;
    notifyTree(kind >= TLEK_CHECK ? TLN_CHECKCHANGED : TLN_VALUECYCLED, trigger, itemOld, itemNew, pt);
    return stored ? 1 : 0;
  }
  const int editKind = kind == TLEK_COMBO ? 1 : kind == TLEK_LIST ? 2 : 0;
  UINT word = static_cast<UINT>(column) | (static_cast<UINT>(editKind) << 29);
  if (k.editFlags & TLEF_FULLCELL) word |= 0x80000000u;
  if (trigger == 0x10002 && !(exStyle_ & TLXS_SELECTALLONCLICK)) {
    const QRect r = itemRect(h, column, true, true);
    const int x = std::clamp(pt.x - r.left(), 0, 0x3FFFF);
    word |= static_cast<UINT>(0x40000 + x) << 8;
  }
  const bool modified = editModified_;
  TreeListEditor* e = openEditor(h, word);
  editModified_ = modified;
  if (!e) return 0;
  if (editKind) {
    const QString current = e->text();
    e->choices_ = choicesOf(column);
    e->current_ = static_cast<int>(e->choices_.lastIndexOf(current));
    if (e->current_ < 0 && editKind == 2 && !e->choices_.isEmpty()) e->current_ = 0;
    if (k.editFlags & TLEF_DROPDOWN) e->dropped_ = true;
  }
  if (typed && editKind != 2) {
    e->selStart_ = 0;
    e->selEnd_ = static_cast<int>(e->text().size());
    e->typeText(QString(QChar(static_cast<char16_t>(trigger))));
  }
  if (sink_) sink_->editorChanged();  // the view shows the choices and the first input
  return 1;
}

int TreeList::requestEdit(HTREEITEM h, int column, UINT trigger, LPARAM pos) {
  if (!(style_ & TVS_EDITLABELS) || !item(h) || column >= std::max(1, columnCount())) return 0;
  const bool character = trigger >= 32 && trigger <= 0xFFFF;
  if (!(trigger == 13 || character || trigger > 0xFFFF)) return 0;
  if ((trigger & 0x1000000) && ctrlHeld()) return 0;
  const QString text = itemText(h, column);
  if (!item(h)) return 0;
  NMTVREQUESTEDIT nm;
  nm.item = describe(h, column, 0x801C);
  nm.item.pszText = wstr(text);
  nm.item.cchTextMax = static_cast<int>(text.size());
  nm.trigger = trigger;
  nm.x = orv::win::GET_X_LPARAM(pos);
  nm.y = orv::win::GET_Y_LPARAM(pos);
  const auto answer = static_cast<UINT>(notify(TLN_REQUESTEDIT, &nm));
  if (!answer || !item(h)) return 0;
  if (trigger == 13) trigger = 0x10000;
  UINT word = static_cast<UINT>(column) | ((answer & 0x20000000u) ? ((answer & 0x40000000u) ? 0x40000000u : 0x20000000u) : 0u) |
              (answer & 0x80000000u);
  if (trigger == 0x10002 && !(exStyle_ & TLXS_SELECTALLONCLICK)) {
    const QRect r = itemRect(h, column, true, true);
    word |= static_cast<UINT>(0x40000 + std::clamp(nm.x - r.left(), 0, 0x3FFFF)) << 8;
  }
  TreeListEditor* e = openEditor(h, word);
  if (!e) return 0;
  if (e->kind() != 0) {
    // The choice list belongs to the parent: it is read here and never freed
    // by the control, whatever the answer's bit 7 says.
    QStringList choices;
    const int count = nm.choiceCount;
    if (nm.choiceArray) {
      for (int i = 0; i < count && nm.choiceArray[i]; ++i) choices << QString::fromUtf16(nm.choiceArray[i]);
    } else if (nm.choiceString) {
      const QString all = QString::fromUtf16(nm.choiceString);
      const int sep = static_cast<int>((answer >> 8) & 0xFF);
      const QStringList parts = sep ? all.split(QChar(sep)) : QStringList{all};
      for (const QString& s : parts) {
        if (choices.size() >= count) break;
        choices << s.left(1023);
      }
    }
    e->choices_ = choices;
    e->current_ = trigger > 0xFFFF ? static_cast<int>(choices.lastIndexOf(text)) : -1;
    if (answer & 0x10000000u) e->dropped_ = true;
  }
  if (trigger > 0xFFFF && (trigger & 0x1000000)) {
    e->selStart_ = 0;
    e->selEnd_ = static_cast<int>(e->text().size());
    e->typeText(QString(QChar(static_cast<char16_t>(trigger & 0xFFFF))));
  } else if (trigger > 0xFFFF) {
    editModified_ = false;
  } else {
    editModified_ = true;
  }
  if (sink_) sink_->editorChanged();  // the view shows the choices and the first input
  return 1;
}

}  // namespace orv::treelist
