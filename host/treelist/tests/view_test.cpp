// The Qt view: what the user does reaches the control as its messages.

#include "host/treelist/tests/fixture.h"
#include "host/treelist/treelistctrl.h"
#include "host/treelist/treelistview.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

namespace orv::treelist::test {
namespace {

// Holds a parent window, the control and the view on it. The tests act on the Qt widgets and read
// the result from the control.
class ViewTest : public ::testing::Test {
 protected:
  // The parent comes first because the control is created with its handle. The control gets an
  // empty rectangle and takes its size from the viewport. processEvents delivers the resize and
  // show events before a test starts.
  void SetUp() override {
    ASSERT_TRUE(owner.create(0, {0, 0, 640, 480}, 0));
    ASSERT_TRUE(ctrl.Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT | TVS_EDITLABELS,
                            {0, 0, 0, 0}, owner.handle(), 100));
    ctrl.InsertColumn(0, "Tree", -1, -1);
    ctrl.InsertColumn(1, "Value", -1, -1);
    ctrl.InsertColumn(2, "Type", -1, -1);
    ctrl.Send(TVM_SETEXTENDEDSTYLE, 0, TLXS_GRIDLINES | TLXS_ALTROWS | TLXS_CELLSELECT);
    view = std::make_unique<TreeListView>(ctrl);
    view->resize(320, 240);
    view->show();
    QApplication::processEvents();
  }
  // Goes in the reverse order of SetUp: the view was built on ctrl, and ctrl is a child of owner.
  void TearDown() override {
    view.reset();
    ctrl.destroy();
    owner.destroy();
  }
  // In a Qt mouse event the button is the one that changed and the buttons are those still down: b
  // on the press, none on the release.
  void click(const QPoint& p, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, p, view->viewport()->mapToGlobal(p), b, b, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, view->viewport()->mapToGlobal(p), b, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  }
  void press(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
  }
  // The middle of a row counted from the top of the view, so it hits the item with that row number
  // while nothing is scrolled.
  QPoint rowPoint(int x, int row) {
    const int h = static_cast<int>(ctrl.Send(TVM_GETITEMHEIGHT));
    return QPoint(x, ctrl.headerHeight() + row * h + h / 2);
  }

  Parent owner;
  CTreeListCtrl ctrl;
  std::unique_ptr<TreeListView> view;
};

TEST_F(ViewTest, TheViewportSizeAndTheHeaderFollowTheControl) {
  EXPECT_EQ(ctrl.clientWidth(), view->viewport()->width());
  EXPECT_EQ(ctrl.clientHeight(), view->viewport()->height());
  ASSERT_EQ(view->header()->count(), 3);
  int sum = 0;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(view->header()->sectionSize(c), ctrl.columnShownWidth(c));
    sum += ctrl.columnNominalWidth(c);
  }
  // The three columns, inserted with width -1, must add up to the full client width with no pixel
  // lost to rounding.
  EXPECT_EQ(sum, ctrl.clientWidth());
  view->header()->resizeSection(0, 150);
  EXPECT_EQ(ctrl.columnShownWidth(0), 150) << "dragging a divider goes to the control";
}

TEST_F(ViewTest, ClicksKeysAndScrollBarsReachTheControl) {
  std::vector<HTREEITEM> items;
  // 40 rows are more than a view 240 pixels high can show, which the scroll bar steps below need.
  for (int i = 0; i < 40; ++i) items.push_back(ctrl.InsertItem(QString("Channel %1").arg(i)));
  click(rowPoint(40, 1));
  EXPECT_EQ(ctrl.GetNextItem(0, TVGN_CARET), items[1]);
  press(view.get(), Qt::Key_Down);
  EXPECT_EQ(ctrl.GetNextItem(0, TVGN_CARET), items[2]);
  press(view.get(), Qt::Key_Right);
  EXPECT_EQ(ctrl.Send(TVM_GETNEXTITEM, TLGN_CARETCOLUMN), 1);
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  view->verticalScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd);
  // A page step moves by one row less than the visible count, so one row stays in sight.
  const int page = static_cast<int>(ctrl.Send(TVM_GETVISIBLECOUNT)) - 1;
  EXPECT_EQ(ctrl.verticalScroll().pos, page);
  EXPECT_EQ(view->verticalScrollBar()->value(), page);
  view->verticalScrollBar()->triggerAction(QScrollBar::SliderSingleStepSub);
  EXPECT_EQ(ctrl.verticalScroll().pos, page - 1);
  // The slider is not held down, so the signal a drag would send is emitted by hand.
  view->verticalScrollBar()->setSliderPosition(10);
  emit view->verticalScrollBar()->sliderMoved(10);
  EXPECT_EQ(ctrl.verticalScroll().pos, 10);
}

TEST_F(ViewTest, TheDeleteKeyIsPostedToTheParent) {
  const HTREEITEM a = ctrl.InsertItem("a");
  ctrl.Send(TVM_SELECTITEM, TVGN_CARET, a);
  press(view.get(), Qt::Key_Delete);
  EXPECT_TRUE(owner.deleteKeys.empty()) << "posted, not sent";
  orv::win::processPostedMessages();
  // The key reaches the parent when the posted messages are processed, with the selected item's
  // handle as the wParam.
  EXPECT_EQ(owner.deleteKeys, (std::vector<WPARAM>{a}));
  press(view.get(), Qt::Key_Down);
  orv::win::processPostedMessages();
  EXPECT_EQ(owner.deleteKeys.size(), 1u) << "other keys post nothing";
  // The wrapper answers TVN_KEYDOWN itself.
  EXPECT_TRUE(owner.of(TVN_KEYDOWN).empty());
}

TEST_F(ViewTest, TheLineEditorShowsAndAcceptsTheEdit) {
  const HTREEITEM a = ctrl.InsertItem("Pressure");
  ctrl.SetItemText(a, "1.0", 1);
  ASSERT_NE(ctrl.Send(TVM_EDITLABELW, 1, a), 0);
  ASSERT_TRUE(view->lineEditor()->isVisible());
  EXPECT_EQ(view->lineEditor()->text(), "1.0");
  // With the whole text selected, the typed 2 replaces 1.0 instead of being added to it.
  view->lineEditor()->selectAll();
  press(view->lineEditor(), Qt::Key_2, "2");
  press(view->lineEditor(), Qt::Key_Return);
  EXPECT_EQ(ctrl.GetItemText(a, 1), "2");
  EXPECT_FALSE(view->lineEditor()->isVisible());
  EXPECT_TRUE(ctrl.GetItemText(a, 7).isNull()) << "a column beyond the count";
}

TEST_F(ViewTest, TypingALetterOpensTheEditorShowingIt) {
  ASSERT_TRUE(ctrl.Send(TLM_SETCOLUMNEDIT, TLM_COLUMNEDIT(1, TLEK_EDIT, 0), 0));
  const HTREEITEM a = ctrl.InsertItem("Speed");
  ctrl.SetItemText(a, "10", 1);
  ctrl.Send(TLM_SELECTCELL, 1, a);
  // The key that opens the editor is also its first text: 7 replaces the old 10, and the next key
  // adds to it, giving 75.
  press(view.get(), Qt::Key_7, "7");
  ASSERT_TRUE(view->lineEditor()->isVisible());
  EXPECT_EQ(view->lineEditor()->text(), "7");
  press(view->lineEditor(), Qt::Key_5, "5");
  press(view->lineEditor(), Qt::Key_Return);
  EXPECT_EQ(ctrl.GetItemText(a, 1), "75");
}

TEST_F(ViewTest, TheComboEditorOffersTheColumnsChoices) {
  static const WCHAR choices[] = u"auto;manual;off";
  ASSERT_TRUE(ctrl.Send(TLM_SETCOLUMNEDIT, TLM_COLUMNEDIT(2, TLEK_LIST, 0, ';'), reinterpret_cast<LPARAM>(choices)));
  const HTREEITEM a = ctrl.InsertItem("Mode");
  ctrl.SetItemText(a, "manual", 2);
  ctrl.Send(TLM_SELECTCELL, 2, a);
  press(view.get(), Qt::Key_Return);
  ASSERT_TRUE(view->comboEditor()->isVisible());
  EXPECT_EQ(view->comboEditor()->count(), 3);
  EXPECT_EQ(view->comboEditor()->currentText(), "manual");
  // Index 2 is off in the list split at the semicolons. activated is the signal a user's choice
  // sends; Return then ends the edit.
  emit view->comboEditor()->activated(2);
  press(view->comboEditor(), Qt::Key_Return);
  EXPECT_EQ(ctrl.GetItemText(a, 2), "off");
  EXPECT_FALSE(view->comboEditor()->isVisible());
}

}  // namespace
}  // namespace orv::treelist::test
