#include "host/treelist/treelistview.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolTip>
#include <QWheelEvent>

namespace orv::treelist {

using orv::win::MAKELPARAM;
using orv::win::SendMessage;

namespace {

int virtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default:
      if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
      if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
      return 0;
  }
}

}  // namespace

TreeListView::TreeListView(TreeList& control, QWidget* parent) : QAbstractScrollArea(parent), control_(control) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  headerModel_ = new QStandardItemModel(this);
  header_ = new QHeaderView(Qt::Horizontal, viewport());
  header_->setModel(headerModel_);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setStretchLastSection(false);
  header_->setSectionsClickable(true);
  connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (syncing_) return;
    if (!control_.trackColumn(column, width)) headerChanged();
  });
  connect(header_, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
    send(WM_SETFOCUS);
    control_.fitColumn(column);
  });
  auto headerNotify = [this](int code, int column) {
    struct {
      NMHDR hdr;
      int item;
      int button;
      void* pitem;
    } nm{};
    nm.hdr.hwndFrom = control_.handle();
    nm.hdr.idFrom = static_cast<std::uintptr_t>(control_.controlId());
    nm.hdr.code = code;
    nm.item = column;
    send(WM_SETFOCUS);
    if (control_.parent())
      SendMessage(control_.parent(), WM_NOTIFY, static_cast<WPARAM>(control_.controlId()), reinterpret_cast<LPARAM>(&nm));
  };
  connect(header_, &QHeaderView::sectionClicked, this, [headerNotify](int c) { headerNotify(HDN_ITEMCLICKW, c); });
  connect(header_, &QHeaderView::sectionDoubleClicked, this,
          [headerNotify](int c) { headerNotify(HDN_ITEMDBLCLICKW, c); });

  lineEdit_ = new QLineEdit(viewport());
  lineEdit_->hide();
  lineEdit_->installEventFilter(this);
  connect(lineEdit_, &QLineEdit::textEdited, this, [this](const QString& t) { syncEditorText(t); });
  combo_ = new QComboBox(viewport());
  combo_->hide();
  combo_->installEventFilter(this);
  connect(combo_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (!syncing_ && control_.editor()) control_.editor()->chooseEntry(index);
  });
  connect(combo_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!syncing_) syncEditorText(t);
  });

  // Arrow and page clicks become the scroll codes; the control decides where
  // the bar ends up.
  auto scrollAction = [this](QScrollBar* bar, UINT message, int action) {
    int code;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
      case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
      case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
      case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
      default: return;
    }
    send(message, static_cast<WPARAM>(code));
    const ScrollInfo info = message == WM_VSCROLL ? control_.verticalScroll() : control_.horizontalScroll();
    bar->setSliderPosition(info.pos);
  };
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this, scrollAction](int action) { scrollAction(verticalScrollBar(), WM_VSCROLL, action); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this, scrollAction](int action) { scrollAction(horizontalScrollBar(), WM_HSCROLL, action); });
  connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
    control_.setScrollTrack(true, value);
    send(WM_VSCROLL, static_cast<WPARAM>(SB_THUMBTRACK) | (static_cast<WPARAM>(value & 0xFFFF) << 16));
  });
  connect(horizontalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
    control_.setScrollTrack(false, value);
    send(WM_HSCROLL, static_cast<WPARAM>(SB_THUMBTRACK) | (static_cast<WPARAM>(value & 0xFFFF) << 16));
  });

  control_.setViewSink(this);
  headerChanged();
  scrollBarsChanged();
}

TreeListView::~TreeListView() { control_.setViewSink(nullptr); }

LRESULT TreeListView::send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(control_.handle(), message, wParam, lParam);
}

WPARAM TreeListView::keyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const {
  WPARAM flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

void TreeListView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  control_.paint(p, event->rect());
}

void TreeListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const QSize s = viewport()->size();
  send(orv::win::WM_SIZE, 0, MAKELPARAM(s.width(), s.height()));
  headerChanged();
}

void TreeListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const WPARAM flags = keyFlags(event->modifiers(), event->buttons());
  if (event->button() == Qt::LeftButton) send(WM_LBUTTONDOWN, flags, MAKELPARAM(pt.x(), pt.y()));
  else if (event->button() == Qt::RightButton) send(WM_RBUTTONDOWN, flags, MAKELPARAM(pt.x(), pt.y()));
}

void TreeListView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const WPARAM flags = keyFlags(event->modifiers(), event->buttons());
  if (event->button() == Qt::LeftButton) send(WM_LBUTTONUP, flags, MAKELPARAM(pt.x(), pt.y()));
  else if (event->button() == Qt::RightButton) send(WM_RBUTTONUP, flags, MAKELPARAM(pt.x(), pt.y()));
}

void TreeListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const WPARAM flags = keyFlags(event->modifiers(), event->buttons());
  if (event->button() == Qt::LeftButton) send(WM_LBUTTONDBLCLK, flags, MAKELPARAM(pt.x(), pt.y()));
  else if (event->button() == Qt::RightButton) send(WM_RBUTTONDBLCLK, flags, MAKELPARAM(pt.x(), pt.y()));
}

void TreeListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  send(WM_MOUSEMOVE, keyFlags(event->modifiers(), event->buttons()), MAKELPARAM(pt.x(), pt.y()));
}

void TreeListView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  const WPARAM flags = keyFlags(event->modifiers(), event->buttons()) |
                       (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16);
  if (send(WM_MOUSEWHEEL, flags, 0)) event->accept(); else event->ignore();
}

void TreeListView::keyPressEvent(QKeyEvent* event) {
  control_.setKeyModifiers(event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
  const int vk = virtualKey(event->key());
  if (vk) send(WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    for (QChar c : text) send(WM_CHAR, c.unicode(), 1);
  if (vk) send(WM_KEYUP, static_cast<WPARAM>(vk), 1);
  control_.setKeyModifiers(false, false);
  event->accept();
}

void TreeListView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  send(WM_SETFOCUS);
}

void TreeListView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  if (lineEdit_->hasFocus() || combo_->hasFocus()) return;
  send(WM_KILLFOCUS);
}

void TreeListView::scrollContentsBy(int, int) {
  // The control scrolls itself through WM_VSCROLL and WM_HSCROLL.
}

bool TreeListView::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == lineEdit_ || watched == combo_) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int vk = virtualKey(key->key());
    TreeListEditor* e = control_.editor();
    if (e && (vk == VK_RETURN || vk == VK_ESCAPE || ((control_.extendedStyle() & TLXS_EDITARROWS) &&
                                                     (vk == VK_UP || vk == VK_DOWN)))) {
      e->pressKey(vk);
      setFocus();
      return true;
    }
  }
  if ((watched == lineEdit_ || watched == combo_) && event->type() == QEvent::FocusOut) {
    if (control_.editor() && control_.editedItem() && !combo_->view()->isVisible())
      SendMessage(control_.editor()->handle(), WM_KILLFOCUS);
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void TreeListView::syncEditorText(const QString& text) {
  TreeListEditor* e = control_.editor();
  if (!e || syncing_ || e->text() == text) return;
  e->replaceText(text);
}

// ---- ViewSink ------------------------------------------------------------------------------

void TreeListView::invalidate(const QRect& rect) { viewport()->update(rect); }

void TreeListView::scrollBarsChanged() {
  const ScrollInfo v = control_.verticalScroll();
  const ScrollInfo h = control_.horizontalScroll();
  QScrollBar* vs = verticalScrollBar();
  QScrollBar* hs = horizontalScrollBar();
  vs->setRange(v.min, std::max(v.min, v.max - v.page + 1));
  vs->setPageStep(std::max(1, v.page));
  vs->setValue(v.pos);
  hs->setRange(h.min, std::max(h.min, h.max - h.page + 1));
  hs->setPageStep(std::max(1, h.page));
  hs->setSingleStep(16);
  hs->setValue(h.pos);
}

void TreeListView::headerChanged() {
  syncing_ = true;
  const int n = control_.columnCount();
  if (headerModel_->columnCount() != n) headerModel_->setColumnCount(n);
  for (int c = 0; c < n; ++c) {
    headerModel_->setHeaderData(c, Qt::Horizontal, control_.columnText(c));
    const int align = control_.columnAlignment(c);
    headerModel_->setHeaderData(c, Qt::Horizontal,
                                QVariant::fromValue(Qt::Alignment(align == 1 ? Qt::AlignHCenter
                                                                  : align == 2 ? Qt::AlignRight
                                                                               : Qt::AlignLeft) |
                                                    Qt::AlignVCenter),
                                Qt::TextAlignmentRole);
    header_->resizeSection(c, control_.columnShownWidth(c));
  }
  const int hh = control_.headerHeight();
  header_->setVisible(n > 0 && hh > 0);
  header_->setGeometry(-control_.horizontalScroll().pos, 0, viewport()->width() + control_.horizontalScroll().pos, hh);
  syncing_ = false;
}

void TreeListView::editorChanged() {
  TreeListEditor* e = control_.editor();
  const bool open = e && control_.editedItem() && e->isVisible();
  syncing_ = true;
  if (!open) {
    const bool hadFocus = lineEdit_->hasFocus() || combo_->hasFocus();
    lineEdit_->hide();
    combo_->hide();
    if (hadFocus) setFocus();
    syncing_ = false;
    return;
  }
  const QRect r = control_.editorRect();
  if (e->kind() == 0) {
    combo_->hide();
    lineEdit_->setFont(control_.font());
    lineEdit_->setGeometry(r);
    lineEdit_->setText(e->text());
    lineEdit_->setSelection(e->selectionStart(), e->selectionEnd() - e->selectionStart());
    lineEdit_->show();
    lineEdit_->setFocus();
  } else {
    lineEdit_->hide();
    combo_->clear();
    combo_->setEditable(e->kind() == 1);
    combo_->addItems(e->choices());
    combo_->setCurrentIndex(e->currentChoice());
    if (e->kind() == 1) combo_->setEditText(e->text());
    combo_->setGeometry(r.left(), r.top() - 1, r.width(), combo_->sizeHint().height());
    combo_->show();
    combo_->setFocus();
    if (e->dropped()) combo_->showPopup();
  }
  syncing_ = false;
}

void TreeListView::tooltipChanged() {
  const QString text = control_.tooltipText();
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(viewport()->mapToGlobal(control_.tooltipPos()), text, viewport());
}

}  // namespace orv::treelist
