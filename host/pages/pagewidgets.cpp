#include "host/pages/pagewidgets.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "host/pages/basic.h"
#include "platform/win/paint.h"

namespace orv::pages {

namespace {

// Whether r meets one of the rectangles of a region. A region's rectangles
// lie in bands from the top down, so the search starts at the first band
// that reaches down to r.
bool Meets(std::span<const QRect> region, const QRect& r) {
    auto it = std::partition_point(region.begin(), region.end(),
                                   [&](const QRect& band) { return band.bottom() < r.top(); });
    for (; it != region.end() && it->top() <= r.bottom(); ++it)
        if (it->intersects(r)) return true;
    return false;
}

bool HasChildWidgets(const QWidget* w) {
    const QObjectList& kids = w->children();
    return std::any_of(kids.begin(), kids.end(), [](const QObject* o) { return o->isWidgetType(); });
}

}  // namespace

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

PageCanvas::~PageCanvas() { LetControlsPaintThemselves(); }

void PageCanvas::paintEvent(QPaintEvent* e) {
    repaints_.clear();
    QPainter painter(this);
    view_.PaintView(painter, e->rect());
    DrawControls(painter, *e);
}

// Which controls the canvas draws. Qt paints the canvas first and its
// children after it, bottom first; the canvas draws its controls in its own
// paint, so it may draw a control only where no widget that paints itself
// lies under it: a control with widgets of its own (a list, a chart inside
// it), any other widget, or a control already left to itself. All the
// others it draws, bottom first, each clipped to its own rectangle.
void PageCanvas::SortControls() {
    sortingPending_ = false;
    std::unordered_map<const QWidget*, COleControl*> controls;
    for (orv::win::HWND h : view_.children())
        if (auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(h)); c && c->existingWidget())
            controls.emplace(c->existingWidget(), c);
    std::vector<QRect> selfPainted;
    const std::vector<Drawn> before = std::move(drawn_);
    drawn_.clear();
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w->isHidden()) continue;
        const QRect area = w->geometry();
        const auto control = controls.find(w);
        const bool drawn = control != controls.end() && !HasChildWidgets(w) &&
                           std::none_of(selfPainted.begin(), selfPainted.end(),
                                        [&](const QRect& r) { return r.intersects(area); });
        if (drawn)
            drawn_.push_back({w, control->second});
        else
            selfPainted.push_back(area);
        if (control != controls.end() && (orv::win::DrawnBy(*control->second) == this) != drawn) {
            orv::win::SetDrawnByParent(*control->second, drawn ? this : nullptr);
            update(area);
        }
    }
    // A control that left the canvas (or hides) paints itself again.
    std::unordered_set<const QWidget*> still;
    for (const Drawn& d : drawn_) still.insert(d.widget.data());
    for (const Drawn& d : before)
        if (d.widget && !still.count(d.widget.data()) && orv::win::DrawnBy(*d.control) == this)
            orv::win::SetDrawnByParent(*d.control, nullptr);
}

std::vector<COleControl*> PageCanvas::drawnControls() const {
    std::vector<COleControl*> out;
    for (const Drawn& d : drawn_)
        if (d.widget) out.push_back(d.control);
    return out;
}

void PageCanvas::LetControlsPaintThemselves() {
    for (const Drawn& d : drawn_)
        if (d.widget && orv::win::DrawnBy(*d.control) == this) orv::win::SetDrawnByParent(*d.control, nullptr);
    drawn_.clear();
}

void PageCanvas::ScheduleSorting() {
    if (sortingPending_) return;
    sortingPending_ = true;
    // Once for all the changes of this turn (a scroll moves every control).
    QMetaObject::invokeMethod(this, [this] { if (sortingPending_) SortControls(); }, Qt::QueuedConnection);
}

void PageCanvas::childEvent(QChildEvent* e) {
    QWidget::childEvent(e);
    if (!e->child()->isWidgetType()) return;
    if (e->added()) e->child()->installEventFilter(this);
    if (e->removed()) e->child()->removeEventFilter(this);
    if (e->added() || e->removed()) ScheduleSorting();
}

bool PageCanvas::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
    case QEvent::Destroy:
        // Qt repaints nothing where a widget with its updates off comes,
        // goes or rises (only what it leaves of the parent): the page
        // repaints the place of a control it draws.
        if (auto* w = static_cast<QWidget*>(watched); !w->updatesEnabled()) update(w->geometry());
        ScheduleSorting();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        ScheduleSorting();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

void PageCanvas::repaintChild(QWidget* child) {
    QRect area = child->geometry();
    auto grown = [&](const QRect& r) {
        const QRect u = r.united(area);
        return qint64(u.width()) * u.height() - qint64(r.width()) * r.height();
    };
    if (std::any_of(repaints_.begin(), repaints_.end(), [&](const QRect& r) { return r.contains(area); })) {
        // Already asked for.
    } else if (repaints_.size() < kRepaintAreas) {
        repaints_.push_back(area);
    } else {
        auto best = std::min_element(repaints_.begin(), repaints_.end(),
                                     [&](const QRect& a, const QRect& b) { return grown(a) < grown(b); });
        *best = best->united(area);
        area = *best;
    }
    update(area);
}

void PageCanvas::DrawControls(QPainter& painter, const QPaintEvent& e) {
    const QRegion& region = e.region();
    const std::span<const QRect> rects(region.begin(), region.end());
    for (const Drawn& d : drawn_) {
        QWidget* w = d.widget.data();
        if (!w || w->isHidden() || w->parentWidget() != this || orv::win::DrawnBy(*d.control) != this) continue;
        const QRect area = w->geometry();
        if (!Meets(rects, area)) continue;
        // As the control's own widget would begin its painter.
        painter.save();
        painter.translate(area.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), area.size()), Qt::IntersectClip);
        painter.setFont(w->font());
        painter.setPen(w->palette().color(w->foregroundRole()));
        painter.setBackground(w->palette().brush(w->backgroundRole()));
        const QRect invalid = e.rect().intersected(area).translated(-area.topLeft());
        d.control->paintInto(painter, {invalid.left(), invalid.top(), invalid.right() + 1, invalid.bottom() + 1});
        painter.restore();
    }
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
