#include "host/pages/pagewidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "host/pages/basic.h"

namespace orv::pages {

PageScrollArea::PageScrollArea(CBasic& view) : view_(view) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void PageScrollArea::scrollContentsBy(int dx, int dy) { view_.OnScrolled(dx, dy); }

void PageScrollArea::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    view_.OnViewportResized(viewport()->width(), viewport()->height());
}

bool PageScrollArea::viewportEvent(QEvent* e) {
    // The canvas covers the viewport and paints the page itself.
    if (e->type() == QEvent::Paint) return true;
    return QAbstractScrollArea::viewportEvent(e);
}

PageCanvas::PageCanvas(CBasic& view) : view_(view) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageCanvas::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    view_.PaintView(painter, e->rect());
}

void PageCanvas::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton)
        view_.OnLButtonDown(p.x(), p.y());
    else if (e->button() == Qt::RightButton)
        view_.OnRButtonDown(p.x(), p.y());
}

void PageCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    view_.OnMouseMove(p.x(), p.y());
}

void PageCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    view_.OnLButtonUp(p.x(), p.y());
}

void PageCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    view_.OnLButtonDblClk(p.x(), p.y());
}

void PageCanvas::keyPressEvent(QKeyEvent* e) {
    if (const int key = VirtualKeyOf(e->key())) view_.OnKeyDown(key);
}

void PageCanvas::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    if (const int key = VirtualKeyOf(e->key())) view_.OnKeyUp(key);
}

void PageCanvas::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    view_.OnFocusLost();
}

FeedbackOverlay::FeedbackOverlay(CBasic& view, QWidget* canvas) : QWidget(canvas), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(canvas->rect());
    hide();
}

void FeedbackOverlay::refresh() {
    const bool needed = !view_.focusRects().empty() || view_.flashFill() != 0;
    if (needed) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    } else if (isVisible()) {
        hide();
    }
}

void FeedbackOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const std::uint32_t fill = view_.flashFill()) {
        if (ComponentRecord* r = view_.model().Record(view_.flashIndex); r && r->control && r->control->handle()) {
            const auto w = r->control->rect();
            painter.fillRect(QRect(w.left, w.top, w.width(), w.height()),
                             QColor(int((fill >> 16) & 0xFF), int((fill >> 8) & 0xFF), int(fill & 0xFF)));
        }
    }
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const ModelRect& r : view_.focusRects())
        painter.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}

int VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default:
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
        return 0;
    }
}

}  // namespace orv::pages
