// The OPC input through its plugin: what it puts out for each kind of value
// the host gives it, what it asks the host to write when a value or a
// quality arrives on its inputs, its pins, and its name lists in the project.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/protocol.h"
#include "framework/testing/harness.h"

using orv::com::Variant;
using namespace orv::proto;

namespace {

constexpr std::uint8_t kGood = 0xC0;

// The component with a probe on each output.
struct OpcInputBench : orv::testing::ComponentBench {
    OpcInputBench() : ComponentBench("OrvOPCInput") {
        if (!ok()) return;
        capture(3, IN_ALL, VALUE_FLOAT);
        capture(4, IN_BOOL, VALUE_INT);
    }
    // The host's update of an item.
    void Update(const Variant& value, std::uint8_t quality) {
        call("SetTagValueAndQuality", {value, Variant(quality)});
    }
    // A scalar on an input as a linked peer sends it, with a value type of its choice.
    void Arrive(int pin, std::int32_t value, std::int32_t valueType, const std::string& text = {}) {
        call("RefreshData", {Variant(std::int32_t(0)), Variant(std::int32_t(pin)), Variant(text), Variant(value),
                             Variant(valueType)});
    }
    std::vector<orv::testing::ReceivedEvent> Writes() { return page().eventsWithId(EV_InputDataChanged); }
};

struct Out {
    std::int32_t value;
    std::int32_t valueType;
    std::string text;
};

std::int32_t Bits(float f) { return COrvBasicOle::FloatBits(f); }

struct ValueCase {
    const char* what;
    Variant value;
    std::uint8_t quality;
    Out expected;
    std::int32_t good;  // pin 4
};

TEST(OpcInput, EachKindOfValueLeavesOnceWithItsValueTypeAndTheQualityOnce) {
    const std::vector<ValueCase> cases = {
        {"R4 uncertain", Variant(12.5f), 0x40, {Bits(12.5f), VALUE_FLOAT_UNCERTAIN, ""}, 0},
        {"R4 good", Variant(12.5f), kGood, {Bits(12.5f), VALUE_FLOAT, ""}, 1},
        {"R4 bad", Variant(12.5f), 0, {Bits(12.5f), VALUE_FLOAT_BAD, ""}, 0},
        {"R4 good but for a limit bit", Variant(-1.0f), 0xC1, {Bits(-1.0f), VALUE_FLOAT_UNCERTAIN, ""}, 0},
        // The servers' doubles and 64-bit integers are floats, not 0.
        {"R8 good", Variant(0.1), kGood, {Bits(0.1f), VALUE_FLOAT, ""}, 1},
        {"R8 bad", Variant(-2.5), 0, {Bits(-2.5f), VALUE_FLOAT_BAD, ""}, 0},
        {"R8 beyond the floats", Variant(1e300), kGood, {Bits(std::numeric_limits<float>::infinity()), VALUE_FLOAT, ""}, 1},
        {"R8 below the floats", Variant(-1e300), 0x40,
         {Bits(-std::numeric_limits<float>::infinity()), VALUE_FLOAT_UNCERTAIN, ""}, 0},
        {"I8", Variant(static_cast<long long>(-5000000000LL)), kGood, {Bits(-5e9f), VALUE_FLOAT, ""}, 1},
        {"UI8", Variant(static_cast<unsigned long long>(1ULL << 63)), 0x40,
         {Bits(9223372036854775808.0f), VALUE_FLOAT_UNCERTAIN, ""}, 0},
        // Texts and the integers of 32 bits and less whatever the quality.
        {"BSTR", Variant(std::string("abc")), kGood, {0, VALUE_TEXT, "abc"}, 1},
        {"BOOL true", Variant(true), kGood, {-1, VALUE_INT, ""}, 1},
        {"BOOL false", Variant(false), 0, {0, VALUE_INT, ""}, 0},
        {"UI1", Variant(std::uint8_t(200)), kGood, {200, VALUE_INT, ""}, 1},
        {"I2", Variant(std::int16_t(-7)), 0x40, {-7, VALUE_INT, ""}, 0},
        {"I4", Variant(std::int32_t(INT32_MIN)), kGood, {INT32_MIN, VALUE_INT, ""}, 1},
        {"UI4", Variant(std::uint32_t(0xFFFFFFFFu)), kGood, {-1, VALUE_INT, ""}, 1},
        {"EMPTY", Variant(), kGood, {0, VALUE_INT, ""}, 1},
        // A kind no item value is defined for: 0 marked bad, never read as something else.
        {"R4 array", Variant(orv::com::FloatArray{1.5f, 2.5f}), kGood, {0, VALUE_FLOAT_BAD, ""}, 1},
        {"I4 array", Variant(orv::com::IntArray{7}), kGood, {0, VALUE_FLOAT_BAD, ""}, 1},
        {"address", Variant(orv::com::IntPtr(0x1234)), 0, {0, VALUE_FLOAT_BAD, ""}, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpcInputBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.Update(c.value, c.quality);
        ASSERT_EQ(b.sent(3).size(), 1u);
        EXPECT_EQ(b.sent(3)[0].value, c.expected.value);
        EXPECT_EQ(b.sent(3)[0].valueType, c.expected.valueType);
        EXPECT_EQ(b.sent(3)[0].text, c.expected.text);
        ASSERT_EQ(b.sent(4).size(), 1u);
        EXPECT_EQ(b.sent(4)[0].value, c.good);
        EXPECT_EQ(b.sent(4)[0].valueType, VALUE_INT);
        // The component keeps its own copy of what it was given.
        EXPECT_EQ(b.get("SetTagValue"), c.value);
        EXPECT_EQ(b.get("SetTagQuality"), Variant(c.quality));
        EXPECT_TRUE(b.Writes().empty());
    }
}

TEST(OpcInput, AnObjectValueGoesOutAsZeroMarkedBad) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    OpcInputBench other;
    ASSERT_TRUE(other.ok()) << other.error();
    b.Update(Variant(static_cast<orv::com::Dispatch*>(other.component())), kGood);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].value, 0);
    EXPECT_EQ(b.sent(3)[0].valueType, VALUE_FLOAT_BAD);
    b.Update(Variant(), kGood);  // lets the other component go
}

TEST(OpcInput, AnUpdateAfterAnotherCarriesOnlyItsOwnQuality) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.Update(Variant(1.0f), kGood);
    b.clearSent();
    b.Update(Variant(2.0f), 0);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].value, Bits(2.0f));
    EXPECT_EQ(b.sent(3)[0].valueType, VALUE_FLOAT_BAD);
    ASSERT_EQ(b.sent(4).size(), 1u);
    EXPECT_EQ(b.sent(4)[0].value, 0);
}

TEST(OpcInput, ScriptsSetValueAndQualityApartAndEachPutsBothOut) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    // As made: nothing read yet, quality uncertain.
    EXPECT_EQ(b.get("SetTagValue"), Variant());
    EXPECT_EQ(b.get("SetTagQuality"), Variant(std::uint8_t(64)));

    ASSERT_GE(b.put("SetTagValue", Variant(3.0f)), 0);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].valueType, VALUE_FLOAT_UNCERTAIN);  // with the quality it had
    ASSERT_EQ(b.sent(4).size(), 1u);
    EXPECT_EQ(b.sent(4)[0].value, 0);

    ASSERT_GE(b.put("SetTagQuality", Variant(kGood)), 0);
    ASSERT_EQ(b.sent(3).size(), 2u);
    EXPECT_EQ(b.sent(3)[1].value, Bits(3.0f));  // the value it had, with the new quality
    EXPECT_EQ(b.sent(3)[1].valueType, VALUE_FLOAT);
    EXPECT_EQ(b.sent(4)[1].value, 1);
    // A quality that is no byte is refused and changes nothing.
    EXPECT_LT(b.put("SetTagQuality", Variant(std::int32_t(300))), 0);
    EXPECT_EQ(b.get("SetTagQuality"), Variant(kGood));
    EXPECT_TRUE(b.Writes().empty());
}

// ---- the way back: inputs ask the host to write ------------------------------------------

struct Write {
    Variant value;
    std::uint8_t quality;
};

Write OnlyWrite(OpcInputBench& b) {
    const auto writes = b.Writes();
    EXPECT_EQ(writes.size(), 1u);
    if (writes.size() != 1u || writes[0].args.size() != 5u) return {Variant(), 0};
    const auto& a = writes[0].args;
    // The names go with every write, in the event's order: servers, tags, hosts.
    EXPECT_EQ(a[2], Variant(std::string("S1;S2")));
    EXPECT_EQ(a[3], Variant(std::string("T1;T2")));
    EXPECT_EQ(a[4], Variant(std::string("A;B")));
    EXPECT_EQ(a[1].type(), orv::com::VT_UI1);
    b.page().clearEvents();
    return {a[0], a[1].to<std::uint8_t>().value_or(0)};
}

TEST(OpcInput, ValuesAndQualitiesOnTheInputsAreHandedToTheHostWithTheNames) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_ALL, VALUE_FLOAT);
    b.feed(2, OUT_BOOL, VALUE_INT);
    ASSERT_GE(b.put("CurrTag", Variant("T1;T2")), 0);
    ASSERT_GE(b.put("CurrSrv", Variant("S1;S2")), 0);
    ASSERT_GE(b.put("CurrHost", Variant("A;B")), 0);
    b.page().clearEvents();

    // Before any quality the write carries the quality as made.
    b.pushFloat(1, 3.5f);
    Write w = OnlyWrite(b);
    EXPECT_EQ(w.value, Variant(3.5f));
    EXPECT_EQ(w.quality, 64);

    b.pushInt(1, 7);
    w = OnlyWrite(b);
    EXPECT_EQ(w.value, Variant(std::int32_t(7)));
    EXPECT_EQ(w.quality, 64);

    // A logic value on the quality input sends the last value again with its quality.
    b.pushInt(2, 1);
    w = OnlyWrite(b);
    EXPECT_EQ(w.value, Variant(std::int32_t(7)));
    EXPECT_EQ(w.quality, 192);
    b.pushInt(2, 0);
    EXPECT_EQ(OnlyWrite(b).quality, 0);
    b.pushFloat(2, 0.5f);  // not 0: good
    EXPECT_EQ(OnlyWrite(b).quality, 192);

    b.pushText(1, "abc");
    w = OnlyWrite(b);
    EXPECT_EQ(w.value, Variant(std::string("abc")));
    EXPECT_EQ(w.quality, 192);

    // A float marked bad or uncertain is still the float to write.
    b.Arrive(1, Bits(-4.25f), VALUE_FLOAT_BAD);
    EXPECT_EQ(OnlyWrite(b).value, Variant(-4.25f));
    b.Arrive(1, Bits(8.0f), VALUE_FLOAT_UNCERTAIN);
    EXPECT_EQ(OnlyWrite(b).value, Variant(8.0f));
    // A value type that carries no value leaves the value as it was.
    b.Arrive(1, 99, VALUE_MANAGER);
    EXPECT_EQ(OnlyWrite(b).value, Variant(8.0f));

    // An array names no item value: nothing is asked.
    b.pushArray(1, {1.0f, 2.0f});
    b.pushArray(2, {1.0f});
    EXPECT_TRUE(b.Writes().empty());

    // What the inputs take is not put out: the outputs show what the host read.
    EXPECT_TRUE(b.sent(3).empty());
    EXPECT_TRUE(b.sent(4).empty());
    // The value the inputs gave is the component's value.
    EXPECT_EQ(b.get("SetTagValue"), Variant(8.0f));
    EXPECT_EQ(b.get("SetTagQuality"), Variant(std::uint8_t(192)));
}

// ---- pins and members ----------------------------------------------------------------------

TEST(OpcInput, FourPinsAndTheManagerPinAsTheHostSeesThem) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    struct Expected {
        const char* name;
        const char* comment;
        float x, y;
        int direction, pinType, valueType;
        bool flagB;
    } const expected[] = {
        {"Тег", "Данные для записи в тег", 0, 1.0f / 3, PIN_INPUT, IN_ALL, VALUE_FLOAT, false},
        {"Качество", "Метка качества входных данных", 0, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, false},
        {"Выход", "Чтение тега", 1, 1.0f / 3, PIN_OUTPUT, OUT_ALL, VALUE_FLOAT, true},
        {"Качество", "Метка качества выходных данных", 1, 2.0f / 3, PIN_OUTPUT, OUT_BOOL, VALUE_INT, true},
    };
    const auto& pins = b.component()->m_pins;
    ASSERT_EQ(pins.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const contactPinInfoS& p = pins[std::size_t(i)];
        EXPECT_EQ(p.pinId, i + 1);
        EXPECT_EQ(p.name, expected[i].name);
        EXPECT_EQ(p.comment, expected[i].comment);
        EXPECT_FLOAT_EQ(p.x, expected[i].x);
        EXPECT_FLOAT_EQ(p.y, expected[i].y);
        EXPECT_EQ(p.direction, expected[i].direction);
        EXPECT_EQ(p.pinType, expected[i].pinType);
        EXPECT_EQ(p.valueType, expected[i].valueType);
        EXPECT_TRUE(p.flagA);
        EXPECT_EQ(p.flagB, expected[i].flagB);
    }
    EXPECT_EQ(pins[4].direction, PIN_MANAGER_INPUT);
    EXPECT_EQ(b.component()->GetCaption(), b.component()->sHelpString);
    EXPECT_EQ(b.component()->GetCaption().rfind("Вход (OPC)_", 0), 0u);
    EXPECT_EQ(b.component()->m_standardWidth, 180);
    EXPECT_EQ(b.component()->m_standardHeight, 50);

    // The host's call of member 4 on a new OPC input is refused, and the component lives on.
    orv::com::Variant result;
    EXPECT_EQ(b.control()->callMethod(4, &result), orv::com::DISP_E_MEMBERNOTFOUND);
    b.Update(Variant(1.0f), kGood);
    EXPECT_EQ(b.sent(3).size(), 1u);
}

// ---- the name lists in the project -----------------------------------------------------------

TEST(OpcInput, TheNameListsAreKeptWithTheProjectAndValueAndQualityAreNot) {
    OpcInputBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    const std::string longTags(1 << 20, 'T');
    ASSERT_GE(b.put("CurrTag", Variant(longTags + ";Т2")), 0);
    ASSERT_GE(b.put("CurrSrv", Variant("Srv.1;;Srv.2")), 0);
    ASSERT_GE(b.put("CurrHost", Variant("192.168.0.7")), 0);
    b.Update(Variant(5.0), kGood);
    CPropertyBag saved;
    b.control()->Save(saved);
    ASSERT_NE(saved.find("Название тега"), nullptr);
    for (const auto& e : saved.entries()) EXPECT_NE(e.value.type(), orv::com::VT_R8) << e.name;

    OpcInputBench again;
    ASSERT_TRUE(again.ok()) << again.error();
    saved.rewind();
    again.control()->Load(saved);
    EXPECT_EQ(again.get("CurrTag"), Variant(longTags + ";Т2"));
    EXPECT_EQ(again.get("CurrSrv"), Variant("Srv.1;;Srv.2"));
    EXPECT_EQ(again.get("CurrHost"), Variant("192.168.0.7"));
    EXPECT_EQ(again.get("SetTagValue"), Variant());
    EXPECT_EQ(again.get("SetTagQuality"), Variant(std::uint8_t(64)));

    // A project saved before the lists were kept gives empty lists, whatever the bag holds.
    CPropertyBag older;
    for (const auto& e : saved.entries())
        older.add(e.name, e.name == kVersionProperty ? Variant(std::int32_t(0x30000)) : e.value);
    OpcInputBench old;
    ASSERT_TRUE(old.ok()) << old.error();
    old.control()->Load(older);
    EXPECT_EQ(old.get("CurrTag"), Variant(std::string()));
    EXPECT_EQ(old.get("CurrSrv"), Variant(std::string()));
    EXPECT_EQ(old.get("CurrHost"), Variant(std::string()));
}

}  // namespace
