// The calculator block: ten operations chosen by name, the reset input and
// the persisted choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/logic/tests/block_testing.h"

using namespace logictest;

namespace {

// Pins 1 and 2 take the operands, pin 3 is the output and pin 4 the reset, which is fed by an
// integer probe.
struct Calc : ComponentBench {
    Calc() : ComponentBench("OrvCalc") {
        feed(1);
        feed(2);
        feed(4, orv::proto::OUT_BOOL, orv::proto::VALUE_INT);
        capture(3);
    }
    // Expects success itself, so a mistyped operation name in a test fails here and does not go on
    // with the previous operation.
    void operation(const std::string& name) { EXPECT_EQ(put("Operation", std::string(name)), orv::com::S_OK) << name; }
};

TEST(Calc, EachOperationOnTwoArrivingOperands) {
    // The logarithm takes its operands the other way round from OrvLogarithm: here the base is the
    // second one, so 8 and 2 give 3. With NaN first, the maximum is 2 and the minimum NaN. Both
    // fit comparisons that are false for NaN, where the maximum falls back to the second operand
    // and the minimum to the first.
    struct {
        const char* op;
        float a, b;
        float expected;
    } cases[] = {
        {"Сложение", 2, 3, 5},    {"Вычитание", 2, 3, -1},   {"Умножение", 2, 3, 6},
        {"Деление", 3, 2, 1.5f},  {"Деление", 3, 0, 0},      {"Деление", 3, -0.0f, 0},
        {"Степень", 2, 3, 8},     {"Степень", -8, 0.5f, kNaN},
        // The logarithm of the first operand to the base of the second.
        {"Логарифм", 8, 2, 3},    {"Логарифм", 8, 1, 0},     {"Логарифм", -8, 2, 0}, {"Логарифм", 8, 0, 0},
        // The first operand's root of the second.
        {"Корень", 3, 27, 3},     {"Корень", 2, 16, 4},      {"Корень", 0, 27, 0},   {"Корень", 2, -4, 0},
        {"Максимум", 1, 2, 2},    {"Максимум", 3, 2, 3},     {"Максимум", kNaN, 2, 2},
        {"Минимум", 1, 2, 1},     {"Минимум", 3, 2, 2},      {"Минимум", kNaN, 2, kNaN},
        {"Модуль", 3, 4, 5},      {"Модуль", -3, -4, 5},
    };
    for (const auto& c : cases) {
        Calc b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.operation(c.op);
        b.pushFloat(1, c.a);
        b.pushFloat(2, c.b);
        expectSameFloat(c.expected, b.lastFloat(3), std::string(c.op) + " " + std::to_string(c.a) + ", " +
                                                        std::to_string(c.b));
    }
}

TEST(Calc, MaximumOfEqualOperandsIsTheFirstAndMinimumTheSecond) {
    for (const char* op : {"Максимум", "Минимум"}) {
        Calc b;
        b.operation(op);
        b.pushFloat(1, 0.0f);
        b.pushFloat(2, -0.0f);
        ASSERT_TRUE(b.lastFloat(3));
        // 0.0 and -0.0 compare equal, so only the sign bit tells which operand came out: clear for
        // the first, set for the second.
        EXPECT_EQ(std::signbit(*b.lastFloat(3)), std::string(op) == "Минимум") << op;
    }
}

TEST(Calc, ANewBlockAddsTheDefaultOperand) {
    Calc b;
    EXPECT_EQ(b.get("Operation"), Variant(std::string("Сложение")));
    b.pushFloat(1, 5.0f);
    EXPECT_EQ(b.lastFloat(3), 6.0f);
    EXPECT_EQ(b.component()->Caption.rfind("Арифметика_", 0), 0u);
    EXPECT_EQ(b.component()->m_standardHeight, 68);
}

TEST(Calc, AnUnknownOperationNameIsRefusedAndTheChoiceStays) {
    Calc b;
    b.operation("Деление");
    // Names must match exactly: a small first letter, an English word, an empty text and a
    // trailing blank are all refused.
    for (const char* name : {"сложение", "Modulus", "", "Деление "}) {
        EXPECT_NE(b.put("Operation", std::string(name)), orv::com::S_OK) << name;
        EXPECT_EQ(b.get("Operation"), Variant(std::string("Деление"))) << name;
    }
    b.pushFloat(1, 6.0f);
    b.pushFloat(2, 3.0f);
    // 6 / 3 = 2 shows that the calculation kept the division too, not just the property; a fall
    // back to addition would give 9.
    EXPECT_EQ(b.lastFloat(3), 2.0f);
}

TEST(Calc, ResetZeroesOperandsAndResultWithoutSending) {
    Calc b;
    b.pushFloat(1, 5.0f);
    b.pushFloat(2, 7.0f);
    b.clearSent();
    b.pushInt(4, 1);
    EXPECT_TRUE(b.sent(3).empty());
    EXPECT_EQ(asFloat(b.get("First")), 0.0f);
    EXPECT_EQ(asFloat(b.get("Second")), 0.0f);
    b.operation("Умножение");
    b.pushFloat(1, 4.0f);
    // The reset leaves 0 and not the default 1, with which the product would be 4.
    EXPECT_EQ(b.lastFloat(3), 0.0f);  // 4 * the reset second operand
}

TEST(Calc, ReactionFlagsAndNoPullAnswer) {
    Calc b;
    b.put("FirstReaction", false);
    b.pushFloat(1, 4.0f);
    EXPECT_TRUE(b.sent(3).empty());
    // Pin 1 holds a value and still the pull gets no answer, unlike with OrvSum.
    pull(b, 3);
    EXPECT_TRUE(b.sent(3).empty());
    b.put("SecondRaction", false);
    b.pushFloat(2, 4.0f);
    EXPECT_TRUE(b.sent(3).empty());
}

TEST(Calc, TheChoiceOperandsAndFlagsSurviveAReload) {
    Calc b;
    b.operation("Корень");
    b.put("First", 3.0f);
    b.put("Second", 8.0f);
    b.put("SecondRaction", false);
    Reloaded r("OrvCalc", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Operation"), Variant(std::string("Корень")));
    EXPECT_EQ(asFloat(r.get("First")), 3.0f);
    EXPECT_EQ(asFloat(r.get("Second")), 8.0f);
    // The flag was never changed, and true reads back as -1, not 1.
    EXPECT_EQ(asInt(r.get("FirstReaction")), -1);
    EXPECT_EQ(asInt(r.get("SecondRaction")), 0);
}

TEST(Calc, AStoredIndexThatNamesNoOperationLeavesTheDefault) {
    // The ten operations have the indexes 0 to 9, so 10 is the first one past the end.
    for (std::int32_t stored : {10, 12, -1}) {
        CPropertyBag bag;
        bag.add("_Version", Variant(std::int32_t(0x30000)));
        bag.add("Действие", Variant(stored));
        Reloaded r("OrvCalc", bag);
        ASSERT_GE(r.index, 0) << r.error;
        EXPECT_EQ(r.get("Operation"), Variant(std::string("Сложение"))) << stored;
        // The output follows its operands instead of freezing.
        Variant res;
        // No probe is linked on this page, so the arrival on pin 1 is made by calling the block
        // directly. The float travels as its bits in an integer, with the value type beside it.
        r.control()->callMethod(orv::proto::DISPID_RefreshData, &res, std::int32_t(0), std::int32_t(1),
                                std::string(), COrvBasicOle::FloatBits(2.0f), std::int32_t(orv::proto::VALUE_FLOAT));
        EXPECT_EQ(asFloat(r.get("First")), 2.0f);
    }
}

TEST(Calc, DataOfVersionOneLeavesTheOperandsAtZero) {
    CPropertyBag bag;
    bag.add("_Version", Variant(std::int32_t(0x10000)));
    bag.add("Действие", Variant(std::int32_t(2)));
    bag.add("Первый операнд", Variant(5.0f));
    Reloaded r("OrvCalc", bag);
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Operation"), Variant(std::string("Умножение")));
    // The stored 5 is ignored and the default 1 is not used either, while the operation index 2
    // from the same data still selects the multiplication.
    EXPECT_EQ(asFloat(r.get("First")), 0.0f);
    EXPECT_EQ(asFloat(r.get("Second")), 0.0f);
}

}  // namespace
