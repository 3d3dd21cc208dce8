#pragma once
// CCorvane2View: the design view of a page. The page is a schematic drawn by
// its own renderer (CGlRenderer) in world units with y upwards; the mouse
// and keys place, select, move, resize, zoom, pan and start or end links.
// The component controls of a design page are hidden children of the view;
// the schematic shows each as a box with its pins.
//
// The selection and the linking state are the project model's, shared with
// every other page view; the drag state of a press lives in the view.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/design/glrenderer.h"
#include "host/design/schematicwidget.h"
#include "host/pages/basic.h"

namespace orv::design {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

inline constexpr int kGridStep = 25;
inline constexpr int kExpandedWidth = 180;
inline constexpr int kCollapsedWidth = 62;
inline constexpr int kMinGroupWidth = 100;
inline constexpr int kMinGroupHeight = 25;
inline constexpr const char* kPaletteDragFormat = "VI_COMPONENTS";
inline constexpr int kFitPageCommand = 32847;

class CCorvane2View : public orv::pages::CBasic, public SchematicInput {
    ORV_DECLARE_MESSAGE_MAP()

public:
    // Snap to the 25-unit grid while moving (the main frame's switch, shared by every design page).
    inline static bool snapToGrid = false;

    explicit CCorvane2View(orv::pages::PageContext& context);
    ~CCorvane2View() override;

    // Makes the view's window in the frame; in a compiled project there is no renderer.
    bool Create(orv::win::HWND frameWindow, orv::pages::CChildFrame* frame, bool compiledProject = false);

    // The view's renderer, made on first need (the page shown, a press on it, a
    // caller that draws or grabs it); none in a compiled project.
    CGlRenderer* renderer();
    bool hasRenderer() const { return renderer_ != nullptr; }
    // The page's canvas was shown: the renderer is made now if the page can be
    // seen, or when its tab is first chosen if other pages' tabs cover it.
    void OnCanvasShown();
    // Runs once the renderer is made (at once when it is there).
    void WhenRendererMade(std::function<void()> f);
    int zoomStep() const { return zoomStep_; }
    float zoom() const { return kZoomSteps[std::size_t(zoomStep_)]; }
    PointF pan() const { return {panX_, panY_}; }
    PointF savedPan() const { return {savedPanX_, savedPanY_}; }
    // The camera of the view now.
    Camera camera() const;
    PointF ToWorld(int x, int y) const { return camera().toWorld(float(x), float(y)); }
    // The point of the page (y downwards) under window point p, as drops and
    // pastes place there: ((x - W/2 + Px) / z, (y - H/2 + Py) / z), truncated.
    QPoint PagePointOf(QPoint p) override;
    QPoint lastRightClick() const { return lastRightClick_; }
    bool bandActive() const { return band_; }
    bool moving() const { return move_; }
    bool resizing() const { return resize_; }
    int handleKind() const { return handleKind_; }
    bool nudging() const { return nudge_; }
    int clientWidth() const { return clientW_; }
    int clientHeight() const { return clientH_; }

    // ---- input ---------------------------------------------------------------------------------
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnLButtonDblClk(int x, int y) override;
    void OnRButtonDown(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseWheel(int keyState, int delta, int x, int y) override;
    void OnKeyDown(int key) override;
    void OnKeyUp(int key) override;
    void OnFocusLost() override;
    // The client area (the canvas) changed its size.
    void OnClientResized(int width, int height);

    // ---- commands ------------------------------------------------------------------------------
    // Fits every record of the page into the client area (command 32847).
    void FitPage();
    bool FitPageEnabled() const { return !model().running; }
    // The alignment commands need two selected components.
    bool AlignmentEnabled() const { return model().selection.size() >= 2; }
    // Renders and, with present, shows the scene.
    void Render(bool present = true);

    // ---- links (the link tools replace these) ----------------------------------------------------
    // A press on an output pin n of record index at point (world units) starts a link.
    virtual void StartLink(int index, int pin, QPoint at);
    // A press on an input pin while a link is drawn ends it there.
    virtual void FinishLink(int index, int pin, QPoint at);
    // Ends the link being drawn without joining anything (Esc, or a link
    // dragged from its pin and released away from a pin that takes it).
    void CancelLink();
    // What the tip of pin of record index says: its name, comment and type.
    std::string PinTip(int index, int pin);
    // A drag from a pin farther than this (pixels) ends the link at the release.
    static constexpr float kLinkDragSlop = 4.0f;

    // The component's menu opens under its box as drawn now.
    void MenuScrollPosition(int index, int& x, int& y) override;

protected:
    void BringRecordIntoView(int index) override;
    // The page's name became the frame's caption.
    LRESULT OnPageNameChanged(WPARAM, LPARAM);

private:
    class ResizeWatcher;
    void ZoomAbout(int newStep, int x, int y);
    void SelectAlone(int index);
    bool IsLiveComponent(int index);
    void PostSelected(int index);
    void HideBand();
    void ApplyPan();
    // A pin pressed (or a button released on it) while a link is drawn.
    void PressPinWhileLinking(int index, int pin);
    // The pin tip under the pointer, or none.
    void ShowPinTip(int x, int y);

    std::unique_ptr<CGlRenderer> renderer_;
    bool wantsRenderer_ = false;
    bool waitsForTab_ = false;
    std::vector<std::function<void()>> whenRendererMade_;
    QPointer<QObject> watcher_;
    int zoomStep_ = kDefaultZoomStep;
    float panX_ = 0, panY_ = 0, savedPanX_ = 0, savedPanY_ = 0;
    float originX_ = 0, originY_ = 0;
    float bandX1_ = kNoBand, bandY1_ = kNoBand, bandX2_ = kNoBand, bandY2_ = kNoBand;
    QPoint lastRightClick_{0, 0};
    ModelRect savedClip_{};
    int clientW_ = 0, clientH_ = 0;
    bool move_ = false, pinPressed_ = false, resize_ = false, band_ = false, nudge_ = false;
    // The press on a pin started the link now drawn.
    bool linkPressed_ = false;
    int shownTip_ = -1;
    int handleKind_ = 0;
    // Offsets of the selected records while they are dragged.
    std::unordered_map<int, std::pair<int, int>> pending_;
};

}  // namespace orv::design
