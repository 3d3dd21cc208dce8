// The shell's layout at a run's start and stop.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/service/runlayout.h"

using namespace orv::service;

namespace {

// These names end up in the journal lines, so the expected lists below depend on their spelling.
const char* nameOf(RunPane p) {
    switch (p) {
        case RunPane::Palette: return "palette";
        case RunPane::Properties: return "properties";
        case RunPane::ProjectTree: return "tree";
        case RunPane::Watch: return "watch";
    }
    return "?";
}

// A frame that writes what it is asked into a journal. Its ribbon is
// fullHeight high, or minimisedHeight while minimised.
class FakeFrame : public RunLayoutFrame {
public:
    bool ribbonHasWindow() const override { return hasRibbon; }
    // The height follows the minimised flag, so a toggle at the start changes what SetRunLayout
    // measures at the stop, as with the real ribbon.
    int ribbonClientHeight() const override { return minimised ? minimisedHeight : fullHeight; }
    bool ribbonMinimised() const override { return minimised; }
    void ToggleRibbonMinimised() override {
        // Flipped before the entry is written, so the journal names the new state.
        minimised = !minimised;
        journal.push_back(minimised ? "ribbon minimised" : "ribbon restored");
    }
    void EnableRibbon() override { journal.push_back("ribbon enabled"); }
    void ShowStatusBar(bool show) override { journal.push_back(show ? "status shown" : "status hidden"); }
    void EnableTabbedGroups() override { journal.push_back("tabbed groups"); }
    void NudgeFrame() override { journal.push_back("nudge"); }
    void RecalcLayout() override { journal.push_back("layout"); }
    // at() throws for a pane that is not in the map; all four are entered below.
    bool PaneVisible(RunPane pane) const override { return visible.at(pane); }
    void HidePane(RunPane pane) override {
        // The flag changes along with the journal, so a test can check the final state as well as
        // the calls.
        visible[pane] = false;
        journal.push_back(std::string("hide ") + nameOf(pane));
    }
    void RestorePane(RunPane pane) override {
        visible[pane] = true;
        journal.push_back(std::string("restore ") + nameOf(pane));
    }
    void SaveMdiState() override { journal.push_back("state saved"); }

    bool hasRibbon = true;
    bool minimised = false;
    // One pixel above the threshold, so that by default a start minimises the ribbon; 30 is low
    // enough for the stop to restore it.
    int fullHeight = 101;
    int minimisedHeight = 30;
    std::map<RunPane, bool> visible{
        {RunPane::Palette, true}, {RunPane::Properties, true}, {RunPane::ProjectTree, true}, {RunPane::Watch, true}};
    std::vector<std::string> journal;
};

using Lines = std::vector<std::string>;

TEST(RunLayout, AStartHidesTheStatusBarMinimisesATallRibbonAndHidesThreePanes) {
    FakeFrame frame;
    // Hidden before the run, so the stop must leave it hidden although the start calls HidePane
    // for it anyway.
    frame.visible[RunPane::ProjectTree] = false;
    CRunLayout layout(frame);
    layout.RecordShellLayout();
    layout.SetRunLayout(true);
    // The order is part of the check: "state saved" has to come before the first hide.
    EXPECT_EQ(frame.journal, (Lines{"status hidden", "tabbed groups", "ribbon minimised", "nudge", "layout",
                                    "state saved", "hide palette", "hide properties", "hide tree"}));
    // The second flag is the spare one; the fourth is the project tree, hidden above.
    EXPECT_EQ(layout.remembered(), (std::array<bool, 5>{true, false, true, false, true}));

    // Emptied so that the next comparison sees the steps of the stop alone.
    frame.journal.clear();
    layout.SetRunLayout(false);
    // The watch pane is restored although the start did not hide it, because it was remembered as
    // visible. The layout comes last, after the panes are back.
    EXPECT_EQ(frame.journal, (Lines{"ribbon restored", "tabbed groups", "ribbon enabled", "nudge", "status shown",
                                    "restore palette", "restore properties", "restore watch", "layout"}));
    EXPECT_FALSE(frame.visible[RunPane::ProjectTree]);
}

TEST(RunLayout, TheRibbonIsToggledOnlyAcrossOneHundredPixels) {
    struct Case {
        const char* name;
        int fullHeight;
        int minimisedHeight;
        bool userMinimised;  // before the run
        bool minimisedDuringRun;
        bool minimisedAfter;
    };
    // In the third row the start toggles at 101 and the ribbon is then 100 high; the stop wants
    // less than 100, so it stays minimised. In the last row the height of 30 would allow the stop
    // to toggle, and only the recorded flag prevents it.
    const std::vector<Case> cases = {
        {"101 pixels: minimised and back", 101, 30, false, true, false},
        {"exactly 100: neither way", 100, 30, false, false, false},
        {"still 100 or more when minimised: not back", 101, 100, false, true, true},
        {"the user's minimised ribbon stays so", 101, 30, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame and layout for each row, so no flag carries over from the row before.
        FakeFrame frame;
        frame.fullHeight = c.fullHeight;
        frame.minimisedHeight = c.minimisedHeight;
        frame.minimised = c.userMinimised;
        CRunLayout layout(frame);
        // Called before the start, as the last row depends on the flag it records.
        layout.RecordShellLayout();
        layout.SetRunLayout(true);
        // Checked between start and stop, since two wrong toggles would cancel out in the final
        // state.
        EXPECT_EQ(frame.minimised, c.minimisedDuringRun);
        layout.SetRunLayout(false);
        EXPECT_EQ(frame.minimised, c.minimisedAfter);
    }
}

TEST(RunLayout, WithoutARibbonItsStepsAreLeftOut) {
    FakeFrame frame;
    // The fake still reports a height of 101, so only the ribbonHasWindow checks keep the toggle
    // from being called.
    frame.hasRibbon = false;
    CRunLayout layout(frame);
    layout.SetRunLayout(true);
    layout.SetRunLayout(false);
    for (const std::string& line : frame.journal) {
        EXPECT_EQ(line.find("ribbon"), std::string::npos) << line;
        // Tested apart because the nudge entry does not contain the word ribbon, yet it belongs to
        // the ribbon steps.
        EXPECT_NE(line, "nudge");
    }
}

}  // namespace
