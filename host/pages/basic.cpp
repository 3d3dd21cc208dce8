/*
 * Runs the window of one page inside a Qt scroll area and turns pointer, timer and component
 * events into changes of the model's records. An event from a component enters through the sink,
 * which offers it to several receivers until one takes it. A press starts a drag or a selection
 * band, each move picks a handle and reshapes the grabbed records, and SelectInBand turns a band
 * into a selection. Selection and drag flags live in the model and the handle code in the page
 * context, not in the view. CreateView has to succeed before the window, canvas and overlay exist.
 */
#include "host/pages/basic.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "host/pages/linkmaker.h"
#include "host/pages/pagewidgets.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::win::HWND;

namespace orv::pages {

// Puts the edges in order, so a rectangle dragged across its opposite side stays usable: {30, 5,
// 10, 20} becomes {10, 5, 30, 20}.
ModelRect NormalizeRect(const ModelRect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// ---- the event sink --------------------------------------------------------------------------

class CBasic::Sink : public orv::com::Dispatch {
public:
    explicit Sink(CBasic* view) : view_(view) {}
    // The sink is reference counted and may outlive its view. Once the pointer is cut, later
    // events are answered with DISP_E_MEMBERNOTFOUND instead of reaching a destroyed view.
    void forget() { view_ = nullptr; }
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*,
                             unsigned*) override {
        if (!view_) return orv::com::DISP_E_MEMBERNOTFOUND;
        if (args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
        // The first argument names the control and the rest belong to the event itself. An id that
        // cannot be converted becomes 0.
        const int controlId = args[0].to<std::int32_t>().value_or(0);
        const auto params = args.subspan(1);
        // The order decides who wins: the handler set from outside, then the link start on a
        // design view, then the view's own OnComponentEvent, and last the component sink. The
        // first to accept an event ends the search.
        if (view_->eventHandler_ && view_->eventHandler_->handleEvent(*view_, controlId, id, params))
            return orv::com::S_OK;
        if (id == EV_BeginLinkFromPin && view_->isDesignView()) {
            // A link event with too few parameters is taken and dropped, so no later receiver sees
            // it.
            if (params.size() < 7) return orv::com::S_OK;
            // Reads one parameter as a 32-bit integer, with 0 for a value that does not convert.
            // The window handle travels in the same way.
            auto I = [&](std::size_t i) { return params[i].to<std::int32_t>().value_or(0); };
            view_->OnBeginLinkFromPin(I(0), I(1), HWND(I(2)), I(3), I(4), I(5), I(6));
            return orv::com::S_OK;
        }
        if (view_->OnComponentEvent(controlId, id, params)) return orv::com::S_OK;
        if (view_->componentSink_ && view_->componentSink_->handle(controlId, id, params)) return orv::com::S_OK;
        return orv::com::DISP_E_MEMBERNOTFOUND;
    }

private:
    // Not owned; null after forget().
    CBasic* view_;
};

// ---- construction ------------------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(CBasic, orv::win::Window)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CBasic::OnTimer)
ORV_ON_MESSAGE(orv::win::WM_SIZE, &CBasic::OnSizeMessage)
ORV_ON_MESSAGE(WM_ORV_SELECT_COMPONENT, &CBasic::OnSelectComponent)
ORV_ON_MESSAGE(WM_ORV_DESTROY_COMPONENT, &CBasic::OnDestroyComponent)
ORV_ON_MESSAGE(WM_ORV_CAPTION_CHANGED, &CBasic::OnCaptionChanged)
ORV_ON_MESSAGE(WM_ORV_PROGRAM_ERROR, &CBasic::OnProgramError)
ORV_END_MESSAGE_MAP()

CBasic::CBasic(PageContext& context, bool operatorView)
    : operatorFlag(operatorView), ownOperator_(operatorView), context_(context) {
    sink_ = orv::com::Ref<Sink>(new Sink(this));
    // The kind given to the sink is fixed here, while operatorFlag may differ from it for a time;
    // ownOperator_ keeps the real kind.
    componentSink_ = std::make_unique<orv::sink::ComponentEventSink>(
        context.model, operatorView ? orv::sink::ViewKind::Operator : orv::sink::ViewKind::Design, *this,
        context.sinkHost);
}

CBasic::~CBasic() {
    // The sink is cut off before the window is destroyed, so an event raised during the teardown
    // no longer enters this object.
    if (sink_) sink_->forget();
    destroy();
    // The canvas is a child of the area's viewport after CreateView, so Qt deletes it along with
    // the area.
    delete area_.data();
}

void CBasic::postNcDestroy() {
    // The window is gone, so the remembered control handles and the drawn rectangles have no
    // meaning any more.
    controls_.clear();
    focusRects_.clear();
}

bool CBasic::CreateView(HWND frameWindow, CChildFrame* frame) {
    area_ = new PageScrollArea(*this);
    canvas_ = new PageCanvas(*this);
    // The 1 by 1 size is only a start; moveWindow below gives the window the size of the viewport.
    // The canvas has no parent yet, so a failure must delete it here, while the scroll area is
    // left to the destructor.
    if (!create(frameWindow, {0, 0, 1, 1}, 0, isDesignView() ? "design" : "operate")) {
        delete canvas_.data();
        return false;
    }
    frame_ = frame;
    // The canvas mirrors this window; it lives in the scroll area's viewport.
    attachWidget(canvas_);
    canvas_->setParent(area_->viewport());
    overlay_ = new FeedbackOverlay(*this, canvas_);
    const QSize viewport = area_->viewport()->size();
    moveWindow({0, 0, viewport.width(), viewport.height()});
    // Creation clears the shared selection and marks the project modified.
    for (std::int32_t i : model().selection)
        if (ComponentRecord* r = model().Record(i)) r->selected = false;
    // A selection is kept twice, as a flag in each record and as this list of indices, and both
    // have to be cleared together.
    model().selection.clear();
    model().SetModified(true);
    currentCursor = classCursor = Qt::ArrowCursor;
    return true;
}

QAbstractScrollArea* CBasic::scrollArea() const { return area_.data(); }
QWidget* CBasic::canvas() const { return canvas_.data(); }
// A sink set from outside replaces the view's own one completely.
orv::com::Dispatch* CBasic::eventSink() { return externalSink_ ? externalSink_ : sink_.get(); }

// Without a scroll area, as before CreateView, the position counts as 0.
int CBasic::scrollX() const { return area_ ? area_->horizontalScrollBar()->value() : 0; }
int CBasic::scrollY() const { return area_ ? area_->verticalScrollBar()->value() : 0; }

void CBasic::addControlWindow(HWND w) {
    // Null and windows already listed are passed over, so a window appears once however often it
    // is added.
    if (w && std::find(controls_.begin(), controls_.end(), w) == controls_.end()) controls_.push_back(w);
    // The live controls of an operator page are shown; a design page draws its own boxes.
    if (ownOperator_)
        if (auto* control = orv::win::FromHandle(w)) control->showWindow(true);
    // A control just shown could cover the feedback, so a visible overlay is brought to the front
    // again.
    if (overlay_ && overlay_->isVisible()) overlay_->raise();
}

void CBasic::removeControlWindow(HWND w) {
    std::erase(controls_, w);
    // The shared buffers the component borrowed go with it.
    if (componentSink_ && w) componentSink_->ComponentClosed(w);
}

// ---- what the event sink asks of the view -----------------------------------------------------

std::vector<CBasic*> CBasic::PageViews() {
    // Finds the page that has this view on either side and returns the views present there, design
    // before operator. The setters below use it to keep both sides of a page alike. A view that is
    // on no page gets just itself.
    for (const PageRecord& p : model().pages) {
        if (p.designView != this && p.operatorView != this) continue;
        std::vector<CBasic*> views;
        for (PageView* v : {p.designView, p.operatorView})
            if (auto* b = dynamic_cast<CBasic*>(v)) views.push_back(b);
        return views;
    }
    return {this};
}

void CBasic::SetGridVisible(bool show) {
    for (CBasic* v : PageViews()) {
        v->gridSwitch = show;
        // The full form of Invalidate also drops the focus rectangles drawn so far.
        v->Invalidate(true);
    }
}

void CBasic::SetGridColor(COLORREF colour) {
    for (CBasic* v : PageViews()) {
        v->gridColor_ = colour;
        v->Invalidate(true);
    }
}

void CBasic::SetPageBackColor(COLORREF colour) {
    for (CBasic* v : PageViews()) {
        v->SetBackColor(colour);
        v->Invalidate(true);
    }
}

void CBasic::LinkStarted(int, int) { Invalidate(); }

void CBasic::OnBeginLinkFromPin(int x, int y, HWND window, std::int32_t uniqueIdent, int pinType, int direction,
                                int pin) {
    CCommon& m = model();
    const int index = m.FindComponentByIdent(uniqueIdent);
    CLinkMaker maker(m);
    // The link is reported as started only when the maker accepts it. The record index is looked
    // up from the component's identifier, since the event carries no index.
    if (maker.Start(this, float(x), float(y), window, uniqueIdent, index, pinType, direction, pin))
        LinkStarted(index, pin);
}

void CBasic::LastRightClick(int& x, int& y) {
    x = rightClickPoint.x();
    y = rightClickPoint.y();
}

// ---- records -------------------------------------------------------------------------------------

bool CBasic::IsValidComponent(int index) {
    // The test the other record methods rely on: the index is in range, and the record, its
    // control and a live window all exist. A record whose window was destroyed counts as invalid.
    if (model().components.empty() || index < 0 || index >= model().RecordCount()) return false;
    ComponentRecord* r = model().Record(index);
    return r && r->control && r->control->handle() && orv::win::IsWindow(r->control->handle());
}

bool CBasic::IsComponentEnabled(int index) {
    // The order of the two tests matters, as the control may be touched only for a valid index.
    return IsValidComponent(index) && model().Record(index)->control->GetEnabled();
}

ComponentRecord* CBasic::GetComponentRecord(int index) {
    return IsValidComponent(index) ? model().Record(index) : nullptr;
}

COleControl* CBasic::GetComponentWindow(int index) {
    return IsValidComponent(index) ? model().Record(index)->control.get() : nullptr;
}

bool CBasic::IsOnThisView(int index) {
    // Records of several views share one model, so the parent window of the control tells which
    // view it stands on.
    return IsValidComponent(index) && handle() && model().Record(index)->control->parent() == handle();
}

void CBasic::OnLButtonUp(int, int) {}
void CBasic::OnKeyDown(int) {}
void CBasic::OnKeyUp(int) {}
void CBasic::FindTwinView(int index, bool) {
    // The callback is optional; without it the call has no effect.
    if (context_.findTwinView) context_.findTwinView(*this, index);
}

// ---- coordinates ---------------------------------------------------------------------------------

ModelRect CBasic::OffsetRectByScroll(const ModelRect& r, bool toWindow) {
    // Only in operator mode does the scroll position count; otherwise the rectangle comes back
    // unchanged. Scrolled by 100 and 40, the page rectangle {150, 60, 250, 110} becomes {50, 20,
    // 150, 70} in the window, and the other direction undoes it.
    storedScrollX_ = operatorFlag ? scrollX() : 0;
    storedScrollY_ = operatorFlag ? scrollY() : 0;
    const int dx = toWindow ? -storedScrollX_ : storedScrollX_;
    const int dy = toWindow ? -storedScrollY_ : storedScrollY_;
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

ModelRect CBasic::InflateRectBy(const ModelRect& r, int n) { return {r.left - n, r.top - n, r.right + n, r.bottom + n}; }

QPoint CBasic::SnapPointToGrid(QPoint p, int s) {
    // A step of zero or less means no grid and also keeps the remainder below from dividing by
    // zero.
    if (s <= 0) return p;
    auto snap = [s](int c) {
        const int rest = c % s;  // signed: truncates towards zero
        // Exactly half a step goes down: with a step of 10, 15 becomes 10 and 16 becomes 20. A
        // negative remainder is never above half, so -16 becomes -10.
        return c - rest + (rest > s / 2 ? s : 0);
    };
    return {snap(p.x()), snap(p.y())};
}

void CBasic::SetPageScrollSizes(QSize total, QSize page, QSize line) {
    // A page without any size is taken as 1 by 1.
    if (total.width() == 0 && total.height() == 0) total = {1, 1};
    total_ = total;
    pageStep_ = page;
    lineStep_ = line;
    UpdateScrollBars();
}

void CBasic::UpdateScrollBars() {
    auto positive = [](QSize s) { return QSize(std::abs(s.width()), std::abs(s.height())); };
    QSize page = positive(pageStep_), line = positive(lineStep_);
    // A step left at zero is derived from the page: a width of 2000 gives a page step of 200 and a
    // line step of 20.
    if (page.width() == 0) page.setWidth(total_.width() / 10);
    if (page.height() == 0) page.setHeight(total_.height() / 10);
    if (line.width() == 0) line.setWidth(page.width() / 10);
    if (line.height() == 0) line.setHeight(page.height() / 10);
    if (!area_) return;
    const QSize viewport = area_->viewport()->size();
    QScrollBar* h = area_->horizontalScrollBar();
    QScrollBar* v = area_->verticalScrollBar();
    // The range is what does not fit: 2000 wide in a viewport of 800 scrolls from 0 to 1200, and a
    // page that fits does not scroll at all.
    h->setRange(0, std::max(0, total_.width() - viewport.width()));
    v->setRange(0, std::max(0, total_.height() - viewport.height()));
    // A page step never exceeds the viewport, so nothing is skipped unseen, and never falls below
    // 1, even where the division by 10 gave 0.
    h->setPageStep(std::max(1, std::min(page.width(), viewport.width())));
    v->setPageStep(std::max(1, std::min(page.height(), viewport.height())));
    h->setSingleStep(std::max(1, line.width()));
    v->setSingleStep(std::max(1, line.height()));
    Invalidate(true);
}

void CBasic::OnScrolled(int dx, int dy) {
    // The children move with the page; the controls created here repaint.
    for (HWND child : children())
        if (auto* w = orv::win::FromHandle(child)) {
            const auto r = w->rect();
            // The two zeros are no size: SWP_NOSIZE makes the call ignore them and only move the
            // window.
            w->setWindowPos(orv::win::HWND_TOP, r.left + dx, r.top + dy, 0, 0,
                            orv::win::SWP_NOSIZE | orv::win::SWP_NOZORDER | orv::win::SWP_NOACTIVATE);
        }
    for (HWND w : controls_)
        if (auto* c = dynamic_cast<COleControl*>(orv::win::FromHandle(w))) c->InvalidateControl();
    Invalidate();
}

void CBasic::OnViewportResized(int width, int height) {
    // Before the window exists there is nothing to move, but the scroll bars still follow the new
    // viewport.
    if (handle()) moveWindow({0, 0, width, height});
    UpdateScrollBars();
}

LRESULT CBasic::OnSizeMessage(WPARAM, LPARAM) {
    // Keeps the overlay exactly over the canvas whenever the window's size changes.
    if (overlay_ && canvas_) overlay_->setGeometry(canvas_->rect());
    return 0;
}

// ---- cursors, focus and feedback ---------------------------------------------------------------

void CBasic::ApplyClassCursor(Qt::CursorShape shape) {
    // Changes only the cursor now shown. SetViewCursor also sets currentCursor, to which
    // UpdateSelectionHandles returns when the pointer is away from the component.
    classCursor = shape;
    if (canvas_) canvas_->setCursor(shape);
}

void CBasic::SetViewCursor(Qt::CursorShape shape) {
    currentCursor = shape;
    ApplyClassCursor(shape);
}

void CBasic::ReleaseCursorClip() { cursorClip = {0, 0, 6500, 6500}; }

void CBasic::OnFocusLost() {
    // Once the focus is elsewhere the release of a key may never arrive, and a flag left set would
    // make later bands add to the selection.
    ctrlHeld = shiftHeld = false;
    ApplyClassCursor(Qt::ArrowCursor);
}

// Works as a switch: drawing the same rectangle a second time removes it. A caller takes an
// outline away by passing exactly the values it drew.
void CBasic::DrawFocusRect(const ModelRect& r) {
    auto it = std::find(focusRects_.begin(), focusRects_.end(), r);
    if (it != focusRects_.end())
        focusRects_.erase(it);
    else
        focusRects_.push_back(r);
    if (overlay_) overlay_->refresh();
}

void CBasic::ClearFocusRects() {
    focusRects_.clear();
    placementOutline = {};
    if (overlay_) overlay_->refresh();
}

void CBasic::Invalidate(bool erase) {
    // With erase set the feedback rectangles are lost, so code in the middle of a drag uses the
    // plain form.
    if (erase) ClearFocusRects();
    if (canvas_) canvas_->update();
}

// ---- handles and dragging -------------------------------------------------------------------------

void CBasic::UpdateSelectionHandles(int x, int y) {
    CCommon& m = model();
    // The cast turns a negative index into a huge one, so the comparison with the size also
    // rejects "none".
    const auto focused = static_cast<std::size_t>(m.grabbedSelectionIndex);
    // DragFeedback sets secondDrag, and from then on the handle is not chosen again. Otherwise a
    // drag could change from moving to resizing when the pointer crosses another zone.
    const bool usable = !m.secondDrag && focused < m.selection.size() && IsOnThisView(m.selection[focused]);
    if (usable) {
        ComponentRecord& r = *m.Record(m.selection[focused]);
        const ModelRect c = OffsetRectByScroll(WorkRect(r), true);
        const int L = c.left, T = c.top, R = c.right, B = c.bottom;
        // The zones lie around the component's rectangle in window coordinates. For {100, 100,
        // 200, 160} the inner zone is {102, 102, 198, 158} and the right edge {200, 110, 206,
        // 160}.
        handles[kInner] = {L + 2, T + 2, R - 2, B - 2};
        handles[kOuter] = {L - 10, T - 10, R + 10, B + 10};
        handles[kRightEdge] = {R, T + 10, R + 6, B};
        handles[kLeftEdge] = {L - 7, T + 10, L, B - 10};
        handles[kTopEdge] = {L + 10, T - 6, R - 10, T};
        handles[kBottomEdge] = {L + 10, B, R - 10, B + 6};
        handles[kLeftTop] = {L - 6, T - 6, L, T};
        handles[kLeftBottom] = {L - 6, B - 10, L, B + 6};
        handles[kRightBottom] = {R, B - 10, R + 6, B + 6};
        handles[kRightTop] = {R, T - 6, R + 6, T + 10};

        int code = 0;
        Qt::CursorShape cursor = classCursor;
        if (Contains(handles[kInner], x, y)) {
            code = kHandleMove;
            cursor = Qt::SizeAllCursor;
        } else {
            // Resizing is offered in operator mode only; otherwise a component can just be moved.
            if (operatorFlag) {
                static constexpr std::pair<int, int> edges[] = {
                    {kRightEdge, kHandleRight}, {kLeftEdge, kHandleLeft}, {kTopEdge, kHandleTop},
                    {kBottomEdge, kHandleBottom}};
                for (auto [rect, c] : edges)
                    if (Contains(handles[rect], x, y)) {
                        code = c;
                        // Relies on the order of the codes: right and left do not exceed
                        // kHandleLeft, while top and bottom lie above it.
                        cursor = c <= kHandleLeft ? Qt::SizeHorCursor : Qt::SizeVerCursor;
                        break;
                    }
                static constexpr std::pair<int, int> corners[] = {
                    {kLeftTop, kHandleLeftTop}, {kLeftBottom, kHandleLeftBottom},
                    {kRightBottom, kHandleRightBottom}, {kRightTop, kHandleRightTop}};
                // The corners are tested after the edges and win where they overlap. In the
                // example above, (203, 155) lies in the right edge and in the right bottom corner,
                // and ends as the corner.
                for (auto [rect, c] : corners)
                    if (Contains(handles[rect], x, y)) {
                        code = c;
                        cursor = (c == kHandleLeftTop || c == kHandleRightBottom) ? Qt::SizeFDiagCursor
                                                                                  : Qt::SizeBDiagCursor;
                        break;
                    }
            }
            // Far outside, the code returns to moving. Between the outer and inner zones with no
            // handle hit, the code stays 0 and the earlier handle remains in force.
            if (code == 0 && !Contains(handles[kOuter], x, y)) {
                code = kHandleMove;
                cursor = currentCursor;
            }
        }
        if (code != 0) {
            context_.handleCode = code;
            ApplyClassCursor(cursor);
        }
    }
    // Several components can only be moved together, so no sizing cursor is left on show.
    if (m.selection.size() >= 2) SetViewCursor(Qt::ArrowCursor);
}

void CBasic::DragFeedback(int index, int x, int y) {
    ComponentRecord* r = model().Record(index);
    if (!r) return;
    model().SetModified(true);
    model().secondDrag = true;
    const ModelRect c = OffsetRectByScroll(WorkRect(*r), true);
    const auto& o = r->grabOffsets;  // x - left, y - top, -, -, right - x, bottom - y
    const ModelRect& p = r->dragRect;
    const int code = context_.handleCode;
    ModelRect m = c;
    // The distance from the pointer to the corner stays as it was at the grab, and so does the
    // size. A component from 100 to 200 grabbed at 150 spans 120 to 220 when the pointer is at
    // 170.
    if (code == kHandleMove) {
        m.left = x - o[0];
        m.top = y - o[1];
        m.right = m.left + c.width();
        m.bottom = m.top + c.height();
    }
    // Keeps one entry for each record, replacing the earlier one, so a long drag does not make the
    // list grow.
    auto remember = [&](const ModelRect& moving) {
        auto it = std::find_if(movingRects.begin(), movingRects.end(), [&](const auto& e) { return e.first == index; });
        if (it != movingRects.end())
            it->second = moving;
        else
            movingRects.emplace_back(index, moving);
    };
    // Outside operator mode only the moving rectangle is noted; the record keeps its place during
    // the drag.
    if (!operatorFlag) {
        remember(m);
        return;
    }
    // The edge opposite the pulled one comes from dragRect, so it stays put. With a right edge at
    // 200 grabbed at 195, the offset is 5, and a pointer at 230 puts the edge at 235. A plain move
    // keeps the rectangle computed above.
    switch (code) {
    case kHandleRight: m = {p.left, c.top, x + o[4], c.bottom}; break;
    case kHandleLeft: m = {x - o[0], c.top, p.right, c.bottom}; break;
    case kHandleTop: m = {c.left, y - o[1], c.right, p.bottom}; break;
    case kHandleBottom: m = {c.left, p.top, c.right, y + o[5]}; break;
    case kHandleLeftTop: m = {x - o[0], y - o[1], p.right, p.bottom}; break;
    case kHandleLeftBottom: m = {x - o[0], p.top, p.right, y + o[5]}; break;
    case kHandleRightBottom: m = {p.left, p.top, x + o[4], y + o[5]}; break;
    case kHandleRightTop: m = {p.left, y - o[1], x + o[4], p.bottom}; break;
    default: break;
    }
    // An edge pulled past its opposite would give a negative size, so the edges are put in order
    // before anything is stored.
    m = NormalizeRect(m);
    remember(m);
    // Switches off the outline at the old place. It works because c was computed from the record
    // before r->rect is changed below.
    DrawFocusRect(InflateRectBy(NormalizeRect(c), 1));
    // The record holds page coordinates, so the scroll position is added back.
    r->rect = OffsetRectByScroll(m, false);
    DrawFocusRect(InflateRectBy(m, 1));
}

void CBasic::OnLButtonDown(int x, int y) {
    CCommon& m = model();
    if (!m.running) {
        m.SetButtonDown();
        if (handle()) {
            const auto r = rect();
            cursorClip = {r.left + 5, r.top + 5, r.right - 20, r.bottom - 20};
        }
        bandStart = bandEnd = {x, y};
        m.BeginDrag(x, y, this, operatorFlag);
    }
    // With nothing grabbed, the frame gets an index beyond the last record, which names no
    // component. This is sent in a running project as well.
    if (static_cast<std::size_t>(m.grabbedSelectionIndex) >= m.selection.size() && m.mainFrame)
        orv::win::PostMessage(m.mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(m.RecordCount() + 1), 0);
}

void CBasic::OnMouseMove(int x, int y) {
    CCommon& m = model();
    if (m.running) return;
    if (context_.placementPending) {
        auto down = [](int c) {
            const int rest = c % 10;
            // Rounds to the grid of 10, going up only from a remainder of 6: 25 gives 20 and 26
            // gives 30.
            return rest < 6 ? c - rest : c - rest + 10;
        };
        const int left = down(x), top = down(y);
        // An outline of zeros means none was drawn yet. Without this test the first call would
        // draw a stray rectangle instead of removing one.
        if (placementOutline.right != 0 || placementOutline.bottom != 0)
            DrawFocusRect(InflateRectBy(placementOutline, 1));
        placementOutline = {left, top, left + 30, top + 30};
        DrawFocusRect(InflateRectBy(placementOutline, 1));
        ApplyClassCursor(Qt::PointingHandCursor);
    } else {
        ApplyClassCursor(Qt::ArrowCursor);
    }
    if (QPoint(x, y) != lastPointer) {
        // A band is drawn only while the button is down and no component was grabbed by it.
        if (m.buttonDown && !m.grabbed) {
            auto band = [&](QPoint end) {
                return NormalizeRect({bandStart.x() - 1, bandStart.y() - 1, end.x(), end.y()});
            };
            // Right after the press both points are equal and there is no band to remove. Later
            // the old band has to go before bandEnd changes, or its rectangle could not be
            // matched.
            if (bandEnd != bandStart) DrawFocusRect(band(bandEnd));
            bandEnd = {x, y};
            DrawFocusRect(band(bandEnd));
        }
        lastPointer = {x, y};
    }
    // The handle is chosen before the drag is carried out, so the first step already uses the one
    // under the pointer.
    UpdateSelectionHandles(x, y);
    const auto focused = static_cast<std::size_t>(m.grabbedSelectionIndex);
    if (m.buttonDown && m.grabbed && focused < m.selection.size() && IsOnThisView(m.selection[focused])) {
        if (m.selection.size() == 1) {
            DragFeedback(m.selection[0], x, y);
        } else {
            context_.handleCode = kHandleMove;
            // The loop runs over a copy, so it does not depend on the shared selection staying
            // unchanged during the calls.
            const std::vector<std::int32_t> selected = m.selection;
            for (std::int32_t i : selected)
                if (IsValidComponent(i)) DragFeedback(i, x, y);
        }
    }
}

void CBasic::SelectInBand(QPoint start, QPoint end) {
    CCommon& m = model();
    // With Ctrl held the band adds to the selection instead of replacing it.
    if (!ctrlHeld) m.ClearSelection();
    SetViewCursor(Qt::ArrowCursor);
    const int x1 = start.x(), y1 = start.y(), x2 = end.x(), y2 = end.y();
    int taken = 0;
    for (int j = 0; j < m.RecordCount(); ++j) {
        if (!IsOnThisView(j)) continue;
        ComponentRecord& r = *m.Record(j);
        const ModelRect c = OffsetRectByScroll(WorkRect(r), true);
        // A component is hit when either end of the band lies in it or the band encloses it; links
        // are left out. For a band from (0, 0) to (100, 100), {10, 10, 50, 50} is hit and {80, 20,
        // 150, 60} is not. Enclosing counts only if the start is the upper left end.
        const bool hit = !r.isLink && (Contains(c, x1, y1) || Contains(c, x2, y2) ||
                                       (x1 < c.left && y1 < c.top && c.right < x2 && c.bottom < y2));
        if (!hit) continue;
        ++taken;
        // When adding to a selection, blocks and group boxes are not taken along with what lies on
        // them. They still count in taken.
        if (ctrlHeld && !m.selection.empty() && (r.progId == kBlockProgId || r.progId == kGroupBoxCtrlProgId)) continue;
        if (std::find(m.selection.begin(), m.selection.end(), j) == m.selection.end()) m.selection.push_back(j);
        r.selected = true;
    }
    // A band of at most one pixel each way is a plain click.
    const bool click = !ctrlHeld && std::abs(x2 - x1) <= 1 && std::abs(y2 - y1) <= 1;
    // A click on components that overlap selects just one, that with the highest sortIndex: of 3
    // and 7 the one with 7 stays. If none is above 0, the first one found is kept.
    if (click && taken >= 2 && !m.selection.empty()) {
        std::int32_t keep = m.selection.front();
        std::int32_t best = 0;
        for (std::int32_t i : m.selection) {
            const ComponentRecord* r = m.Record(i);
            if (r && r->sortIndex > best) {
                best = r->sortIndex;
                keep = i;
            }
        }
        for (std::int32_t i : m.selection)
            if (i != keep)
                if (ComponentRecord* r = m.Record(i)) r->selected = false;
        m.selection.assign(1, keep);
    }
    // A single component becomes the grabbed one, so that its handles respond to the pointer. In
    // the other cases the index is left alone.
    if (m.selection.size() == 1) m.grabbedSelectionIndex = 0;
}

void CBasic::PlaceControlWindow(int index, int sx, int sy) {
    ComponentRecord* r = model().Record(index);
    if (!r || !r->control || !r->control->handle()) return;
    storedScrollX_ = sx;
    storedScrollY_ = sy;
    const ModelRect& p = r->rect;
    // The control is told its place through its properties and its window is moved to the same
    // point, so the two agree. A left edge of 300 with a scroll of 100 gives 200.
    r->control->putProperty(DISPID_LeftX, Variant(std::int32_t(p.left - sx)));
    r->control->putProperty(DISPID_LeftY, Variant(std::int32_t(p.top - sy)));
    r->control->setWindowPos(orv::win::HWND_TOP, p.left - sx, p.top - sy, p.width(), p.height(),
                             orv::win::SWP_NOZORDER | orv::win::SWP_NOACTIVATE);
}

void CBasic::ShowSelectionProperties() {
    CCommon& m = model();
    // Only the first selected component is announced, with 1 as the second parameter, where
    // OnLButtonDown sends 0 for none.
    if (!m.selection.empty() && IsValidComponent(m.selection.front()) && m.mainFrame)
        orv::win::PostMessage(m.mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(m.selection.front()), 1);
}

// ---- component events ------------------------------------------------------------------------------

bool CBasic::OnComponentEvent(int, orv::com::DispId id, std::span<const Variant> params) {
    if (id == EV_GetOrvIDispatch) {
        // With too few parameters the event is not taken and goes on to the component sink.
        if (params.size() < 3) return false;
        const auto peer = static_cast<HWND>(params[0].to<std::int32_t>().value_or(0));
        if (auto* item = dynamic_cast<COleControl*>(orv::win::FromHandle(peer))) {
            Variant dispatch, caption;
            item->getProperty(DISPID_meDispatch, dispatch);
            item->getProperty(DISPID_Caption, caption);
            // Both parameters are references supplied by the sender, so the values are written
            // back into its own variables. If the window is no component they stay untouched, yet
            // the event counts as handled.
            params[1].setReferenced(dispatch);
            params[2].setReferenced(caption);
        }
        return true;
    }
    return false;
}

// ---- messages -------------------------------------------------------------------------------------------

LRESULT CBasic::OnTimer(WPARAM id, LPARAM) {
    if (id == kTimerFlash) {
        StepFlash();
    } else if (id == kTimerRepaint) {
        // A window timer keeps firing until it is killed, so this one is stopped at its first tick
        // to repaint just once.
        orv::win::KillTimer(handle(), kTimerRepaint);
        Invalidate();
    }
    return 0;
}

void CBasic::StepFlash() {
    // The two colours alternate, beginning with the first at a count of 0.
    flashFill_ = flashCount % 2 == 0 ? 0xFF0000 : 0x00FF00;
    if (overlay_) overlay_->refresh();
    ++flashCount;
    // The sixth step, which brings the count from 5 to 6, ends the flashing and clears the colour
    // within the same call.
    if (flashCount > 5) {
        orv::win::KillTimer(handle(), kTimerFlash);
        flashFill_ = 0;
        if (overlay_) overlay_->refresh();
        // The record is looked up again because it may have been removed while the timer was
        // running.
        if (ComponentRecord* r = model().Record(flashIndex); r && r->control && r->control->handle())
            orv::win::PostMessage(r->control->handle(), WM_ORV_REFRESH_PINS, 1, 1);
    }
}

LRESULT CBasic::OnSelectComponent(WPARAM wIndex, LPARAM) {
    CCommon& m = model();
    m.ClearSelection();
    const auto index = static_cast<std::int64_t>(wIndex);
    // An index beyond the last record selects nothing, but the old selection has been cleared all
    // the same.
    ComponentRecord* r = index < m.RecordCount() ? m.Record(int(index)) : nullptr;
    if (r) {
        r->selected = true;
        flashIndex = int(index);
        m.selection.push_back(std::int32_t(index));
        flashCount = 0;
        // Only operator mode flashes. The count was set back to 0 above, so a new request during a
        // flash starts it from the beginning.
        if (operatorFlag) {
            flashFill_ = 0;
            orv::win::SetTimer(handle(), kTimerFlash, kFlashPeriodMs);
            Invalidate(true);
        }
        BringRecordIntoView(int(index));
        Invalidate();
        UpdateScrollBars();
        // A second repaint follows after a delay; OnTimer carries it out and stops this timer.
        orv::win::SetTimer(handle(), kTimerRepaint, kRepaintDelayMs);
    }
    // The flag a sender set for the flash returns to the view's own kind.
    operatorFlag = ownOperator_;
    return 0;
}

LRESULT CBasic::OnCaptionChanged(WPARAM wWindow, LPARAM lParam) {
    if (wWindow == 0) return 0;
    CCommon& m = model();
    // Below 10 the first parameter is taken as a component's identifier and its caption is read
    // again. Larger values lead only to a repaint.
    if (lParam < 10) {
        const int index = m.FindComponentByIdent(std::int32_t(wWindow));
        if (ComponentRecord* r = m.Record(index); r && CCommon::IsValidWindow(r->control.get())) {
            Variant caption;
            // A property that cannot be read or converted leaves the stored caption as it was.
            if (r->control->getProperty(DISPID_Caption, caption) >= 0)
                r->caption = caption.to<std::string>().value_or(r->caption);
        }
    }
    // While a project loads, the repaint for each single component is left out.
    if (!m.loading) Invalidate();
    return 0;
}

LRESULT CBasic::OnProgramError(WPARAM wWindow, LPARAM) {
    if (wWindow == 0) return 0;
    CCommon& m = model();
    const int index = m.FindComponentByIdent(std::int32_t(wWindow));
    ComponentRecord* r = m.Record(index);
    if (!r) return 0;
    r->programError = true;
    // The twin is marked as well, so the error shows on both records. Without a twin the lookup
    // gives null and nothing more happens.
    if (ComponentRecord* twin = m.Record(m.FindTwinIndex(index))) twin->programError = true;
    if (!m.loading) Invalidate();
    return 0;
}

}  // namespace orv::pages
