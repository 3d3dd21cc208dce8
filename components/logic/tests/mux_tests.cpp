// The multiplexer, the demultiplexer and the string splitter, driven through
// their plugins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"

using namespace orv::proto;
using logictest::feeder;
using logictest::pull;
using logictest::texts;
using orv::com::Variant;
using orv::testing::Captured;
using orv::testing::ComponentBench;

namespace {

// pin ids blanked at the host (empty name) and declared, in event order
std::pair<std::vector<int>, std::vector<int>> pinEvents(ComponentBench& b) {
    std::vector<int> blanked, declared;
    for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation))
        (e.args[2] == Variant(std::string()) ? blanked : declared).push_back(*e.args[1].to<std::int32_t>());
    return {blanked, declared};
}

// A multiplexer with n inputs, every input and the address fed, the output captured.
struct MuxBench : ComponentBench {
    explicit MuxBench(int n) : ComponentBench("OrvMultiplexer") {
        put("Input", std::int32_t(n));
        feed(1, OUT_ALL, VALUE_FLOAT);
        for (int pin = 3; pin <= n + 2; ++pin) feed(pin, OUT_ALL, VALUE_INT);
        capture(2, IN_ALL, VALUE_INT);
    }
};

TEST(Multiplexer, SelectedInputGoesOutAtOnceOthersAreHeldUntilSelected) {
    MuxBench b(3);
    ASSERT_TRUE(b.ok()) << b.error();
    const std::string id = b.component()->sHelpString;
    b.put("State", std::int32_t(2));
    ASSERT_EQ(b.sent(2).size(), 1u) << "input 2 has received nothing: it holds the integer 0";
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_INT);
    EXPECT_EQ(b.sent(2)[0].value, 0);
    b.clearSent();

    b.pushFloat(4, 1.5f);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 1.5f);
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_FLOAT);
    EXPECT_EQ(b.sent(2)[0].text, id);

    b.pushInt(3, 7);
    b.pushFloat(5, 9.0f);
    EXPECT_EQ(b.sent(2).size(), 1u) << "inputs 1 and 3 are only held";

    b.pushInt(1, 1);  // an integer address
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[1].value, 7);
    EXPECT_EQ(b.sent(2)[1].valueType, VALUE_INT);
    EXPECT_EQ(b.get("State"), Variant(std::int32_t(1)));
}

TEST(Multiplexer, AddressesTruncateAndOutOfRangeSelectsNothing) {
    struct Case {
        const char* what;
        int pushType;  // VALUE_FLOAT or VALUE_INT or VALUE_TEXT
        float value;
        std::int32_t address;  // read back
        std::vector<float> sent;
    };
    const Case cases[] = {
        {"float 2.9 selects 2", VALUE_FLOAT, 2.9f, 2, {20.0f}},
        {"float -0.5 selects nothing", VALUE_FLOAT, -0.5f, 0, {}},
        {"integer 3", VALUE_INT, 3, 3, {30.0f}},
        {"integer 4 is beyond N", VALUE_INT, 4, 4, {}},
        {"a text leaves the address", VALUE_TEXT, 0, 1, {10.0f}},
    };
    for (const auto& c : cases) {
        MuxBench b(3);
        for (int k = 1; k <= 3; ++k) b.pushFloat(k + 2, 10.0f * static_cast<float>(k));
        b.put("State", std::int32_t(5));  // select nothing while the inputs fill
        b.clearSent();
        b.put("State", std::int32_t(1));
        b.clearSent();
        if (c.pushType == VALUE_FLOAT) b.pushFloat(1, c.value);
        if (c.pushType == VALUE_INT) b.pushInt(1, static_cast<std::int32_t>(c.value));
        if (c.pushType == VALUE_TEXT) b.pushText(1, "2");
        EXPECT_EQ(b.get("State"), Variant(c.address)) << c.what;
        std::vector<float> got;
        for (const auto& s : b.sent(2)) got.push_back(s.asFloat());
        EXPECT_EQ(got, c.sent) << c.what;
        EXPECT_TRUE(b.component()->m_pins[0].hasValue) << c.what << ": the address pin is marked in every case";
        EXPECT_EQ(b.component()->m_pins[0].intValue, c.address) << c.what;
    }
}

TEST(Multiplexer, StateSendsOnlyOnAChangeToAnInRangeAddress) {
    MuxBench b(3);
    b.pushInt(3, 11);  // address 1: goes out
    b.clearSent();
    b.put("State", std::int32_t(1));
    EXPECT_TRUE(b.sent(2).empty()) << "the same address";
    b.put("State", std::int32_t(3));
    ASSERT_EQ(b.sent(2).size(), 1u) << "an input that never received anything sends the integer 0";
    EXPECT_EQ(b.sent(2)[0].value, 0);
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_INT);
    b.put("State", std::int32_t(0));
    b.put("State", std::int32_t(1));
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[1].value, 11);
}

TEST(Multiplexer, TextsPassUnchangedThroughEveryHop) {
    // A text keeps its payload: the block's identifier is not appended.
    ComponentBench b("OrvMultiplexer");
    b.feed(3, OUT_STRING, VALUE_TEXT);
    b.capture(2, IN_ALL, VALUE_TEXT);
    b.pushText(3, "Т=25;P=1");
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].text, "Т=25;P=1");
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_TEXT);
    EXPECT_EQ(b.component()->m_pins[1].textValue, "Т=25;P=1");

    // through a demultiplexer after it, and a polysignal text likewise
    ComponentBench d("OrvDemultiplexer");
    d.feed(2, OUT_ALL, VALUE_TEXT);
    d.capture(3, IN_ALL, VALUE_TEXT);
    d.pushText(2, "abc");
    feeder(d, 2)->SendValueToLinks(1, "poly", 5, VALUE_TEXT2);
    ASSERT_EQ(d.sent(3).size(), 2u);
    EXPECT_EQ(texts(d.sent(3)), (std::vector<std::string>{"abc", "poly"}));
    EXPECT_EQ(d.sent(3)[1].value, 5);
    EXPECT_EQ(d.sent(3)[1].valueType, VALUE_TEXT2);
}

TEST(Multiplexer, ArraysAreForwardedFromTheBlocksOwnCopy) {
    MuxBench b(2);
    b.put("State", std::int32_t(2));
    b.clearSent();
    std::vector<float> buffer = {1.0f, 2.0f, 3.0f};
    feeder(b, 3)->SendArrayToLinks(1, "src", buffer.data(), 3, VALUE_FLOAT_ARRAY);
    EXPECT_TRUE(b.sent(2).empty()) << "input 1 is not selected";
    buffer = {-1.0f, -1.0f, -1.0f};  // the sender reuses its buffer

    b.put("State", std::int32_t(1));
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_FLOAT_ARRAY);
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(b.sent(2)[0].text, b.component()->sHelpString);

    b.pushArray(3, {4.0f, 5.0f});  // the selected input: at once
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[1].array, (std::vector<float>{4.0f, 5.0f}));

    // a scalar after the array replaces it; an array of another kind is not taken
    b.pushFloat(3, 6.0f);
    std::string strings[2] = {"x", "y"};
    feeder(b, 3)->SendArrayToLinks(1, "", strings, 2, 104);
    b.put("State", std::int32_t(2));
    b.put("State", std::int32_t(1));
    ASSERT_EQ(b.sent(2).size(), 5u);
    EXPECT_EQ(b.sent(2)[4].asFloat(), 6.0f);
    EXPECT_EQ(b.sent(2)[4].valueType, VALUE_FLOAT);
}

TEST(Multiplexer, InputCountIsBoundedAndRebuildsThePins) {
    ComponentBench b("OrvMultiplexer");
    auto* c = b.component();
    b.put("Input", std::int32_t(5));
    b.page().clearEvents();
    b.put("Input", std::int32_t(3));
    auto [blanked, declared] = pinEvents(b);
    EXPECT_EQ(blanked, (std::vector<int>{6, 7}));
    EXPECT_EQ(declared, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(c->m_pins.size(), 5u);
    EXPECT_EQ(c->m_pins[0].comment, "Состояние мультиплексора");
    EXPECT_FLOAT_EQ(c->m_pins[0].y, 1.0f / 5);
    EXPECT_EQ(c->m_pins[4].name, "Вход 3");
    EXPECT_FLOAT_EQ(c->m_pins[4].y, 4.0f / 5);
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(84)));

    struct Case {
        std::int32_t set, reads;
        std::uint32_t height;
    };
    for (const Case k : {Case{60, 50, 836}, Case{50, 50, 836}, Case{0, 0, 40}, Case{-3, 0, 40}}) {
        b.put("Input", k.set);
        EXPECT_EQ(b.get("Input"), Variant(k.reads)) << k.set;
        EXPECT_EQ(c->m_pins.size(), static_cast<std::size_t>(k.reads + 2)) << k.set;
        EXPECT_EQ(b.get("Height"), Variant(k.height)) << k.set;
    }
}

TEST(Multiplexer, APullPullsTheEmptyInputsAndTheirArrivalsAreRouted) {
    ComponentBench b("OrvMultiplexer");
    b.put("Input", std::int32_t(3));
    for (int pin : {1, 3, 4, 5}) b.feed(pin, OUT_SIGNAL, VALUE_FLOAT);
    b.capture(2, IN_ALL, VALUE_INT);
    b.holdFloat(1, 2.0f);
    b.holdFloat(4, 5.5f);
    pull(b, 2);
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_INT) << "the address arrives first and input 2 is still empty";
    EXPECT_EQ(b.sent(2)[1].asFloat(), 5.5f);
    b.clearSent();
    pull(b, 2);  // input 1 and 3 stay empty: pulled again, nothing answers
    EXPECT_TRUE(b.sent(2).empty());
}

TEST(Multiplexer, CountAndAddressAreSavedAndTheLoadedCountGetsItsPins) {
    ComponentBench b("OrvMultiplexer");
    b.put("Input", std::int32_t(4));
    b.put("State", std::int32_t(3));
    logictest::Reloaded r("OrvMultiplexer", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Input"), Variant(std::int32_t(4)));
    EXPECT_EQ(r.get("State"), Variant(std::int32_t(3)));
    EXPECT_EQ(r.component()->m_pins.size(), 6u);
}

TEST(Demultiplexer, DataGoesToTheAddressedOutputOnlyWhileTheAddressIsValid) {
    ComponentBench b("OrvDemultiplexer");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("Output", std::int32_t(4));
    b.feed(1, OUT_ALL, VALUE_FLOAT);
    b.feed(2, OUT_ALL, VALUE_FLOAT);
    for (int pin = 3; pin <= 6; ++pin) b.capture(pin, IN_ALL, VALUE_FLOAT);
    auto counts = [&] {
        std::vector<std::size_t> n;
        for (int pin = 3; pin <= 6; ++pin) n.push_back(b.sent(pin).size());
        return n;
    };
    b.pushInt(1, 0);
    b.pushFloat(2, 1.0f);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 0, 0})) << "address 0 drops data";
    b.pushFloat(1, 2.7f);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 0, 0, 0})) << "a new address sends nothing";
    b.pushFloat(2, 3.0f);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 1, 0, 0}));
    EXPECT_EQ(b.sent(4)[0].asFloat(), 3.0f);
    EXPECT_EQ(b.sent(4)[0].text, b.component()->sHelpString);
    b.put("State", std::int32_t(4));
    b.pushInt(2, 8);
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 1, 0, 1}));
    EXPECT_EQ(b.sent(6)[0].valueType, VALUE_INT);
    b.pushArray(2, {1.0f, 2.0f});
    ASSERT_EQ(b.sent(6).size(), 2u);
    EXPECT_EQ(b.sent(6)[1].array, (std::vector<float>{1.0f, 2.0f}));
    b.put("State", std::int32_t(5));
    b.pushArray(2, {3.0f});
    EXPECT_EQ(counts(), (std::vector<std::size_t>{0, 1, 0, 2}));
}

TEST(Demultiplexer, OutputCountRebuildsThePins) {
    ComponentBench b("OrvDemultiplexer");
    auto* c = b.component();
    b.put("Output", std::int32_t(4));
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(84)));
    EXPECT_FLOAT_EQ(c->m_pins[5].y, 4.0f / 5);
    b.page().clearEvents();
    b.put("Output", std::int32_t(2));
    EXPECT_EQ(pinEvents(b).first, (std::vector<int>{5, 6}));
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(52)));
    b.put("Output", std::int32_t(1000));
    EXPECT_EQ(c->m_pins.size(), 250u) << "the host keeps 250 pins";
}

TEST(StringSplitter, PiecesGoOutInOrderAndMissingOnesAreEmpty) {
    struct Case {
        const char* delimiter;
        std::int32_t outputs;
        const char* text;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"|", 3, "a||b", {"a", "", "b"}},
        {"|", 2, "a|b|c", {"a", "b"}},
        {"|", 2, "whole", {"whole", ""}},
        {"|", 2, "|rest", {"", "rest"}},
        {"|", 2, "one|", {"one", ""}},
        {"|", 2, "", {"", ""}},
        {"", 2, "a|b", {"", ""}},
        {";;", 3, "x;;y;z;;", {"x", "y;z", ""}},
        {"→", 2, "мин→макс", {"мин", "макс"}},
    };
    for (const auto& c : cases) {
        ComponentBench b("ORVTextDemultiplexer");
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Delimiter", std::string(c.delimiter));
        b.put("Outputs", c.outputs);
        b.feed(1, OUT_STRING, VALUE_TEXT);
        for (int pin = 2; pin <= c.outputs + 1; ++pin) b.capture(pin, IN_STRING, VALUE_TEXT);
        b.pushText(1, c.text);
        std::vector<std::string> got;
        for (int pin = 2; pin <= c.outputs + 1; ++pin) {
            ASSERT_EQ(b.sent(pin).size(), 1u) << c.text << " pin " << pin;
            EXPECT_EQ(b.sent(pin)[0].valueType, VALUE_TEXT);
            got.push_back(b.sent(pin)[0].text);
        }
        EXPECT_EQ(got, c.sent) << c.text;
    }
}

TEST(StringSplitter, OutputCountIsAtMost49AndSizesTheBlock) {
    ComponentBench b("ORVTextDemultiplexer");
    auto* c = b.component();
    EXPECT_EQ(b.get("Outputs"), Variant(std::int32_t(2)));
    EXPECT_EQ(b.get("Delimiter"), Variant(std::string("|")));
    struct Case {
        std::int32_t set, reads;
        std::uint32_t height;
    };
    for (const Case k : {Case{60, 49, 800}, Case{3, 3, 64}, Case{1, 1, 40}, Case{0, 0, 40}}) {
        b.put("Outputs", k.set);
        EXPECT_EQ(b.get("Outputs"), Variant(k.reads)) << k.set;
        EXPECT_EQ(c->m_pins.size(), static_cast<std::size_t>(k.reads + 1)) << k.set;
        EXPECT_EQ(b.get("Height"), Variant(k.height)) << k.set;
    }
    b.put("Outputs", std::int32_t(5));
    b.put("Delimiter", std::string(";"));
    logictest::Reloaded r("ORVTextDemultiplexer", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Outputs"), Variant(std::int32_t(5))) << "a saved count survives the window's creation";
    EXPECT_EQ(r.get("Delimiter"), Variant(std::string(";")));
    EXPECT_EQ(r.component()->m_pins.size(), 6u);
}

}  // namespace
