// The components that read the data server themselves, and the filter and
// formula channels that describe channels to the host. Ticks are sent to the
// component as its library's thread posts them; the stand's clock is moved by hand.
#include <cmath>

#include "components/meters/tests/metertest.h"

using namespace metertest;
using namespace orv::proto;

namespace {

// A slow sine against a constant: channel "A" rises through 0.5 at 1/12 s
// and falls through it at 5/12 s of every second; "B" holds 0.5, "C" holds 1
// as "D" does. The server keeps 10 s of each.
const char* kSlowStand = R"xml(<stand configuration="8" buffer-size="1000">
  <device type="10" number="1" name="OrvM2 2002" serial="0x2002">
    <channel name="A" unit="В" frequency="100"><sine frequency="1" amplitude="1"/></channel>
    <channel name="B" unit="В" frequency="100"><constant value="0.5"/></channel>
    <channel name="C" unit="В" frequency="100"><constant value="1"/></channel>
    <channel name="D" unit="В" frequency="100"><constant value="1"/></channel>
    <channel name="Быстрый" unit="В" frequency="1000"><sine frequency="7" amplitude="2"/></channel>
  </device>
</stand>)xml";

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    static void tick(COleControl* c) { orv::win::SendMessage(c->handle(), WM_ORV_TICK, c->handle(), 0); }
    std::vector<float> floats(const ComponentBench& b, int pin) const {
        std::vector<float> out;
        for (const auto& s : b.sent(pin)) out.push_back(s.asFloat());
        return out;
    }
    std::vector<int> ints(const ComponentBench& b, int pin) const {
        std::vector<int> out;
        for (const auto& s : b.sent(pin)) out.push_back(s.value);
        return out;
    }
    StandHost host{kSlowStand, 5.0};
};

TEST_F(ReaderTest, ServerTimeSendsEachPassedSecondAsEvenlySpacedValues) {
    Meter m(host, "OrvServerTime");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_BOOL, VALUE_INT);
    m.bench.capture(3);
    m.bench.pushText(1, "Быстрый;");
    m.bench.put("Auto", Variant(orv::com::VariantBool::True));
    m.bench.put("Frequency", Variant(std::int32_t(10)));
    m.bench.run();
    host.standClock().set(4.95);
    tick(m.control());
    m.bench.clearSent();
    host.standClock().set(5.02);
    tick(m.control());
    const auto sent = floats(m.bench, 3);
    ASSERT_EQ(sent.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(sent[std::size_t(i)], 4.0f + float(i + 1) / 10.0f);
    // Not a second further: nothing.
    m.bench.clearSent();
    host.standClock().set(5.9);
    tick(m.control());
    EXPECT_TRUE(m.bench.sent(3).empty());

    // A sync pulse sends the time; only an integer 1 is one.
    m.bench.pushFloat(2, 1.0f);
    EXPECT_TRUE(m.bench.sent(3).empty());
    m.bench.pushInt(2, 1);
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_NEAR(m.bench.sent(3)[0].asFloat(), 5.9f, 1e-3f);

    for (const auto& [given, reads] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{5000, 1000}, std::pair{250, 250}}) {
        m.bench.put("Frequency", Variant(std::int32_t(given)));
        EXPECT_EQ(asInt(m.bench.get("Frequency")), reads) << given;
    }
}

TEST_F(ReaderTest, ComparatorSendsEachCrossingInOrder) {
    Meter m(host, "OrvCompare");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(3, IN_BOOL, VALUE_INT);
    m.bench.pushText(1, "A;");
    m.bench.pushText(2, "B;");
    m.bench.run();  // at 5.0 s: A is 0, below B
    host.standClock().set(5.05);
    tick(m.control());
    EXPECT_TRUE(m.bench.sent(3).empty());  // the first cycle takes the state
    host.standClock().set(6.2);            // up at 5.083, down at 5.417, up at 6.083
    tick(m.control());
    EXPECT_EQ(ints(m.bench, 3), (std::vector<int>{1, 0, 1}));

    // Back 100 s: the cycle reads what the server keeps (10 s: about ten crossings each way).
    host.standClock().set(110.0);
    tick(m.control());
    m.bench.clearSent();
    host.standClock().set(10.0);
    tick(m.control());
    const auto back = ints(m.bench, 3);
    EXPECT_GE(back.size(), 18u);
    EXPECT_LE(back.size(), 21u);
    for (std::size_t i = 1; i < back.size(); ++i) EXPECT_NE(back[i], back[i - 1]) << i;
}

TEST_F(ReaderTest, ComparatorIgnoresEqualSamples) {
    Meter m(host, "OrvCompare");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(3, IN_BOOL, VALUE_INT);
    m.bench.pushText(1, "C;");
    m.bench.pushText(2, "D;");
    m.bench.run();
    for (double t : {5.1, 6.0, 7.5}) {
        host.standClock().set(t);
        tick(m.control());
    }
    EXPECT_TRUE(m.bench.sent(3).empty());
}

// A channel the host lists but the server no longer has: its reads are
// refused, and a cycle that could not read both channels compares nothing
// (not the other channel against a block that was never filled).
TEST_F(ReaderTest, ComparatorSkipsACycleWhoseReadIsRefused) {
    Meter m(host, "OrvCompare");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(3, IN_BOOL, VALUE_INT);
    pushList(m.control(), {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}, {5, "Быстрый"}, {6, "Ушедший"}});
    m.bench.pushText(1, "A;");
    m.bench.pushText(2, "Ушедший;");
    m.bench.run();
    for (double t : {5.05, 6.2, 7.3}) {
        host.standClock().set(t);
        tick(m.control());
    }
    EXPECT_TRUE(m.bench.sent(3).empty()) << ints(m.bench, 3).size();

    // Channel 2 readable again: the first cycle that reads both takes the
    // state (A is above B at 7.35 s), the next sends the crossings.
    m.bench.pushText(2, "B;");
    host.standClock().set(7.35);
    tick(m.control());
    EXPECT_TRUE(m.bench.sent(3).empty());
    host.standClock().set(8.2);  // down at 7.417, up at 8.083
    tick(m.control());
    EXPECT_EQ(ints(m.bench, 3), (std::vector<int>{0, 1}));
}

TEST_F(ReaderTest, TimeValueAnswersAFutureTimeByTimerAndAFarOneAtOnce) {
    Meter m(host, "OrvTimeValue");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2);
    m.bench.capture(3);
    m.bench.pushText(1, "Быстрый;");
    auto sampleAt = [&](double t) {
        auto s = host.stand().openSession();
        s->connect();
        float v = -1;
        s->getData(host.position("Быстрый"), 0, t, 1, &v);
        return v;
    };
    // A time reached: at once.
    m.bench.pushFloat(2, 4.5f);
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_EQ(m.bench.sent(3)[0].asFloat(), sampleAt(4.5f));
    // 0.1 s ahead with TimeWait 0.2: the push returns at once, the answer comes once the channel got there.
    m.bench.clearSent();
    const float ahead = 5.1f;
    m.bench.pushFloat(2, ahead);
    EXPECT_TRUE(m.bench.sent(3).empty());
    host.advance(40);
    EXPECT_TRUE(m.bench.sent(3).empty());
    host.advance(70);
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_EQ(m.bench.sent(3)[0].asFloat(), sampleAt(ahead));
    // 0.3 s ahead: 0 at once.
    m.bench.clearSent();
    m.bench.pushFloat(2, 5.41f);
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_EQ(m.bench.sent(3)[0].asFloat(), 0.0f);
    // TimeWait: not above 0 is ignored, beyond 10 s is held to 10 s.
    for (const auto& [given, reads] : {std::pair{0.0f, 0.2f}, std::pair{-1.0f, 0.2f}, std::pair{3.0f, 3.0f},
                                       std::pair{1e6f, 10.0f}}) {
        m.bench.put("TimeWait", Variant(given));
        EXPECT_FLOAT_EQ(m.bench.get("TimeWait").to<float>().value_or(-1), reads) << given;
        m.bench.put("TimeWait", Variant(0.2f));
    }
}

TEST_F(ReaderTest, CurrentLevelWithoutAChannelSendsABadZeroInRunModeOnly) {
    Meter m(host, "OrvCurrenlLevel");
    m.bench.capture(2);
    auto refresh = [&] {
        host.advance(150);
        orv::win::SendMessage(m.control()->handle(), WM_ORV_SOFT_TIMER, 0, 0);
    };
    refresh();
    EXPECT_TRUE(m.bench.sent(2).empty());
    m.bench.run();
    refresh();
    refresh();
    ASSERT_EQ(m.bench.sent(2).size(), 2u);
    for (const auto& s : m.bench.sent(2)) {
        EXPECT_EQ(s.asFloat(), 0.0f);
        EXPECT_EQ(s.valueType, VALUE_FLOAT_BAD);
    }
    // With a channel: its level.
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.pushText(1, "C;");
    refresh();
    ASSERT_EQ(m.bench.sent(2).size(), 3u);
    EXPECT_NEAR(m.bench.sent(2).back().asFloat(), 1.0f, 1e-3f);
    EXPECT_EQ(m.bench.sent(2).back().valueType, VALUE_FLOAT);
}

// ---- the filter and formula channels ------------------------------------------------------------

std::vector<int> codes(const orv::testing::TestContainer& page, orv::com::DispId id) {
    std::vector<int> out;
    for (const auto& e : page.eventsWithId(id)) out.push_back(asInt(e.args[1]));
    return out;
}

TEST_F(ReaderTest, FilterDescribesItsChannelToTheHost) {
    {
        SCOPED_TRACE("the list not filled yet");
        ComponentBench b("OrvFilter");
        b.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        b.capture(4, IN_POLYSIGNAL, VALUE_TEXT2);
        b.put("FiltrName", Variant(std::string("Ф1")));
        b.clearSent();
        b.page().clearEvents();
        b.pushText(1, "A;");
        ASSERT_EQ(b.sent(4).size(), 1u);
        EXPECT_EQ(b.sent(4)[0].text, "Ф1;");
        EXPECT_TRUE(codes(b.page(), EV_FilterParamChanged).empty());
        b.pushText(1, "");
        EXPECT_EQ(b.sent(4).back().text, ";");
    }
    Meter m(host, "OrvFilter");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(4, IN_POLYSIGNAL, VALUE_TEXT2);
    m.bench.put("FiltrName", Variant(std::string("Ф2")));
    m.bench.page().clearEvents();
    m.bench.pushText(1, "B;");
    const auto bound = m.bench.page().eventsWithId(EV_FilterParamChanged);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(asInt(bound[0].args[0]), static_cast<std::int32_t>(m.control()->handle()));
    EXPECT_EQ(asInt(bound[0].args[1]), 1);
    EXPECT_EQ(bound[0].args[2].to<float>().value_or(-1), float(host.position("B")));
    EXPECT_EQ(m.bench.sent(4).back().text, "Ф2;");
    // Each switch sends the whole record, code 0 first.
    for (bool run : {true, false}) {
        m.bench.page().clearEvents();
        m.bench.run(run);
        EXPECT_EQ(codes(m.bench.page(), EV_FilterParamChanged), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
    for (const auto& [text, stored] : {std::pair{"Интегрирующий 2", 4}, std::pair{"x", 4}, std::pair{"Дифференцирующий 1", 1}}) {
        m.bench.put("Type", Variant(std::string(text)));
        EXPECT_EQ(asInt(m.saved("Тип фильтра")), stored) << text;
    }
    // The channel and the output's name come back with the project.
    Reloaded again(host, "OrvFilter", savedBag(m.control()));
    EXPECT_EQ(asText(again.get("FiltrName")), "Ф2");
    again.page.clearEvents();
    again.page.setRunMode(true);
    const auto sent = again.page.eventsWithId(EV_FilterParamChanged);
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[0].args[3].to<std::string>().value_or(""), "Ф2");
    EXPECT_EQ(sent[1].args[2].to<float>().value_or(-1), float(host.position("B")));
    again.page.setRunMode(false);
}

TEST_F(ReaderTest, FormulaChannelAnnouncesItselfOnceAndNamesItsChannelASecondIntoEachRun) {
    ComponentBench b("ORVFormulaChannel");
    b.capture(1, IN_POLYSIGNAL, VALUE_INT);
    b.put("ChannelName", Variant(std::string("2x")));
    b.page().clearEvents();
    host.advance(900);
    EXPECT_TRUE(codes(b.page(), EV_FormulaChannelParamChanged).empty());
    host.advance(200);
    EXPECT_EQ(codes(b.page(), EV_FormulaChannelParamChanged), (std::vector<int>{0, 1, 2, 3, 4}));
    b.page().clearEvents();
    b.run();
    host.advance(1100);
    EXPECT_TRUE(codes(b.page(), EV_FormulaChannelParamChanged).empty());
    ASSERT_EQ(b.sent(1).size(), 1u);
    EXPECT_EQ(b.sent(1)[0].text, "2x;");
    EXPECT_EQ(b.sent(1)[0].valueType, VALUE_TEXT2);
    // A run that ended within the second names nothing.
    b.run(false);
    b.clearSent();
    b.run();
    host.advance(500);
    b.run(false);
    host.advance(700);
    EXPECT_TRUE(b.sent(1).empty());

    b.put("Formula", Variant(std::string("2*Вибрация_1")));
    b.put("MaxLevel", Variant(50.0f));
    Reloaded again(host, "ORVFormulaChannel", savedBag(b.control()));
    EXPECT_EQ(asText(again.get("ChannelName")), "2x");
    EXPECT_EQ(asText(again.get("Formula")), "2*Вибрация_1");
    EXPECT_EQ(again.get("MaxLevel").to<float>().value_or(-1), 50.0f);
}

// A polling frequency saved outside 1…1000 (by hand, or by an older build
// that let it through) loads within them: 0 would poll nothing, a huge one
// would flood the output each second.
TEST_F(ReaderTest, ServerTimeLoadsItsPollingFrequencyWithinItsLimits) {
    for (const auto& [saved, loaded] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{100000, 1000}, std::pair{40, 40}}) {
        SCOPED_TRACE(saved);
        ComponentBench b("OrvServerTime");
        b.put("Auto", Variant(true));
        const CPropertyBag stored = savedBag(b.control());
        CPropertyBag bag;
        for (const auto& e : stored.entries())
            bag.add(e.name, e.name == "Частота опроса" ? Variant(std::int32_t(saved)) : e.value);
        Reloaded again(host, "OrvServerTime", bag);
        ASSERT_NE(again.control(), nullptr);
        EXPECT_EQ(asInt(again.get("Frequency")), loaded);
        EXPECT_TRUE(again.get("Auto").to<bool>().value_or(false));
    }
}

// The filter keeps its channel and output name from 3.0.1 on, the formula
// channel its five settings from 1.0.1 on; data saved before keeps the defaults.
TEST_F(ReaderTest, OlderDataKeepsTheDefaultsOfWhatItDidNotStore) {
    struct Case {
        const char* library;
        const char* member;
        std::int32_t version;
        const char* loaded;
    } cases[] = {
        {"OrvFilter", "FiltrName", 0x30001, "Выход"},   {"OrvFilter", "FiltrName", 0x30000, ""},
        {"ORVFormulaChannel", "ChannelName", 0x10001, "Выход"}, {"ORVFormulaChannel", "ChannelName", 0x10000, "Канал"},
        {"ORVFormulaChannel", "Formula", 0x10001, "Выход"}, {"ORVFormulaChannel", "Formula", 0x10000, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.member + " " + std::to_string(c.version));
        ComponentBench b(c.library);
        b.put(c.member, Variant(std::string("Выход")));
        const CPropertyBag saved = savedBag(b.control());
        CPropertyBag bag;
        for (const auto& e : saved.entries())
            bag.add(e.name, e.name == kVersionProperty ? Variant(c.version) : e.value);
        Reloaded again(host, c.library, bag);
        ASSERT_NE(again.control(), nullptr);
        EXPECT_EQ(asText(again.get(c.member)), c.loaded);
    }
}

}  // namespace
