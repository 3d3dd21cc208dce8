// The run engine: passes, stops, waits on the settable clock, chaining
// scenarios and interrupting them.
#include <gtest/gtest.h>

#include <limits>

#include "platform/win/clock.h"
#include "scenario_testing.h"

using namespace orv::scripting;
using scenariotest::Scenario;
using scenariotest::Target;

namespace {

// Two scenarios, a and b, can run each other, and one target records the calls that reach it. The
// clock is declared first, so it exists before the controls and is destroyed after them.
class ScenarioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* c : {static_cast<COleControl*>(a.get()), static_cast<COleControl*>(b.get()),
                        static_cast<COleControl*>(target.get())})
            ASSERT_TRUE(c->CreateControlWindow(0, {0, 0, 10, 10}, 1));
        // Each scenario's neighbours: itself as "This", the other and the target.
        for (Scenario* s : {a.get(), b.get()}) {
            // This text is appended to the scenario's messages, so an expected line ends in "
            // [A]". It is emptied for b below.
            s->help = " [A]";
            s->neighbours = {{s->handle(), "Own", "This", s},
                             {(s == a.get() ? b : a)->handle(), "Other", "other", (s == a.get() ? b : a).get()},
                             {target->handle(), "Target", "target", target.get()}};
        }
        b->help = "";
    }
    void TearDown() override {
        a->Close();
        b->Close();
        target->Close();
    }
    ChosenObjectS on(Scenario* s, std::string function, std::string args = "", std::string types = "void") {
        ChosenObjectS st;
        st.hwnd = s->handle();
        st.dispatch = s;
        st.kind = "method";
        st.function = std::move(function);
        st.argTypes = std::move(types);
        st.args = std::move(args);
        return st;
    }
    // Starts from a step on the scenario and redirects it. Handle and dispatch must be replaced
    // together, or the step would name one control and call another.
    ChosenObjectS ping() {
        ChosenObjectS st = on(a.get(), "Ping");
        st.hwnd = target->handle();
        st.dispatch = target.get();
        return st;
    }
    std::size_t pings() const { return std::count(target->calls.begin(), target->calls.end(), "Ping"); }

    orv::win::ManualClock clock;
    orv::com::Ref<Scenario> a = orv::com::makeRef<Scenario>();
    orv::com::Ref<Scenario> b = orv::com::makeRef<Scenario>();
    orv::com::Ref<Target> target = orv::com::makeRef<Target>();
};

}  // namespace

TEST_F(ScenarioEngineTest, WithoutStepsTheRunEndsAtOnce) {
    a->Execute();
    EXPECT_EQ(a->info, (std::vector<std::string>{"Сценарий выполняется... [A]", "Сценарий успешно выполнен! [A]"}));
    // State 1 reports a run that reached its end; an interrupted one reports 0.
    EXPECT_EQ(a->states, std::vector<int>{1});
    EXPECT_FALSE(a->engine.running());
}

TEST_F(ScenarioEngineTest, StopPositionEndsThePassAndTheRun) {
    a->engine.steps = {ping(), ping(), ping(), ping(), ping()};
    a->settings.CycleQuantity = 3;
    a->settings.StopPosition = 2;
    a->Execute();
    // Two of the five steps run, and the other two passes are dropped as well: 2 calls, neither 6
    // nor 15.
    EXPECT_EQ(pings(), 2u);
    EXPECT_EQ(a->states, std::vector<int>{1});
    EXPECT_FALSE(a->engine.running());
    EXPECT_EQ(orv::win::armedTimerCount(), 0u);  // no further pass

    target->calls.clear();
    a->states.clear();
    // Position 0 stops before the first step, yet the run still counts as ended well.
    a->settings.StopPosition = 0;
    a->Execute();
    EXPECT_EQ(pings(), 0u);
    EXPECT_EQ(a->states, std::vector<int>{1});
}

// The pause is given in seconds, so 0.5 puts the passes at 0, 500 and 1000 ms. The end is reported
// once, after the last pass, with no pause behind it.
TEST_F(ScenarioEngineTest, PassesArePausedOnTheClock) {
    a->engine.steps = {ping()};
    a->settings.CycleQuantity = 3;
    a->settings.CycleWaitTime = 0.5f;
    a->Execute();
    EXPECT_EQ(pings(), 1u);
    clock.advance(499);
    EXPECT_EQ(pings(), 1u);
    clock.advance(1);
    EXPECT_EQ(pings(), 2u);
    EXPECT_TRUE(a->states.empty());
    clock.advance(500);
    EXPECT_EQ(pings(), 3u);
    EXPECT_EQ(a->states, std::vector<int>{1});
    clock.advance(5000);
    EXPECT_EQ(pings(), 3u);
    EXPECT_EQ(a->states, std::vector<int>{1});

    // A pause that is no number, or negative, passes at once.
    for (float pause : {std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
        target->calls.clear();
        a->settings.CycleQuantity = 2;
        a->settings.CycleWaitTime = pause;
        a->Execute();
        // Such a pass may still come through the clock rather than inside Execute, so a short
        // advance is allowed before counting.
        clock.advance(20);
        EXPECT_EQ(pings(), 2u) << pause;
    }
}

// 1500.9 is cut to 1500, not rounded, and "&T" is replaced by 250. The calls therefore fall at
// 1500 and 1750 ms, each checked one millisecond before and on time.
TEST_F(ScenarioEngineTest, WaitTakesWholeMillisecondsAndVariables) {
    a->engine.steps = {on(a.get(), "Wait", "1500.9", "long"), ping(), on(a.get(), "Wait", "&T", "long"), ping()};
    a->engine.variables = {{"&T", "250"}};
    a->Execute();
    clock.advance(1499);
    EXPECT_EQ(pings(), 0u);
    clock.advance(1);
    EXPECT_EQ(pings(), 1u);
    clock.advance(249);
    EXPECT_EQ(pings(), 1u);
    clock.advance(1);
    EXPECT_EQ(pings(), 2u);
    EXPECT_EQ(a->states, std::vector<int>{1});
}

// These names steer the run only when the step's target is a scenario. Here they are the target's
// own methods, so all three calls arrive without the clock moving.
TEST_F(ScenarioEngineTest, AWaitOnAnotherTargetIsAnOrdinaryCall) {
    ChosenObjectS wait = ping();
    wait.function = "Wait";
    ChosenObjectS brk = ping();
    brk.function = "Break";
    a->engine.steps = {wait, brk, ping()};
    a->Execute();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"Wait", "Break", "Ping"}));
    EXPECT_EQ(a->states, std::vector<int>{1});
}

TEST_F(ScenarioEngineTest, ExecuteOnAnotherScenarioWaitsForItsEnd) {
    b->engine.steps = {on(b.get(), "Wait", "100", "long")};
    a->engine.steps = {on(b.get(), "Execute"), ping()};
    a->Execute();
    EXPECT_TRUE(a->engine.waitingForPeer());
    EXPECT_TRUE(b->engine.running());
    EXPECT_EQ(pings(), 0u);
    clock.advance(100);  // b ends well and tells a
    EXPECT_EQ(b->states, std::vector<int>{1});
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(a->states, std::vector<int>{1});

    // An interrupted peer lets it go on too.
    target->calls.clear();
    a->Execute();
    // No time passes here: the interruption itself releases a, which makes its remaining call and
    // ends with 1 while b reports 0.
    b->Break();
    EXPECT_EQ(b->states.back(), 0);
    EXPECT_EQ(pings(), 1u);
    EXPECT_EQ(a->states.back(), 1);
}

// A scenario that executes itself must neither nest nor start over. Both keywords end the run
// after the first call, so the step behind them is not reached.
TEST_F(ScenarioEngineTest, ExecuteOfItselfAndBreakStepsInterrupt) {
    for (const char* keyword : {"Execute", "Break"}) {
        a->info.clear();
        a->states.clear();
        target->calls.clear();
        a->engine.steps = {ping(), on(a.get(), keyword), ping()};
        a->Execute();
        EXPECT_EQ(pings(), 1u) << keyword;
        EXPECT_EQ(a->info.back(), "Выполнение сценария прервано! [A]") << keyword;
        EXPECT_EQ(a->states, std::vector<int>{0}) << keyword;
        EXPECT_FALSE(a->engine.running());
    }
}

TEST_F(ScenarioEngineTest, ALateWaitTickChangesNothing) {
    a->engine.steps = {on(a.get(), "Wait", "100", "long"), ping()};
    a->Execute();
    clock.advance(50);
    a->Break();
    EXPECT_EQ(a->info.back(), "Выполнение сценария прервано! [A]");
    EXPECT_EQ(a->states, std::vector<int>{0});
    // This takes the time to 150 ms, past the 100 ms at which the broken-off wait was due.
    clock.advance(100);
    EXPECT_EQ(pings(), 0u);

    // A restart during a wait starts over; the earlier wait's tick does not resume it.
    a->Execute();
    clock.advance(60);
    a->Execute();
    // The first wait was due at 100 ms and the restarted one at 160. At 120 ms only the old one
    // has passed, so nothing may run yet; the next 40 ms reach the new one.
    clock.advance(60);
    EXPECT_EQ(pings(), 0u);
    clock.advance(40);
    EXPECT_EQ(pings(), 1u);
}
