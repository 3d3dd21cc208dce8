#pragma once
// The interface switch of a page (its frame shows either the design view or
// the operator view), the jump from a component to its twin on the page's
// other view, and the alignment commands on the selected components.
//
// The switch works on the page frame and its two views through SwitchFrame
// and SwitchView, which the host's page frames and views implement: the
// shared selection goes with the view being left and each view gets back the
// selection it had, the twins are synchronised from the view being left, and
// the frame's kind follows the view it shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/model/common.h"
#include "host/sink/twinsync.h"

namespace orv::sink {

class SwitchFrame;

class SwitchView {
public:
    virtual ~SwitchView() = default;
    // The view as the project model knows it.
    virtual PageView* pageView() = 0;
    // Its page's child frame; null when it has none.
    virtual SwitchFrame* frame() = 0;
    virtual bool isOperatorView() const = 0;
    // The selection the view had when it was last left.
    virtual std::vector<std::int32_t>& savedSelection() = 0;
    // The Ctrl-held and Shift-held flags are cleared.
    virtual void ClearKeyFlags() {}
    // Enables or disables every control of the view.
    virtual void EnableComponents(bool enable) { (void)enable; }
    virtual void SetArrowCursor() {}
    virtual void Repaint(bool erase) { (void)erase; }
    // The view's size handling with its current window size.
    virtual void ResizeToCurrent() {}
    // WM_ORV_SELECT_COMPONENT (index, 0) sent to the view.
    virtual void SelectComponent(int index) { (void)index; }
    // The view's operator flag goes back to the view's own kind.
    virtual void ResetOperatorFlag() {}
};

class SwitchFrame {
public:
    static constexpr const char* kDesign = "design";
    static constexpr const char* kOperate = "operate";

    virtual ~SwitchFrame() = default;
    // The frame as page records name it (their child frame).
    virtual void* frameHandle() = 0;
    virtual std::string kind() const = 0;
    virtual void SetKind(const std::string& kind) = 0;
    virtual SwitchView* designView() = 0;
    virtual SwitchView* operatorView() = 0;
    // Makes the view the frame's active and current view (first pane), hides
    // the other, shows it, gives it its initial update and lays the frame out.
    virtual void ShowView(SwitchView& view) = 0;
};

class InterfaceSwitch {
public:
    // Commands of the switch and the alignment.
    enum Command : int {
        kSwitchInterface = 32772,
        kAlignLeft = 32857,
        kAlignTop = 32858,
        kAlignCentreHorizontal = 32859,
        kAlignCentreVertical = 32860,
        kAlignRight = 32861,
        kAlignBottom = 32862,
        kSameWidth = 32863,
        kSameHeight = 32864,
        kDistributeHorizontally = 32865,
        kDistributeVertically = 32866,
    };
    static constexpr orv::win::UINT kPropertyChanged = 0x4FA;  // to the properties pane
    static constexpr int kTwinPauseMs = 500;
    static constexpr const char* kSizeWarningCaption = "Внимание!";
    static constexpr const char* kSizeWarning =
        "Выравнивание по ширине и высоте в интерфейсе проектировщика не поддерживается. Компоненты имеют "
        "предопределенную стандартную ширину и высоту.";

    InterfaceSwitch(CCommon& model, CTwinSync& twins);

    // ---- the shell's side (each may stay empty) ------------------------------------------
    // The properties pane forgets its component.
    std::function<void()> resetProperties;
    // The pause between switching and selecting on the operator view (a sleep unless set).
    std::function<void(int ms)> pause;
    // The properties pane aligns the operator controls (posted message).
    std::function<void(orv::win::UINT message, orv::win::WPARAM, orv::win::LPARAM)> postToProperties;
    // A warning box with OK.
    std::function<void(const std::string& text, const std::string& caption)> warn;

    // Switches the page of view to its other interface.
    void Switch(SwitchView& view);
    // Shows the other view of the page with the twin of record index selected;
    // notify also synchronises the twins afterwards.
    void FindTwinView(SwitchView& view, int index, bool notify);
    // One of the alignment commands on view.
    void Align(SwitchView& view, int command);

private:
    bool onPageList(SwitchFrame& frame) const;
    void restoreSelection(SwitchView& view);

    CCommon& model_;
    CTwinSync& twins_;
};

}  // namespace orv::sink
