// The host-run meters (their rows and events to the host, results through
// their result methods, settling) and the strain meter, encoder and
// tachometer on their own programs.
#include <cmath>

#include "components/meters/tests/metertest.h"

using namespace metertest;
using namespace orv::proto;

namespace {

// Encoder phases 90° apart, a marker, a pulse train and the strain bridge.
const char* kRigStand = R"xml(<stand configuration="9" buffer-size="100000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency="2000"><square frequency="10" amplitude="1" duty="0.5"/></channel>
    <channel name="B" unit="В" frequency="2000"><square frequency="10" amplitude="1" duty="0.5" phase="-90"/></channel>
    <channel name="Метка" unit="В" frequency="2000"><constant value="0"/></channel>
    <channel name="Импульсы" unit="В" frequency="2000"><square frequency="10" amplitude="2.5" duty="0.1" offset="2.5"/></channel>
    <channel name="Мост" unit="мВ" frequency="1000"><constant value="2"/></channel>
    <channel name="Опора" unit="мВ" frequency="1000"><constant value="4"/></channel>
  </device>
</stand>)xml";

class HostMeterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    static void softTick(COleControl* c) { orv::win::SendMessage(c->handle(), WM_ORV_SOFT_TIMER, 0, 0); }
    static void result(COleControl* c, orv::com::DispId id, std::vector<Variant> values) {
        Variant r;
        EXPECT_EQ(c->invoke(id, orv::com::DISPATCH_METHOD, values, &r), orv::com::S_OK);
    }
    StandHost host{kRigStand};
};

TEST_F(HostMeterTest, MeterNumbersCountEveryMeterOfTheKindMadeInTheProcess) {
    auto number = [](ComponentBench& b) {
        const auto created = b.page().eventsWithId(EV_NewVoltmeter);
        EXPECT_EQ(created.size(), 1u);
        if (created.empty()) return -1;
        EXPECT_EQ(asInt(created[0].args[0]), static_cast<std::int32_t>(b.control()->handle()));
        return asInt(created[0].args[1]);
    };
    auto first = std::make_unique<ComponentBench>("OrvVoltmetrDC");
    const int n = number(*first);
    EXPECT_EQ(n, 0);  // the process's first DC voltmeter
    first->page().close(first->index());
    first.reset();
    ComponentBench second("OrvVoltmetrDC");
    EXPECT_EQ(number(second), n + 1);
    // Another kind counts on its own.
    ComponentBench ac("OrvVoltmetr");
    ASSERT_EQ(ac.page().eventsWithId(EV_NewVoltmeterAC).size(), 1u);
}

TEST_F(HostMeterTest, DcVoltmeterPassesResultsOnlyOnceSettled) {
    Meter m(host, "OrvVoltmetrDC");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(3);
    m.bench.page().clearEvents();
    m.bench.pushText(1, "Мост;");
    const auto bound = m.bench.page().eventsWithId(EV_VoltmeterDCSRVChanNum);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].args[2].to<std::int32_t>().value_or(-1), host.position("Мост"));
    m.bench.put("ReactionTime", Variant(3.0f));
    m.bench.run();
    for (int tick = 1; tick <= 3; ++tick) {
        result(m.control(), 4, {Variant(24.0f)});
        EXPECT_TRUE(m.bench.sent(3).empty()) << "before tick " << tick;
        softTick(m.control());
    }
    result(m.control(), 4, {Variant(24.0f)});
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_EQ(m.bench.sent(3)[0].asFloat(), 24.0f);
    // Off: dropped.
    m.bench.put("Activate", Variant(orv::com::VariantBool::False));
    result(m.control(), 4, {Variant(25.0f)});
    EXPECT_EQ(m.bench.sent(3).size(), 1u);
}

TEST_F(HostMeterTest, VibrometerRoutesItsThreeValuesAndKeepsSettingsItDoesNotKnow) {
    Meter m(host, "OrvVibroMetr");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    for (int pin : {3, 4, 5}) m.bench.capture(pin);
    m.bench.pushText(1, "A;");
    m.bench.run();
    softTick(m.control());
    result(m.control(), 6, {Variant(1.5f), Variant(2.5f), Variant(3.5f)});
    for (const auto& [pin, value] : {std::pair{3, 1.5f}, std::pair{4, 2.5f}, std::pair{5, 3.5f}})
        EXPECT_EQ(m.bench.lastFloat(pin), value) << pin;
    m.bench.pushText(1, "");
    for (int pin : {3, 4, 5}) EXPECT_EQ(m.bench.lastFloat(pin), 0.0f) << pin;
    m.bench.run(false);

    m.bench.put("AverageTime", Variant(std::string("1 сек")));
    m.bench.page().clearEvents();
    for (const char* property : {"AverageTime", "MeasureType", "FIR"})
        m.bench.put(property, Variant(std::string("x")));
    EXPECT_EQ(asText(m.bench.get("AverageTime")), "1 сек");
    EXPECT_TRUE(m.bench.page().events.empty());
    EXPECT_EQ(asInt(m.saved("Усреднение")), 1);
    const Variant old = m.saved("Минимальное время сервера в секундах для работы вольтметра");
    EXPECT_EQ(old.to<float>().value_or(-1), 0.0f);

    Meter ac(host, "OrvVoltmetr");
    ac.bench.put("AverageTime", Variant(std::string("x")));
    EXPECT_EQ(asInt(ac.saved("Усреднение")), 2);
    const auto sent = ac.bench.page().eventsWithId(EV_VoltmeterACAverageTime);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[2].to<std::int32_t>().value_or(-1), 2);
}

TEST_F(HostMeterTest, StrainMeterSendsTheCalibrationFileWithoutItsFolders) {
    Meter m(host, "OrvTenzoMeter");
    m.bench.put("ClbFileName", Variant(std::string("C:\\a\\b.clb")));
    m.bench.put("Unit", Variant(std::string("мкм/м")));
    m.bench.run();
    std::vector<std::string> buffers;
    for (const auto& l : m.log())
        if (l.rfind("23 ", 0) == 0) buffers.push_back(l);
    // The unit travels as CP1251 bytes.
    EXPECT_EQ(buffers, (std::vector<std::string>{"23 6 b.clb", "23 7 \xEC\xEA\xEC/\xEC"}));
}

TEST_F(HostMeterTest, StrainMeterMeasuresAndPublishes) {
    Meter m(host, "OrvTenzoMeter");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(6);
    m.bench.capture(7, IN_POLYSIGNAL, VALUE_INT);
    m.bench.pushText(1, "Мост;");
    m.bench.pushText(2, "Опора;");
    m.bench.put("Smooth", Variant(1.0f));
    m.bench.run();
    host.advance(1500);
    ASSERT_FALSE(m.bench.sent(6).empty());
    EXPECT_NEAR(*m.bench.lastFloat(6), 2.0f / 4.0f * 10.0f, 1e-4f);  // ratio × limit / sensitivity
    ASSERT_FALSE(m.bench.sent(7).empty());
    EXPECT_EQ(m.bench.sent(7).back().text, "Тенз. Мост;");
    // A reset makes the reading the reset value from there on.
    m.bench.feed(4, OUT_BOOL, VALUE_INT);
    m.bench.put("Value", Variant(7.0f));
    m.bench.pushInt(4, 1);
    host.advance(500);
    EXPECT_NEAR(*m.bench.lastFloat(6), 7.0f, 1e-4f);
}

TEST_F(HostMeterTest, EncoderSendsItsSetInOrderAndMeasuresSpeed) {
    Meter m(host, "ORVEncoder");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(8, IN_POLYSIGNAL, VALUE_INT);
    m.bench.put("channelLabel_enable", Variant(orv::com::VariantBool::False));
    m.bench.put("resolution", Variant(std::int32_t(10)));
    m.bench.pushText(1, "A;");
    m.bench.pushText(2, "B;");
    host.advance(600);
    m.bench.run();
    std::vector<int> order;
    for (const auto& l : m.params()) order.push_back(std::stoi(l.substr(2)));
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 0, 1}));
    // The same resolution again: nothing sent, the control marked modified.
    StandHost::clearUnitLog(m.control());
    m.control()->SetModifiedFlag(false);
    m.bench.put("resolution", Variant(std::int32_t(10)));
    EXPECT_TRUE(m.log().empty());
    EXPECT_TRUE(m.control()->IsModified());

    host.advance(2500);
    const int speed = host.position("Скорость A");
    ASSERT_GE(speed, 0);
    auto session = host.stand().openSession();
    ASSERT_EQ(session->connect(), 0);
    float v[3];
    ASSERT_EQ(session->getData(speed, 0, session->currentTime(speed), 3, v), 0);
    for (float s : v) EXPECT_NEAR(s, 4.0f, 0.05f);
    ASSERT_FALSE(m.bench.sent(8).empty());
    EXPECT_EQ(m.bench.sent(8).back().text, "Скорость A;");
    EXPECT_EQ(m.bench.sent(8).back().value, host.id("Скорость A"));
}

TEST_F(HostMeterTest, TachometerMeasuresRpmAndKeepsItsSettings) {
    Meter m(host, "ORVTahoMeter");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.capture(4);
    m.bench.capture(5);
    m.bench.pushText(1, "Импульсы;");
    m.bench.run();
    EXPECT_EQ(m.log().back(), "12 1");
    host.advance(3100);
    ASSERT_GE(m.bench.sent(4).size(), 3u);
    EXPECT_NEAR(*m.bench.lastFloat(4), 600.0f, 1.0f);
    // Revolutions only on their own pin: they grow, the speed stays.
    ASSERT_GE(m.bench.sent(5).size(), 2u);
    EXPECT_GT(*m.bench.lastFloat(5), m.bench.sent(5).front().asFloat());
    for (const auto& s : m.bench.sent(4)) EXPECT_TRUE(s.asFloat() == 0.0f || std::fabs(s.asFloat() - 600.0f) < 1.0f);
    m.bench.run(false);

    // AutoLevel keeps the value it is given; the settings come back with the project.
    m.bench.put("AutoLevel", Variant(orv::com::VariantBool::True));
    EXPECT_EQ(m.bench.get("AutoLevel").to<bool>().value_or(false), true);
    m.bench.put("DriveParametr2", Variant(std::int32_t(3)));
    m.bench.put("HighLevel", Variant(2.5f));
    Reloaded again(host, "ORVTahoMeter", savedBag(m.control()));
    EXPECT_EQ(asInt(again.get("DriveParametr2")), 3);
    EXPECT_EQ(again.get("HighLevel").to<float>().value_or(-1), 2.5f);
    EXPECT_EQ(again.get("AutoLevel").to<bool>().value_or(false), true);
}

}  // namespace
