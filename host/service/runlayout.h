#pragma once
// The shell's layout at the start and the end of a run: during a run the
// status bar is hidden, a ribbon taller than 100 pixels is minimised, and
// the palette, properties and project-tree panes are hidden (the watch pane
// keeps its state); at the stop the ribbon comes back when it is lower than
// 100 pixels (unless the user had minimised it before the run), the status
// bar shows again and the panes that showed at the start are shown and docked again.
//
// CRunLayout is the order of these steps over the frame's parts
// (RunLayoutFrame); MainFrameLayout gives them for the host's main frame.

#include <array>
#include <cstdint>

#include "platform/registry/store.h"

namespace orv::shell {
class CMainFrame;
}

namespace orv::service {

// A ribbon of exactly this client height is toggled in neither direction.
inline constexpr int kRibbonToggleHeight = 100;
// Where the frame's dock and toolbar state is kept at a run's start.
inline constexpr const char* kWorkspaceSection = "Workspace";
inline constexpr const char* kMdiStateValue = "MDIState";

// The remembered panes, in the order the stop shows them again.
enum class RunPane : int { Palette = 0, Properties = 1, ProjectTree = 2, Watch = 3 };

class RunLayoutFrame {
public:
    virtual ~RunLayoutFrame() = default;
    virtual bool ribbonHasWindow() const = 0;
    virtual int ribbonClientHeight() const = 0;
    virtual bool ribbonMinimised() const = 0;
    // Between the minimised ribbon (tab row only) and the whole ribbon.
    virtual void ToggleRibbonMinimised() = 0;
    virtual void EnableRibbon() = 0;
    virtual void ShowStatusBar(bool show) = 0;
    // The page area shows its pages as tabbed groups.
    virtual void EnableTabbedGroups() = 0;
    // Moves the frame one pixel up and to the left and at once back to its
    // own rectangle, so that everything in it is laid out again.
    virtual void NudgeFrame() = 0;
    virtual void RecalcLayout() = 0;
    virtual bool PaneVisible(RunPane pane) const = 0;
    virtual void HidePane(RunPane pane) = 0;
    // Shown without being activated, and docked again.
    virtual void RestorePane(RunPane pane) = 0;
    // The frame's dock and toolbar state to the profile.
    virtual void SaveMdiState() = 0;
};

class CRunLayout {
public:
    explicit CRunLayout(RunLayoutFrame& frame) : frame_(frame) {}

    // The run command's first step at a start: whether the user had
    // minimised the ribbon, so that the stop leaves it minimised.
    void RecordShellLayout();
    // The run command's last step at a start (true) and a stop (false), and
    // the close handler's first step for a running project (false).
    void SetRunLayout(bool running);
    // The panes remembered as visible at the start, shown again.
    void RestorePanes();

    // What the last start remembered: palette, the spare flag (always false),
    // properties, project tree, watch.
    const std::array<bool, 5>& remembered() const { return remembered_; }

private:
    RunLayoutFrame& frame_;
    std::array<bool, 5> remembered_{};
    bool ribbonWasMinimised_ = false;
};

// The parts of the host's main frame. Without a ribbon (a compiled
// project) the ribbon steps are left out.
class MainFrameLayout : public RunLayoutFrame {
public:
    explicit MainFrameLayout(orv::shell::CMainFrame& frame,
                             orv::registry::Store& store = orv::registry::Store::instance())
        : frame_(frame), store_(store) {}

    bool ribbonHasWindow() const override;
    int ribbonClientHeight() const override;
    bool ribbonMinimised() const override;
    void ToggleRibbonMinimised() override;
    void EnableRibbon() override;
    void ShowStatusBar(bool show) override;
    void EnableTabbedGroups() override;
    void NudgeFrame() override;
    void RecalcLayout() override;
    bool PaneVisible(RunPane pane) const override;
    void HidePane(RunPane pane) override;
    void RestorePane(RunPane pane) override;
    void SaveMdiState() override;

private:
    orv::shell::CMainFrame& frame_;
    orv::registry::Store& store_;
};

}  // namespace orv::service
