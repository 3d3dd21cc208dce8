// A parent window that records the control's notifications, and a fixture
// that creates a control under it.
#pragma once

#include "host/treelist/treelist.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace orv::treelist::test {

struct Note {
  int code = 0;
  UINT action = 0;
  TVITEMW itemOld;
  TVITEMW itemNew;
  QString text;  // the text of itemNew (or of the display record), copied
  POINT pt;
};

class Parent : public orv::win::Window {
  ORV_DECLARE_MESSAGE_MAP()

 public:
  std::vector<Note> notes;
  // Answers a notification; the default answers 0.
  std::function<LRESULT(NMHDR*)> answer;
  // wParam of every WM_TREELIST_DELETEKEY received.
  std::vector<WPARAM> deleteKeys;

  std::vector<int> codes() const;
  std::vector<Note> of(int code) const;
  void clear() { notes.clear(); }

 private:
  LRESULT onNotify(WPARAM, LPARAM);
  LRESULT onDeleteKey(WPARAM w, LPARAM) {
    deleteKeys.push_back(w);
    return 0;
  }
};

class TreeListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Recreates the control with another style.
  void recreate(UINT style, int width = 301, int height = 200);

  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  HTREEITEM insert(const QString& text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM insertItem(TVINSERTSTRUCTW ins);
  HTREEITEM insertCallback(HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  int addColumn(const QString& text, int width /* < 0: auto with weight -width */, int position = 32);
  void setText(HTREEITEM h, int column, const QString& text);
  QString text(HTREEITEM h, int column = 0);
  std::vector<HTREEITEM> children(HTREEITEM parent);
  std::vector<QString> childTexts(HTREEITEM parent);
  void expand(HTREEITEM h) { send(TVM_EXPAND, TVE_EXPAND, static_cast<LPARAM>(h)); }
  void select(HTREEITEM h) { send(TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(h)); }
  HTREEITEM caret() { return static_cast<HTREEITEM>(send(TVM_GETNEXTITEM, TVGN_CARET, 0)); }
  int caretColumn() { return static_cast<int>(send(TVM_GETNEXTITEM, TLGN_CARETCOLUMN, 0)); }
  int row(HTREEITEM h) { return static_cast<int>(send(TLM_GETITEMROW, 0, static_cast<LPARAM>(h))); }
  int rowHeight() { return static_cast<int>(send(TVM_GETITEMHEIGHT)); }
  int headerHeight() { return tl->headerHeight(); }
  // The client point in the middle of a row, x given.
  LPARAM at(int x, int rowIndex);
  void key(int vk, bool shift = false, bool ctrl = false);
  void type(const QString& chars);

  Parent parent;
  std::unique_ptr<TreeList> tl;
};

}  // namespace orv::treelist::test
