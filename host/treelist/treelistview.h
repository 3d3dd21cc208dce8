// TreeListView: the tree-list control on screen. A scroll area whose
// viewport shows what the control paints, with a header for the columns,
// the control's scroll bars, its tooltip and its in-place editor. Every user
// action becomes the window message the control expects.
#pragma once

#include "host/treelist/treelist.h"

#include <QAbstractScrollArea>

class QComboBox;
class QHeaderView;
class QLineEdit;
class QStandardItemModel;

namespace orv::treelist {

class TreeListView : public QAbstractScrollArea, private ViewSink {
  Q_OBJECT

 public:
  // Shows control (which must outlive the view, or be destroyed with it).
  explicit TreeListView(TreeList& control, QWidget* parent = nullptr);
  ~TreeListView() override;

  TreeList& control() { return control_; }
  QHeaderView* header() const { return header_; }
  QLineEdit* lineEditor() const { return lineEdit_; }
  QComboBox* comboEditor() const { return combo_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ViewSink
  void invalidate(const QRect& rect) override;
  void scrollBarsChanged() override;
  void headerChanged() override;
  void editorChanged() override;
  void tooltipChanged() override;

  LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  WPARAM keyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const;
  void syncEditorText(const QString& text);

  TreeList& control_;
  QHeaderView* header_ = nullptr;
  QStandardItemModel* headerModel_ = nullptr;
  QLineEdit* lineEdit_ = nullptr;
  QComboBox* combo_ = nullptr;
  bool syncing_ = false;
};

}  // namespace orv::treelist
