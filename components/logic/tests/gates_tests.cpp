/*
 * Drives the OR and AND gates through probes: values are pushed into pins 1 and 2, and what leaves
 * pin 3 is compared. A gate sends nothing until both inputs hold a value; after that an arrival
 * sends a result, unless the reaction flag of its pin is clear and the value is only recorded. A
 * run switch empties the inputs, so both must arrive again. A pull asks linked empty inputs for
 * their values before the gate answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/testing/harness.h"

using namespace orv::proto;
using logictest::feeder;
using logictest::GateCase;
using logictest::ints;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// Links integer probes to all three pins. Tests that feed floats or leave an input unlinked build
// a plain ComponentBench instead.
struct GateBench : ComponentBench {
    explicit GateBench(const std::string& deliverable) : ComponentBench(deliverable) {
        feed(1, OUT_BOOL, VALUE_INT);
        feed(2, OUT_BOOL, VALUE_INT);
        capture(3, IN_BOOL, VALUE_INT);
    }
    // An answer leaves through pin 3 and is found in sent(3); the call's own result is not used.
    void pull() {
        Variant r;
        control()->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(3));
    }
};

TEST(TwoInputGates, WaitForBothInputsThenSendOnEveryArrival) {
    // OR reduces its result to 0 or 1, so -7 with 0 gives 1. AND keeps the bits: 6 & 3 = 2, and 2
    // & 1 = 0 though both are nonzero. In the second case the lone first arrival is silent, then 0
    // with 1 sends 1 and 0 with 0 sends 0.
    const GateCase cases[] = {
        {"OrvLogicalOr", {{1, 0}}, {}},
        {"OrvLogicalOr", {{1, 0}, {2, 1}, {2, 0}}, {1, 0}},
        {"OrvLogicalOr", {{2, 0}, {1, 0}}, {0}},
        {"OrvLogicalOr", {{1, -7}, {2, 0}}, {1}},
        {"OrvLogicalAnd", {{1, 1}, {2, 1}}, {1}},
        {"OrvLogicalAnd", {{1, 2}, {2, 1}}, {0}},  // bitwise
        {"OrvLogicalAnd", {{1, 3}, {2, 1}}, {1}},
        {"OrvLogicalAnd", {{1, 6}, {2, 3}}, {2}},
        {"OrvLogicalAnd", {{2, 1}}, {}},
    };
    for (const auto& c : cases) {
        // A new gate for each case, so no input value carries over from the one before.
        GateBench b(c.gate);
        ASSERT_TRUE(b.ok()) << b.error();
        for (auto [pin, v] : c.arrivals) b.pushInt(pin, v);
        EXPECT_EQ(ints(b.sent(3)), c.sent) << c.gate << " after " << c.arrivals.size() << " arrivals";
        for (const auto& s : b.sent(3)) {
            EXPECT_EQ(s.valueType, VALUE_INT);
            EXPECT_EQ(s.text, b.component()->sHelpString);
        }
    }
}

TEST(TwoInputGates, AFloatOutputArrivesAsItsValue) {
    ComponentBench b("OrvLogicalAnd");
    b.feed(1);
    b.feed(2);
    b.capture(3, IN_BOOL, VALUE_INT);
    b.pushFloat(1, 1.0f);
    // 1 & 3 = 1 shows that the numbers are converted. Taken as raw float bits, 0x3F800000 &
    // 0x40400000 would give 0.
    b.pushFloat(2, 3.0f);
    EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{1}));
}

TEST(TwoInputGates, AClearReactionRecordsSilently) {
    // The last pin-2 value makes the result 0 only with the pin-1 value 0 recorded last.
    for (auto [gate, last] : {std::pair{"OrvLogicalOr", 0}, std::pair{"OrvLogicalAnd", 1}}) {
        GateBench b(gate);
        b.put("FirstReaction", false);
        EXPECT_EQ(b.get("FirstReaction"), Variant(orv::com::VariantBool::False));
        // Pin 2 still reacts, so it goes first, while pin 1 is empty and nothing can be sent.
        b.pushInt(2, 1);
        b.pushInt(1, 1);
        b.pushInt(1, 0);
        EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{})) << gate;
        // With the recorded 0 the results are 0 | 0 and 0 & 1, both 0. Had pin 1 kept its earlier
        // 1, both gates would send 1.
        b.pushInt(2, last);
        EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{0})) << gate;
    }
}

TEST(TwoInputGates, SettingAReactionWithBothInputsValuedSendsAtOnce) {
    GateBench b("OrvLogicalOr");
    b.put("SecondReaction", false);
    b.put("FirstReaction", false);
    b.pushInt(1, 1);
    b.pushInt(2, 0);
    EXPECT_TRUE(b.sent(3).empty());
    // The flag is already clear here, so this also covers writing the same value again.
    b.put("SecondReaction", false);
    EXPECT_TRUE(b.sent(3).empty()) << "clearing a flag sends nothing";
    b.put("SecondReaction", true);
    EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{1}));

    GateBench empty("OrvLogicalAnd");
    empty.pushInt(1, 1);
    empty.put("FirstReaction", true);
    EXPECT_TRUE(empty.sent(3).empty()) << "pin 2 holds nothing yet";
}

TEST(TwoInputGates, APullPullsEmptyInputsAndAnswersTheLastResult) {
    GateBench b("OrvLogicalAnd");
    b.pushInt(1, 1);
    b.pushInt(2, 1);
    b.run();  // the inputs hold nothing now; the recorded result stays
    b.clearSent();
    b.pull();
    EXPECT_TRUE(b.sent(3).empty()) << "the feeding probes hold nothing to answer with";

    // Of the two zeros expected below, one is 0 & 1, worked out when the second input arrives, and
    // the other is the pull's own answer. The 1 recorded before the switch no longer shows.
    feeder(b, 1)->SetPinValue(0, std::int32_t(0), "");
    feeder(b, 2)->SetPinValue(0, std::int32_t(1), "");
    b.pull();
    // Each pulled input arrives and sends the fresh result (0 once both hold);
    // the pull's own answer is the result recorded last.
    EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{0, 0}));
}

TEST(TwoInputGates, APullWithAnUnlinkedEmptyInputNeverAnswers) {
    ComponentBench b("OrvLogicalOr");
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(3, IN_BOOL, VALUE_INT);
    // Pin 2 has no link to pull from, so the gate never holds both inputs.
    b.pushInt(1, 1);
    Variant r;
    b.control()->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(3));
    EXPECT_TRUE(b.sent(3).empty());
}

TEST(TwoInputGates, TheRunSwitchClearsTheInputs) {
    GateBench b("OrvLogicalOr");
    b.pushInt(1, 1);
    b.pushInt(2, 1);
    b.run();
    b.clearSent();
    // Had pin 2 kept its 1 through the switch, this arrival would send 0 | 1 = 1.
    b.pushInt(1, 0);
    EXPECT_TRUE(b.sent(3).empty());
    b.pushInt(2, 0);
    EXPECT_EQ(ints(b.sent(3)), (std::vector<std::int32_t>{0}));
}

TEST(TwoInputGates, CreationPinsAndEcho) {
    struct Expect {
        const char* gate;
        const char* stem;
        const char* in1;
        const char* out;
        int height;
        std::size_t echoes;  // integer echoes while watched, per arrival
    };
    for (const auto& e : {Expect{"OrvLogicalOr", "Операция ИЛИ_", "Операнд 1", "Значение", 50, 1},
                          Expect{"OrvLogicalAnd", "Операция И_", "Вход 1", "Результат", 52, 2}}) {
        GateBench b(e.gate);
        auto* c = b.component();
        EXPECT_EQ(c->QueOnRun, 2) << e.gate;
        EXPECT_EQ(c->Caption.rfind(e.stem, 0), 0u) << c->Caption;
        EXPECT_EQ(c->m_standardWidth, 75);
        EXPECT_EQ(c->m_standardHeight, e.height);
        ASSERT_EQ(c->m_pins.size(), 3u);
        EXPECT_EQ(c->m_pins[0].name, e.in1);
        EXPECT_EQ(c->m_pins[0].pinType, IN_BOOL);
        EXPECT_EQ(c->m_pins[2].name, e.out);
        EXPECT_EQ(c->m_pins[2].pinType, OUT_BOOL);
        EXPECT_TRUE(c->m_pins[2].flagB);

        // Echoes are expected only while the component is watched, so this must come before the
        // push.
        orv::win::SendMessage(c->handle(), WM_ORV_WATCH, 1, 1);
        b.page().clearEvents();
        b.pushInt(1, 5);
        std::size_t echoes = 0;
        // Counts only echoes that carry pin 1 and the pushed 5, leaving out other echo events.
        for (const auto& ev : b.page().eventsWithId(EV_EchoIntValue))
            if (ev.args.size() == 3 && ev.args[1] == Variant(std::int32_t(1)) && ev.args[2] == Variant(std::int32_t(5)))
                ++echoes;
        EXPECT_EQ(echoes, e.echoes) << e.gate;
    }
}

}  // namespace
