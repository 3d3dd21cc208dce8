// The for and the while loop, driven through their plugins with a loop body
// that answers each turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::Captured;
using orv::testing::ComponentBench;

namespace {

// A loop body: pin 1 takes what the loop sends into the body, pin 2 answers.
// It records how deeply its handling nests.
class Body : public orv::testing::Probe {
public:
    Body() : Probe({{PIN_INPUT, IN_ALL, VALUE_FLOAT}, {PIN_OUTPUT, OUT_ALL, VALUE_FLOAT}}) {}

    std::function<void(Body&)> answer;  // run after each arrival
    int depth = 0, maxDepth = 0;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        Probe::RefreshData(sender, pinId, text, value, valueType);
        if (answer) answer(*this);
        --depth;
        return 0;
    }
    void pulse() { SendValueToLinks(2, "", 1, VALUE_INT); }
    void value(float v) { SendValueToLinks(2, "", FloatBits(v), VALUE_FLOAT); }
};

// A loop with its start input fed, its break input fed, its end captured and
// a body between pins 4 and 2.
struct LoopBench : ComponentBench {
    Body* body = nullptr;

    explicit LoopBench(const std::string& deliverable) : ComponentBench(deliverable) {
        if (!ok()) return;
        feed(1, deliverable == "OrvCycleFor" ? OUT_SIGNAL : OUT_BOOL,
             deliverable == "OrvCycleFor" ? VALUE_FLOAT : VALUE_INT);
        feed(3, OUT_BOOL, VALUE_INT);
        capture(5, IN_BOOL, VALUE_INT);
        auto ref = orv::com::makeRef<Body>();
        body = ref.get();
        const int b = page().add(orv::com::Ref<COleControl>(ref.get()));
        page().link(index(), 4, b, 1);
        page().link(b, 2, index(), 2);
        run();
        clearSent();
    }
    std::vector<float> bodyFloats() const {
        std::vector<float> out;
        for (const auto& c : body->received) out.push_back(c.asFloat());
        return out;
    }
    std::vector<std::int32_t> ends() const {
        std::vector<std::int32_t> out;
        for (const auto& c : sent(5)) out.push_back(c.value);
        return out;
    }
    // Runs posted turns until the loop has sent its end (or nothing is left).
    void settle(std::size_t maxRounds = 1000000) {
        for (std::size_t i = 0; i < maxRounds && (sent(5).empty() || sent(5).back().value != 1); ++i) {
            const auto before = body->received.size();
            orv::win::processPostedMessages();
            if (body->received.size() == before) break;
        }
    }
};

TEST(ForLoop, RunsItsTurnsWithTheSteppingValueThenSendsTheEnd) {
    struct Case {
        std::int32_t quantity;
        float increment, start;
        std::vector<float> body;
    };
    const Case cases[] = {
        {3, 1.0f, 10.0f, {10.0f, 11.0f, 12.0f}},
        {1, 5.0f, 2.0f, {2.0f}},
        {4, -0.5f, 0.0f, {0.0f, -0.5f, -1.0f, -1.5f}},
    };
    for (const auto& c : cases) {
        LoopBench b("OrvCycleFor");
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Quantity", c.quantity);
        b.put("Increment", c.increment);
        b.body->answer = [](Body& body) { body.pulse(); };
        b.pushFloat(1, c.start);
        b.settle();
        EXPECT_EQ(b.bodyFloats(), c.body) << c.quantity;
        EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0, 1})) << c.quantity;
        EXPECT_EQ(b.body->received[0].text, b.component()->sHelpString);
        orv::win::processPostedMessages();
        EXPECT_EQ(b.bodyFloats().size(), c.body.size()) << "nothing after the end";
    }
}

TEST(ForLoop, AHundredThousandImmediateTurnsRunOnAFlatStack) {
    LoopBench b("OrvCycleFor");
    b.put("Quantity", std::int32_t(100000));
    b.put("Increment", 1.0f);
    b.body->answer = [](Body& body) { body.pulse(); };
    b.pushFloat(1, 0.0f);
    b.settle();
    ASSERT_EQ(b.body->received.size(), 100000u);
    EXPECT_EQ(b.body->received.back().asFloat(), 99999.0f);
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(b.body->maxDepth, 1) << "each turn starts from the message loop, not inside the previous one";
    EXPECT_EQ(b.component()->droppedValues(), 0u);
}

TEST(ForLoop, DelayedTurnsWaitAndABreakCancelsThePendingTurn) {
    orv::win::ManualClock clock;
    LoopBench b("OrvCycleFor");
    b.put("Quantity", std::int32_t(3));
    b.put("Increment", 1.0f);
    b.put("Delay", 0.5f);
    b.body->answer = [](Body& body) { body.pulse(); };
    b.pushFloat(1, 10.0f);
    EXPECT_EQ(b.bodyFloats(), (std::vector<float>{10.0f}));
    clock.advance(499);
    EXPECT_EQ(b.bodyFloats().size(), 1u);
    clock.advance(1);
    EXPECT_EQ(b.bodyFloats(), (std::vector<float>{10.0f, 11.0f}));
    clock.advance(200);
    b.pushInt(3, 1);  // break during the wait
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0, 1}));
    clock.advance(2000);
    orv::win::processPostedMessages();
    EXPECT_EQ(b.bodyFloats().size(), 2u) << "the pending turn never arrives";

    // the loop starts again from idle
    b.clearSent();
    b.body->received.clear();
    b.pushFloat(1, 0.0f);
    clock.advance(500);
    clock.advance(500);
    EXPECT_EQ(b.bodyFloats(), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0, 1}));
}

TEST(ForLoop, IgnoresPulsesBeforeTheStartValuesDuringARunAndEverythingInEditMode) {
    LoopBench b("OrvCycleFor");
    b.put("Quantity", std::int32_t(2));
    b.body->pulse();  // not waiting
    EXPECT_TRUE(b.sent(5).empty());
    b.pushFloat(1, 1.0f);
    b.pushFloat(1, 50.0f);  // ignored while running
    EXPECT_EQ(b.bodyFloats(), (std::vector<float>{1.0f}));
    b.pushInt(3, 0);  // a zero is no break
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0}));

    b.run(false);  // the switch stops it with the end pulse
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{0, 1}));
    b.pushFloat(1, 3.0f);
    EXPECT_EQ(b.bodyFloats().size(), 1u) << "nothing acts in edit mode";
}

TEST(ForLoop, SettersBoundTheirValuesAndThePropertiesAreSaved) {
    ComponentBench b("OrvCycleFor");
    b.put("Quantity", std::int32_t(0));
    EXPECT_EQ(b.get("Quantity"), Variant(std::int32_t(1)));
    b.put("Delay", -2.0f);
    EXPECT_EQ(b.get("Delay"), Variant(0.0f));
    b.put("Quantity", std::int32_t(7));
    b.put("Increment", 0.25f);
    b.put("Delay", 1.5f);
    logictest::Reloaded r("OrvCycleFor", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Quantity"), Variant(std::int32_t(7)));
    EXPECT_EQ(r.get("Increment"), Variant(0.25f));
    EXPECT_EQ(r.get("Delay"), Variant(1.5f));
}

TEST(WhileLoop, GoesOnUntilTheReturnedValueCrossesTheThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* stop;
        float threshold;
        std::vector<float> returned;
        std::size_t pulses;  // into the body, the start pulse included
    };
    const Case cases[] = {
        {"По превышению порога", 5.0f, {1.0f, 3.0f, 5.0f}, 3},
        {"По превышению порога", 5.0f, {7.0f}, 1},
        {"По принижению порога", 0.0f, {3.0f, 0.0f}, 2},
        {"По принижению порога", 0.0f, {-1.0f}, 1},
        {"По превышению порога", 5.0f, {1.0f, nan}, 2},
    };
    for (const auto& c : cases) {
        LoopBench b("OrvCycleWhile");
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Stop", std::string(c.stop));
        b.put("Value", c.threshold);
        std::deque<float> answers(c.returned.begin(), c.returned.end());
        b.body->answer = [&answers](Body& body) {
            if (answers.empty()) return;
            const float v = answers.front();
            answers.pop_front();
            body.value(v);
        };
        b.pushInt(1, 1);
        b.settle();
        EXPECT_EQ(b.body->received.size(), c.pulses) << c.stop << " " << c.returned.size();
        for (const auto& p : b.body->received) {
            EXPECT_EQ(p.value, 1);
            EXPECT_EQ(p.valueType, VALUE_INT);
        }
        EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{1})) << c.stop;
        EXPECT_TRUE(answers.empty());
    }
}

TEST(WhileLoop, OnlyTheInteger1StartsItAndABreakStopsIt) {
    orv::win::ManualClock clock;
    LoopBench b("OrvCycleWhile");
    b.put("Value", 10.0f);
    b.put("Delay", 0.25f);
    b.pushFloat(1, 1.0f);
    b.pushInt(1, 2);
    EXPECT_TRUE(b.body->received.empty());
    b.pushInt(1, 1);
    ASSERT_EQ(b.body->received.size(), 1u);
    b.body->value(1.0f);
    clock.advance(249);
    EXPECT_EQ(b.body->received.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(b.body->received.size(), 2u);
    b.body->value(2.0f);
    b.pushInt(3, 1);
    clock.advance(1000);
    EXPECT_EQ(b.body->received.size(), 2u);
    EXPECT_EQ(b.ends(), (std::vector<std::int32_t>{1}));
}

TEST(WhileLoop, StopModeReadsAsTextAndIsSaved) {
    ComponentBench b("OrvCycleWhile");
    EXPECT_EQ(b.get("Stop"), Variant(std::string("По превышению порога")));
    // A text that names no stop mode is refused and the mode stays.
    for (const char* text : {"по превышению порога", "", "x"}) {
        EXPECT_NE(b.put("Stop", std::string(text)), orv::com::S_OK) << text;
        EXPECT_EQ(b.get("Stop"), Variant(std::string("По превышению порога"))) << text;
    }
    EXPECT_EQ(b.put("Stop", std::string("По принижению порога")), orv::com::S_OK);
    for (const char* text : {"по принижению порога", "Прочее"}) {
        EXPECT_NE(b.put("Stop", std::string(text)), orv::com::S_OK) << text;
        EXPECT_EQ(b.get("Stop"), Variant(std::string("По принижению порога"))) << text;
    }
    b.put("Value", 2.5f);
    b.put("Delay", -1.0f);
    EXPECT_EQ(b.get("Delay"), Variant(0.0f));
    logictest::Reloaded r("OrvCycleWhile", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Stop"), Variant(std::string("По принижению порога")));
    EXPECT_EQ(r.get("Value"), Variant(2.5f));
}

}  // namespace
