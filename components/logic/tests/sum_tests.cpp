/*
 * Drives the adder block and checks the sums it sends from pin 3. A value arriving on pin 1 or 2
 * replaces that operand and, while its reaction is on, sends the sum at once; otherwise the result
 * waits until the output is pulled. An operand that has not arrived counts as its stored default,
 * 1.0. SumBench links both inputs, while a test that needs an unlinked one builds a plain
 * ComponentBench.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/testing/harness.h"

using orv::testing::ComponentBench;
using orv::com::Variant;

namespace {

struct SumBench : ComponentBench {
    SumBench() : ComponentBench("OrvSum") {
        feed(1);
        feed(2);
        capture(3);
    }
};

TEST(Sum, ANewBlockAddsThePersistedDefaultOperand) {
    SumBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushFloat(1, 2.0f);
    // 2 plus the default second operand 1 gives 3; once 5 arrives, the stored 2 is used again for
    // 7.
    EXPECT_EQ(b.lastFloat(3), 3.0f);
    b.pushFloat(2, 5.0f);
    EXPECT_EQ(b.lastFloat(3), 7.0f);
    EXPECT_EQ(b.component()->Caption.rfind("Сложение_", 0), 0u);
}

TEST(Sum, AnIntegerFromAnIntegerOutputArrivesAsItsValue) {
    SumBench b;
    b.pushInt(1, 1);
    EXPECT_EQ(b.lastFloat(3), 2.0f);  // 1 + the default 1.0, not 1.4e-45 + 1
}

TEST(Sum, WithoutReactionTheResultWaitsForAPull) {
    ComponentBench b("OrvSum");
    b.feed(1);
    b.capture(3);
    b.put("FirstReaction", false);
    b.pushFloat(1, 4.0f);
    EXPECT_TRUE(b.sent(3).empty());
    // Pin 2 is unlinked, pin 1 holds its value: a pull of the output answers.
    Variant r;
    b.control()->callMethod(orv::proto::DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(3));
    // The 4 was stored despite the missing reaction, and the unlinked operand is still 1.
    EXPECT_EQ(b.lastFloat(3), 5.0f);
}

TEST(Sum, APullWaitsForALinkedEmptyInputAndPullsIt) {
    SumBench b;
    b.run();  // inputs hold nothing now
    b.holdFloat(1, 10.0f);
    b.holdFloat(2, 0.5f);
    b.clearSent();
    Variant r;
    b.control()->callMethod(orv::proto::DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(3));
    // 10.5 needs both held values; an input that was not pulled would leave its default 1 in the
    // sum.
    EXPECT_EQ(b.lastFloat(3), 10.5f);
}

TEST(Sum, OperandsAndFlagsArePersisted) {
    ComponentBench b("OrvSum");
    b.put("First", 2.5f);
    b.put("SecondReaction", false);
    CPropertyBag bag;
    b.control()->Save(bag);
    ASSERT_NE(bag.find("Первый операнд"), nullptr);
    EXPECT_EQ(bag.find("Первый операнд")->value, Variant(2.5f));
    // The flag is saved as the integer 0, not as a boolean, while the operand above keeps its
    // float type.
    EXPECT_EQ(bag.find("Реакция на изменение второго операнда")->value, Variant(std::int32_t(0)));
}

}  // namespace
