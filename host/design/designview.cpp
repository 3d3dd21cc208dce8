/*
 * Turns mouse, wheel and key input on a design page into selecting, moving, resizing, linking,
 * panning and zooming, and passes the resulting camera to an OpenGL renderer. A press asks the
 * renderer what lies under the pointer and sets one of several mode flags; mouse moves act on that
 * flag, and the release commits the result and clears it. During a drag the record's startRect
 * holds the preview while rect keeps the committed place. The renderer is made late, so pan, zoom,
 * band and client size live in the view and are handed over when it appears.
 */
#include "host/design/designview.h"
#include "host/model/shown.h"

#include <QEvent>
#include <QMdiArea>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/pages/childframe.h"
#include "platform/win/window.h"

using orv::pages::CBasic;
using orv::pages::PageContext;

namespace orv::design {

namespace {
// Truncation towards zero to a multiple of the grid step.
int SnapDown(int v) { return v - v % kGridStep; }
}  // namespace

// Follows the canvas's size: the client area of the view.
class CCorvane2View::ResizeWatcher : public QObject {
public:
    // The canvas is the QObject parent, so the watcher goes with it at the latest; the view's
    // destructor may delete it earlier. It keeps a plain reference to the view and so must not
    // outlive it.
    ResizeWatcher(CCorvane2View& view, QWidget* canvas) : QObject(canvas), view_(view) { canvas->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // The show is handled before the size: if it makes the renderer with the size known so
        // far, the OnClientResized call that follows at once puts the viewport right.
        if (e->type() == QEvent::Show) view_.OnCanvasShown();
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o)) view_.OnClientResized(w->width(), w->height());
        // False lets the canvas still receive the event itself; the filter just listens.
        return false;
    }

private:
    CCorvane2View& view_;
};

ORV_BEGIN_MESSAGE_MAP(CCorvane2View, CBasic)
ORV_ON_MESSAGE(orv::pages::WM_ORV_PAGE_NAME_CHANGED, &CCorvane2View::OnPageNameChanged)
ORV_END_MESSAGE_MAP()

CCorvane2View::CCorvane2View(PageContext& context) : CBasic(context, false) {}

// The watcher goes first because its filter, its tab connection and its pending timers all call
// into this view. Deleting it also cancels those timers and the connection, since it is their
// context object. Release has to come while the renderer still exists, before the member's own
// destruction.
CCorvane2View::~CCorvane2View() {
    delete watcher_.data();
    if (renderer_) renderer_->Release();
}

// The message parameters are not used: the view finds its own page by comparing each page's
// childFrame pointer with its parent frame, then takes the title from that record.
LRESULT CCorvane2View::OnPageNameChanged(WPARAM, LPARAM) {
    QWidget* frame = parentFrame();
    for (const PageRecord& p : model().pages)
        if (frame && p.childFrame == static_cast<void*>(parentFrame()))
            frame->setWindowTitle(QString::fromStdString(orv::model::ShownText(p.name)));
    Render(true);
    return 0;
}

// Returns false only if the base view can't be created. For a compiled project it returns true
// before wantsRenderer_ is set, so renderer() keeps giving null there and the mouse handlers that
// depend on it do no design work.
bool CCorvane2View::Create(orv::win::HWND frameWindow, orv::pages::CChildFrame* frame, bool compiledProject) {
    if (!CreateView(frameWindow, frame)) return false;
    QWidget* host = canvas();
    clientW_ = host ? host->width() : 0;
    clientH_ = host ? host->height() : 0;
    if (compiledProject) return true;
    // The renderer (an OpenGL context, its glyphs and lists) is made when the
    // page is first seen or used, so pages that are never shown cost little.
    wantsRenderer_ = true;
    if (host) watcher_ = new ResizeWatcher(*this, host);
    return true;
}

// Makes the renderer on first use and returns null if none is wanted. Handlers that call this may
// therefore trigger the creation, while those that test renderer_ directly, such as Render and
// ApplyPan, never do.
CGlRenderer* CCorvane2View::renderer() {
    if (renderer_ || !wantsRenderer_) return renderer_.get();
    renderer_ = std::make_unique<CGlRenderer>(model());
    // Scale, pan and band may have changed while no renderer existed, when Render and ApplyPan did
    // nothing, so the view's current values are handed over here.
    renderer_->SetScale(zoom());
    renderer_->SetPan(panX_, panY_);
    renderer_->SetBand(bandX1_, bandY1_, bandX2_, bandY2_);
    // Without OpenGL the renderer draws with QPainter.
    renderer_->SetInput(this);
    renderer_->Initialise(this, canvas(), clientW_, clientH_);
    // Runs after Initialise, so the callbacks find a working renderer. The exchange empties the
    // list before the first call; a callback that calls renderer() or WhenRendererMade again meets
    // the finished renderer, and none runs twice.
    for (auto& f : std::exchange(whenRendererMade_, {})) f();
    return renderer_.get();
}

// Decides whether a show should create the renderer now or wait. Outside a tabbed MDI area it is
// made at once; in a tabbed one waitsForTab_ makes the connection below happen a single time,
// however often the canvas is shown.
void CCorvane2View::OnCanvasShown() {
    if (renderer_ || !wantsRenderer_ || waitsForTab_ || !watcher_) return;
    orv::pages::CChildFrame* frame = parentFrame();
    QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area || area->viewMode() != QMdiArea::TabbedView) {
        renderer();
        return;
    }
    // Pages opened together are each shown in front and then covered by the
    // next one's tab: once the opening is over, only the page in front needs
    // its renderer (an OpenGL context and its buffers); the others make theirs
    // when their tab is chosen.
    // Opening pages activates each in turn, so whether this one is in front
    // is asked once the event loop has them all.
    waitsForTab_ = true;
    QObject* watcher = watcher_.data();
    // Asks again at the moment it runs, as another tab may have come to the front in between. If
    // so nothing is made, and the next activation of this frame starts a new try.
    auto inFront = [this, frame, area] {
        if (area->currentSubWindow() == frame && frame->isVisible()) renderer();
    };
    // With the watcher as context object, Qt drops the connection and the timers when it dies, so
    // the captured view pointer isn't used after the view's destructor has deleted the watcher.
    QObject::connect(area, &QMdiArea::subWindowActivated, watcher, [watcher, frame, inFront](QMdiSubWindow* w) {
        if (w == frame) QTimer::singleShot(0, watcher, inFront);
    });
    QTimer::singleShot(0, watcher, inFront);
}

// Runs f at once if the renderer exists; otherwise keeps it until renderer() has made one. On a
// compiled project's view that doesn't happen, so f stays queued.
void CCorvane2View::WhenRendererMade(std::function<void()> f) {
    if (renderer_)
        f();
    else
        whenRendererMade_.push_back(std::move(f));
}

// Undoes the camera: window pixels are taken from the client centre, shifted by the pan, then
// divided by the zoom. With width 800, panX 100 and zoom 2, x = 600 gives (600 - 400 + 100) / 2 =
// 150. The y result still grows downwards, unlike the records' y. A zoom of 0 returns the point
// unchanged, to avoid the division.
QPoint CCorvane2View::PagePointOf(QPoint p) {
    const Camera c = camera();
    if (c.zoom == 0) return p;
    return {int((float(p.x()) - float(c.width) / 2 + c.panX) / c.zoom),
            int((float(p.y()) - float(c.height) / 2 + c.panY) / c.zoom)};
}

Camera CCorvane2View::camera() const {
    Camera c;
    c.zoom = zoom();
    c.panX = panX_;
    c.panY = panY_;
    c.width = clientW_;
    c.height = clientH_;
    return c;
}

// Hands over scale, pan and band on each call, so a handler may change those members in any order
// beforehand. Without a renderer it does nothing, and the values wait in the view.
void CCorvane2View::Render(bool present) {
    if (!renderer_) return;
    renderer_->SetScale(zoom());
    renderer_->SetPan(panX_, panY_);
    renderer_->SetBand(bandX1_, bandY1_, bandX2_, bandY2_);
    renderer_->Render(present);
}

// The size is stored even without a renderer, because renderer() passes it to Initialise and the
// zoom and fit calculations use it.
void CCorvane2View::OnClientResized(int width, int height) {
    clientW_ = width;
    clientH_ = height;
    if (!renderer_) return;
    renderer_->SetViewport(width, height);
    Render(true);
}

void CCorvane2View::ApplyPan() {
    if (renderer_) renderer_->SetPan(panX_, panY_);
}

// True for a record that exists, is not a link and has a control. An index out of use gives false,
// which is why OnKeyDown may dereference Record(i) straight after this test.
bool CCorvane2View::IsLiveComponent(int index) {
    const ComponentRecord* r = model().Record(index);
    return r && !r->isLink && r->control;
}

void CCorvane2View::PostSelected(int index) {
    if (model().mainFrame)
        orv::win::PostMessage(model().mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(index), 0);
}

// Clears first, then selects, so an index without a record leaves the selection empty. Setting
// startRect to rect makes a following drag begin from the committed place.
void CCorvane2View::SelectAlone(int index) {
    CCommon& m = model();
    m.ClearSelection();
    if (ComponentRecord* r = m.Record(index)) {
        m.selection.push_back(index);
        r->selected = true;
        r->startRect = r->rect;
    }
}

// Moves the band's corners to the kNoBand mark without drawing; the band leaves the picture with
// the next Render.
void CCorvane2View::HideBand() {
    bandX1_ = bandY1_ = bandX2_ = bandY2_ = kNoBand;
    if (renderer_) renderer_->SetBand(kNoBand, kNoBand, kNoBand, kNoBand);
}

// ---- the mouse ---------------------------------------------------------------------------------

void CCorvane2View::OnLButtonDown(int x, int y) {
    if (!renderer()) return;
    CCommon& m = model();
    // The previous clip is kept for the release to put back. During the drag the cursor is held
    // two pixels inside the window's rectangle.
    savedClip_ = cursorClip;
    if (handle()) {
        const auto r = rect();
        cursorClip = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    }
    SetViewCursor(Qt::PointingHandCursor);
    // Brings the renderer to the current pan and zoom without presenting, so that the pick below
    // is made against the same camera as the view.
    Render(false);
    // A pick code is record index times 1000 plus a part: 0 is the body, 1 to 899 a pin, 900 and
    // up a resize handle, and a negative code means nothing was hit. So 12000 is the body of
    // record 12, 12003 its pin 3 and 12906 its handle 6.
    const int code = renderer_->Pick(x, y, 3);
    if (code < 0) {
        if (context().resetProperties) context().resetProperties();
        move_ = false;
        m.ClearSelection();
        if (shiftHeld) {
            // Both corners start at the press in world units, so the band stays attached to the
            // page's coordinates and can be compared with the record rectangles on release.
            const PointF w = ToWorld(x, y);
            bandX1_ = bandX2_ = w.x;
            bandY1_ = bandY2_ = w.y;
            band_ = true;
        }
        // A drag on empty space pans from the saved pan.
        originX_ = float(x) + savedPanX_;
        originY_ = float(y) + savedPanY_;
    } else if (code % 1000 == 0) {
        const int i = code / 1000;
        ComponentRecord* r = m.Record(i);
        if (!r) return;
        move_ = true;
        // Four cases follow: with nothing selected the component is taken alone; with Ctrl it is
        // added or removed; an unselected one replaces the selection; one already selected changes
        // nothing.
        auto selected = std::find(m.selection.begin(), m.selection.end(), i);
        if (m.selection.empty()) {
            if (r->isLink && r->link.pending) return;
            SelectAlone(i);
        } else if (ctrlHeld) {
            if (selected != m.selection.end()) {
                m.selection.erase(selected);
                r->selected = false;
            } else {
                m.selection.push_back(i);
                r->selected = true;
                r->startRect = r->rect;
            }
        } else if (selected == m.selection.end()) {
            if (context().resetProperties) context().resetProperties();
            SelectAlone(i);
        }
        // A click on a selected component keeps the selection: it moves as a group.
        if (!m.selection.empty()) {
            // The first entry of the selection is the one reported, even if another component was
            // pressed. OnLButtonUp and the resize in OnMouseMove also work from the first entry.
            const int first = m.selection.front();
            const ComponentRecord* f = m.Record(first);
            if (f && (IsLiveComponent(first) || f->isGroupBox())) PostSelected(first);
        }
        originX_ = float(x);
        originY_ = float(y);
    } else if (code % 1000 < 900) {
        const int i = code / 1000, n = code % 1000;
        // Keeps OnMouseMove from panning the page while the button is held on a pin.
        pinPressed_ = true;
        linkPressed_ = false;
        // With a link already under way the press tries to end it here. Otherwise it may begin
        // one, which only an output or a manager input can do; a press on other pins starts
        // nothing.
        if (m.linking) {
            PressPinWhileLinking(i, n);
        } else {
            ComponentRecord* r = m.Record(i);
            const PinRecord* p = r ? r->pin(n) : nullptr;
            if (p) {
                const ModelRect& c = r->rect;
                // The pin's x and y are fractions of the box. With top 100, bottom 200 and y =
                // 0.25, an output's link starts on the right edge at 125. A manager input sits on
                // the top edge, placed by its x fraction.
                const int L = c.left, T = c.top, R = c.right;
                if (p->direction == orv::proto::PIN_OUTPUT)
                    StartLink(i, n, QPoint(R, int(float(T) + float(c.bottom - T) * p->y)));
                else if (p->direction == orv::proto::PIN_MANAGER_INPUT)
                    StartLink(i, n, QPoint(int(float(L) + float(R - L) * p->x), T));
            }
            // A link started by this press may end where the button is released.
            linkPressed_ = m.linking;
        }
        QToolTip::hideText();
        originX_ = float(x);
        originY_ = float(y);
    } else {
        originX_ = float(x);
        originY_ = float(y);
        resize_ = true;
        handleKind_ = code % 1000 - 900;
    }
    m.SetButtonDown();
    Render(true);
}

void CCorvane2View::OnMouseMove(int x, int y) {
    if (!renderer()) return;
    CCommon& m = model();
    renderer_->SetMouse(x, y);
    const float z = zoom();
    bool drop = false;
    // A component dragged from the palette is created on the first mouse move over the page, not
    // on the release. The code then sets the state a press on it would have left, so later moves
    // drag it and the normal release commits it.
    if (context().placementPending && context().dragFormat == kPaletteDragFormat) {
        drop = true;
        SetViewCursor(Qt::PointingHandCursor);
        m.ClearSelection();
        // The record count before and after tells whether a component was really added. If not,
        // the selection isn't extended.
        const int before = m.RecordCount();
        // The design copy's lower left corner comes under the pointer.
        DropComponent(PagePointOf(QPoint(x, y)));
        context().placementPending = false;
        if (m.RecordCount() > before) {
            const int newest = m.RecordCount() - 1;
            if (ComponentRecord* r = m.Record(newest)) {
                m.selection.push_back(newest);
                r->selected = true;
                r->startRect = r->rect;
            }
        }
        m.SetButtonDown();
        move_ = true;
        originX_ = float(x);
        originY_ = float(y);
    } else if (resize_) {
        const int first = m.selection.empty() ? -1 : m.selection.front();
        if (ComponentRecord* r = m.Record(first)) {
            // Screen pixels become world units by dividing by the zoom, truncated towards zero: 3
            // pixels are 6 units at zoom 0.5 and 1 unit at zoom 2. The y difference is reversed
            // because world y grows upwards.
            const int dx = int((float(x) - originX_) / z), dy = int((originY_ - float(y)) / z);
            pending_[first] = {dx, dy};
            const ModelRect& C = r->rect;
            ModelRect& w = r->startRect;
            const int k = handleKind_;
            // Handles 2 to 5 move one edge (right, left, top, bottom) and 6 to 9 move two that
            // meet at a corner. Each edge is reckoned from the untouched rect plus the whole
            // offset since the press, so rounding doesn't build up from move to move.
            if (k == 2 || k == 8 || k == 9) w.right = C.right + dx;
            if (k == 3 || k == 6 || k == 7) w.left = C.left + dx;
            if (k == 4 || k == 6 || k == 9) w.top = C.top + dy;
            if (k == 5 || k == 7 || k == 8) w.bottom = C.bottom + dy;
            // When the box gets too small, the dragged edge is held back and the opposite one
            // stays put; otherwise the drag would push the whole box along.
            if ((k == 3 || k == 6 || k == 7) && w.right - w.left < kMinGroupWidth) w.left = w.right - kMinGroupWidth;
            if ((k == 2 || k == 8 || k == 9) && w.right - w.left < kMinGroupWidth) w.right = w.left + kMinGroupWidth;
            if ((k == 4 || k == 6 || k == 9) && w.bottom - w.top < kMinGroupHeight) w.top = w.bottom - kMinGroupHeight;
            if ((k == 5 || k == 7 || k == 8) && w.bottom - w.top < kMinGroupHeight) w.bottom = w.top + kMinGroupHeight;
            // Since world y grows upwards, top is the lower edge on the screen. Handle 6 (left and
            // top) is therefore the lower left corner and 8 the upper right, which share the
            // rising diagonal cursor.
            Qt::CursorShape cursor = Qt::SizeHorCursor;
            if (k == 4 || k == 5) cursor = Qt::SizeVerCursor;
            else if (k == 6 || k == 8) cursor = Qt::SizeBDiagCursor;
            else if (k == 7 || k == 9) cursor = Qt::SizeFDiagCursor;
            SetViewCursor(cursor);
        }
    } else if (m.buttonDown) {
        SetViewCursor(Qt::PointingHandCursor);
        if (move_) {
            for (std::int32_t i : m.selection) {
                ComponentRecord* r = m.Record(i);
                if (!r) continue;
                int dx = int((float(x) - originX_) / z), dy = int((originY_ - float(y)) / z);
                ModelRect& C = r->rect;
                if (snapToGrid) {
                    const int w = C.width(), h = C.height();
                    // The committed rect is itself put on the grid, keeping its size, and the
                    // offset is rounded as well. Their sum then lies on the grid, so the place
                    // committed on release is the one previewed.
                    C.left = SnapDown(C.left);
                    C.top = SnapDown(C.top);
                    C.right = C.left + w;
                    C.bottom = C.top + h;
                    dx = SnapDown(dx);
                    dy = SnapDown(dy);
                }
                // Stores the total offset since the press, not the step since the last move.
                // OnLButtonUp adds it to rect once.
                pending_[i] = {dx, dy};
                ModelRect w{C.left + dx, C.top + dy, C.right + dx, C.bottom + dy};
                if (snapToGrid) {
                    const int ww = w.width(), wh = w.height();
                    w.left = SnapDown(w.left);
                    w.top = SnapDown(w.top);
                    w.right = w.left + ww;
                    w.bottom = w.top + wh;
                }
                r->startRect = w;
            }
        } else if (band_) {
            const PointF w = ToWorld(x, y);
            bandX2_ = w.x;
            bandY2_ = w.y;
        } else if (!pinPressed_) {
            // Only panX_ and panY_ follow the drag; the saved pan stays as it was until the
            // release, because the origin was computed from it.
            panX_ = originX_ - float(x);
            panY_ = originY_ - float(y);
            ApplyPan();
        }
    } else {
        SetViewCursor(Qt::ArrowCursor);
        // A pin under the pointer tells its name and type.
        if (!m.running) ShowPinTip(x, y);
    }
    lastPointer = {x, y};
    // A band ends as soon as the mouse moves without the button.
    if (band_ && !m.buttonDown) {
        band_ = false;
        HideBand();
    }
    // The frame is presented when a drag, link, band or drop may have changed the picture; plain
    // pointer movement renders without presenting.
    Render(m.buttonDown || m.linking || band_ || drop);
}

void CCorvane2View::OnLButtonUp(int x, int y) {
    if (!renderer()) {
        CBasic::OnLButtonUp(x, y);
        return;
    }
    CCommon& m = model();
    SetViewCursor(Qt::ArrowCursor);
    // A link dragged from its pin ends where the button comes up: on a pin
    // that takes it, or nowhere (a button released at the start pin leaves
    // the link to be ended by a click on another pin).
    if (pinPressed_ && linkPressed_ && m.linking &&
        (std::abs(float(x) - originX_) > kLinkDragSlop || std::abs(float(y) - originY_) > kLinkDragSlop)) {
        // Tries the pin under the pointer first. If the link is still open afterwards, because
        // there was no pin or it didn't take the link, it is cancelled and its pending record
        // removed.
        const int code = renderer_->Pick(x, y, 3);
        if (code >= 0 && code % 1000 != 0 && code % 1000 < 900) PressPinWhileLinking(code / 1000, code % 1000);
        if (m.linking) CancelLink();
    }
    linkPressed_ = false;
    if (move_) {
        for (std::int32_t i : m.selection) {
            ComponentRecord* r = m.Record(i);
            if (!r) continue;
            const auto it = pending_.find(i);
            // A component without an entry had no mouse move since the press, so it counts as
            // unmoved: a plain click doesn't mark the project as modified.
            const auto [dx, dy] = it == pending_.end() ? std::pair<int, int>{0, 0} : it->second;
            if (dx || dy) m.SetModified(true);
            r->rect = {r->rect.left + dx, r->rect.top + dy, r->rect.right + dx, r->rect.bottom + dy};
            r->startRect = r->dragRect = r->rect;
        }
    } else if (band_) {
        // The band may be drawn in any direction, so its corners are sorted first. A component
        // must lie strictly inside: a band drawn from x = 200 back to 50 takes a box from 60 to
        // 100, but not one from 50 to 100.
        const float x1 = std::min(bandX1_, bandX2_), x2 = std::max(bandX1_, bandX2_);
        const float y1 = std::min(bandY1_, bandY2_), y2 = std::max(bandY1_, bandY2_);
        for (int i = 0; i < m.RecordCount(); ++i) {
            ComponentRecord* r = m.Record(i);
            if (!r || r->view != this || r->isLink || !r->control || r->operatorView) continue;
            const ModelRect& c = r->rect;
            if (float(c.left) > x1 && float(c.right) < x2 && float(c.top) > y1 && float(c.bottom) < y2 &&
                std::find(m.selection.begin(), m.selection.end(), i) == m.selection.end()) {
                m.selection.push_back(i);
                r->selected = true;
            }
        }
    } else if (resize_) {
        if (ComponentRecord* r = m.Record(m.selection.empty() ? -1 : m.selection.front())) {
            // Compared before the assignment, so grabbing a handle and letting go without a change
            // of size leaves the modified flag alone.
            if (r->rect != r->startRect) m.SetModified(true);
            r->rect = r->dragRect = r->startRect;
        }
    } else {
        // The pan reached now becomes the base for the next drag on empty space.
        savedPanX_ = panX_;
        savedPanY_ = panY_;
    }
    // Offsets must not survive the gesture: the next release would add an old one to a component
    // that was merely clicked.
    pending_.clear();
    if (!m.selection.empty() && IsLiveComponent(m.selection.front())) PostSelected(m.selection.front());
    resize_ = false;
    handleKind_ = 0;
    m.ClearButtonDown();
    context().placementPending = false;
    move_ = pinPressed_ = band_ = false;
    HideBand();
    Render(true);
    if (savedClip_.width() != 0 || savedClip_.height() != 0) cursorClip = savedClip_;
    CBasic::OnLButtonUp(x, y);
}

void CCorvane2View::OnLButtonDblClk(int x, int y) {
    CBasic::OnLButtonDblClk(x, y);
    if (!renderer()) return;
    // Picks with a wider tolerance than a single press (9 against 3). Only a hit on a component's
    // body goes on; pins, handles and empty space are ignored.
    const int code = renderer_->Pick(x, y, 9);
    if (code < 0 || code % 1000 != 0) return;
    CCommon& m = model();
    // A component with settings of its own opens them, as on the operator
    // page; the others show or hide their pin captions.
    if (const ComponentRecord* r = m.Record(code / 1000); r && !r->isLink && AnswersEditSettings(code / 1000)) {
        OpenEditor(code / 1000);
        Render(true);
        return;
    }
    // Applies to the whole selection, each box switching from its own state, so a mixed selection
    // stays mixed. The left edge stays and the right edge gives the new width; links and group
    // boxes are passed over.
    for (std::int32_t i : m.selection) {
        ComponentRecord* r = m.Record(i);
        if (!r || r->isLink || r->isGroupBox()) continue;
        r->wideBox = !r->wideBox;
        r->startRect.right = r->startRect.left + (r->wideBox ? kExpandedWidth : kCollapsedWidth);
        r->rect = r->dragRect = r->startRect;
        m.SetModified(true);
    }
    Render(true);
}

void CCorvane2View::OnRButtonDown(int x, int y) {
    CCommon& m = model();
    if (renderer()) {
        const int code = renderer_->Pick(x, y, 1);
        if (code < 0) {
            m.ClearSelection();
        } else {
            const int i = code / 1000;
            const ComponentRecord* r = m.Record(i);
            // A right click on a component already selected keeps the selection, so a group stays
            // together; an unselected one is selected alone, and empty space clears the selection.
            if (r && IsLiveComponent(i) && !r->isGroupBox() && !r->selected) {
                SelectAlone(i);
                PostSelected(i);
            }
        }
    }
    lastRightClick_ = {x, y};
    Render(true);
    CBasic::OnRButtonDown(x, y);
}

// Changes the zoom while keeping the world point under (x, y) in place. Going from zoom 1 to 2
// with no pan and the pointer 200 pixels right of the centre, wx is 200 and the new pan is 200 * 2
// - 200 = 200; the same pixel then shows (200 + 200) / 2 = 200 again.
void CCorvane2View::ZoomAbout(int newStep, int x, int y) {
    // Callers pass the current step plus or minus one without checking, so the ends of the zoom
    // table are enforced here.
    newStep = std::clamp(newStep, 0, kMaxZoomStep);
    const float z = zoom(), z2 = kZoomSteps[std::size_t(newStep)];
    // The world point under (x, y), with y measured downwards from the centre.
    const float ox = float(x) - float(clientW_) / 2, oy = float(y) - float(clientH_) / 2;
    const float wx = (ox + panX_) / z, wy = (oy + panY_) / z;
    zoomStep_ = newStep;
    panX_ = savedPanX_ = wx * z2 - ox;
    panY_ = savedPanY_ = wy * z2 - oy;
}

void CCorvane2View::OnMouseWheel(int keyState, int delta, int x, int y) {
    CCommon& m = model();
    // A drag measures from the origin stored at the press, using the current zoom and pan;
    // changing either midway would make the dragged item jump.
    if (m.buttonDown) return;
    // Shift pans sideways; the wheel alone and with Ctrl zooms about the
    // pointer, as a drawing program does.
    if (keyState == MK_SHIFT) {
        // One usual wheel notch of 120 pans by 30 pixels. The saved pan takes the same change, so
        // the next drag on empty space starts from here without a jump.
        panX_ -= float(delta) / 4;
        savedPanX_ -= float(delta) / 4;
    } else if (delta != 0) {
        const bool jump = keyState == MK_XBUTTON1;
        int step = zoomStep_;
        if (delta < 0) step = jump ? 0 : step - 1;
        else step = jump ? kMaxZoomStep : step + 1;
        ZoomAbout(step, x, y);
    }
    ApplyPan();
    Render(true);
}

// ---- the keys ----------------------------------------------------------------------------------------

void CCorvane2View::OnKeyDown(int key) {
    // While the project runs, keys change nothing on the page; the view is just drawn again.
    CCommon& m = model();
    if (!m.running) {
        if (key == orv::pages::VK_SHIFT) shiftHeld = true;
        if (key == orv::pages::VK_CONTROL) ctrlHeld = true;
        if (key == VK_ESCAPE) {
            ReleaseCursorClip();
            CancelLink();
            if (!m.selection.empty()) m.ClearSelection();
        }
        const bool arrow = key == orv::pages::VK_LEFT || key == orv::pages::VK_RIGHT ||
                           key == orv::pages::VK_UP || key == orv::pages::VK_DOWN;
        if (arrow) {
            // Arrows move by 5 units, or by 1 with Ctrl. Up adds to y, as world y grows upwards.
            const int step = ctrlHeld ? 1 : 5;
            int dx = 0, dy = 0;
            if (key == orv::pages::VK_LEFT) dx = -step;
            if (key == orv::pages::VK_RIGHT) dx = step;
            if (key == orv::pages::VK_UP) dy = step;
            if (key == orv::pages::VK_DOWN) dy = -step;
            for (std::int32_t i : m.selection) {
                if (!IsLiveComponent(i)) continue;
                ComponentRecord& r = *m.Record(i);
                // With Shift only the right and bottom edges move; the left/top step is then 0.
                const int lx = shiftHeld ? 0 : dx, ly = shiftHeld ? 0 : dy;
                r.rect = {r.rect.left + lx, r.rect.top + ly, r.rect.right + dx, r.rect.bottom + dy};
                r.startRect = r.dragRect = r.rect;
                // Link end points are stored in the links themselves, so those attached to a moved
                // component have to be shifted by the same step.
                if (lx || ly) {
                    const orv::win::HWND w = r.window();
                    for (int l = 0; l < m.RecordCount(); ++l) {
                        ComponentRecord* link = m.Record(l);
                        if (!link || !link->isLink) continue;
                        // An end belongs to the component if its index or its window matches. The
                        // test of w keeps a component without a window from matching links whose
                        // stored window is 0.
                        const bool firstEnd = link->link.firstIndex == i || (w && link->link.firstWindow == std::int32_t(w));
                        const bool secondEnd =
                            link->link.secondIndex == i || (w && link->link.secondWindow == std::int32_t(w));
                        if (firstEnd) {
                            link->link.firstPoint[0] += float(lx);
                            link->link.firstPoint[1] += float(ly);
                        }
                        if (secondEnd) {
                            link->link.secondPoint[0] += float(lx);
                            link->link.secondPoint[1] += float(ly);
                        }
                    }
                }
            }
            nudge_ = true;
            m.SetModified(true);
        }
        CBasic::OnKeyDown(key);
    }
    Render(true);
}

void CCorvane2View::OnKeyUp(int key) {
    CCommon& m = model();
    if (!m.running) {
        // Each modifier is forgotten on its own release (a Shift released
        // under Ctrl must not stay held).
        if (key == orv::pages::VK_SHIFT) shiftHeld = false;
        if (key == orv::pages::VK_CONTROL) ctrlHeld = false;
        if (key == orv::pages::VK_LEFT || key == orv::pages::VK_RIGHT || key == orv::pages::VK_UP ||
            key == orv::pages::VK_DOWN)
            nudge_ = false;
        if (key == orv::pages::VK_DELETE) {
            DeleteSelection();
            m.SetModified(true);
        }
        if (key == VK_ADD || key == VK_SUBTRACT) {
            // Zooms about the middle of the client area, where the offset from the centre is at
            // most half a pixel, so the pan simply grows or shrinks with the zoom.
            ZoomAbout(zoomStep_ + (key == VK_ADD ? 1 : -1), clientW_ / 2, clientH_ / 2);
            ApplyPan();
        }
    }
    Render(true);
    Invalidate();
    CBasic::OnKeyUp(key);
}

void CCorvane2View::OnFocusLost() { CBasic::OnFocusLost(); }

// ---- commands ------------------------------------------------------------------------------------

void CCorvane2View::FitPage() {
    CCommon& m = model();
    if (m.running) return;
    bool any = false;
    ModelRect box{};
    for (int i = 0; i < m.RecordCount(); ++i) {
        const ComponentRecord* r = m.Record(i);
        if (!r || r->isLink || r->view != this || r->operatorView) continue;
        const ModelRect& c = r->rect;
        if (!any) {
            box = c;
            any = true;
        } else {
            box = {std::min(box.left, c.left), std::min(box.top, c.top), std::max(box.right, c.right),
                   std::max(box.bottom, c.bottom)};
        }
    }
    if (!any || (box.width() == 0 && box.height() == 0)) return;
    // A box without extent in one direction gets an infinite factor there, so the other direction
    // decides. A box 1000 wide and 300 high in an 800 by 600 client area gives min(0.8, 2) = 0.8.
    const float fw = box.width() > 0 ? float(clientW_) / float(box.width()) : INFINITY;
    const float fh = box.height() > 0 ? float(clientH_) / float(box.height()) : INFINITY;
    const float f = std::min(fw, fh);
    int step = 0;
    // Takes the last step strictly below the factor, so the box never fills the area exactly; if
    // no step is small enough, step 0 remains.
    for (int s = 0; s <= kMaxZoomStep; ++s)
        if (kZoomSteps[std::size_t(s)] < f) step = s;
    zoomStep_ = step;
    const float z = zoom();
    // The pan is the box's centre in zoomed pixels. Its y is negated because the pan grows
    // downwards and the records' y upwards.
    panX_ = savedPanX_ = float(box.left + box.right) / 2 * z;
    panY_ = savedPanY_ = -float(box.top + box.bottom) / 2 * z;
    ApplyPan();
    Render(true);
}

// Gives the offset to add to a window position to reach the component's own coordinates. With Left
// 40 and the corner shown at 300, x becomes -260, and 300 - 260 is 40 again. For a link or a
// record without a control x and y keep the caller's values.
void CCorvane2View::MenuScrollPosition(int index, int& x, int& y) {
    const ComponentRecord* r = model().Record(index);
    if (!r || r->isLink || !r->control) return;
    // What the component reckons from: its own Left, Top and Height.
    auto property = [&](orv::com::DispId id) {
        orv::com::Variant v;
        return r->control->getProperty(id, v) >= 0 ? v.to<std::int32_t>().value_or(0) : 0;
    };
    const std::int32_t left = property(orv::proto::DISPID_Left), top = property(orv::proto::DISPID_Top),
                       height = property(orv::proto::DISPID_Height);
    r = model().Record(index);  // the calls may have removed it
    if (!r) return;
    // The box's lower left corner as the camera shows it now (y upwards in the world).
    const PointF corner = camera().toWindow({float(r->startRect.left), float(r->startRect.top)});
    x = left - int(std::lround(corner.x));
    y = top + height - int(std::lround(corner.y));
}

void CCorvane2View::BringRecordIntoView(int index) {
    CCommon& m = model();
    if (index < 0 || index >= m.RecordCount()) return;
    const ComponentRecord* r = m.Record(index);
    if (!r || r->isLink) return;
    // Unlike FitPage, this ignores the current zoom and returns to the default step. Pan and saved
    // pan are set together, so a following drag continues from here.
    zoomStep_ = kDefaultZoomStep;
    panX_ = savedPanX_ = float(r->startRect.left);
    panY_ = savedPanY_ = float(-r->startRect.top);
    ApplyPan();
    Render(true);
}

// ---- links ----------------------------------------------------------------------------------------

void CCorvane2View::PressPinWhileLinking(int index, int pin) {
    CCommon& m = model();
    ComponentRecord* r = m.Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    const ComponentRecord* link = m.Record(m.currentLink);
    if (!p || !link || !link->isLink || !link->link.pending) return;
    const ModelRect& c = r->rect;
    if (p->direction == orv::proto::PIN_INPUT)
        FinishLink(index, pin, QPoint(c.left, int(float(c.top) + float(c.bottom - c.top) * p->y)));
    else if (p->direction == orv::proto::PIN_MANAGER_OUTPUT)
        FinishLink(index, pin, QPoint(int(float(c.left) + float(c.right - c.left) * p->x), c.bottom));
}

void CCorvane2View::CancelLink() {
    CCommon& m = model();
    if (m.linking) {
        const int link = m.currentLink;
        // Only a record still marked pending is removed, so a finished link that currentLink
        // points to is kept. The removal must come before currentLink is reset.
        if (const ComponentRecord* r = m.Record(link); r && r->isLink && r->link.pending) m.RemoveRecord(link);
        m.currentLink = kNoIndex;
        m.firstEndPinType = 0;
        SetViewCursor(classCursor);
        Invalidate();
    }
    m.linking = false;
}

std::string CCorvane2View::PinTip(int index, int pin) {
    const ComponentRecord* r = model().Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    // An empty text means no tip: ShowPinTip then hides the one on show. This covers a missing
    // record, a missing pin and a pin that isn't declared.
    if (!p || !p->declared) return {};
    // A pin without a name is shown by its number, and a comment equal to the name is left out.
    // Pin 3 with no name and the comment "limit" gives "3 — limit", with the type on the next
    // line.
    std::string tip = p->name.empty() ? std::to_string(pin) : p->name;
    if (!p->comment.empty() && p->comment != p->name) tip += " — " + p->comment;
    return tip + "\n" + CCommon::GetPinTypeName(p->pinType);
}

void CCorvane2View::ShowPinTip(int x, int y) {
    QWidget* surface = renderer_ ? renderer_->widget() : nullptr;
    if (!surface) return;
    const int code = renderer_->Pick(x, y, 3);
    const bool pin = code >= 0 && code % 1000 != 0 && code % 1000 < 900;
    const std::string tip = pin ? PinTip(code / 1000, code % 1000) : std::string();
    if (tip.empty()) {
        shownTip_ = -1;
        QToolTip::hideText();
        return;
    }
    // The pick code tells whether the pointer is still on the same pin; showing the tip anew on
    // each mouse move would make it follow the pointer. Once Qt has hidden it, the next move shows
    // it again.
    if (code == shownTip_ && QToolTip::isVisible()) return;
    shownTip_ = code;
    QToolTip::showText(surface->mapToGlobal(QPoint(x, y + 16)), QString::fromStdString(tip), surface);
}

void CCorvane2View::StartLink(int index, int pin, QPoint at) {
    CCommon& m = model();
    const ComponentRecord* r = m.Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    if (!p) return;
    m.firstEndPinType = p->pinType;
    m.BeginLink(index, pin);
    // BeginLink sets up the link in the model, so its record is looked up through currentLink
    // afterwards and filled in only if it really is a pending link.
    if (ComponentRecord* link = m.Record(m.currentLink); link && link->isLink && link->link.pending) {
        link->link.firstPoint = {float(at.x()), float(at.y())};
        link->link.firstDirection = p->direction;
        link->link.firstPin = pin;
    }
}

void CCorvane2View::FinishLink(int index, int pin, QPoint at) {
    CCommon& m = model();
    ComponentRecord* link = m.Record(m.currentLink);
    const ComponentRecord* r = m.Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    if (!link || !p) return;
    m.secondEndPinType = p->pinType;
    const int first = link->link.firstIndex;
    // The end point is stored only if the model accepts the connection; otherwise this function
    // leaves the link's second point alone.
    if (m.CreateLink(first, index, pin)) link->link.secondPoint = {float(at.x()), float(at.y())};
}

}  // namespace orv::design
