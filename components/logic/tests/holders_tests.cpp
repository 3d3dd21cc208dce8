// The hub, the key, the variable and the constant, driven through their plugins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"

using namespace orv::proto;
using logictest::feeder;
using logictest::pull;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// Compared with exact float equality, so expected thirds are written as single-precision divisions
// such as 1.0f / 3; a rounded decimal could fail to match.
struct Place {
    int direction;
    float x, y;
    bool operator==(const Place&) const = default;
};
// Lets a failed comparison print the place in readable form. It has to be in the same namespace as
// Place for gtest to find it.
std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << "{" << p.direction << ", " << p.x << ", " << p.y << "}";
}
Place placeOf(const contactPinInfoS& pin) { return {pin.direction, pin.x, pin.y}; }

// Steps within a case build on each other, while each case starts from a new hub with the input in
// the middle of the left side and the output in the middle of the right.
TEST(Hub, SidesMoveThePinsByTheRule) {
    struct Step {
        const char* property;
        const char* side;
        Place in, out;
    };
    const Place inMid{PIN_INPUT, 0, 0.5f}, outMid{PIN_OUTPUT, 1, 0.5f};
    // Pins on different sides sit at the middle. When both share a side, the pin whose side was
    // set last takes 2/3 and the other 1/3: after Output and then Input are set to the left, the
    // input is at 2/3. A pin's direction follows its side, input on the left and output on the
    // right. "Сверху" and an empty side move nothing, yet the property keeps the text.
    const std::vector<std::vector<Step>> cases = {
        {{"Output", "Слева", {PIN_INPUT, 0, 1.0f / 3}, {PIN_INPUT, 0, 2.0f / 3}},
         {"Input", "Слева", {PIN_INPUT, 0, 2.0f / 3}, {PIN_INPUT, 0, 1.0f / 3}},
         {"Output", "Справа", inMid, outMid}},
        {{"Input", "Справа", {PIN_OUTPUT, 1, 2.0f / 3}, {PIN_OUTPUT, 1, 1.0f / 3}},
         {"Input", "Слева", inMid, outMid}},
        {{"Input", "Сверху", inMid, outMid}, {"Output", "", inMid, outMid}},
    };
    for (const auto& steps : cases) {
        ComponentBench b("ORVHub");
        ASSERT_TRUE(b.ok()) << b.error();
        auto* c = b.component();
        for (const auto& s : steps) {
            // Cleared at each step, so that exactly one position event can be expected from each
            // put.
            b.page().clearEvents();
            b.put(s.property, std::string(s.side));
            EXPECT_EQ(b.get(s.property), Variant(std::string(s.side)));
            EXPECT_EQ(placeOf(c->m_pins[0]), s.in) << s.property << " " << s.side;
            EXPECT_EQ(placeOf(c->m_pins[1]), s.out) << s.property << " " << s.side;
            EXPECT_EQ(c->m_pins[0].pinType, IN_ALL) << "the pin type stays";
            EXPECT_EQ(b.page().eventsWithId(EV_PositionChanged).size(), 1u) << "told in every case";
        }
    }
}

TEST(Hub, SavedSidesPlaceThePinsOfTheReloadedHub) {
    ComponentBench b("ORVHub");
    b.put("Output", std::string("Слева"));
    logictest::Reloaded r("ORVHub", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Output"), Variant(std::string("Слева")));
    // The places are those the put produced: the output at 2/3 and the input at 1/3, not the
    // swapped thirds that setting the input side last would give.
    EXPECT_EQ(placeOf(r.component()->m_pins[1]), (Place{PIN_INPUT, 0, 2.0f / 3}));
    EXPECT_EQ(placeOf(r.component()->m_pins[0]), (Place{PIN_INPUT, 0, 1.0f / 3}));
}

TEST(Hub, EverythingArrivingAtTheInputLeavesUnchanged) {
    ComponentBench b("ORVHub");
    b.feed(1, OUT_ALL, VALUE_INT);
    // Pin 2 is both fed and captured, so the test can push a value into the output and see that it
    // does not come back out.
    b.feed(2, OUT_ALL, VALUE_INT);
    b.capture(2, IN_ALL, VALUE_INT);
    auto* in = feeder(b, 1);
    in->SendValueToLinks(1, "строка", 0, VALUE_TEXT);
    in->SendValueToLinks(1, "источник", 42, VALUE_INT);
    // The float travels in the integer argument as its bit pattern, and asFloat() below turns it
    // back into 2.5.
    in->SendValueToLinks(1, "f", COrvBasicOle::FloatBits(2.5f), VALUE_FLOAT_BAD);
    const float data[] = {1, 2, 3};
    in->SendArrayToLinks(1, "массив", data, 3, VALUE_FLOAT_ARRAY);
    b.pushFloat(2, 9.0f);  // a value on the output pin is not passed
    const auto& s = b.sent(2);
    // Four items were sent into the input, so the exact count also shows that the 9.0 pushed into
    // pin 2 was dropped.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].text, "строка");
    EXPECT_EQ(s[0].valueType, VALUE_TEXT);
    EXPECT_EQ(s[1].text, "источник");
    EXPECT_EQ(s[1].value, 42);
    EXPECT_EQ(s[1].valueType, VALUE_INT);
    EXPECT_EQ(s[2].asFloat(), 2.5f);
    EXPECT_EQ(s[2].valueType, VALUE_FLOAT_BAD);
    EXPECT_EQ(s[3].text, "массив");
    EXPECT_EQ(s[3].array, (std::vector<float>{1, 2, 3}));
}

TEST(Key, OnlyAnIntegerSwitchesItAndNothingIsRemembered) {
    ComponentBench b("ORVKeyConnector");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_ALL, VALUE_INT);
    b.feed(2, OUT_BOOL, VALUE_INT);
    b.capture(3, IN_ALL, VALUE_INT);
    // The key starts switched off. The values dropped here must not appear later, when it is
    // switched on.
    b.pushFloat(1, 1.0f);  // off: dropped
    b.pushFloat(2, 1.0f);  // a float does not switch it on
    b.pushFloat(1, 2.0f);
    EXPECT_TRUE(b.sent(3).empty());
    EXPECT_EQ(b.get("Status"), Variant(orv::com::toVariantBool(false)));

    // Any nonzero integer would not be proved by this alone, but 5 shows that switching on does
    // not require exactly 1.
    b.pushInt(2, 5);
    EXPECT_TRUE(b.sent(3).empty()) << "switching on sends nothing by itself";
    EXPECT_EQ(b.get("Status"), Variant(orv::com::toVariantBool(true)));
    b.pushText(1, "как есть");
    b.pushArray(1, {7.0f});
    ASSERT_EQ(b.sent(3).size(), 2u);
    EXPECT_EQ(b.sent(3)[0].text, "как есть");
    EXPECT_EQ(b.sent(3)[0].valueType, VALUE_TEXT);
    EXPECT_EQ(b.sent(3)[1].array, (std::vector<float>{7.0f}));

    // Zero switches the key off again, so the 3.0 is dropped and the count stays at 2.
    b.pushInt(2, 0);
    b.pushFloat(1, 3.0f);
    EXPECT_EQ(b.sent(3).size(), 2u);
    // Setting the property opens the key just as the pin does, and the 4.0 pushed next becomes the
    // third item sent.
    b.put("Status", orv::com::toVariantBool(true));
    b.pushFloat(1, 4.0f);
    ASSERT_EQ(b.sent(3).size(), 3u);
    EXPECT_EQ(b.sent(3)[2].asFloat(), 4.0f);
}

TEST(Variable, PassesOnAtOnceAndAnswersPulls) {
    ComponentBench b("ORVVariable");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1);
    b.capture(2);
    const std::string id = b.component()->sHelpString;
    b.pushFloat(1, 3.5f);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 3.5f);
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_FLOAT);
    EXPECT_EQ(b.sent(2)[0].text, id);
    EXPECT_EQ(b.get("Value"), Variant(3.5f));

    b.pushInt(1, 4);  // an integer output feeding it arrives as its value
    EXPECT_EQ(b.lastFloat(2), 4.0f);

    b.clearSent();
    // The input still holds the 4, so nothing has to be fetched and only the answer itself goes
    // out.
    pull(b, 2);  // holds 4: answered once
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 4.0f);

    // after a switch the input is pulled again: the value goes out on arrival and as the answer
    b.run();
    // The switch has emptied the input, so the probe must hold a value before the pull for the
    // variable to fetch it.
    b.holdFloat(1, 6.0f);
    b.clearSent();
    pull(b, 2);
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 6.0f);
    EXPECT_EQ(b.sent(2)[1].asFloat(), 6.0f);

    b.clearSent();
    // The put sends 1.25 at once and the pull answers from the held value: one send each, two in
    // all.
    b.put("Value", 1.25f);
    EXPECT_EQ(b.lastFloat(2), 1.25f);
    pull(b, 2);
    EXPECT_EQ(b.sent(2).size(), 2u) << "a set value is held by the input for pulls";
}

TEST(Variable, UnlinkedInputAnswersNothingAfterASwitch) {
    ComponentBench b("ORVVariable");
    b.capture(2);
    b.put("Value", 2.0f);
    // The switch empties the input, and with no link there is nothing to fetch the value from, so
    // the 2.0 set before is not answered.
    b.run();
    b.clearSent();
    pull(b, 2);
    EXPECT_TRUE(b.sent(2).empty());
}

TEST(Constant, SendsWhenSetOnEverySwitchAndToEveryNewLink) {
    ComponentBench b("ORVConst");
    ASSERT_TRUE(b.ok()) << b.error();
    // Making this link is itself what causes the first send, with the value still at its initial
    // 0.
    b.capture(1);
    ASSERT_EQ(b.sent(1).size(), 1u) << "the new link receives the value";
    EXPECT_EQ(b.sent(1)[0].asFloat(), 0.0f);
    b.put("Value", 2.5f);
    ASSERT_EQ(b.sent(1).size(), 2u);
    EXPECT_EQ(b.sent(1)[1].asFloat(), 2.5f);
    EXPECT_EQ(b.sent(1)[1].text, b.component()->sHelpString);
    // Switching the run on and switching it off each send the value, which takes the count from 2
    // to 4.
    b.run();
    b.run(false);
    ASSERT_EQ(b.sent(1).size(), 4u);
    EXPECT_EQ(b.sent(1)[3].asFloat(), 2.5f);
    b.clearSent();
    pull(b, 1);
    EXPECT_TRUE(b.sent(1).empty()) << "pulls are answered by the pushes only";

    // The saved properties carry the value, so the reloaded constant holds 2.5 and not the initial
    // 0.
    logictest::Reloaded r("ORVConst", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Value"), Variant(2.5f));
}

}  // namespace
