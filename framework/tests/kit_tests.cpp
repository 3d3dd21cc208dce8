// The kit: pins declared as handles, values decoded for their pins' handlers,
// sends through the handles, groups of pins whose count is a property, and
// the rows' defaults, limits and secrets, with what follows a load or a put.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;

namespace kittest {

// ---- a component with a pin of each kind ---------------------------------------------------

constexpr orv::kit::In<float> kLevel{{.id = 1, .name = "Уровень"}};
constexpr orv::kit::In<std::int32_t> kCount{{.id = 2, .name = "Счёт"}};
constexpr orv::kit::In<std::string> kLabel{{.id = 3, .name = "Метка"}};
constexpr orv::kit::In<orv::kit::Floats> kSeries{{.id = 4, .name = "Ряд"}};
constexpr orv::kit::Out<float> kEcho{{.id = 5, .name = "Эхо", .multiLink = true}};
// The member table below has no row for this input, so values sent to it reach no handler and
// UnhandledInputs lists it.
constexpr orv::kit::In<float> kForgotten{{.id = 6, .name = "Забытый"}};
// The order matters: a fixed pin's id must equal its place in the layout, counted from 1. The
// array holds addresses, so the handles need static storage.
constexpr const orv::kit::PinHandle* kDecoderPins[] = {&kLevel, &kCount, &kLabel, &kSeries, &kEcho, &kForgotten};
// The manager pin is not switched off here, so the component gets a seventh pin after these six.
constexpr orv::kit::Shape kDecoderShape{.displayName = "Проба", .width = 100, .height = 60, .layout = kDecoderPins};

// Writes down what each handler received; a level goes on through the echo.
struct Decoder : COrvBasicOle {
    // The parameter type of each handler matches the type of its pin; the values arrive already
    // converted, and the strings in got show what the conversion made of them.
    ORV_DECLARE_MEMBERS()
    Decoder() : COrvBasicOle(kDecoderShape) {}
    std::vector<std::string> got;
    int pulls = 0;

    // %g drops trailing zeros, so 2.5 is logged as "level 2.5" and 3 as "level 3". Sending from
    // inside the handler lets one incoming value test the outgoing path too.
    void OnLevel(float v) {
        char text[32];
        std::snprintf(text, sizeof text, "level %g", static_cast<double>(v));
        got.push_back(text);
        Send(kEcho, v);
    }
    void OnCount(std::int32_t v) { got.push_back("count " + std::to_string(v)); }
    // The optional second parameter carries details of the arrival; a sender other than 0 adds the
    // suffix, and the page helper below sends as 7.
    void OnLabel(const std::string& v, const orv::kit::Arrival& a) {
        got.push_back("label " + v + (a.sender != 0 ? " from a peer" : ""));
    }
    // The emptiness check has to come before back(), which is undefined on an empty span. The last
    // element is cut to an integer, so {1, 2, 3} logs "series 3 last 3".
    void OnSeries(orv::kit::Floats v) {
        got.push_back("series " + std::to_string(v.size()) + (v.empty() ? "" : " last " + std::to_string(int(v.back()))));
    }
    // Runs when a peer asks the echo pin for its value; it counts the request and sends nothing.
    void OnPullEcho() { ++pulls; }
};

// Binds handles to handlers. ORV_ON serves arriving values and ORV_ON_PULL serves requests for an
// output's value, so kEcho has a row although it is an output.
ORV_BEGIN_MEMBERS(Decoder, COrvBasicOle)
ORV_ON(kLevel, OnLevel)
ORV_ON(kCount, OnCount)
ORV_ON(kLabel, OnLabel)
ORV_ON(kSeries, OnSeries)
ORV_ON_PULL(kEcho, OnPullEcho)
ORV_END_MEMBERS()

struct DecoderPage {
    // Members are initialised in this order, and index needs both the page and the decoder, so it
    // must stay last.
    TestContainer page;
    orv::com::Ref<Decoder> decoder = orv::com::makeRef<Decoder>();
    int index = page.add(orv::com::Ref<COleControl>(decoder.get()));

    // Delivers a value by dispatch call, as a linked peer would, with 7 as the sender. Number and
    // text travel together in each call; the pin's type and valueType settle which of them is
    // read.
    void scalar(int pin, std::int32_t value, std::int32_t valueType, const std::string& text = {}) {
        Variant r;
        decoder->callMethod(DISPID_RefreshData, &r, std::int32_t(7), std::int32_t(pin), text, value, valueType);
    }
    // The address crosses the dispatch call as an integer, so nothing keeps the elements alive:
    // the caller's array must last until the call returns.
    void array(int pin, const void* data, std::int32_t count, std::int32_t valueType) {
        Variant r;
        decoder->callMethod(DISPID_RefreshData2, &r, std::int32_t(7), std::int32_t(pin), std::string(),
                            orv::com::toIntPtr(data), count, valueType);
    }
};

// Conversion follows the declared value type first and the pin's type second. A float travels as
// its bit pattern in the integer argument; on the integer pin -2.7 is cut towards zero to -2, and
// NaN becomes 0 instead of an undefined cast.
TEST(KitPins, AValueArrivesDecodedToItsPinsType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int pin;
        std::int32_t value;
        std::int32_t valueType;
        const char* text;
        const char* got;  // null: the handler is not called
    } const cases[] = {
        {1, COrvBasicOle::FloatBits(2.5f), VALUE_FLOAT, "", "level 2.5"},
        {1, 3, VALUE_INT, "", "level 3"},                       // an integer converts, never read as bits
        {1, 0, VALUE_TEXT, " 1.5abc", "level 1.5"},             // a text gives its leading number
        {2, COrvBasicOle::FloatBits(-2.7f), VALUE_FLOAT, "", "count -2"},
        {2, COrvBasicOle::FloatBits(nan), VALUE_FLOAT, "", "count 0"},
        {3, 12, VALUE_TEXT, "абв", "label абв from a peer"},
        {3, 12, VALUE_INT, "текст", "label текст from a peer"},  // a text pin takes the text that came
        {4, 5, VALUE_FLOAT, "", nullptr},                        // a scalar on an array pin
        {5, 5, VALUE_FLOAT, "", nullptr},                        // an output takes nothing
        {6, 5, VALUE_FLOAT, "", nullptr},                        // a pin no handler takes
        {9, 5, VALUE_FLOAT, "", nullptr},                        // no such pin
        {-1, 5, VALUE_FLOAT, "", nullptr},
    };
    for (const Case& c : cases) {
        // A new component for each case, so got holds what this one call caused and nothing from
        // an earlier row.
        DecoderPage p;
        p.scalar(c.pin, c.value, c.valueType, c.text);
        if (c.got)
            EXPECT_EQ(p.decoder->got, std::vector<std::string>{c.got}) << "pin " << c.pin;
        else
            EXPECT_TRUE(p.decoder->got.empty()) << "pin " << c.pin << ": " << p.decoder->got.front();
    }
}

// Both the kind of array and the kind of pin must fit. A count of 0 or below gives an empty span
// and still calls the handler, even with a null address; a positive count with a null address is
// dropped before any element is read.
TEST(KitPins, AnArrayArrivesAsASpanOfItsOwnKindOnly) {
    const std::vector<float> three = {1, 2, 3};
    const std::vector<std::string> texts = {"a"};
    struct Case {
        int pin;
        const void* data;
        std::int32_t count;
        std::int32_t valueType;
        const char* got;
    } const cases[] = {
        {4, three.data(), 3, VALUE_FLOAT_ARRAY, "series 3 last 3"},
        {4, three.data(), 0, VALUE_FLOAT_ARRAY, "series 0"},     // an empty array is one
        {4, three.data(), -4, VALUE_FLOAT_ARRAY, "series 0"},
        {4, nullptr, 0, VALUE_FLOAT_ARRAY, "series 0"},
        {4, nullptr, 5, VALUE_FLOAT_ARRAY, nullptr},             // elements without an address are none
        {4, texts.data(), 1, VALUE_TEXT_ARRAY, nullptr},         // texts are no floats
        {1, three.data(), 3, VALUE_FLOAT_ARRAY, nullptr},        // an array on a scalar pin
    };
    for (const Case& c : cases) {
        DecoderPage p;
        p.array(c.pin, c.data, c.count, c.valueType);
        if (c.got)
            EXPECT_EQ(p.decoder->got, std::vector<std::string>{c.got}) << c.count;
        else
            EXPECT_TRUE(p.decoder->got.empty()) << c.count << ": " << p.decoder->got.front();
    }
}

// Follows one value all the way: RefreshData on pin 1 calls OnLevel, which sends through kEcho,
// and the page's link carries it to pin 1 of the peer.
TEST(KitPins, ASendGoesThroughTheHandleWithTheComponentsIdentifier) {
    DecoderPage p;
    auto peer = orv::com::makeRef<fwtest::RelayCtrl>();
    peer->passOn = false;
    const int relay = p.page.add(orv::com::Ref<COleControl>(peer.get()));
    p.page.link(p.index, kEcho.id(), relay, 1);
    p.scalar(1, COrvBasicOle::FloatBits(4.0f), VALUE_FLOAT);
    // Exactly one delivery, asserted fatally because the lines below index the first entry.
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].pinId, 1);
    EXPECT_EQ(peer->received[0].valueType, VALUE_FLOAT);
    EXPECT_EQ(COrvBasicOle::BitsFloat(peer->received[0].value), 4.0f);
    // The text slot of a sent number carries the sending component's own identifier.
    EXPECT_EQ(peer->received[0].text, p.decoder->sHelpString);
}

TEST(KitPins, APullOfAnOutputWithAnAnswerGetsThatAnswer) {
    DecoderPage p;
    Variant r;
    // The last argument names the output being asked. Only a pin with an ORV_ON_PULL row reaches
    // the component's code.
    p.decoder->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(kEcho.id()));
    EXPECT_EQ(p.decoder->pulls, 1);
    // Another pin keeps the framework's answer: what it holds goes again.
    p.decoder->callMethod(DISPID_GetUncertainData, &r, std::int32_t(0), std::int32_t(1), std::int32_t(kLevel.id()));
    EXPECT_EQ(p.decoder->pulls, 1);
}

TEST(KitPins, AnInputWithoutAHandlerIsNamed) {
    DecoderPage p;
    EXPECT_EQ(p.decoder->UnhandledInputs(), std::vector<int>{kForgotten.id()});
    // The pins stand as declared, the property-manager pin last.
    ASSERT_EQ(p.decoder->m_pins.size(), 7u);
    EXPECT_EQ(p.decoder->m_pins[4].direction, PIN_OUTPUT);
    // Outputs sit on the right edge, at x = 1 in units of the component's width.
    EXPECT_EQ(p.decoder->m_pins[4].x, 1.0f);
    // Pin n of k on a side stands at n / (k + 1) of the height, so the first of five is at 1/6.
    EXPECT_EQ(p.decoder->m_pins[0].y, 1.0f / 6);  // five inputs spread along the left
    EXPECT_EQ(p.decoder->m_pins[6].direction, PIN_MANAGER_INPUT);
}

// ---- a group of pins whose count is a property -------------------------------------------

constexpr orv::kit::Out<float> kTotal{{.id = 1, .name = "Итог", .multiLink = true}};
// One handle for a run of pins. %d becomes the pin's number counted from 1, while handlers and
// PinId count from 0. countProperty is the dispatch id of the property holding the count. The
// height is margin + pitch * count but at least 40: 2 pins give 20 + 32 = 52, and 1 pin gives 36,
// raised to 40.
constexpr orv::kit::InGroup<float> kInputs{{.name = "Вход %d", .comment = "слагаемое %d"},
                                            {.countProperty = 1, .pitch = 16, .margin = 20, .least = 40}};
constexpr const orv::kit::PinHandle* kCountedPins[] = {&kTotal, &kInputs};
// Without a manager pin the total is pin 1 and the group's pins start at 2.
constexpr orv::kit::Shape kCountedShape{
    .displayName = "Группа", .width = 100, .height = 40, .managerPin = false, .layout = kCountedPins};

// The member behind the count property starts at 2, so a new control has two inputs. built counts
// the times the pins were laid out, which shows rebuilds that should or should not happen. The
// shape is a parameter so that a derived component can lay the same pins out differently.
struct Counted : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    explicit Counted(const orv::kit::Shape& shape = kCountedShape) : COrvBasicOle(shape) {}
    std::int32_t inputs_ = 2;
    std::vector<std::pair<int, float>> got;
    int built = 0;
    // One handler serves the whole group; index is the place within the group, not the pin id.
    void OnInput(int index, float v) { got.emplace_back(index, v); }
    void OnPinsBuilt() override { ++built; }
};

// Id 1 is the one the group's countProperty names; the two must stay equal. The limit of 300 lies
// above the number of pins the host keeps, so both limits can be reached.
ORV_BEGIN_MEMBERS(Counted, COrvBasicOle)
ORV_ON(kInputs, OnInput)
ORV_PROP(1, "Inputs", inputs_, "Количество входов", .min = 0, .max = 300)
ORV_END_MEMBERS()

std::vector<std::string> pinNames(const COrvBasicOle& c) {
    std::vector<std::string> out;
    for (const auto& p : c.m_pins) out.push_back(p.name);
    return out;
}

TEST(KitGroups, TheCountPropertyDeclaresTheGroupsPins) {
    TestContainer page;
    auto c = orv::com::makeRef<Counted>();
    const int index = page.add(orv::com::Ref<COleControl>(c.get()));
    EXPECT_EQ(pinNames(*c), (std::vector<std::string>{"Итог", "Вход 1", "Вход 2"}));
    EXPECT_EQ(c->m_pins[2].comment, "слагаемое 2");
    // Second of two inputs, so 2 / (2 + 1) of the height.
    EXPECT_EQ(c->m_pins[2].y, 2.0f / 3);
    EXPECT_EQ(c->m_standardHeight, 52);
    // Index 1 is the second input: the total is pin 1, the inputs are 2 and 3. An index past the
    // end gives 0, which is no pin's id.
    EXPECT_EQ(c->PinId(kInputs, 1), 3);
    EXPECT_EQ(c->PinId(kInputs, 2), 0) << "past the group";
    Variant r;
    page.control(index)->callMethod(DISPID_RefreshData, &r, std::int32_t(0), std::int32_t(3), std::string(),
                                    COrvBasicOle::FloatBits(1.5f), std::int32_t(VALUE_FLOAT));
    // A value for pin 3 arrives as index 1, the reverse of PinId.
    EXPECT_EQ(c->got, (std::vector<std::pair<int, float>>{{1, 1.5f}}));
}

TEST(KitGroups, ANewCountDeclaresThePinsAgainAndTellsTheHost) {
    TestContainer page;
    auto c = orv::com::makeRef<Counted>();
    const int index = page.add(orv::com::Ref<COleControl>(c.get()));
    auto peer = orv::com::makeRef<fwtest::RelayCtrl>();
    const int relay = page.add(orv::com::Ref<COleControl>(peer.get()));
    // The link ends at pin 2, the group's first input, which exists under each count used here and
    // so must survive the rebuild.
    page.link(relay, 2, index, 2);
    // Adding the control to the page has already built the pins, so only the difference counts.
    const int builtBefore = c->built;

    ASSERT_GE(c->putProperty(1, Variant(std::int32_t(4))), 0);
    EXPECT_EQ(c->m_pins.size(), 5u);
    // Four inputs: 20 + 4 * 16 = 84.
    EXPECT_EQ(c->m_height, 84);
    EXPECT_EQ(c->built, builtBefore + 1);
    EXPECT_TRUE(c->m_pins[1].connected) << "a linked pin that stays keeps its link";

    // Drops the events of the put before, so the lists below describe the shrink from 4 inputs to
    // 1 alone.
    page.clearEvents();
    ASSERT_GE(c->putProperty(1, Variant(std::int32_t(1))), 0);
    std::vector<std::int32_t> blanked, declared;
    // An event with an empty third argument withdraws a pin. Of the five pins, 3, 4 and 5 go,
    // while 1 and 2 are declared again.
    for (const auto& e : page.eventsWithId(EV_ContactPinInformation))
        (e.args.at(2).str().empty() ? blanked : declared).push_back(*e.args.at(1).to<std::int32_t>());
    EXPECT_EQ(blanked, (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_EQ(declared, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(c->m_height, 40);
    // The height falls from 84 to 40, and the host hears of it once.
    EXPECT_EQ(page.eventsWithId(EV_PositionChanged).size(), 1u);

    // The same count again changes nothing.
    page.clearEvents();
    ASSERT_GE(c->putProperty(1, Variant(std::int32_t(1))), 0);
    EXPECT_TRUE(page.eventsWithId(EV_ContactPinInformation).empty());
}

// Two limits apply in turn. The row holds 1000 down to 300, then the layout stops at 250 pins, of
// which the total is one, leaving 249 inputs. The property keeps 300, so GroupSize, not the
// member, tells how many pins exist.
TEST(KitGroups, ACountBeyondThePinsTheHostKeepsStopsThere) {
    TestContainer page;
    auto c = orv::com::makeRef<Counted>();
    page.add(orv::com::Ref<COleControl>(c.get()));
    ASSERT_GE(c->putProperty(1, Variant(std::int32_t(1000))), 0);
    EXPECT_EQ(c->inputs_, 300) << "the row's limit";
    EXPECT_EQ(c->m_pins.size(), 250u) << "the host's";
    EXPECT_EQ(c->GroupSize(kInputs), 249);
}

TEST(KitGroups, ACountLoadedBeforeTheWindowBuildsItsPinsAtOnce) {
    TestContainer page;
    auto c = orv::com::makeRef<Counted>();
    CPropertyBag bag;
    // Saved data is keyed by the row's persisted name, not by the dispatch name "Inputs".
    bag.add("Количество входов", Variant(std::int32_t(3)));
    page.add(orv::com::Ref<COleControl>(c.get()), bag);
    EXPECT_EQ(pinNames(*c), (std::vector<std::string>{"Итог", "Вход 1", "Вход 2", "Вход 3"}));
    // Three inputs: 20 + 3 * 16 = 68. The loaded count, not the initial 2, sets the first layout.
    EXPECT_EQ(c->m_standardHeight, 68);
}

// The property-manager pin placed among the pins: the manager's, with the
// group's pins after it keeping their ids through a rebuild.
constexpr const orv::kit::PinHandle* kManagedPins[] = {&kTotal, &orv::kit::kManagerPin, &kInputs};
// managerPin is false because the layout places that pin itself; the count of four in the test
// shows that no second one is appended.
constexpr orv::kit::Shape kManagedShape{
    .displayName = "С менеджером", .width = 100, .height = 40, .managerPin = false, .layout = kManagedPins};
struct Managed : Counted {
    // Only the layout differs; the count property and the input handler are those of the base.
    Managed() : Counted(kManagedShape) {}
};

TEST(KitGroups, AManagerPinInTheLayoutIsTheManagersAndTheGroupFollowsIt) {
    TestContainer page;
    auto c = orv::com::makeRef<Managed>();
    page.add(orv::com::Ref<COleControl>(c.get()));
    ASSERT_EQ(c->m_pins.size(), 4u);
    EXPECT_EQ(c->m_pins[1].direction, PIN_MANAGER_INPUT);
    EXPECT_EQ(c->m_pins[1].pinType, IN_MANAGE);
    EXPECT_TRUE(c->pinFaults().empty()) << c->pinFaults().front();
    // The manager's pin takes id 2, so the group starts at 3 here and not at 2.
    EXPECT_EQ(c->PinId(kInputs, 0), 3);

    page.clearEvents();
    ASSERT_GE(c->putProperty(1, Variant(std::int32_t(1))), 0);
    std::vector<std::int32_t> blanked;
    // An empty name alone would also match the manager's pin, which is still there; a withdrawn
    // pin has the next argument empty too. With one input left the pins are 1 to 3, so only 4
    // goes.
    for (const auto& e : page.eventsWithId(EV_ContactPinInformation))
        if (e.args.at(2).str().empty() && e.args.at(3).str().empty())  // the manager's pin has no name
            blanked.push_back(*e.args.at(1).to<std::int32_t>());
    EXPECT_EQ(blanked, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(c->m_pins[1].direction, PIN_MANAGER_INPUT) << "still the manager's after the rebuild";
}

// Pins out of place are refused and kept as faults, as the earlier form's are.
constexpr orv::kit::Out<float> kSecondOut{{.id = 3, .name = "Второй"}};
// The handle says 3 but stands second, so the ids peers link to would not match the places.
constexpr const orv::kit::PinHandle* kMisplacedPins[] = {&kTotal, &kSecondOut};
// A group's length changes at run time, so a fixed id behind it could not hold: 3 would fit after
// one input but clash with the second.
constexpr const orv::kit::PinHandle* kAfterGroupPins[] = {&kTotal, &kInputs, &kSecondOut};
constexpr orv::kit::Shape kMisplacedShape{.displayName = "Не на месте", .layout = kMisplacedPins};
constexpr orv::kit::Shape kAfterGroupShape{.displayName = "После группы", .layout = kAfterGroupPins};
// Takes any shape and has no handlers; only the checks made on its layout matter.
struct Laid : COrvBasicOle {
    explicit Laid(const orv::kit::Shape& s) : COrvBasicOle(s) {}
};

TEST(KitGroups, AFixedPinOutOfPlaceOrAfterAGroupIsRefused) {
    struct Case {
        const orv::kit::Shape* shape;
        const char* fault;
    } const cases[] = {{&kMisplacedShape, "pin 3 declared where pin 2 belongs"},
                       {&kAfterGroupShape, "pin 3 follows a group of pins"}};
    for (const Case& k : cases) {
        TestContainer page;
        auto c = orv::com::makeRef<Laid>(*k.shape);
        page.add(orv::com::Ref<COleControl>(c.get()));
        // A wrong layout does not stop the control from being made; the fault is kept as text for
        // the caller to read.
        ASSERT_EQ(c->pinFaults().size(), 1u) << k.fault;
        EXPECT_EQ(c->pinFaults()[0], k.fault);
    }
}

// ---- rows: one default, limits, secrets and the settings hook -----------------------------

constexpr orv::kit::Shape kSettingsShape{.displayName = "Настройки", .version = 0x10002};

// Each row of the table below shows another way to keep a setting, and the counters record when
// the framework calls back.
struct Settings : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    Settings() : COrvBasicOle(kSettingsShape) {}
    float gain_ = 2.5f;
    std::int32_t mode_ = 1;
    std::string note_ = "заметка";
    std::string password_;
    float written_ = 0.0f;  // its row writes 7: the two disagree
    int applied = 0;
    // Lies outside the gain's limits of 0 to 10, so a notification that never came cannot pass for
    // a held value.
    float gainNotified = -1;
    std::vector<std::int32_t> modesSet;

    void OnSettingsApplied() override { ++applied; }
    // Gets no argument: it reads the member, which therefore has to be stored and limited before
    // the call.
    void GainSet() { gainNotified = gain_; }
    std::int32_t GetMode() { return mode_; }
    // Records the value as asked for, before any limit, and stores it itself; the framework limits
    // the member afterwards.
    void SetMode(std::int32_t v) {
        modesSet.push_back(v);
        mode_ = v;
        SetModifiedFlag();
    }
};

// The note has no dispatch id, so it is saved and loaded but is no property by number. The gain's
// row reads only data of version 0x10001 or later. Just the "Written" row spells out its own
// default; the others take the member's initialiser.
ORV_BEGIN_MEMBERS(Settings, COrvBasicOle)
ORV_PROP_NOTIFY(1, "Gain", gain_, "Усиление", GainSet, .since = 0x10001, .min = 0, .max = 10)
ORV_PROP_EX(2, "Mode", GetMode, SetMode, mode_, "Режим", .min = 1, .max = 3)
ORV_KEPT(note_, "Заметка")
ORV_PROP(3, "Password", password_, "Пароль", .secret = true)
ORV_PROPERTY(4, "Written", written_, "Записано", 7.0f)
ORV_END_MEMBERS()

CPropertyBag bagOf(std::uint32_t version, std::vector<std::pair<std::string, Variant>> entries) {
    CPropertyBag bag;
    // The version entry decides which rows are read: a row with a later .since ignores its value
    // even when the bag holds one.
    bag.add(std::string(kVersionProperty), Variant(std::int32_t(version)));
    for (auto& [name, value] : entries) bag.add(name, value);
    return bag;
}

TEST(KitRows, AMembersInitialiserIsItsDefault) {
    auto s = orv::com::makeRef<Settings>();
    s->InitNew();
    EXPECT_EQ(s->gain_, 2.5f);
    EXPECT_EQ(s->note_, "заметка");
    // Moved off the defaults first, so a load that merely left the members alone would fail below.
    s->gain_ = 9.0f;
    s->note_ = "другая";
    // Data older than the gain's version, and data without the note, give the defaults back.
    CPropertyBag old = bagOf(0x10000, {{"Усиление", Variant(5.0f)}});
    // The bag does hold a gain of 5, but 0x10000 is older than the row's 0x10001, so 2.5 comes
    // back.
    s->Load(old);
    EXPECT_EQ(s->gain_, 2.5f);
    EXPECT_EQ(s->note_, "заметка");
    CPropertyBag saved = bagOf(0x10002, {{"Усиление", Variant(5.0f)}, {"Заметка", Variant(std::string("своя"))}});
    s->Load(saved);
    EXPECT_EQ(s->gain_, 5.0f);
    EXPECT_EQ(s->note_, "своя");
}

TEST(KitRows, LimitsHoldPutsAndLoadsBeforeAnyoneSeesTheValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float put;
        float held;
    } const cases[] = {{4.0f, 4.0f}, {25.0f, 10.0f}, {-1.0f, 0.0f}, {nan, 0.0f}};
    // 25 stops at 10 and -1 at 0. NaN compares false with both limits, so it needs care of its
    // own; it ends as 0.
    for (const Case& c : cases) {
        auto s = orv::com::makeRef<Settings>();
        s->InitNew();
        ASSERT_GE(s->putProperty(1, Variant(c.put)), 0);
        EXPECT_EQ(s->gain_, c.held) << c.put;
        EXPECT_EQ(s->gainNotified, c.held) << "the notification sees the held value";
    }
    auto s = orv::com::makeRef<Settings>();
    s->InitNew();
    // An accessor row limits later than a plain one: SetMode runs with 9 and only then is the
    // member brought to 3. A setter that acts on its argument must allow for values out of range.
    ASSERT_GE(s->putProperty(2, Variant(std::int32_t(9))), 0);
    EXPECT_EQ(s->modesSet, std::vector<std::int32_t>{9}) << "an accessor's setter gets the value asked";
    EXPECT_EQ(s->mode_, 3) << "and the member is held after it";
    CPropertyBag bag = bagOf(0x10002, {{"Усиление", Variant(99.0f)}, {"Режим", Variant(std::int32_t(-5))}});
    // Loading obeys the same limits, so saved data cannot bring in what a put could not: 99
    // becomes 10 and -5 becomes 1.
    s->Load(bag);
    EXPECT_EQ(s->gain_, 10.0f);
    EXPECT_EQ(s->mode_, 1);
}

TEST(KitRows, SettingsAreAppliedAfterEveryLoadAndEveryPutOfAnOwnProperty) {
    TestContainer page;
    auto s = orv::com::makeRef<Settings>();
    page.add(orv::com::Ref<COleControl>(s.get()));
    // Adding the control to the page loads it, which already counts once.
    EXPECT_EQ(s->applied, 1) << "the new control's load";
    ASSERT_GE(s->putProperty(1, Variant(3.0f)), 0);
    EXPECT_EQ(s->applied, 2);
    // Text that is no number cannot become a float; the put returns a negative result and the hook
    // stays silent.
    ASSERT_LT(s->putProperty(1, Variant(std::string("не число"))), 0);
    EXPECT_EQ(s->applied, 2) << "a refused put applies nothing";
    ASSERT_GE(s->putProperty(DISPID_Caption, Variant(std::string("Другое имя"))), 0);
    EXPECT_EQ(s->applied, 2) << "the framework's properties are not the component's settings";
    // Holds nothing but the version: a load applies the settings even when it brings no values.
    CPropertyBag bag = bagOf(0x10002, {});
    s->Load(bag);
    EXPECT_EQ(s->applied, 3);
}

TEST(KitRows, RowValuesShowAMemberThatDisagreesWithItsWrittenDefault) {
    auto s = orv::com::makeRef<Settings>();
    // Finds the row by its persisted name, afresh on each call so that it sees the current member.
    // If there is no such row it returns an empty value whose row is null, which the first
    // assertion catches.
    auto written = [&] {
        for (const auto& v : s->RowValues())
            if (v.row->persisted == "Записано") return v;
        return orv::kit::RowValue{};
    };
    ASSERT_NE(written().row, nullptr);
    // The initialiser gives 0 and the row 7, and nothing has applied the row's default yet.
    EXPECT_NE(written().member, written().defaultValue) << "as made";
    // Starting without saved data writes the defaults of the rows into the members, so 7 replaces
    // 0.
    s->InitNew();
    EXPECT_EQ(written().member, written().defaultValue) << "after its first load";
    // A row whose default is its member's initialiser agrees by itself.
    for (const auto& v : s->RowValues())
        if (v.row->fromMember) EXPECT_EQ(v.member, v.defaultValue) << v.row->persisted;
}

TEST(KitRows, ASecretRowMarksItsDispatchMember) {
    auto s = orv::com::makeRef<Settings>();
    // Stays false both when the member is missing and when it lacks the mark, so either fails at
    // the end.
    bool found = false;
    for (const auto& m : s->members()) {
        // The mark must be on this member alone; each other one in the list is checked to be
        // without it.
        if (m.name == "Password") found = m.secret;
        else EXPECT_FALSE(m.secret) << m.name;
    }
    EXPECT_TRUE(found);
}

}  // namespace kittest
