/*
 * Switches the main window between its editing and its running arrangement. CRunLayout decides
 * which steps are taken and in what order, and reaches the window only through RunLayoutFrame,
 * whose calls MainFrameLayout carries out with Qt. Two pieces of state join a start to the stop
 * that follows: the ribbon flag taken by RecordShellLayout and the pane flags taken by
 * SetRunLayout(true). RecordShellLayout has to come first, because the start may itself minimise
 * the ribbon.
 */
#include "host/service/runlayout.h"

#include <QDockWidget>
#include <QLayout>
#include <QMdiArea>
#include <QStatusBar>

#include <string>

#include "host/ribbon/ribbonbar.h"
#include "host/shell/mainframe.h"

namespace orv::service {

namespace {

// The recording at a start and RestorePanes both walk this list, so a pane left out of it would be
// neither remembered nor shown again.
constexpr std::array<RunPane, 4> kPaneOrder{RunPane::Palette, RunPane::Properties, RunPane::ProjectTree,
                                            RunPane::Watch};

// The place of a pane among the remembered flags (the spare flag is the second).
std::size_t slotOf(RunPane pane) {
    // The enum value is no index here: Properties is 1 but its flag is at 2, and slot 1 stays
    // false.
    switch (pane) {
        case RunPane::Palette: return 0;
        case RunPane::Properties: return 2;
        case RunPane::ProjectTree: return 3;
        case RunPane::Watch: return 4;
    }
    return 0;
}

}  // namespace

// ---- the order of the steps ---------------------------------------------------------------------

void CRunLayout::RecordShellLayout() { ribbonWasMinimised_ = frame_.ribbonHasWindow() && frame_.ribbonMinimised(); }

void CRunLayout::SetRunLayout(bool running) {
    if (running) {
        frame_.ShowStatusBar(false);
        frame_.EnableTabbedGroups();
        if (frame_.ribbonHasWindow()) {
            // The call flips the state instead of setting it, so the height test is what keeps a
            // low ribbon from being opened here: 101 is toggled, 100 and 30 are not.
            if (frame_.ribbonClientHeight() > kRibbonToggleHeight) frame_.ToggleRibbonMinimised();
            frame_.NudgeFrame();
        }
        frame_.RecalcLayout();
        remembered_ = {};
        // The flags and the saved state are taken before the panes are hidden; afterwards the
        // three would be recorded as hidden and the stop would not bring them back.
        for (RunPane pane : kPaneOrder) remembered_[slotOf(pane)] = frame_.PaneVisible(pane);
        frame_.SaveMdiState();
        frame_.HidePane(RunPane::Palette);
        frame_.HidePane(RunPane::Properties);
        frame_.HidePane(RunPane::ProjectTree);
        return;
    }
    // A ribbon the user had minimised before the run stays so.
    if (frame_.ribbonHasWindow() && frame_.ribbonClientHeight() < kRibbonToggleHeight && !ribbonWasMinimised_)
        frame_.ToggleRibbonMinimised();
    // The flag holds for one run only; the next start has to record it again.
    ribbonWasMinimised_ = false;
    frame_.EnableTabbedGroups();
    if (frame_.ribbonHasWindow()) {
        frame_.EnableRibbon();
        frame_.NudgeFrame();
    }
    frame_.ShowStatusBar(true);
    RestorePanes();
    frame_.RecalcLayout();
}

void CRunLayout::RestorePanes() {
    // The flags are not cleared, so a second stop shows the same panes again. Before the first
    // start all are false and nothing is shown.
    for (RunPane pane : kPaneOrder)
        if (remembered_[slotOf(pane)]) frame_.RestorePane(pane);
}

// ---- the main frame's parts ---------------------------------------------------------------------

namespace {

QDockWidget* dockOf(const orv::shell::CMainFrame& frame, RunPane pane) {
    switch (pane) {
        case RunPane::Palette: return frame.palettePane();
        case RunPane::Properties: return frame.propertiesPane();
        case RunPane::ProjectTree: return frame.projectTreePane();
        case RunPane::Watch: return frame.watchPane();
    }
    return nullptr;
}

}  // namespace

bool MainFrameLayout::ribbonHasWindow() const { return frame_.ribbon() != nullptr; }

int MainFrameLayout::ribbonClientHeight() const {
    const auto* ribbon = frame_.ribbon();
    // Without a ribbon the 0 would count as a low ribbon, so SetRunLayout asks ribbonHasWindow
    // first.
    return ribbon ? ribbon->height() : 0;
}

bool MainFrameLayout::ribbonMinimised() const {
    const auto* ribbon = frame_.ribbon();
    return ribbon && ribbon->isMinimized();
}

void MainFrameLayout::ToggleRibbonMinimised() {
    if (auto* ribbon = frame_.ribbon()) {
        ribbon->SetMinimized(!ribbon->isMinimized());
        // The height follows the new content at once, as the frame's next question expects.
        ribbon->adjustSize();
    }
}

void MainFrameLayout::EnableRibbon() {
    if (auto* ribbon = frame_.ribbon()) ribbon->setEnabled(true);
}

void MainFrameLayout::ShowStatusBar(bool show) { frame_.statusBar()->setVisible(show); }

void MainFrameLayout::EnableTabbedGroups() {
    if (QMdiArea* area = frame_.mdiArea()) area->setViewMode(QMdiArea::TabbedView);
}

void MainFrameLayout::NudgeFrame() {
    // A copy, since geometry() gives a reference to the live rectangle, which the first move
    // changes.
    const QRect own = frame_.geometry();
    frame_.setGeometry(own.translated(-1, -1));
    frame_.setGeometry(own);
}

void MainFrameLayout::RecalcLayout() {
    // activate() redoes the layout now instead of waiting for the event loop.
    if (QLayout* layout = frame_.layout()) layout->activate();
}

bool MainFrameLayout::PaneVisible(RunPane pane) const {
    const QDockWidget* dock = dockOf(frame_, pane);
    // Whether the pane is shown in the frame, whether the frame shows yet or not.
    return dock && !dock->isHidden();
}

void MainFrameLayout::HidePane(RunPane pane) {
    if (QDockWidget* dock = dockOf(frame_, pane)) dock->hide();
}

void MainFrameLayout::RestorePane(RunPane pane) {
    QDockWidget* dock = dockOf(frame_, pane);
    if (!dock) return;
    dock->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // Docked before it is shown, so that the pane does not first appear as a floating window.
    if (dock->isFloating()) dock->setFloating(false);
    dock->show();
}

void MainFrameLayout::SaveMdiState() {
    const QByteArray state = frame_.saveState();
    store_.setBinary(std::string(orv::registry::kProfileKey) + "\\" + kWorkspaceSection, kMdiStateValue,
                     orv::registry::Binary(state.begin(), state.end()));
}

}  // namespace orv::service
