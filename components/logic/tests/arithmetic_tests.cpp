// The two-operand arithmetic blocks: sum, subtraction, multiplication,
// division, remainder, power, logarithm and arctangent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/logic/tests/block_testing.h"

using namespace logictest;

namespace {

// Expected when 0 is raised to -1. expectSameFloat compares infinities with plain equality, so the
// sign has to match too.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The second reaction flag's name: the multiplication block spells it its own way.
std::string secondReaction(const std::string& lib) {
    return lib == "OrvMultiplication" ? "SecondRection" : "SecondReaction";
}

// The integer test below pairs this list with its expected values by position, so an entry added
// or moved here needs its value at the same index there.
const char* const kArithmetic[] = {"OrvSum",         "OrvSubtraction", "OrvMultiplication", "OrvDivision",
                                   "OrvDivisionRem", "OrvDegree",      "OrvLogarithm",      "ORVAtan"};

// Inputs 1 and 2 are both linked to probes and output 3 is captured. The links matter for pulls: a
// linked input without a value can hold an answer back, so tests that need a free pin use
// ComponentBench directly.
struct TwoOperand : ComponentBench {
    explicit TwoOperand(const std::string& lib) : ComponentBench(lib) {
        feed(1);
        feed(2);
        capture(3);
    }
};

struct Case {
    const char* lib;
    float a, b;
    float expected;
};

class Results : public ::testing::TestWithParam<Case> {};

TEST_P(Results, BothOperandsArriveAndTheResultIsSent) {
    const Case& c = GetParam();
    TwoOperand b(c.lib);
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushFloat(1, c.a);
    b.pushFloat(2, c.b);
    // Each arrival sends by itself. For OrvSum with 2 and 5 the first send is 2 plus the default
    // 1, that is 3, and the second is 7; only the last one is compared.
    ASSERT_EQ(b.sent(3).size(), 2u);
    EXPECT_EQ(b.sent(3).back().valueType, orv::proto::VALUE_FLOAT);
    EXPECT_EQ(b.sent(3).back().text, b.component()->sHelpString);
    expectSameFloat(c.expected, b.lastFloat(3), std::string(c.lib) + " " + std::to_string(c.a) + ", " +
                                                    std::to_string(c.b));
}

// The operands stand in pin order, so OrvLogarithm with 10, 1000 has its base on pin 1 and gives
// 3, while ORVAtan takes X on pin 1 and Y on pin 2. For -2147483648 and -1 the quotient 2147483648
// does not fit a 32-bit integer, which makes a plain % undefined in C++; the row expects 0. The
// saturated 2147483647 is 7 * 306783378 + 1, hence the remainder 1.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Results,
    ::testing::Values(
        Case{"OrvSum", 2, 5, 7}, Case{"OrvSubtraction", 2, 5, -3}, Case{"OrvMultiplication", 2, 5, 10},
        // Division: a zero divisor of either sign gives 0; NaN divides normally.
        Case{"OrvDivision", 7, 2, 3.5f}, Case{"OrvDivision", 1, 0.0f, 0}, Case{"OrvDivision", 1, -0.0f, 0},
        Case{"OrvDivision", 1, kNaN, kNaN},
        // Remainder: truncated operands, the dividend's sign, |divisor| < 1 gives 0.
        Case{"OrvDivisionRem", 7.9f, 2.5f, 1}, Case{"OrvDivisionRem", -7, 2, -1}, Case{"OrvDivisionRem", 7, -2, 1},
        Case{"OrvDivisionRem", 5, 0.9f, 0}, Case{"OrvDivisionRem", 5, -0.9f, 0}, Case{"OrvDivisionRem", 5, kNaN, 0},
        Case{"OrvDivisionRem", kNaN, 3, 0}, Case{"OrvDivisionRem", -2147483648.0f, -1, 0},
        Case{"OrvDivisionRem", 1e20f, 7, 1},  // saturates to 2147483647
        // Power: the standard function's results stand.
        Case{"OrvDegree", 2, 10, 1024}, Case{"OrvDegree", -8, 0.5f, kNaN}, Case{"OrvDegree", 0, -1, kInf},
        Case{"OrvDegree", 9, 0.5f, 3},
        // Logarithm of the second operand to the base of the first.
        Case{"OrvLogarithm", 10, 1000, 3}, Case{"OrvLogarithm", 2, 8, 3}, Case{"OrvLogarithm", 1, 5, 0},
        Case{"OrvLogarithm", 0, 5, 0}, Case{"OrvLogarithm", 2, -1, 0}, Case{"OrvLogarithm", -2, 4, 0},
        Case{"OrvLogarithm", kNaN, 2, 0}, Case{"OrvLogarithm", 2, kNaN, 0},
        // Arctangent of (X, Y): the four quadrants, the axes and the origin.
        Case{"ORVAtan", 1, 1, 45}, Case{"ORVAtan", -1, 1, 135}, Case{"ORVAtan", -1, -1, -135},
        Case{"ORVAtan", 1, -1, -45}, Case{"ORVAtan", 1, 0, 0}, Case{"ORVAtan", 0, 5, 90}, Case{"ORVAtan", 0, -5, -90},
        Case{"ORVAtan", -1, 0, 180}, Case{"ORVAtan", -1, -0.0f, 180}, Case{"ORVAtan", 0, 0, 0},
        Case{"ORVAtan", 3, 3 * std::sqrt(3.0f), 60}));

TEST(Arithmetic, ANewBlockComputesWithThePersistedDefaultOperand) {
    // An unlinked or silent input is the constant 1.0.
    struct {
        const char* lib;
        float first;
        float expected;
    } cases[] = {{"OrvSum", 2, 3}, {"OrvSubtraction", 2, 1}, {"OrvMultiplication", 2, 2}, {"OrvDivision", 6, 6},
                 {"OrvDegree", 5, 5}, {"ORVAtan", 1, 45}};
    for (const auto& c : cases) {
        TwoOperand b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // Only pin 1 gets a value, so the second operand is still 1: 2 - 1 = 1, 6 / 1 = 6, 5 to
        // the power 1 is 5, and X = Y = 1 gives 45 degrees.
        b.pushFloat(1, c.first);
        expectSameFloat(c.expected, b.lastFloat(3), c.lib);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test:
        // the caption has to start with the help string.
        EXPECT_EQ(b.component()->Caption.rfind(b.component()->sHelpString, 0), 0u);
    }
}

TEST(Arithmetic, TheStepAndTheOperandsAreOneAsMadeAndAsNew) {
    // One default a property: the block as made, before any load, already has
    // the value a new block's load gives it.
    struct {
        const char* lib;
        const char* property;
    } cases[] = {{"OrvIncrement", "Step"}, {"OrvSum", "First"},      {"OrvSum", "Second"},
                 {"OrvDivision", "First"}, {"OrvDivision", "Second"}, {"ORVAtan", "Second"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lib) + "." + c.property);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(c.lib, {}, &error);
        ASSERT_FALSE(clsid.empty()) << error;
        // The control is created by hand, without a bench or a page, so that the property can be
        // read once before InitNew and once after it.
        auto control = ::createControl(clsid, &error);
        ASSERT_TRUE(control) << error;
        Variant asMade;
        control->getProperty(control->idOfName(c.property), asMade);
        // asFloat turns a value that does not convert into -12345, so a property that cannot be
        // read fails here instead of passing as a number.
        EXPECT_EQ(asFloat(asMade), 1.0f);
        control->InitNew();
        Variant asNew;
        control->getProperty(control->idOfName(c.property), asNew);
        EXPECT_EQ(asFloat(asNew), 1.0f);
    }
}

TEST(Arithmetic, AnIntegerFromAnIntegerOutputArrivesAsItsValue) {
    // Results for 4 on pin 1 and 2 on pin 2, in the order of kArithmetic: 4 + 2, 4 - 2, 4 * 2, 4 /
    // 2, the remainder 0, 4 squared, the logarithm of 2 to the base 4, and the angle of X = 4, Y =
    // 2 in degrees.
    const float expected[] = {6, 2, 8, 2, 0, 16, 0.5f, std::atan2(2.0f, 4.0f) * 180 / 3.14159265f};
    for (std::size_t i = 0; i < std::size(kArithmetic); ++i) {
        const char* lib = kArithmetic[i];
        ComponentBench b(lib);
        // Both probes declare an integer output, so the block has to convert the number and must
        // not take its bits for a float.
        b.feed(1, orv::proto::OUT_SIGNAL, orv::proto::VALUE_INT);
        b.feed(2, orv::proto::OUT_SIGNAL, orv::proto::VALUE_INT);
        b.capture(3);
        b.pushInt(1, 4);
        b.pushInt(2, 2);
        expectSameFloat(expected[i], b.lastFloat(3), lib);
    }
    // The same has to hold on links made with feed's default arguments. 1.4e-45 is what the bits
    // of the integer 1 amount to when read as a float.
    TwoOperand sum("OrvSum");
    sum.pushInt(1, 1);
    EXPECT_EQ(sum.lastFloat(3), 2.0f);  // 1 + the default 1.0, not 1.4e-45 + 1
}

TEST(Arithmetic, ACaptionStemAndPinsPerBlock) {
    struct {
        const char* lib;
        const char* stem;
        const char* in1;
        const char* in2;
        const char* outComment;
        bool outFlagB;
    } cases[] = {
        {"OrvSum", "Сложение", "Вход 1", "Вход 2", "На выходе сумма чисел", true},
        {"OrvSubtraction", "Вычитание", "Вход 1", "Вход 2", "На выходе разность чисел", true},
        {"OrvMultiplication", "Умножение", "Вход 1", "Вход 2", "На выходе произведение чисел", true},
        {"OrvDivision", "Деление", "Вход 1", "Вход 2", "На выходе частное чисел", true},
        {"OrvDivisionRem", "Остаток от деления", "Вход 1", "Вход 2", "На выходе остаток от деления чисел", true},
        {"OrvDegree", "Степень", "Число", "Степень", "На выходе первый операнд в степени второго", true},
        {"OrvLogarithm", "Логарифм", "Вход 1", "Вход 2", "На выходе логарифм второго операнда по основанию первого",
         true},
        {"ORVAtan", "Арктангенс", "Вход X", "Вход Y", "На выходе арктангенс операнда", false},
    };
    for (const auto& c : cases) {
        ComponentBench b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        const auto* k = b.component();
        EXPECT_EQ(k->Caption.rfind(std::string(c.stem) + "_", 0), 0u) << k->Caption;
        // m_pins counts from 0 and the bench's pin numbers from 1, so m_pins[2] is the output that
        // other tests capture as pin 3. The size is asserted first because the indexes below
        // depend on it.
        ASSERT_EQ(k->m_pins.size(), 4u) << c.lib;
        EXPECT_EQ(k->m_pins[0].name, c.in1);
        EXPECT_EQ(k->m_pins[1].name, c.in2);
        EXPECT_EQ(k->m_pins[2].name, "Выход");
        EXPECT_EQ(k->m_pins[2].comment, c.outComment);
        EXPECT_EQ(k->m_pins[2].flagB, c.outFlagB) << c.lib;
        EXPECT_EQ(k->m_pins[3].pinType, orv::proto::IN_MANAGE);
        EXPECT_EQ(k->m_standardHeight, 52);
    }
}

TEST(Arithmetic, AReactionFlagDecidesWhetherAnArrivalSends) {
    for (const char* lib : kArithmetic) {
        TwoOperand b(lib);
        // The flag must be off before the first push, otherwise that arrival would already send
        // and the count of one further down would not hold.
        b.put("FirstReaction", false);
        b.pushFloat(1, 4.0f);
        EXPECT_TRUE(b.sent(3).empty()) << lib;
        b.pushFloat(2, 2.0f);  // the second still reacts, with the first just stored
        ASSERT_EQ(b.sent(3).size(), 1u) << lib;
        b.put(secondReaction(lib), false);
        b.pushFloat(2, 3.0f);
        // Nothing was cleared in between, so the one entry is still the send from the previous
        // push and the last arrival added none.
        EXPECT_EQ(b.sent(3).size(), 1u) << lib;
    }
}

TEST(Arithmetic, SettersStoreOperandsWithoutSending) {
    for (const char* lib : kArithmetic) {
        TwoOperand b(lib);
        b.put("First", 10.0f);
        b.put("Second", 4.0f);
        // The reaction flags are left as created, and with them a pushed operand does send. The
        // silence therefore comes from setting the property, not from a flag.
        EXPECT_TRUE(b.sent(3).empty()) << lib;
        EXPECT_EQ(asFloat(b.get("First")), 10.0f);
        EXPECT_EQ(asFloat(b.get("Second")), 4.0f);
    }
}

TEST(Sum, WithoutReactionTheResultWaitsForAPull) {
    // A plain bench leaves pin 2 free. With TwoOperand it would be linked and empty, and the sum
    // would not answer the pull.
    ComponentBench b("OrvSum");
    b.feed(1);
    b.capture(3);
    b.put("FirstReaction", false);
    b.pushFloat(1, 4.0f);
    EXPECT_TRUE(b.sent(3).empty());
    pull(b, 3);  // pin 2 is unlinked, pin 1 holds its value: the pull answers
    EXPECT_EQ(b.lastFloat(3), 5.0f);
}

TEST(Sum, APullWaitsForALinkedEmptyInputAndPullsIt) {
    for (const char* lib : {"OrvSum", "OrvMultiplication"}) {
        TwoOperand b(lib);
        // Without reactions only the pull's own answer sends (a pulled input's
        // arrival would send too).
        b.put("FirstReaction", false);
        b.put(secondReaction(lib), false);
        b.run();  // inputs hold nothing now
        pull(b, 3);
        EXPECT_TRUE(b.sent(3).empty()) << lib << ": linked inputs are empty and their sources hold nothing";
        // The source of pin 1 now has a value for the block to fetch. One ready input is not
        // enough for the sum and the product, whereas the subtraction answers as soon as pin 1
        // holds.
        b.holdFloat(1, 10.0f);
        pull(b, 3);
        EXPECT_TRUE(b.sent(3).empty()) << lib << ": pin 2 is still empty";
        b.holdFloat(2, 0.5f);
        b.clearSent();
        pull(b, 3);
        ASSERT_FALSE(b.sent(3).empty()) << lib;
        // 10 + 0.5 for the sum and 10 * 0.5 for the product, both from values that were held at
        // the sources and never pushed.
        EXPECT_EQ(b.lastFloat(3), std::string(lib) == "OrvSum" ? 10.5f : 5.0f);
    }
}

TEST(Sum, SettingAnOperandRecordsItForPulls) {
    for (const char* lib : {"OrvSum", "OrvMultiplication"}) {
        TwoOperand b(lib);
        b.run();
        // Set after the run, since starting it leaves the inputs empty. Nothing ever arrives on
        // the linked pin 1, so the later pull can be answered only if setting the property also
        // marks that input as filled: 3 + 4 = 7 or 3 * 4 = 12.
        b.put("First", 3.0f);
        b.put("Second", 4.0f);
        b.pushFloat(2, 4.0f);  // computes with the set first operand
        b.clearSent();
        pull(b, 3);
        EXPECT_EQ(b.lastFloat(3), std::string(lib) == "OrvSum" ? 7.0f : 12.0f) << lib;
    }
}

// The state tested is pin 1 with a value and pin 2 linked but empty. The sum and the product stay
// silent in it; the subtraction uses its stored second operand instead.
TEST(Subtraction, APullAnswersOnceTheFirstInputHolds) {
    TwoOperand b("OrvSubtraction");
    b.run();
    b.holdFloat(1, 10.0f);  // pin 2 is linked but its source holds nothing
    pull(b, 3);
    EXPECT_EQ(b.lastFloat(3), 9.0f);  // 10 - the persisted 1.0
}

TEST(Arithmetic, OtherBlocksDoNotAnswerAPull) {
    for (const char* lib : {"OrvDivision", "OrvDivisionRem", "OrvDegree", "OrvLogarithm", "ORVAtan"}) {
        TwoOperand b(lib);
        b.pushFloat(1, 3.0f);
        // The push has already sent through the reaction flag. Clearing that leaves only what the
        // pull might add, and the pushed operand rules out an empty first input as the cause of
        // the silence.
        b.clearSent();
        pull(b, 3);
        EXPECT_TRUE(b.sent(3).empty()) << lib;
    }
}

TEST(Arithmetic, OperandsAndFlagsSurviveAReload) {
    for (const char* lib : kArithmetic) {
        ComponentBench b(lib);
        b.put("First", 2.5f);
        b.put("Second", -4.0f);
        b.put("FirstReaction", false);
        b.put(secondReaction(lib), false);
        CPropertyBag bag = saved(b);
        // The bag stores properties under their Russian names, not under the names used by put and
        // get, so renaming a stored key would lose the values of saved projects.
        ASSERT_NE(bag.find("Первый операнд"), nullptr) << lib;
        // The flag is saved as the 32-bit integer 0, not as a boolean; the comparison fixes the
        // type as well as the value.
        EXPECT_EQ(bag.find("Реакция на изменение второго операнда")->value, Variant(std::int32_t(0)));

        Reloaded r(lib, bag);
        // The index stays at -1 when registration or creation fails, and get needs a control on
        // the page, so the test has to stop here.
        ASSERT_GE(r.index, 0) << r.error;
        EXPECT_EQ(asFloat(r.get("First")), 2.5f) << lib;
        EXPECT_EQ(asFloat(r.get("Second")), -4.0f) << lib;
        EXPECT_EQ(asInt(r.get("FirstReaction")), 0) << lib;
        EXPECT_EQ(asInt(r.get(secondReaction(lib))), 0) << lib;
    }
}

TEST(Multiplication, TheSecondFlagIsPublishedUnderItsOwnName) {
    ComponentBench b("OrvMultiplication");
    b.put("SecondRection", false);
    EXPECT_EQ(asInt(b.get("SecondRection")), 0);
    // Both the spelling and the dispatch id 2 are fixed, since a caller may bind to either.
    EXPECT_EQ(b.control()->idOfName("SecondRection"), 2);
}

TEST(Logarithm, ValueReadsTheLastResult) {
    TwoOperand b("OrvLogarithm");
    b.pushFloat(1, 10.0f);
    b.pushFloat(2, 100.0f);
    EXPECT_FLOAT_EQ(asFloat(b.get("value")), 2.0f);
    // Writing to value reports success but changes nothing: the property still reads 2, the
    // logarithm of 100 to the base 10.
    EXPECT_EQ(b.put("value", 7.0f), orv::com::S_OK);
    EXPECT_FLOAT_EQ(asFloat(b.get("value")), 2.0f);
}

}  // namespace
