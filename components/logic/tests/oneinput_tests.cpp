// The one-input blocks and converters: module, rounding, increment,
// difference, colour and the logic-to-number converter.
#include <gtest/gtest.h>

#include <limits>

#include "components/logic/tests/block_testing.h"

using namespace logictest;
using namespace orv::proto;

namespace {

// The table pins down what a user sees of each of the six blocks: caption stem, pin count and
// standard height. A wrong library name stops the test at the ok() check with the bench's error,
// before the component is touched.
TEST(OneInput, CaptionsAndPinCounts) {
    struct {
        const char* lib;
        const char* stem;
        std::size_t pins;
        int height;
    } cases[] = {{"OrvModule", "Модуль", 2, 40},
                 {"OrvRound", "Округление", 3, 45},
                 {"OrvIncrement", "Инкрементирование", 5, 68},
                 {"OrvDeltaMeter", "Разность", 2, 40},
                 {"ORVColorRGB", "Преобразование цвета", 4, 68},
                 {"ORVBoolToFltConv", "Конвертер (логика - число)", 3, 45}};
    for (const auto& c : cases) {
        ComponentBench b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // rfind with position 0 can match only at the start, so this is a prefix test. What
        // follows the underscore is left open.
        EXPECT_EQ(b.component()->Caption.rfind(std::string(c.stem) + "_", 0), 0u) << b.component()->Caption;
        EXPECT_EQ(b.component()->m_pins.size(), c.pins) << c.lib;
        EXPECT_EQ(b.component()->m_standardHeight, c.height) << c.lib;
    }
}

TEST(Module, SendsAndRecordsTheAbsoluteValue) {
    ComponentBench b("OrvModule");
    b.feed(1);
    b.capture(2);
    for (float v : {-3.5f, 2.0f, -0.0f}) {
        b.pushFloat(1, v);
        EXPECT_EQ(b.lastFloat(2), std::fabs(v));
        // -0.0f compares equal to 0.0f, so the equality check above would accept a result that
        // kept its sign. Only the sign bit tells the two apart.
        EXPECT_FALSE(std::signbit(*b.lastFloat(2)));
    }
    b.pushFloat(1, -3.5f);
    // Dropping the messages of the earlier pushes leaves the pull's answer as the one message
    // counted below.
    b.clearSent();
    pull(b, 2);  // the recorded result answers a pull
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.lastFloat(2), 3.5f);
    EXPECT_EQ(b.sent(2).back().text, b.component()->sHelpString);
}

// Ties separate this rule from rounding to even: 2.5 must give 3, not 2, and -2.5 must give -3.
// With one decimal -0.25 becomes -0.3.
TEST(Round, HalvesAwayFromZeroToTheChosenDecimals) {
    struct {
        std::int32_t precision;
        float in, out;
    } cases[] = {{0, 0.5f, 1},      {0, -0.5f, -1},      {0, 2.5f, 3},        {0, -2.5f, -3},
                 {0, 0.49f, 0},     {2, 3.14159f, 3.14f}, {1, -0.25f, -0.3f}, {6, 1.2345678f, 1.234568f},
                 {0, kNaN, kNaN},   {3, 0, 0}};
    for (const auto& c : cases) {
        ComponentBench b("OrvRound");
        b.feed(1);
        b.capture(2);
        b.put("Precision", c.precision);
        b.pushFloat(1, c.in);
        // The comparison goes through a helper because the NaN case would fail a plain equality
        // check: NaN is not equal to itself.
        expectSameFloat(c.out, b.lastFloat(2), std::to_string(c.precision) + " " + std::to_string(c.in));
    }
}

// Writes are clamped to 0..6 instead of refused: 9 reads back as 6 and -1 as 0. The same bounds
// must hold for values that come from storage and never pass through the property write.
TEST(Round, PrecisionIsBoundedToSixDecimals) {
    struct {
        std::int32_t written, read;
    } cases[] = {{9, 6}, {-1, 0}, {0, 0}, {6, 6}, {3, 3}};
    for (const auto& c : cases) {
        ComponentBench b("OrvRound");
        b.put("Precision", c.written);
        EXPECT_EQ(asInt(b.get("Precision")), c.read) << c.written;
    }
    // Stored data outside the bounds as well: rounding goes on working.
    for (std::int32_t stored : {-3, 400}) {
        // The bag is built by hand because a saved component could not supply these numbers; its
        // property has already clamped them. Here -3 must read as 0 and 400 as 6.
        CPropertyBag bag;
        bag.add("_Version", Variant(std::int32_t(0x10000)));
        bag.add("Колличество знаков после запятой", Variant(stored));
        Reloaded r("OrvRound", bag);
        ASSERT_GE(r.index, 0) << r.error;
        EXPECT_EQ(asInt(r.get("Precision")), stored < 0 ? 0 : 6);
    }
    ComponentBench b("OrvRound");
    b.put("Precision", std::int32_t(4));
    Reloaded r("OrvRound", saved(b));
    EXPECT_EQ(asInt(r.get("Precision")), 4);
}

// Pin 1 takes a value for the count, pin 2 the counting pulse and pin 4 the reset; the count
// leaves on pin 3. Both pulses are fed as integers.
struct Increment : ComponentBench {
    Increment() : ComponentBench("OrvIncrement") {
        feed(1);
        feed(2, OUT_BOOL, VALUE_INT);
        feed(4, OUT_BOOL, VALUE_INT);
        capture(3);
    }
};

// Only the exact value 1 acts on either pulse input. The 2 and the 0 on pin 2 and the 2 on pin 4
// must add no message, so the list stays at 1, 2, 3 until the real reset sends 0.
TEST(Increment, PulsesOfOneCountAndResetOfOneClears) {
    Increment b;
    ASSERT_TRUE(b.ok()) << b.error();
    for (int i = 0; i < 3; ++i) b.pushInt(2, 1);
    b.pushInt(2, 2);
    b.pushInt(2, 0);
    b.pushInt(4, 2);
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1, 2, 3}));
    b.pushInt(4, 1);
    EXPECT_EQ(floats(b.sent(3)), (std::vector<float>{1, 2, 3, 0}));
}

// Worked through: 10 arrives on pin 1 without a message, a pulse adds 0.5 and sends 10.5, and a
// pulse after the run switch sends 11. After a reload the step is still 0.5 but the count is back
// at 0.
TEST(Increment, AValueSetsTheCountSilentlyAndTheStepIsKept) {
    Increment b;
    b.put("Step", 0.5f);
    b.pushFloat(1, 10.0f);
    EXPECT_TRUE(b.sent(3).empty());
    b.pushInt(2, 1);
    EXPECT_EQ(b.lastFloat(3), 10.5f);
    b.run();  // the count goes on across a run switch
    b.pushInt(2, 1);
    EXPECT_EQ(b.lastFloat(3), 11.0f);
    EXPECT_EQ(asFloat(b.get("Value")), 11.0f);
    Reloaded r("OrvIncrement", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(asFloat(r.get("Step")), 0.5f);
    EXPECT_EQ(asFloat(r.get("Value")), 0.0f);  // the count is not kept
}

TEST(Increment, AFloatPulseOfOneCounts) {
    // The plain bench is used because Increment would already have fed pin 2 from an integer
    // output.
    ComponentBench b("OrvIncrement");
    b.feed(2);  // a float output linked to the pulse input
    b.capture(3);
    b.pushFloat(2, 1.0f);
    EXPECT_EQ(b.lastFloat(3), 1.0f);
}

// The first difference is taken from 0: 5 - 0 = 5, then 7 - 5 = 2 and 4 - 7 = -3. After the run
// switch 4 gives 4 again; had the last value survived, the result would be 0.
TEST(DeltaMeter, SuccessiveDifferencesRestartingAtARunSwitch) {
    ComponentBench b("OrvDeltaMeter");
    b.feed(1);
    b.capture(2);
    for (float v : {5.0f, 7.0f, 4.0f}) b.pushFloat(1, v);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{5, 2, -3}));
    b.run();
    b.pushFloat(1, 4.0f);
    EXPECT_EQ(b.lastFloat(2), 4.0f);
}

struct Colour : ComponentBench {
    Colour() : ComponentBench("ORVColorRGB") {
        feed(1);
        feed(2);
        feed(3);
        capture(4);
    }
};

// Red is the lowest byte, then green, then blue: 255 + 128 * 256 = 33023, and 255 * 65536 =
// 16711680. Fractions are cut off, so 255.9 counts as 255, and only the low byte is kept, so 256
// gives 0 and -1 gives 255. NaN counts as 0. The largest colour, 16777215, still fits a float
// exactly.
TEST(Colour, PacksTheLowBytesAsAColourNumber) {
    struct {
        float r, g, b;
        float colour;
    } cases[] = {{255, 128, 0, 33023},   {0, 0, 255, 16711680}, {256, 0, 0, 0},     {255.9f, 0, 0, 255},
                 {-1, 0, 0, 255},        {kNaN, 1, 0, 256},     {1e12f, 0, 0, 255}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        Colour b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushFloat(1, c.r);
        b.pushFloat(2, c.g);
        b.pushFloat(3, c.b);
        // Each arrival sends a colour of the channels known so far, so only the third message
        // holds all three.
        ASSERT_EQ(b.sent(4).size(), 3u);
        EXPECT_EQ(b.sent(4).back().valueType, VALUE_FLOAT);
        EXPECT_EQ(b.lastFloat(4), c.colour) << c.r << " " << c.g << " " << c.b;
    }
}

// Red set before the run sends nothing but is kept: the single message, caused by green, is 255 +
// 128 * 256 = 33023.
TEST(Colour, SettersSendOnlyWhileRunning) {
    Colour b;
    b.put("Red", std::int32_t(255));
    EXPECT_TRUE(b.sent(4).empty());
    b.run();
    b.put("Green", std::int32_t(128));
    ASSERT_EQ(b.sent(4).size(), 1u);
    EXPECT_EQ(b.lastFloat(4), 33023.0f);
    EXPECT_EQ(asInt(b.get("Red")), 255);
}

struct Converter : ComponentBench {
    Converter() : ComponentBench("ORVBoolToFltConv") {
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2);
        // The numbers 5 and -5 differ from the defaults of 1 and 0, so a converter that ignored
        // its settings would fail.
        put("TrueConvertion", 5.0f);
        put("FalseConvertion", -5.0f);
    }
};

TEST(Converter, SendsOnlyWhileRunning) {
    Converter b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushInt(1, 1);
    EXPECT_TRUE(b.sent(2).empty());
    b.run();
    // The 2 must give the false number: only 1 counts as true. Equal inputs in a row are each sent
    // while repeating is left at its default.
    for (int v : {1, 1, 0, 2}) b.pushInt(1, v);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{5, 5, -5, -5}));
}

// Of 1, 1, 0, 0, 1 only the changes go out, as 5, -5, 5. Writing the flag again, even with the
// same value, makes the next 1 count as new, which gives the fourth message.
TEST(Converter, WithoutRepeatsAnUnchangedInputSendsNothing) {
    Converter b;
    b.put("RepeatData", false);
    b.run();
    for (int v : {1, 1, 0, 0, 1}) b.pushInt(1, v);
    EXPECT_EQ(floats(b.sent(2)), (std::vector<float>{5, -5, 5}));
    b.put("RepeatData", false);  // forgets the last input
    b.pushInt(1, 1);
    EXPECT_EQ(b.sent(2).size(), 4u);
}

TEST(Converter, NumbersAndRepeatFlagAreKept) {
    Converter b;
    b.put("RepeatData", false);
    Reloaded r("ORVBoolToFltConv", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(asFloat(r.get("TrueConvertion")), 5.0f);
    EXPECT_EQ(asFloat(r.get("FalseConvertion")), -5.0f);
    EXPECT_EQ(asInt(r.get("RepeatData")), 0);

    // A new converter shows that the defaults differ from the three values stored above, so those
    // were really loaded.
    ComponentBench fresh("ORVBoolToFltConv");
    EXPECT_EQ(asFloat(fresh.get("TrueConvertion")), 1.0f);
    EXPECT_EQ(asFloat(fresh.get("FalseConvertion")), 0.0f);
    EXPECT_NE(asInt(fresh.get("RepeatData")), 0);
}

}  // namespace
