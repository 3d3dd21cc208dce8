/*
 * Checks the OR and AND gates whose number of inputs is a property, and the single-input NOT gate.
 * Input values are pushed or pulled through fed pins, and the integers captured at the output are
 * compared in order. For the gates with many inputs the count drives everything else: it decides
 * the pin list, the height and the events sent to the host, whether it is written as a property or
 * loaded from a property bag. The two ways have different lower bounds, which the tests keep
 * apart.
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

// A multi-input gate with n inputs, each fed by a probe, the output captured.
struct PolyBench : ComponentBench {
    // Pin 1 is the output and the inputs are pins 2 to n + 1. The count is set before feeding
    // because the default of two inputs has no pins past 3. It is left unwritten for 2, so that
    // case runs on the default.
    PolyBench(const std::string& deliverable, int n) : ComponentBench(deliverable) {
        if (n != 2) put("Input", std::int32_t(n));
        for (int pin = 2; pin <= n + 1; ++pin) feed(pin, OUT_BOOL, VALUE_INT);
        capture(1, IN_BOOL, VALUE_INT);
    }
    // The last argument is the pin being asked, here the output.
    void pull() {
        Variant r;
        control()->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(1));
    }
};

// Inputs that have not received a value count as 0, so AND sends 0 until the third input arrives.
// A nonzero value, negative ones included, is true: 2, 5 and -1 give 1, where a bitwise AND of 2
// and 5 would give 0.
TEST(MultiInputGates, EveryArrivalSendsTheGateOverAllInputs) {
    const GateCase cases[] = {
        {"OrvLogicalOrPoly", {{2, 0}, {3, 0}, {4, 1}, {4, 0}}, {0, 0, 1, 0}},
        {"OrvLogicalOrPoly", {{3, -4}, {2, 0}}, {1, 1}},
        {"OrvLogicalAndPoly", {{2, 1}, {3, 1}, {4, 1}}, {0, 0, 1}},
        {"OrvLogicalAndPoly", {{2, 2}, {3, 5}, {4, -1}, {3, 0}}, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        PolyBench b(c.gate, 3);
        ASSERT_TRUE(b.ok()) << b.error();
        for (auto [pin, v] : c.arrivals) b.pushInt(pin, v);
        EXPECT_EQ(ints(b.sent(1)), c.sent) << c.gate;
        // The message text is compared with the help string; back() needs at least one message,
        // which each case here produces.
        EXPECT_EQ(b.sent(1).back().text, b.component()->sHelpString);
    }
}

TEST(MultiInputGates, InputCountIsAtLeastTwoAndRebuildsThePins) {
    ComponentBench b("OrvLogicalAndPoly");
    auto* c = b.component();
    EXPECT_EQ(b.get("Input"), Variant(std::int32_t(2)));
    for (std::int32_t v : {1, 0, -5}) {
        b.put("Input", v);
        EXPECT_EQ(b.get("Input"), Variant(std::int32_t(2))) << v;
    }
    // The flag is cleared first, to show that writing the present count still marks the component
    // as modified although no event goes to the page.
    c->SetModifiedFlag(false);
    b.page().clearEvents();
    b.put("Input", std::int32_t(2));
    EXPECT_TRUE(c->IsModified());
    EXPECT_TRUE(b.page().events.empty()) << "the same count changes nothing";

    b.put("Input", std::int32_t(5));
    // Five inputs and the output make six pins, so the last entry, index 5, has id 6. The heights
    // checked here fit 16 per pin plus 4: six pins give 100 and four give 68.
    ASSERT_EQ(c->m_pins.size(), 6u);
    EXPECT_EQ(c->m_pins[5].pinId, 6);
    EXPECT_EQ(c->m_pins[5].y, 5.0f / 6.0f);
    EXPECT_FALSE(c->m_pins[5].flagA);
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(100)));

    // Only the events of the change from five inputs to three are wanted below, so those of the
    // earlier growth are dropped.
    b.page().clearEvents();
    b.put("Input", std::int32_t(3));
    ASSERT_EQ(c->m_pins.size(), 4u);
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(68)));
    EXPECT_EQ(c->m_standardHeight, 68);

    std::vector<std::int32_t> declared, blanked;
    // Going from six pins to four, the host must be told to blank pins 5 and 6, and the remaining
    // pins 1 to 4 are declared again. An event with an empty text counts as blanking.
    for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation)) {
        const auto id = *e.args[1].to<std::int32_t>();
        (e.args[2] == Variant(std::string()) ? blanked : declared).push_back(id);
    }
    EXPECT_EQ(blanked, (std::vector<std::int32_t>{5, 6}));
    EXPECT_EQ(declared, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The page also has to learn the new size, so the last position event must carry the height
    // 68.
    const auto moved = b.page().eventsWithId(EV_PositionChanged);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().args[4], Variant(std::int32_t(68)));
}

// The upper bound counts the output too: 249 inputs and one output make 250 pins.
TEST(MultiInputGates, TheInputCountHasTheHostsLimit) {
    ComponentBench b("OrvLogicalOrPoly");
    b.put("Input", std::int32_t(1000000));
    EXPECT_EQ(b.get("Input"), Variant(std::int32_t(249)));
    EXPECT_EQ(b.component()->m_pins.size(), 250u);
}

TEST(MultiInputGates, ValuesOutsideThePinList) {
    PolyBench b("OrvLogicalOrPoly", 2);
    // One input is set to 1 beforehand, so the recomputation caused by the unknown id gives 1 and
    // can be told from an empty gate's 0.
    b.pushInt(2, 1);
    b.clearSent();
    // Sent straight to the gate as a peer would: an id past the pins still
    // recomputes and sends, an id below 1 does nothing.
    Variant r;
    const auto window = static_cast<std::int32_t>(b.page().window(1));
    b.control()->callMethod(DISPID_RefreshData, &r, window, std::int32_t(9), std::string(), std::int32_t(0),
                            std::int32_t(VALUE_INT));
    EXPECT_EQ(ints(b.sent(1)), (std::vector<std::int32_t>{1}));
    b.control()->callMethod(DISPID_RefreshData, &r, window, std::int32_t(0), std::string(), std::int32_t(0),
                            std::int32_t(VALUE_INT));
    EXPECT_EQ(b.sent(1).size(), 1u);
}

// A pull asks the inputs first, and each held value arrives as an ordinary push that makes the
// gate send. AND with two of three held therefore sends twice but gives no answer of its own; with
// all three held it sends three times and then answers 1.
TEST(MultiInputGates, PullsAnswerWhenEnoughInputsHoldValues) {
    // OR answers when any input holds a value, AND only when all do.
    struct PullCase {
        const char* gate;
        bool held[3];
        std::vector<std::int32_t> answers;  // what the pull's own answer sent
    };
    const PullCase cases[] = {
        {"OrvLogicalOrPoly", {false, false, false}, {}},
        {"OrvLogicalOrPoly", {false, true, false}, {1}},
        {"OrvLogicalAndPoly", {true, true, false}, {}},
        {"OrvLogicalAndPoly", {true, true, true}, {1}},
    };
    for (const auto& c : cases) {
        PolyBench b(c.gate, 3);
        b.run();
        for (int i = 0; i < 3; ++i)
            if (c.held[i]) feeder(b, i + 2)->SetPinValue(0, std::int32_t(1), "");
        b.pull();
        // Each pulled input arrives and sends on its own; the pull's answer comes last.
        auto sent = ints(b.sent(1));
        int arrivals = 0;
        for (bool h : c.held) arrivals += h ? 1 : 0;
        // The size is checked before the erase, which would run past the end if fewer messages
        // than arrivals had come.
        ASSERT_EQ(sent.size(), arrivals + c.answers.size()) << c.gate;
        sent.erase(sent.begin(), sent.begin() + arrivals);
        EXPECT_EQ(sent, c.answers) << c.gate;
    }
}

// The stored count may reach a component that has no window yet or one already standing on the
// page. Both ways must end with four inputs plus the output and the height 16 * 5 + 4 = 84.
TEST(MultiInputGates, AStoredCountGetsItsPinsWhicheverComesFirst) {
    for (bool loadFirst : {true, false}) {
        ComponentBench b("OrvLogicalOrPoly");  // registers the library
        CPropertyBag bag;
        bag.add("Количество входов", Variant(std::int32_t(4)));
        COrvBasicOle* c = nullptr;
        if (loadFirst) {
            auto control = createControl("ORV.LogicalOrPoly.1");
            ASSERT_TRUE(control);
            c = b.page().component(b.page().add(control, bag));
        } else {
            c = b.component();
            b.control()->Load(bag);
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_pins.size(), 5u) << (loadFirst ? "loaded before the window" : "loaded after the window");
        EXPECT_EQ(c->m_height, 84);
    }
}

// Loading does not apply the minimum of 2 that a property write does: 1 and 0 stay as stored and
// -7 becomes 0. The upper bound does hold, so 100000 becomes 249 with a height of 16 * 250 + 4 =
// 4004. Short pin lists keep a height of 40.
TEST(MultiInputGates, StoredCountsOutsideTheSettableRange) {
    struct Stored {
        std::int32_t count;
        std::int32_t reads;
        std::size_t pins;
        int height;
    };
    for (const auto& c : {Stored{1, 1, 2, 40}, Stored{0, 0, 1, 40}, Stored{-7, 0, 1, 40}, Stored{100000, 249, 250, 4004}}) {
        ComponentBench b("OrvLogicalOrPoly");
        // Pin 2 is linked beforehand, so a stored count of 0 has to remove a pin that is in use.
        b.feed(2, OUT_BOOL, VALUE_INT);
        CPropertyBag bag;
        bag.add("Количество входов", Variant(c.count));
        b.page().clearEvents();
        b.control()->Load(bag);
        EXPECT_EQ(b.get("Input"), Variant(c.reads)) << c.count;
        EXPECT_EQ(b.component()->m_pins.size(), c.pins) << c.count;
        EXPECT_EQ(b.component()->m_height, c.height) << c.count;
        // Only pins that went are blanked at the host, never the output.
        for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation)) {
            if (e.args[2] == Variant(std::string())) {
                EXPECT_GE(*e.args[1].to<std::int32_t>(), 2) << c.count;
            }
        }
    }
}

// The count is stored under its Russian name, the same key the loading tests put into their bags;
// renaming it would lose the count of saved projects.
TEST(MultiInputGates, TheCountIsPersisted) {
    ComponentBench b("OrvLogicalAndPoly");
    b.put("Input", std::int32_t(7));
    CPropertyBag bag;
    b.control()->Save(bag);
    ASSERT_NE(bag.find("Количество входов"), nullptr);
    EXPECT_EQ(bag.find("Количество входов")->value, Variant(std::int32_t(7)));
    EXPECT_EQ(b.component()->QueOnRun, 2);
    EXPECT_EQ(b.component()->Caption.rfind("Операция И (множественное)_", 0), 0u);
}

// ---- NOT --------------------------------------------------------------------------------

TEST(LogicalNot, InvertsAndAnswersPullsWithTheLastResult) {
    ComponentBench b("OrvLogicalNot");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2, IN_BOOL, VALUE_INT);
    for (std::int32_t v : {0, 1, 5, -1}) b.pushInt(1, v);
    EXPECT_EQ(ints(b.sent(2)), (std::vector<std::int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(b.sent(2).back().text, b.component()->sHelpString);

    // The 0 makes the recorded result 1. With the messages cleared, the pull must send exactly
    // that result. NOT has its output on pin 2, unlike the gates above, where it is pin 1.
    b.pushInt(1, 0);
    b.clearSent();
    Variant r;
    b.control()->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(2));
    EXPECT_EQ(ints(b.sent(2)), (std::vector<std::int32_t>{1}));

    const auto& pins = b.component()->m_pins;
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[1].name, "! Операнд");
    EXPECT_EQ(b.component()->m_standardHeight, 40);
}

}  // namespace
