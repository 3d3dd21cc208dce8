// The interface switch of a page, the jump to a component's twin and the
// alignment commands.

#include <gtest/gtest.h>

#include "host/sink/interfaceswitch.h"
#include "platform/win/window.h"
#include "sinktest.h"

using orv::sink::CTwinSync;
using orv::sink::InterfaceSwitch;
using orv::sink::SwitchFrame;
using sinktest::Frame;

namespace {

// Fixture with one page of two views on a fake model. The four callbacks of the switch are
// replaced by recorders, so a test can check which of them ran and with what.
class SwitchTest : public ::testing::Test {
protected:
    sinktest::Model m;
    CCommon& model = m.model;
    Frame page{model, "P"};
    CTwinSync twins{model};
    // Declared after the model, page and twins because it keeps references to the model and the
    // twins; members are built in this order and destroyed in reverse.
    InterfaceSwitch sw{model, twins};
    std::vector<int> pauses;
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<std::pair<orv::win::UINT, orv::win::WPARAM>> toProperties;
    int resets = 0;

    void SetUp() override {
        // Recording the pause in place of the real sleep spares each twin jump from the design
        // view half a second.
        sw.pause = [this](int ms) { pauses.push_back(ms); };
        sw.warn = [this](const std::string& t, const std::string& c) { warnings.emplace_back(t, c); };
        sw.postToProperties = [this](orv::win::UINT msg, orv::win::WPARAM w, orv::win::LPARAM) {
            toProperties.emplace_back(msg, w);
        };
        sw.resetProperties = [this] { ++resets; };
    }
    // Sets the list and the record flags together, as Switch expects to find them. Flags of an
    // earlier selection are not cleared.
    void select(std::vector<std::int32_t> indices) {
        model.selection.clear();
        for (auto i : indices) {
            model.selection.push_back(i);
            if (ComponentRecord* r = model.Record(i)) r->selected = true;
        }
    }
};

}  // namespace

// Three switches in a row: the first parks {d1, d2} with the design view, the second parks {o2}
// with the operator view and brings {d1, d2} back, the third brings {o2} back.
TEST_F(SwitchTest, SwitchingTwiceRestoresTheSelectionOfEachView) {
    const auto [o1, d1] = page.placeTwins(m.classes.kinds);
    const auto [o2, d2] = page.placeTwins(m.classes.kinds);
    select({d1, d2});

    sw.Switch(*page.design);
    EXPECT_EQ(page.kind(), SwitchFrame::kOperate);
    EXPECT_EQ(model.currentFrame, static_cast<void*>(&page));
    ASSERT_EQ(page.shown.size(), 1u);
    EXPECT_EQ(page.shown[0], page.operate.get());
    // The operator view has never been left, so it has no saved selection to restore.
    EXPECT_TRUE(model.selection.empty());
    EXPECT_FALSE(model.Record(d1)->selected);
    EXPECT_EQ(page.operate->enabled, false) << "outside a run the operator controls are disabled";
    EXPECT_EQ(page.design->repaints, (std::vector<bool>{true}));

    select({o2});
    sw.Switch(*page.operate);
    EXPECT_EQ(page.kind(), SwitchFrame::kDesign);
    EXPECT_EQ(model.selection, (std::vector<std::int32_t>{d1, d2}));
    EXPECT_TRUE(model.Record(d1)->selected && model.Record(d2)->selected);
    EXPECT_FALSE(model.Record(o2)->selected);
    EXPECT_TRUE(page.operate->repaints.empty()) << "the operator view is not repainted when left";

    sw.Switch(*page.design);
    EXPECT_EQ(model.selection, (std::vector<std::int32_t>{o2}));
    // One reset for each Switch, in whichever direction it goes.
    EXPECT_EQ(resets, 3);
    (void)o1;
}

TEST_F(SwitchTest, DuringARunTheOperatorControlsStayEnabledAndTheDesignOnesNeverAre) {
    model.running = true;
    sw.Switch(*page.design);
    // An unset value means EnableComponents was not called at all, which differs from a call with
    // true.
    EXPECT_FALSE(page.operate->enabled.has_value());
    sw.Switch(*page.operate);
    EXPECT_EQ(page.design->enabled, false);
}

TEST_F(SwitchTest, ASwitchSynchronisesTheTwinsFromTheViewBeingLeft) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    auto* from = static_cast<sinktest::KindsCtrl*>(model.Record(d)->control.get());
    auto* to = static_cast<sinktest::KindsCtrl*>(model.Record(o)->control.get());
    // The two values start in different places: count sits in the design control, the caption in
    // the design record. Both have to arrive in the operator control.
    from->count = 12;
    model.Record(d)->caption = "Клапан";
    sw.Switch(*page.design);
    EXPECT_EQ(to->count, 12);
    EXPECT_EQ(to->Caption, "Клапан");
}

TEST_F(SwitchTest, AViewWithoutAPageOfTheListChangesNothingButItsSelection) {
    // Created after the fixture's page, so its record is the last one and pop_back removes it and
    // not the other.
    Frame stray(model, "S");
    model.pages.pop_back();  // its page record is gone
    sw.Switch(*stray.design);
    EXPECT_EQ(stray.kind(), SwitchFrame::kDesign);
    EXPECT_TRUE(stray.shown.empty());
}

TEST_F(SwitchTest, TheTwinLookupSwitchesOncePerFoundTwinAndSelectsIt) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    // Has no twin, so the search matches nothing and the page must not switch.
    const int alone = page.place(m.classes.kinds, true);
    sw.FindTwinView(*page.design, alone, false);
    EXPECT_TRUE(page.shown.empty());

    sw.FindTwinView(*page.design, d, false);
    EXPECT_EQ(page.kind(), SwitchFrame::kOperate);
    EXPECT_EQ(pauses, (std::vector<int>{InterfaceSwitch::kTwinPauseMs}));
    EXPECT_EQ(page.operate->selected, (std::vector<int>{o}));

    // The way back finds d through the twin pointer of its record, which refers to o's control.
    sw.FindTwinView(*page.operate, o, true);
    EXPECT_EQ(page.kind(), SwitchFrame::kDesign);
    EXPECT_EQ(page.design->selected, (std::vector<int>{d}));

    // Two records pointing at the same twin: the page switches twice.
    const int extra = page.place(m.classes.kinds, true);
    // Now d and extra both name o's control as twin. The search does not stop at the first match,
    // and each match calls Switch, hence two views shown.
    model.Record(extra)->twin = model.Record(o)->control.get();
    page.shown.clear();
    sw.FindTwinView(*page.operate, o, false);
    EXPECT_EQ(page.shown.size(), 2u);
}

// Each command moves the second record to the first and keeps its size. For kAlignCentreHorizontal
// the middles are (100 + 60) / 2 = 80 and (20 + 0) / 2 = 10, so top and bottom both grow by 70,
// from 20 and 0 to 90 and 70.
TEST_F(SwitchTest, AlignmentOnTheDesignView) {
    struct Case {
        int command;
        ModelRect expected;  // of the second record; the first is at {0, 100, 40, 60}
    };
    const Case cases[] = {
        {InterfaceSwitch::kAlignLeft, {0, 20, 30, 0}},
        {InterfaceSwitch::kAlignTop, {50, 80, 80, 60}},
        {InterfaceSwitch::kAlignCentreHorizontal, {50, 90, 80, 70}},
        {InterfaceSwitch::kAlignCentreVertical, {5, 20, 35, 0}},
        {InterfaceSwitch::kAlignRight, {10, 20, 40, 0}},
        {InterfaceSwitch::kAlignBottom, {50, 100, 80, 80}},
        {InterfaceSwitch::kSameWidth, {50, 20, 80, 0}},
    };
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    // Both rectangles are set anew in each round, since the previous command has moved the second
    // one.
    for (const Case& c : cases) {
        model.Record(a)->rect = {0, 100, 40, 60};
        model.Record(b)->rect = {50, 20, 80, 0};
        select({a, b});
        sw.Align(*page.design, c.command);
        EXPECT_EQ(model.Record(b)->rect, c.expected) << c.command;
        EXPECT_EQ(model.Record(a)->rect, (ModelRect{0, 100, 40, 60})) << c.command;
        // kSameWidth returns before a rectangle is written, so startRect still holds the result of
        // the round before.
        if (c.command != InterfaceSwitch::kSameWidth) {
            EXPECT_EQ(model.Record(b)->startRect, c.expected);
        }
    }
    // Of the seven commands only kSameWidth warns.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].second, "Внимание!");
    EXPECT_TRUE(toProperties.empty());
}

TEST_F(SwitchTest, DistributionSpreadsTheSelectionInItsOrder) {
    const int a = page.place(m.classes.kinds, true);
    const int b = page.place(m.classes.kinds, true);
    const int c = page.place(m.classes.kinds, true);
    model.Record(a)->rect = {0, 0, 20, 10};
    model.Record(b)->rect = {50, 0, 70, 10};
    model.Record(c)->rect = {100, 0, 120, 10};
    select({a, b, c});
    // The span runs from 0 to 120, so the step is 120 / 3 = 40 and each left edge lies 41 after
    // the one before.
    sw.Align(*page.design, InterfaceSwitch::kDistributeHorizontally);
    EXPECT_EQ(model.Record(a)->rect.left, 0);
    EXPECT_EQ(model.Record(b)->rect.left, 41);
    EXPECT_EQ(model.Record(c)->rect.left, 82);
    EXPECT_EQ(model.Record(c)->rect.width(), 20);
    EXPECT_EQ(model.Record(b)->startRect, model.Record(b)->rect);

    // Vertically: bottoms from the greatest down by (90 - 0) / 3 + 1, heights kept.
    model.Record(a)->rect = {0, 0, 20, 10};
    model.Record(b)->rect = {0, 40, 20, 60};
    model.Record(c)->rect = {0, 85, 20, 90};
    sw.Align(*page.design, InterfaceSwitch::kDistributeVertically);
    // Bottoms come out at 90, 59 and 28; taking off the heights 10, 20 and 5 gives the tops 80, 39
    // and 23.
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{0, 80, 20, 90}));
    EXPECT_EQ(model.Record(b)->rect, (ModelRect{0, 39, 20, 59}));
    EXPECT_EQ(model.Record(c)->rect, (ModelRect{0, 23, 20, 28}));
}

// The link heads the selection, and Align takes its reference from the first entry, so the valid
// component behind it is not moved either.
TEST_F(SwitchTest, ALinkFirstDoesNothingAndTheOperatorViewLeavesItToThePropertiesPane) {
    const int a = page.place(m.classes.kinds, true);
    const int link = model.AddLinkRecord(page.design.get());
    model.Record(a)->rect = {50, 20, 80, 0};
    select({link, a});
    sw.Align(*page.design, InterfaceSwitch::kAlignLeft);
    EXPECT_EQ(model.Record(a)->rect, (ModelRect{50, 20, 80, 0}));
    EXPECT_TRUE(page.design->repaints.empty());

    // The selection still begins with the link, but the operator branch returns before looking at
    // it. The command goes on unchanged, even one that would bring up a warning on the design
    // view.
    sw.Align(*page.operate, InterfaceSwitch::kSameWidth);
    ASSERT_EQ(toProperties.size(), 1u);
    EXPECT_EQ(toProperties[0].first, InterfaceSwitch::kPropertyChanged);
    EXPECT_EQ(toProperties[0].second, orv::win::WPARAM(InterfaceSwitch::kSameWidth));
    EXPECT_TRUE(warnings.empty());
}
