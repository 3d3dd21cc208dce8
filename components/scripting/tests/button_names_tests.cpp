// The push buttons' members by the Russian names of their dispatch tables,
// from a scenario's steps and from a program of the programmable component:
// every library through its real plugin.
#include <gtest/gtest.h>

#include <memory>

#include "framework/testing/harness.h"
#include "framework/tests/outside_controls.h"
#include "platform/registry/store.h"
#include "platform/win/clock.h"

using orv::com::Variant;
using orv::com::VariantBool;
using orv::testing::ComponentBench;

namespace {

// A latching and a standard button on an operator page, each watched on its output.
class ButtonsByRussianNames : public ::testing::Test {
protected:
    // Runs once, before the suite's first test. The outcome is stored as text instead of being
    // asserted here, so the scenario test can still run when it is not empty; the program test
    // asserts that it is empty.
    static void SetUpTestSuite() { unitRegistration() = orv::testing::registerOutsideControl("libUnit.so"); }
    static std::string& unitRegistration() {
        static std::string e;
        return e;
    }
    // Both benches are made before either is checked, and capture starts once a bench is known to
    // be good. A failed ASSERT leaves SetUp at once, and the test body is then skipped.
    void SetUp() override {
        latching = std::make_unique<ComponentBench>("OrvPush", true);
        standard = std::make_unique<ComponentBench>("OrvStdNewPush", true);
        for (auto* b : {latching.get(), standard.get()}) {
            ASSERT_TRUE(b->ok()) << b->error();
            b->capture(1, orv::proto::IN_BOOL, orv::proto::VALUE_INT);
        }
    }
    // The values the standard button has sent on output 1 since SetUp, oldest first. One press
    // shows up as the pair 1, 0.
    std::vector<int> pulses() {
        std::vector<int> out;
        for (const auto& c : standard->sent(1)) out.push_back(c.value);
        return out;
    }

    // Declared before the benches, so it exists before SetUp makes them and is destroyed after
    // them.
    orv::win::ManualClock clock;
    std::unique_ptr<ComponentBench> latching, standard;
};

}  // namespace

TEST_F(ButtonsByRussianNames, AScenarioStepPressesAndSetsThem) {
    ComponentBench scenario("OrvAssistant");
    ASSERT_TRUE(scenario.ok()) << scenario.error();
    const auto fill = [&](orv::win::HWND hwnd, const std::string& name, orv::com::Dispatch* d) {
        scenario.call("FillNeighbourList", {Variant(std::int32_t(hwnd)), Variant(name), Variant(d)});
    };
    fill(0, "", nullptr);
    fill(latching->control()->handle(), "Пуск", latching->control());
    fill(standard->control()->handle(), "Сброс", standard->control());
    // A step is one line of six fields parted by tabs: component name, a second name, member,
    // kind, type, value. The last step has type void and still ends in a tab, leaving its value
    // field empty.
    scenario.put("ScriptText", Variant("Пуск\tpusk\tНажатие\tmethod\tlong\t1\n"
                                       "Пуск\tpusk\tТекст во включенном состоянии\tproperty\tLPCOLESTR\tИдёт\n"
                                       "Сброс\tsbros\tАнимация\tproperty\tbool\t0\n"
                                       "Сброс\tsbros\tНажатие\tmethod\tvoid\t\n"));
    scenario.run(true);
    scenario.call("Execute");
    // The checks come after the clock has moved on from Execute. The program test below reads its
    // results straight after the run starts.
    clock.advance(100);
    EXPECT_EQ(latching->get("status"), Variant(VariantBool::True));
    EXPECT_EQ(latching->get("OnCaption").to<std::string>(), "Идёт");
    EXPECT_EQ(standard->get("AnimationEnabled"), Variant(VariantBool::False));
    EXPECT_EQ(pulses(), (std::vector<int>{1, 0}));
    scenario.run(false);
}

TEST_F(ButtonsByRussianNames, AProgramCallsAndSetsThem) {
    ASSERT_TRUE(unitRegistration().empty()) << unitRegistration();
    orv::registry::Profile profile;
    profile.writeInt("Script", "AllowShellExecute", 0);
    ComponentBench script("OrvScript");
    ASSERT_TRUE(script.ok()) << script.error();
    const auto fill = [&](orv::win::HWND hwnd, const std::string& name, orv::com::Dispatch* d) {
        script.call("FillNaibList", {Variant(std::int32_t(hwnd)), Variant(name), Variant(d)});
    };
    fill(0, "", nullptr);
    fill(script.control()->handle(), "Программа", script.control());
    fill(latching->control()->handle(), "Пуск", latching->control());
    fill(standard->control()->handle(), "Сброс", standard->control());
    // The program writes the component names in lower case although the list gives them as "Пуск"
    // and "Сброс", so the lookup must ignore case for Cyrillic too. The If line proves that a
    // property can be read back: the first line has pressed the latching button, so its status is
    // True and the standard button is pressed again.
    script.put("ScriptText", Variant("Sub Initialization(param)\n"
                                     " пуск.Нажатие 1\n"
                                     " пуск.Доступность = False\n"
                                     " сброс.Анимация = False\n"
                                     " сброс.Нажатие\n"
                                     " If пуск.Статус Then сброс.Нажатие\n"
                                     "End Sub\n"
                                     "Sub onClose(param)\nEnd Sub\n"));
    script.run(true);
    EXPECT_EQ(latching->get("status"), Variant(VariantBool::True));
    EXPECT_EQ(latching->get("Enable"), Variant(VariantBool::False));
    EXPECT_EQ(standard->get("AnimationEnabled"), Variant(VariantBool::False));
    // Two presses at 1, 0 each. Had the status read False, the second pair would be missing.
    EXPECT_EQ(pulses(), (std::vector<int>{1, 0, 1, 0}));
    script.run(false);
}
