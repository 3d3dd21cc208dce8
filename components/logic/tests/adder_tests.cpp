// The adder block: N inputs, one sum per cycle in which every input received
// a value, and the pin list rebuilt when N changes.
#include <gtest/gtest.h>

#include "components/logic/tests/block_testing.h"

using namespace logictest;
using namespace orv::proto;

namespace {

// An adder with n inputs, each fed by a probe, its output captured.
struct Adder : ComponentBench {
    explicit Adder(int n) : ComponentBench("OrvAdder") {
        put("Input", std::int32_t(n));
        for (int i = 1; i <= n; ++i) feed(1 + i);
        capture(1);
    }
};

std::vector<std::string> pinNames(const COrvBasicOle* c) {
    std::vector<std::string> names;
    for (const auto& p : c->m_pins) names.push_back(p.name);
    return names;
}

TEST(Adder, ANewBlockHasOneInputPassingValuesThrough) {
    ComponentBench b("OrvAdder");
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_EQ(pinNames(b.component()), (std::vector<std::string>{"Выход", "Вход 1"}));
    EXPECT_EQ(b.component()->m_pins[1].y, 0.5f);
    EXPECT_EQ(b.component()->Caption.rfind("Сумматор_", 0), 0u);
    b.feed(2);
    b.capture(1);
    for (float v : {2.5f, -1.0f, 2.5f}) {
        b.pushFloat(2, v);
        EXPECT_EQ(b.lastFloat(1), v);
    }
    EXPECT_EQ(b.sent(1).size(), 3u);
}

TEST(Adder, ASumWaitsForEveryInputOfTheCycle) {
    Adder b(3);
    b.pushFloat(2, 1.0f);
    b.pushFloat(3, 2.0f);
    EXPECT_TRUE(b.sent(1).empty());
    b.pushFloat(2, 10.0f);  // replaces the first value within the cycle
    EXPECT_TRUE(b.sent(1).empty());
    b.pushFloat(4, 4.0f);
    ASSERT_EQ(b.sent(1).size(), 1u);
    EXPECT_EQ(b.lastFloat(1), 16.0f);
    EXPECT_EQ(b.sent(1).back().valueType, VALUE_FLOAT);
    // A new cycle: the old values stay but every input must arrive again.
    b.pushFloat(3, 5.0f);
    b.pushFloat(4, 5.0f);
    EXPECT_EQ(b.sent(1).size(), 1u);
    b.pushFloat(2, 5.0f);
    EXPECT_EQ(b.lastFloat(1), 15.0f);
}

TEST(Adder, IntegersArriveAsTheirValues) {
    ComponentBench b("OrvAdder");
    b.put("Input", std::int32_t(2));
    b.feed(2, OUT_SIGNAL, VALUE_INT);
    b.feed(3);
    b.capture(1);
    b.pushInt(2, 3);
    b.pushFloat(3, 0.5f);
    EXPECT_EQ(b.lastFloat(1), 3.5f);
}

TEST(Adder, ARunSwitchDiscardsAPartlyFilledCycle) {
    Adder b(2);
    b.pushFloat(2, 1.0f);
    b.run();
    b.pushFloat(3, 2.0f);
    EXPECT_TRUE(b.sent(1).empty());
    b.pushFloat(2, 3.0f);
    EXPECT_EQ(b.lastFloat(1), 5.0f);
}

TEST(Adder, ShrinkingTellsTheHostWhichPinsWent) {
    ComponentBench b("OrvAdder");
    b.put("Input", std::int32_t(4));
    EXPECT_EQ(b.component()->m_height, 84);
    b.page().clearEvents();
    b.put("Input", std::int32_t(2));
    EXPECT_EQ(pinNames(b.component()), (std::vector<std::string>{"Выход", "Вход 1", "Вход 2"}));
    EXPECT_EQ(b.component()->m_height, 52);
    EXPECT_EQ(b.component()->m_standardHeight, 52);
    EXPECT_FLOAT_EQ(b.component()->m_pins[2].y, 2.0f / 3);

    std::vector<std::int32_t> blanked, declared;
    for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation)) {
        const auto id = e.args.at(1).to<std::int32_t>().value_or(-1);
        (e.args.at(2).str().empty() ? blanked : declared).push_back(id);
    }
    EXPECT_EQ(blanked, (std::vector<std::int32_t>{4, 5}));
    EXPECT_EQ(declared, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(b.page().eventsWithId(EV_refreshStandardSize).empty());
    EXPECT_FALSE(b.page().eventsWithId(EV_PositionChanged).empty());
}

TEST(Adder, ValuesOnPinsThatWentAreRejected) {
    Adder b(3);
    b.put("Input", std::int32_t(0));
    EXPECT_EQ(pinNames(b.component()), (std::vector<std::string>{"Выход"}));
    EXPECT_EQ(b.component()->m_height, 40);
    b.pushFloat(2, 1.0f);
    b.pushFloat(4, 1.0f);
    EXPECT_TRUE(b.sent(1).empty());
}

TEST(Adder, TheInputCountIsBoundedByThePinsTheHostKeeps) {
    struct {
        std::int32_t asked, kept;
    } cases[] = {{-5, 0}, {249, 249}, {250, 249}, {1000000000, 249}};
    for (const auto& c : cases) {
        ComponentBench b("OrvAdder");
        b.put("Input", c.asked);
        EXPECT_EQ(asInt(b.get("Input")), c.kept) << c.asked;
        EXPECT_EQ(b.component()->m_pins.size(), static_cast<std::size_t>(c.kept + 1)) << c.asked;
    }
}

TEST(Adder, AStoredCountBuildsItsPins) {
    ComponentBench b("OrvAdder");
    b.put("Input", std::int32_t(3));
    Reloaded r("OrvAdder", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(asInt(r.get("Input")), 3);
    EXPECT_EQ(pinNames(r.component()), (std::vector<std::string>{"Выход", "Вход 1", "Вход 2", "Вход 3"}));

    CPropertyBag huge;
    huge.add("_Version", Variant(std::int32_t(0x10000)));
    huge.add("Количество входов", Variant(std::int32_t(100000)));
    Reloaded h("OrvAdder", huge);
    ASSERT_GE(h.index, 0) << h.error;
    EXPECT_EQ(asInt(h.get("Input")), 249);
}

}  // namespace
