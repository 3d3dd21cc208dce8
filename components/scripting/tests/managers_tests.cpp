// The property managers through their plugins: the property manager's pins
// made from the managed component's properties and the values it hands to
// the host; the standard manager's position, size and visibility.
#include <gtest/gtest.h>

#include "keepers_testing.h"

using namespace orv::proto;
using keepers::KeptPeer;
using keepers::TriplePeer;
using orv::com::Variant;

namespace {

// The property writes the component fired, as "event:id=value".
std::vector<std::string> Writes(orv::testing::TestContainer& page) {
    // Turns the page's recorded events into short strings that a test can compare in one step. The
    // prefix is the type of the event fired, which need not be the type of the property: a float
    // sent to a long property shows up as FLOAT.
    std::vector<std::string> out;
    for (const auto& e : page.events) {
        // The range test and the name lookup below both rely on the four event ids being
        // consecutive in the order BOOL, LONG, FLOAT, BSTR. Argument 1 is the property's dispatch
        // id and argument 2 the value, hence the check for three arguments.
        if (e.id < EV_setCompPropertyBOOL || e.id > EV_setCompPropertyBSTR || e.args.size() < 3) continue;
        std::string value;
        switch (e.id) {
        case EV_setCompPropertyBOOL: value = e.args[2].to<bool>().value_or(false) ? "true" : "false"; break;
        case EV_setCompPropertyLONG: value = std::to_string(e.args[2].to<std::int32_t>().value_or(-1)); break;
        case EV_setCompPropertyFLOAT: {
            char text[32];
            // %g drops trailing zeros, so 2.0 prints as 2 and 0.5 as 0.5, the form the expected
            // strings use.
            std::snprintf(text, sizeof text, "%g", double(e.args[2].to<float>().value_or(-1)));
            value = text;
            break;
        }
        default: value = e.args[2].to<std::string>().value_or("?");
        }
        static const char* names[] = {"BOOL", "LONG", "FLOAT", "BSTR"};
        out.push_back(std::string(names[e.id - EV_setCompPropertyBOOL]) + ":" +
                      std::to_string(e.args[1].to<std::int32_t>().value_or(0)) + "=" + value);
    }
    return out;
}

}  // namespace

class PropertyManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stand.bench.ok()) << stand.bench.error();
        ASSERT_TRUE(stand.host.ok()) << stand.host.error();
    }
    COrvBasicOle& manager() { return *stand.bench.component(); }
    // Joins pin 1 of the manager to pin 1 of the peer, which puts the peer under management, and
    // hands the index back so that placing and linking fit in one expression.
    int link(int peer) {
        stand.bench.page().link(stand.bench.index(), 1, peer, 1);
        return peer;
    }
    keepers::Stand stand{"ORVPropertyManager"};
};

// Before a link the manager has its own pin 1 and nothing else. Linking a peer with three
// properties adds three input pins, numbered from 2 in the order of the peer's rows.
TEST_F(PropertyManager, ThePropertiesOfTheManagedComponentBecomePins) {
    EXPECT_EQ(manager().m_pins.size(), 1u);
    link(stand.place<TriplePeer>());
    const auto& pins = manager().m_pins;
    ASSERT_EQ(pins.size(), 4u);
    // The heights divide the side evenly: with three property pins, pin k sits at k/4, so 0.25,
    // 0.5 and 0.75. The comment is the property's doc text up to the colon, which cuts the list of
    // choices from Level's, and it stays empty when the row has no doc.
    const struct {
        const char* name;
        const char* comment;
        float y;
        int type;
    } want[] = {{"Level", "Уровень сигнала", 0.25f, IN_SIGNAL},
                {"Text", "Подпись", 0.5f, IN_STRING},
                {"Enabled", "", 0.75f, IN_BOOL}};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& p = pins[k + 1];
        EXPECT_EQ(p.pinId, int(k) + 2);
        EXPECT_EQ(p.name, want[k].name);
        EXPECT_EQ(p.comment, want[k].comment);
        EXPECT_EQ(p.y, want[k].y);
        EXPECT_EQ(p.pinType, want[k].type);
        EXPECT_EQ(p.direction, PIN_INPUT);
    }
    EXPECT_EQ(manager().m_height, 92);
    EXPECT_EQ(manager().m_standardHeight, 92);
}

// A pin number is not a dispatch id. Pins 2 to 8 stand for ids 1 to 7, but the VARIANT property
// with id 8 gets no pin, so Broken with id 9 lands on pin 9.
TEST_F(PropertyManager, ValuesReachTheManagedComponentByTheirType) {
    const int peer = link(stand.place<KeptPeer>());
    // Pins follow the peer's properties: Level 2, Text 3, Enabled 4, Count 5, Ratio 6, LineColor 7, Small 8, Broken 9.
    const struct {
        int pin;
        std::int32_t value;
        int valueType;
        const char* text;
        const char* write;  // "" for none
    } cases[] = {
        {5, COrvBasicOle::FloatBits(3.9f), VALUE_FLOAT, "", "FLOAT:4=3"},
        {5, 12, VALUE_INT, "", "LONG:4=12"},
        {5, 0, VALUE_TEXT, "12", ""},
        {2, 2, VALUE_INT, "", "FLOAT:1=2"},
        {2, COrvBasicOle::FloatBits(0.5f), VALUE_FLOAT, "", "FLOAT:1=0.5"},
        {4, 1, VALUE_INT, "", "BOOL:3=true"},
        {4, 0, VALUE_INT, "", "BOOL:3=false"},
        {4, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT, "", ""},
        {3, 0, VALUE_TEXT, "новый", "BSTR:2=новый"},
        {3, 7, VALUE_INT, "как текст", "BSTR:2=как текст"},
        {7, COrvBasicOle::FloatBits(-2.5f), VALUE_FLOAT, "", "FLOAT:6=-2"},
        {1, 1, VALUE_INT, "", ""},
        {99, 1, VALUE_INT, "", ""},
    };
    for (const auto& c : cases) {
        // Events pile up on the page, so they are cleared to let each case see just its own write.
        stand.bench.page().clearEvents();
        stand.send(c.pin, c.value, c.valueType, c.text);
        const auto writes = Writes(stand.bench.page());
        EXPECT_EQ(writes, std::string(c.write).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.write})
            << "pin " << c.pin;
    }
    // The host set them: the whole float and then the integer on the long, the text, the float.
    EXPECT_EQ(stand.peer<KeptPeer>(peer).count, 12);
    // The cases ran in order on one peer, so what remains is the last accepted value of each
    // property; for Count that is 12 after 3.
    EXPECT_EQ(stand.peer<KeptPeer>(peer).lineColor, -2);
    EXPECT_EQ(stand.peer<KeptPeer>(peer).text, "как текст");
    EXPECT_EQ(stand.peer<KeptPeer>(peer).level, 0.5f);
    EXPECT_FALSE(stand.peer<KeptPeer>(peer).enabled);
}

// Unlike the standard manager below, this one passes values on in edit mode too. Its run flag
// stays false even while the bench runs, so code must not take Running() as a sign that the page
// is in edit mode.
TEST_F(PropertyManager, ActsInEditModeAndKeepsItsRunFlagClear) {
    const int peer = link(stand.place<TriplePeer>());
    stand.sendFloat(2, 0.5f);
    EXPECT_EQ(stand.peer<TriplePeer>(peer).level, 0.5f);
    stand.bench.run(true);
    EXPECT_FALSE(manager().Running());
    stand.sendFloat(2, 0.75f);
    EXPECT_EQ(stand.peer<TriplePeer>(peer).level, 0.75f);
    stand.bench.run(false);
}

TEST_F(PropertyManager, ASecondComponentReplacesThePinsAndBothGetTheValues) {
    const int first = link(stand.place<KeptPeer>());
    // Nine pins: the manager's own, seven for Level to Small, and one for Broken, whose failing
    // get does not cost it its pin. The VARIANT property and Hidden, with id 300, are left out.
    ASSERT_EQ(manager().m_pins.size(), 9u);
    const int second = link(stand.place<TriplePeer>());
    EXPECT_EQ(manager().m_pins.size(), 4u);
    EXPECT_EQ(manager().m_height, 92);
    // Pin 2 now comes from the second peer's Level, id 1. The first peer also has Level under id
    // 1, so the same write changes both.
    stand.sendFloat(2, 0.125f);
    EXPECT_EQ(stand.peer<TriplePeer>(second).level, 0.125f);
    EXPECT_EQ(stand.peer<KeptPeer>(first).level, 0.125f) << "by dispatch id, to every managed component";
}

TEST_F(PropertyManager, UnlinkingLeavesPinOneAndBlanksTheOthers) {
    const int peer = link(stand.place<TriplePeer>());
    stand.bench.page().clearEvents();
    stand.bench.page().removeLink(stand.bench.index(), 1, peer, 1);
    // The posted messages are run before the checks, so that work the unlink leaves for later is
    // finished.
    orv::win::processPostedMessages();
    EXPECT_EQ(manager().m_pins.size(), 1u);
    EXPECT_EQ(manager().m_height, 50);
    std::vector<int> blanked;
    // A pin is withdrawn from the host by announcing it with both texts empty; argument 1 is the
    // pin id. Pins 2 to 4 must be announced this way, and pin 1 must not.
    for (const auto& e : stand.bench.page().eventsWithId(EV_ContactPinInformation))
        if (e.args.size() > 3 && e.args[2].to<std::string>() == "" && e.args[3].to<std::string>() == "") blanked.push_back(e.args[1].to<int>().value_or(0));
    EXPECT_EQ(blanked, (std::vector<int>{2, 3, 4}));
    stand.bench.page().clearEvents();
    stand.sendFloat(2, 1.0f);
    EXPECT_TRUE(Writes(stand.bench.page()).empty());
}

// Links one peer before each test, since position, size and visibility are those of the managed
// component.
class StdPropertyManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stand.bench.ok()) << stand.bench.error();
        peer = stand.place<TriplePeer>();
        stand.bench.page().link(stand.bench.index(), 1, peer, 1);
    }
    TriplePeer& managed() { return stand.peer<TriplePeer>(peer); }
    keepers::Stand stand{"ORVStdPropertyManager"};
    int peer = -1;
};

// These pins do not depend on the peer's own properties. Five of them share the side at k/6, so
// Width, the third, sits at 0.5.
TEST_F(StdPropertyManager, PinsOfPositionSizeAndVisibility) {
    const auto& pins = stand.bench.component()->m_pins;
    ASSERT_EQ(pins.size(), 6u);
    const char* names[] = {"", "Left", "Top", "Width", "Height", "Visibility"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(pins[i].name, names[i]);
    EXPECT_EQ(pins[3].y, 0.5f);
    EXPECT_EQ(pins[5].pinType, IN_BOOL);
}

TEST_F(StdPropertyManager, MovesResizesShowsAndHidesInARun) {
    // The width is noted first because the edit mode check is that it does not change; the same
    // message takes effect once the run starts.
    const int width = static_cast<int>(managed().GetWidth());
    stand.sendFloat(4, 120.7f);
    EXPECT_EQ(static_cast<int>(managed().GetWidth()), width) << "nothing in edit mode";

    stand.bench.run(true);
    // In the expected columns -1 means the case does not check that value. Floats are cut to whole
    // units, so 120.7 gives 120 and 15.9 gives 15. Visibility compares the raw integer with 1: the
    // bits of 1.0f are 1065353216, so a float 1.0 hides the component, as does 2. The integer 1 in
    // between shows it again, so that the last hide can be seen.
    const struct {
        int pin;
        std::int32_t value;
        int valueType;
        int left, top, width, height, visible;
    } cases[] = {
        {4, COrvBasicOle::FloatBits(120.7f), VALUE_FLOAT, -1, -1, 120, -1, -1},
        {4, 100, VALUE_INT, -1, -1, 100, -1, -1},
        {5, COrvBasicOle::FloatBits(33.2f), VALUE_FLOAT, -1, -1, -1, 33, -1},
        {2, 40, VALUE_INT, 40, -1, -1, -1, -1},
        {3, COrvBasicOle::FloatBits(15.9f), VALUE_FLOAT, -1, 15, -1, -1, -1},
        {6, 1, VALUE_INT, -1, -1, -1, -1, 1},
        {6, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT, -1, -1, -1, -1, 0},
        {6, 1, VALUE_INT, -1, -1, -1, -1, 1},
        {6, 2, VALUE_INT, -1, -1, -1, -1, 0},
    };
    for (const auto& c : cases) {
        stand.send(c.pin, c.value, c.valueType);
        if (c.left >= 0) EXPECT_EQ(int(managed().GetLeft()), c.left);
        if (c.top >= 0) EXPECT_EQ(int(managed().GetTop()), c.top);
        if (c.width >= 0) EXPECT_EQ(int(managed().GetWidth()), c.width);
        if (c.height >= 0) EXPECT_EQ(int(managed().GetHeight()), c.height);
        // The property is an automation boolean, whose true is -1, so it is converted before the
        // comparison.
        if (c.visible >= 0) EXPECT_EQ(orv::com::fromVariantBool(managed().GetIsVisibleAtRunTime()), c.visible == 1) << "pin 6";
    }
    stand.bench.run(false);
}
