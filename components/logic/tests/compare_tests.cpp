// The comparison, equality, range and mask blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/logic/tests/block_testing.h"

using namespace logictest;
using namespace orv::proto;

namespace {

// Two number inputs on pins 1 and 2 and a logical output on pin 3, the layout shared by the
// comparison and the equality block.
struct Logical : ComponentBench {
    explicit Logical(const std::string& lib) : ComponentBench(lib) {
        feed(1);
        feed(2);
        capture(3, IN_BOOL, VALUE_INT);
    }
    // Takes the newest message without checking that there is one, so a test must have made sure
    // that the pin has sent before it calls this.
    std::int32_t last(int pin = 3) const { return sent(pin).back().value; }
};

// Runs both blocks through one table. A NaN on either side gives 0, even for equality with another
// NaN, and the two zeros count as equal in both blocks.
TEST(Comparison, FirstNotLessThanSecondAndEquality) {
    struct {
        const char* lib;
        float a, b;
        std::int32_t expected;
    } cases[] = {
        {"OrvComparison", 2, 2, 1},      {"OrvComparison", 1.9f, 2, 0},   {"OrvComparison", 3, 2, 1},
        {"OrvComparison", kNaN, 2, 0},   {"OrvComparison", 2, kNaN, 0},   {"OrvComparison", -0.0f, 0, 1},
        {"OrvEqual", 2, 2, 1},           {"OrvEqual", 2, 2.5f, 0},        {"OrvEqual", kNaN, kNaN, 0},
        {"OrvEqual", 0, -0.0f, 1},
    };
    for (const auto& c : cases) {
        Logical b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushFloat(1, c.a);
        b.pushFloat(2, c.b);
        // Both inputs react by default, so each push sends a result. The first still uses the
        // default second operand; only the last one is compared with the table.
        ASSERT_EQ(b.sent(3).size(), 2u);
        EXPECT_EQ(b.sent(3).back().valueType, VALUE_INT);
        EXPECT_EQ(b.sent(3).back().text, b.component()->sHelpString);
        EXPECT_EQ(b.last(), c.expected) << c.lib << " " << c.a << ", " << c.b;
    }
}

TEST(Comparison, BothShareTheStemAndDeclareABoolOutput) {
    for (const char* lib : {"OrvComparison", "OrvEqual"}) {
        ComponentBench b(lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // rfind with position 0 looks only at the start of the text, so this checks for a prefix
        // and leaves the rest of the caption open.
        EXPECT_EQ(b.component()->Caption.rfind("Сравнение_", 0), 0u);
        const auto& out = b.component()->m_pins.at(2);
        EXPECT_EQ(out.pinType, OUT_BOOL);
        EXPECT_EQ(out.valueType, VALUE_INT);
        EXPECT_FALSE(out.flagB);
        // The two blocks differ in their place in the run order, although they share caption stem
        // and pins.
        EXPECT_EQ(b.component()->QueOnRun, std::string(lib) == "OrvComparison" ? 2 : 3);
    }
}

TEST(Comparison, AnIntegerArrivesAsItsValue) {
    ComponentBench b("OrvComparison");
    b.feed(1, OUT_SIGNAL, VALUE_INT);
    b.capture(3, IN_BOOL, VALUE_INT);
    b.pushInt(1, 1);  // 1 >= the default 1.0; as float bits it would be 1.4e-45
    EXPECT_EQ(b.sent(3).back().value, 1);
}

TEST(Comparison, APullAnswersOnlyWhenBothInputsHoldValues) {
    ComponentBench b("OrvComparison");
    b.feed(1);
    b.capture(3, IN_BOOL, VALUE_INT);
    b.run();
    b.pushFloat(1, 5.0f);
    b.clearSent();
    pull(b, 3);  // pin 2 is unlinked and was never valued
    EXPECT_TRUE(b.sent(3).empty());

    Logical l("OrvComparison");
    // With both reactions off, operands fetched by the pull do not send results of their own, so
    // the single message counted at the end is the answer to the pull.
    l.put("FirstReaction", false);
    l.put("SecondReaction", false);
    l.run();
    l.holdFloat(1, 3.0f);
    pull(l, 3);
    EXPECT_TRUE(l.sent(3).empty());  // pin 2's source holds nothing
    l.holdFloat(2, 2.0f);
    pull(l, 3);  // both pulled now: the recorded result answers
    ASSERT_EQ(l.sent(3).size(), 1u);
    EXPECT_EQ(l.last(), 1);
}

TEST(Comparison, SettersSendWhileRunningWhenTheirReactionIsSet) {
    for (const char* lib : {"OrvComparison", "OrvEqual"}) {
        Logical b(lib);
        b.put("Second", 2.0f);
        EXPECT_TRUE(b.sent(3).empty()) << lib << ": not running";
        b.run();
        // Equal operands give 1 in both blocks, since 2 >= 2 and 2 == 2, so one expectation serves
        // the whole loop.
        b.put("First", 2.0f);
        ASSERT_EQ(b.sent(3).size(), 1u) << lib;
        EXPECT_EQ(b.last(), 1);
        b.put("SecondReaction", false);
        b.put("Second", 3.0f);
        EXPECT_EQ(b.sent(3).size(), 1u) << lib;
    }
    // The comparison records a set operand as valued: a pull then answers.
    ComponentBench b("OrvComparison");
    b.capture(3, IN_BOOL, VALUE_INT);
    b.run();
    b.put("First", 4.0f);
    b.put("Second", 5.0f);
    b.clearSent();
    pull(b, 3);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3).back().value, 0);
}

TEST(Comparison, OperandsAndFlagsSurviveAReload) {
    for (const char* lib : {"OrvComparison", "OrvEqual"}) {
        ComponentBench b(lib);
        b.put("First", 7.0f);
        b.put("FirstReaction", false);
        Reloaded r(lib, saved(b));
        ASSERT_GE(r.index, 0) << r.error;
        EXPECT_EQ(asFloat(r.get("First")), 7.0f);
        // Second was never set and must come back with its default of 1, which shows that loading
        // does not mix up the two operands.
        EXPECT_EQ(asFloat(r.get("Second")), 1.0f);
        EXPECT_EQ(asInt(r.get("FirstReaction")), 0);
    }
}

// Pin 1 takes the value and pin 2 gives the logical result. The bounds are set before the block
// runs, so setting them sends nothing.
struct Range : ComponentBench {
    Range(float start, float end) : ComponentBench("ORVRange") {
        feed(1);
        capture(2, IN_BOOL, VALUE_INT);
        put("fRangeStart", start);
        put("fRangeEnd", end);
    }
};

// Both ends belong to the interval and there is no tolerance: 1e-30 already lies outside 0..0. A
// reversed interval such as 5..1 holds nothing, not even its own bounds, and NaN is outside every
// interval in the table.
TEST(Range, AClosedIntervalSentOnEveryArrival) {
    struct {
        float start, end, value;
        std::int32_t expected;
    } cases[] = {
        {0, 0, 0, 1},      {0, 0, -0.0f, 1}, {0, 0, 1e-30f, 0}, {0, 0, -1e-30f, 0}, {1, 5, 1, 1},
        {1, 5, 5, 1},      {1, 5, 5.0001f, 0}, {1, 5, kNaN, 0}, {5, 1, 3, 0},       {5, 1, 5, 0},
    };
    for (const auto& c : cases) {
        Range b(c.start, c.end);
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushFloat(1, c.value);
        b.pushFloat(1, c.value);  // unchanged results are sent too
        ASSERT_EQ(b.sent(2).size(), 2u);
        EXPECT_EQ(b.sent(2).back().value, c.expected) << c.start << ".." << c.end << " " << c.value;
        EXPECT_EQ(b.sent(2).back().valueType, VALUE_INT);
    }
}

TEST(Range, ABoundSetWhileRunningTestsTheLastValue) {
    Range b(0, 10);
    b.put("fRangeEnd", 20.0f);
    EXPECT_TRUE(b.sent(2).empty());
    b.run();
    b.pushFloat(1, 15.0f);
    b.put("fRangeEnd", 12.0f);
    // The first message is 1 for 15 in 0..20. Lowering the end to 12 tests the kept 15 again and
    // sends 0 without a new arrival.
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2).back().value, 0);
    b.put("fRangeStart", -20.0f);
    // Moving the start to -20 still leaves 15 above the end of 12. An end of exactly 15 takes it
    // back in, because the bound is inclusive.
    b.put("fRangeEnd", 15.0f);
    EXPECT_EQ(b.sent(2).back().value, 1);
}

TEST(Range, BoundsAreKeptFromVersionThreePointTwo) {
    Range b(-1.5f, 2.5f);
    Reloaded r("ORVRange", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(asFloat(r.get("fRangeStart")), -1.5f);
    EXPECT_EQ(asFloat(r.get("fRangeEnd")), 2.5f);

    // The older data does carry a start of 3, but for that version the block must not read it, and
    // the bound stays at its default of 0.
    CPropertyBag old;
    old.add("_Version", Variant(std::int32_t(0x30001)));
    old.add("Начало диапазона", Variant(3.0f));
    Reloaded o("ORVRange", old);
    EXPECT_EQ(asFloat(o.get("fRangeStart")), 0.0f);
    EXPECT_EQ(o.component()->m_standardHeight, 45);
}

struct Mask : ComponentBench {
    Mask() : ComponentBench("OrvMasking") {
        feed(1);
        feed(2);
        capture(3, IN_BOOL, VALUE_INT);
        capture(4);
    }
};

// The number is cut towards zero before the bits are combined: 5.9 becomes 5, and 5 & 4 is 4,
// while 5 & 2 is 0. With all bits set in the mask, -5.9 gives -5. NaN counts as 0 and 3e9 is held
// at the largest 32-bit integer. The logical output is 1 whenever a bit is left.
TEST(Mask, NumberAndMaskGiveALogicalAndANumber) {
    struct {
        float number, mask;
        std::int32_t logical;
        float masked;
    } cases[] = {
        {5.9f, 4, 1, 4.0f}, {5.9f, 2, 0, 0.0f}, {-1, 255, 1, 255.0f}, {-5.9f, -1, 1, -5.0f},
        {kNaN, -1, 0, 0.0f}, {3e9f, -1, 1, 2147483647.0f},
    };
    for (const auto& c : cases) {
        Mask b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushFloat(1, c.number);
        b.pushFloat(2, c.mask);
        ASSERT_EQ(b.sent(3).size(), 2u);
        EXPECT_EQ(b.sent(3).back().value, c.logical) << c.number << " & " << c.mask;
        EXPECT_EQ(b.lastFloat(4), c.masked) << c.number << " & " << c.mask;
    }
}

// The mask starts at 0, so until one is set or arrives, every number gives 0 on both outputs.
TEST(Mask, ANewBlockMasksWithZero) {
    Mask b;
    b.pushFloat(1, 7.0f);
    EXPECT_EQ(b.sent(3).back().value, 0);
    EXPECT_EQ(b.lastFloat(4), 0.0f);
}

TEST(Mask, ReactionFlagsAndPersistedOperands) {
    Mask b;
    b.put("SecondReaction", false);
    b.pushFloat(2, 6.0f);
    EXPECT_TRUE(b.sent(3).empty());
    EXPECT_TRUE(b.sent(4).empty());
    b.pushFloat(1, 12.0f);
    // The mask of 6 was stored silently and is used by the next number: 12 & 6 is 1100 & 0110 in
    // binary, which leaves 0100, or 4.
    EXPECT_EQ(b.lastFloat(4), 4.0f);
    EXPECT_EQ(asInt(b.get("Value")), 12);
    EXPECT_EQ(asInt(b.get("Mask")), 6);
    Reloaded r("OrvMasking", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(asInt(r.get("Value")), 12);
    EXPECT_EQ(asInt(r.get("Mask")), 6);
    EXPECT_EQ(asInt(r.get("SecondReaction")), 0);
}

}  // namespace
