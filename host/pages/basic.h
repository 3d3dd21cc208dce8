#pragma once
// CBasic: the common base of a page's two views, the design view and the
// operator view. It is a window of the window layer (the component controls
// are its children, with control id 34000 + their record index) backed by a
// scrolling widget: a canvas that fills the scroll area's viewport, on which
// the controls' widgets sit at their rectangles in window coordinates
// (page coordinates minus the scroll position).
//
// The view works on the interaction state all pages share: the project
// model's selection, focused position and flags, and the page context's
// handle code. Mouse and keyboard input reach the virtual operations below,
// so each view replaces what it needs. Outlines drawn while dragging, the
// rubber band and the placement box are "inverting": drawing the same
// rectangle twice removes it, as the view's repaint does.

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "host/model/common.h"
#include "host/pages/pagecontext.h"
#include "host/pages/pagemenus.h"
#include "host/sink/eventsink.h"
#include "platform/win/window.h"

class QAbstractScrollArea;
class QPainter;
class QWidget;

namespace orv::pages {

class CChildFrame;
class CBasic;
class PageCanvas;
class PageScrollArea;
class FeedbackOverlay;

// Virtual keys the views read.
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_DELETE = 46;

// ProgIDs a Ctrl band does not add to a selection that has entries.
inline constexpr const char* kBlockProgId = "ORV.BlockCtrl.1";
inline constexpr const char* kGroupBoxCtrlProgId = "ORV.GroupBoxCtrl.1";

// Answers the components' events before the view's own answers; true when handled.
class ComponentEventHandler {
public:
    virtual ~ComponentEventHandler() = default;
    virtual bool handleEvent(CBasic& view, int controlId, orv::com::DispId id,
                             std::span<const orv::com::Variant> params) = 0;
};

// Rectangles of the view: left and top inclusive, right and bottom exclusive.
inline bool Contains(const ModelRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
ModelRect NormalizeRect(const ModelRect& r);

class CBasic : public orv::win::Window, public PageView, public orv::sink::SinkView {
    ORV_DECLARE_MESSAGE_MAP()

public:
    // Timers of the view.
    static constexpr std::uintptr_t kTimerRepaint = 1;
    static constexpr std::uintptr_t kTimerFlash = 2;
    static constexpr int kFlashPeriodMs = 400;
    static constexpr int kRepaintDelayMs = 1000;
    // Default colours of the page (COLORREF).
    static constexpr COLORREF kDefaultBackColor = 0xF0FBFF;  // RGB(255, 251, 240)
    static constexpr COLORREF kDefaultGridColor = 0xD3D3D3;  // RGB(211, 211, 211)

    // Names of the ten handle rectangles.
    enum HandleRect { kInner, kOuter, kRightEdge, kLeftEdge, kTopEdge, kBottomEdge, kLeftTop, kLeftBottom,
                      kRightBottom, kRightTop, kHandleRectCount };

    CBasic(PageContext& context, bool operatorView);
    ~CBasic() override;

    // Creates the view's window as a child of the frame's window and its
    // widget (owned by the caller's widget tree once placed there).
    bool CreateView(orv::win::HWND frameWindow, CChildFrame* frame);
    QAbstractScrollArea* scrollArea() const;
    QWidget* canvas() const;
    CChildFrame* parentFrame() const { return frame_; }
    PageContext& context() const { return context_; }
    CCommon& model() const { return context_.model; }

    // ---- PageView ------------------------------------------------------------------------
    orv::win::HWND window() const override { return handle(); }
    orv::com::Dispatch* eventSink() override;
    bool isDesignView() const override { return !ownOperator_; }
    COLORREF backColor() const override { return backColor_; }
    int scrollX() const override;
    int scrollY() const override;
    void addControlWindow(orv::win::HWND w) override;
    void removeControlWindow(orv::win::HWND w) override;
    const std::vector<orv::win::HWND>& controlWindows() const { return controls_; }

    // ---- SinkView: what the view's event sink asks of it ---------------------------------
    PageView* pageView() override { return this; }
    void SetGridVisible(bool show) override;
    // Both views of the page take the grid colour / the back colour and repaint.
    void SetGridColor(COLORREF colour) override;
    void SetPageBackColor(COLORREF colour) override;
    void LinkStarted(int index, int pinId) override;
    void LastRightClick(int& x, int& y) override;
    // The view's own event sink: the client site of its controls unless the
    // host gave another (setEventSink).
    orv::sink::ComponentEventSink& componentSink() { return *componentSink_; }
    // Both views of this view's page (this one alone without a page).
    std::vector<CBasic*> PageViews();

    // ---- virtual operations --------------------------------------------------------------
    // Paints the page into g over (0, 0, width, height) of page coordinates.
    virtual void DrawPage(QPainter& g, int left, int top, int width, int height);
    virtual bool IsComponentEnabled(int index);
    virtual ModelRect OffsetRectByScroll(const ModelRect& r, bool toWindow);
    virtual void UpdateSelectionHandles(int x, int y);
    // Enables or disables the controls that are children of the view window.
    virtual void EnableComponents(bool enable, orv::win::HWND view);
    virtual ComponentRecord* GetComponentRecord(int index);
    virtual COleControl* GetComponentWindow(int index);
    virtual bool IsValidComponent(int index);
    virtual void OnLButtonDblClk(int x, int y);
    virtual void OnMouseMove(int x, int y);
    virtual void OnLButtonDown(int x, int y);
    virtual void OnLButtonUp(int x, int y);
    virtual void OnRButtonDown(int x, int y);
    virtual void OnKeyDown(int key);
    virtual void OnKeyUp(int key);
    virtual void FindTwinView(int index, bool notify);

    // ---- other operations ----------------------------------------------------------------
    void SetPageScrollSizes(QSize total, QSize page, QSize line);
    QSize totalSize() const { return total_; }
    QSize pageStep() const { return pageStep_; }
    QSize lineStep() const { return lineStep_; }
    // Selection by a click or a band (window coordinates).
    void SelectInBand(QPoint start, QPoint end);
    // Places the pending palette item at p (window coordinates).
    virtual void DropComponent(QPoint p);
    // The point of the page a window point stands for on this view (the
    // design page's renderer converts it; the operator page keeps it).
    virtual QPoint PagePointOf(QPoint p) { return p; }
    // A component asked to start a link from one of its pins (design view).
    virtual void OnBeginLinkFromPin(int x, int y, orv::win::HWND window, std::int32_t uniqueIdent, int pinType,
                                    int direction, int pin);
    // Deletes every selected record, its twin and the links that touch them.
    // No row leaves the table: a deleted row is blank (no control, zero GUID;
    // a group box's ProgID becomes "DeletedGroupBox"), so every index stays.
    virtual void DeleteSelection();
    // Deletes one record (a link: every copy of its two ends is told).
    void DeleteRecord(int index);
    // The first record in table order with that GUID; -1 when none.
    int FindRecordByGuid(const orv::com::Guid& guid);
    // A group box centred on the page point of the window point p (design view).
    int AddGroupBox(QPoint p);
    // Gives the script component s the project's components (its neighbours).
    void SendComponentObjects(int s);
    // Gives the external-link component f the links of the other direction.
    void FillPartnerList(int f);
    // What the editor of record index needs before it opens (partners, neighbours, OPC tags).
    void PrepareEditor(int index);
    // Whether the component of record index answers WM_ORV_EDIT_SETTINGS (it
    // has a settings dialog, a channel choice or a menu of its own).
    bool AnswersEditSettings(int index);
    // Opens the editor of record index as a double click does: its settings,
    // and it alone selected. False when the component has no editor.
    bool OpenEditor(int index);
    // ---- context menus and their commands ---------------------------------------------------
    ContextMenu BuildComponentMenu();
    // The page menu for a right click at p (window coordinates).
    ContextMenu BuildPageMenu(QPoint p);
    // Shows the menu at p and carries out the command chosen.
    void ShowContextMenu(const ContextMenu& menu, QPoint p);
    // A command of the menus; false when this view does not handle it.
    bool OnCommand(int id);
    bool CommandEnabled(int id);
    QPoint pageMenuPoint{0, 0};
    // {frame window, page name} per page, as the last page menu saw them.
    std::vector<std::pair<orv::win::HWND, std::string>> pageList;

    // Destroys the control whose window it is (a component's own request or the host's).
    void DestroyComponentWindow(orv::win::HWND window);
    void SetBackColor(COLORREF colour);
    COLORREF gridColor() const { return gridColor_; }
    void PlaceControlWindow(int index, int scrollX, int scrollY);
    void ShowSelectionProperties();
    void ReleaseCursorClip();
    static ModelRect InflateRectBy(const ModelRect& r, int n);
    void SetViewCursor(Qt::CursorShape shape);
    static QPoint SnapPointToGrid(QPoint p, int step);
    // The move or resize feedback of record index for the pointer at (x, y).
    void DragFeedback(int index, int x, int y);

    // Whether the record's control is a child of this view.
    bool IsOnThisView(int index);
    // The record's rectangle this view works with: its own rectangle on the
    // operator view, the working rectangle on the design view.
    ModelRect& WorkRect(ComponentRecord& r) const { return operatorFlag ? r.rect : r.startRect; }

    // Paints the view as its paint message does: nothing while the view is
    // hidden. clip is in window coordinates; false when nothing was painted.
    bool PaintView(QPainter& painter, const QRect& clip);
    // Repaints: without erasing (coalesced) or with erasing.
    void Invalidate(bool erase = false);
    // Brings the scroll bars up to date with the scroll geometry.
    void UpdateScrollBars();

    // ---- state ------------------------------------------------------------------------------
    // True for the operator view; a sender of WM_ORV_SELECT_COMPONENT may set it to ask for a flash.
    bool operatorFlag;
    bool gridSwitch = true;
    QSize pageExtent{0, 0};
    bool ctrlHeld = false;
    bool shiftHeld = false;
    std::array<ModelRect, kHandleRectCount> handles{};
    QPoint bandStart, bandEnd;
    ModelRect placementOutline{};
    ModelRect cursorClip{};
    QPoint lastPointer{-1, -1};
    // The client point of the last right click on the view.
    QPoint rightClickPoint{0, 0};
    int flashIndex = -1;
    int flashCount = 0;
    Qt::CursorShape currentCursor = Qt::ArrowCursor;
    Qt::CursorShape classCursor = Qt::ArrowCursor;
    // Moving rectangles of the last drag feedback, by record index (window coordinates).
    std::vector<std::pair<int, ModelRect>> movingRects;

    // The inverting outlines now shown (window coordinates).
    const std::vector<ModelRect>& focusRects() const { return focusRects_; }
    void DrawFocusRect(const ModelRect& r);
    void ClearFocusRects();
    // The colour a flash now fills the flashed control with (0 when none; 0x00RRGGBB).
    std::uint32_t flashFill() const { return flashFill_; }

    // Answers the components' events first (the event sink of the host).
    void setEventHandler(ComponentEventHandler* handler) { eventHandler_ = handler; }
    // Replaces the view's own sink as the client site of the controls created
    // from now on (not owned; null returns to the view's own). That sink then
    // answers every event, defineView and GetOrvIDispatch included.
    void setEventSink(orv::com::Dispatch* sink) { externalSink_ = sink; }
    ComponentEventHandler* eventHandler() const { return eventHandler_; }
    // The view's own answers to a component's event; false when it has none.
    virtual bool OnComponentEvent(int controlId, orv::com::DispId id, std::span<const orv::com::Variant> params);

    // Called by the widgets.
    void OnScrolled(int dx, int dy);
    void OnViewportResized(int width, int height);
    void OnFocusLost();

protected:
    LRESULT OnTimer(WPARAM id, LPARAM);
    LRESULT OnSelectComponent(WPARAM index, LPARAM);
    // wParam names the sender: the component itself (wParam == lParam) or the
    // main frame; any other sender is refused.
    LRESULT OnDestroyComponent(WPARAM sender, LPARAM window);
    LRESULT OnCaptionChanged(WPARAM window, LPARAM lParam);
    // A component's program stopped on an error: its box and its twin's are
    // marked on the design page until the next run.
    LRESULT OnProgramError(WPARAM window, LPARAM);
    LRESULT OnSizeMessage(WPARAM, LPARAM);
    // The design view brings record index into sight; nothing here.
    virtual void BringRecordIntoView(int index) { (void)index; }
    void postNcDestroy() override;

    const bool ownOperator_;

private:
    class Sink;
    void DrawSelectionMarks(QPainter& g);
    void ApplyClassCursor(Qt::CursorShape shape);
    void StepFlash();

    PageContext& context_;
    CChildFrame* frame_ = nullptr;
    QPointer<PageScrollArea> area_;
    QPointer<PageCanvas> canvas_;
    QPointer<FeedbackOverlay> overlay_;
    orv::com::Ref<Sink> sink_;
    std::unique_ptr<orv::sink::ComponentEventSink> componentSink_;
    ComponentEventHandler* eventHandler_ = nullptr;
    orv::com::Dispatch* externalSink_ = nullptr;
    std::vector<orv::win::HWND> controls_;
    COLORREF backColor_ = kDefaultBackColor;
    COLORREF gridColor_ = kDefaultGridColor;
    QSize total_{1, 1}, pageStep_{0, 0}, lineStep_{0, 0};
    std::vector<ModelRect> focusRects_;
    std::uint32_t flashFill_ = 0;
    int storedScrollX_ = 0, storedScrollY_ = 0;
};

}  // namespace orv::pages
