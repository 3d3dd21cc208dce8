// The meters on Unit programs: run switch and parameter sets read off the
// Unit control's call log, channel binding and publishing, text settings,
// and the programs' values on a stand of known channels.
#include <cmath>

#include "components/meters/tests/metertest.h"

using namespace metertest;
using namespace orv::proto;

namespace {

// A meter bound to channels and capturing its outputs.
struct Bound : Meter {
    Bound(StandHost& host, const std::string& deliverable, std::vector<std::pair<int, std::string>> inputs,
          std::vector<std::pair<int, int>> outputs)
        : Meter(host, deliverable) {
        for (const auto& [pin, name] : inputs) {
            bench.feed(pin, OUT_POLYSIGNAL, VALUE_TEXT);
            bench.pushText(pin, name + ";");
        }
        for (const auto& [pin, pinType] : outputs)
            bench.capture(pin, pinType, pinType == IN_POLYSIGNAL ? VALUE_INT : VALUE_FLOAT);
    }
};

TEST_F(MeterTest, FrequencyMeterMeasuresTheLineAndClearsOnAnEmptyChannel) {
    Bound m(host, "OrvFreqmetr", {{1, "Вибрация 1"}}, {{3, IN_SIGNAL}});
    m.bench.put("sHelpString", Variant(std::string("f1")));
    m.bench.run();
    host.advance(350);
    const auto& sent = m.bench.sent(3);
    ASSERT_GE(sent.size(), 3u);
    for (const auto& s : sent) {
        EXPECT_NEAR(s.asFloat(), 1000.0f, 1.0f);
        EXPECT_EQ(s.text, "f1");
        EXPECT_EQ(s.valueType, VALUE_FLOAT);
    }
    m.bench.clearSent();
    m.bench.pushText(1, "");
    ASSERT_EQ(m.bench.sent(3).size(), 1u);
    EXPECT_EQ(m.bench.sent(3)[0].asFloat(), 0.0f);
    // Without a channel name nothing more passes.
    host.advance(300);
    EXPECT_EQ(m.bench.sent(3).size(), 1u);
}

TEST_F(MeterTest, SelectiveVoltmeterTakesTheRmsOfTheBandOrOfTheStrongestLine) {
    struct Case {
        bool automatic;
        float frequency;
        float expected;
    };
    const float line = 9.81f / std::sqrt(2.0f);
    for (const Case c : {Case{false, 1000, line}, Case{true, 0, line}, Case{false, 3000, 0}}) {
        SCOPED_TRACE(c.frequency);
        Bound m(host, "OrvVoltmeterSel", {{1, "Вибрация 1"}}, {{3, IN_SIGNAL}});
        m.bench.put("AutoFrequency", Variant(orv::com::toVariantBool(c.automatic)));
        m.bench.put("Frequency", Variant(c.frequency));
        m.bench.put("FrequencyBar", Variant(50.0f));
        m.bench.run();
        host.advance(250);
        ASSERT_FALSE(m.bench.sent(3).empty());
        EXPECT_NEAR(*m.bench.lastFloat(3), c.expected, 0.05f);
    }
}

TEST_F(MeterTest, TextSettingsStoreTheirChoiceAndReadItBack) {
    struct Case {
        const char* library;
        const char* property;
        const char* persisted;
        const char* text;
        std::int32_t stored;
        const char* reads;
    };
    const Case cases[] = {
        {"OrvVoltmeterSel", "AverageTime", "Усреднение", "0.1 сек", 0, "0.1 сек"},
        {"OrvVoltmeterSel", "AverageTime", "Усреднение", "1 сек", 1, "1 сек"},
        {"OrvFreqmetr", "AverageTime", "Усреднение", "10 сек", 2, "10 сек"},
        {"OrvFasoMeter", "AverageTime", "Усреднение", "x", 2, "10 сек"},
        {"OrvFasoMeter", "MeasureType", "Режим считывания данных в градусах или радианах", "Градусы", 0, "Градусы"},
        {"OrvFasoMeter", "MeasureType", "Режим считывания данных в градусах или радианах", "x", 1, "Радианы"},
        {"OrvThermoMeter", "Type", "Тип термометра", "Cu W = 1.428", 2, "Cu W = 1.428"},
        {"OrvThermoMeter", "Type", "Тип термометра", "x", 4, "Nc W = 1.617"},
        {"OrvTCouple", "Type", "Тип термопары", "K-ТХА (хромель/алюмель)", 6, "K-ТХА (хромель/алюмель)"},
        {"OrvTCouple", "Type", "Тип термопары", "x", 9, "L-ТХК (хромель/копель)"},
        {"OrvArithmometr", "Operation", "Операция", "Модуль", 7, "Модуль"},
        {"OrvArithmometr", "Operation", "Операция", "x", 8, "Среднее геометрическое"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.property + " " + c.text);
        Meter m(host, c.library);
        ASSERT_TRUE(m.bench.ok()) << m.bench.error();
        EXPECT_EQ(m.bench.put(c.property, Variant(std::string(c.text))), orv::com::S_OK);
        EXPECT_EQ(asInt(m.saved(c.persisted)), c.stored);
        EXPECT_EQ(asText(m.bench.get(c.property)), c.reads);
    }
}

TEST_F(MeterTest, RunStartStartsTheProgramAndSendsTheWholeSet) {
    Meter m(host, "OrvVoltmeterSel");
    m.bench.put("Frequency", Variant(1000.0f));
    m.bench.put("FrequencyBar", Variant(20.0f));
    m.bench.run();
    EXPECT_EQ(m.log(), (std::vector<std::string>{"7 VoltmeterSel", "8 0 0", "8 1 0", "8 2 0", "8 3 1000", "8 4 20",
                                                  "12 0"}));
    // A setting while running sends the set again; the edit switch stops the program.
    StandHost::clearUnitLog(m.control());
    m.bench.put("AverageTime", Variant(std::string("1 сек")));
    EXPECT_EQ(m.params(), (std::vector<std::string>{"8 0 0", "8 1 1", "8 2 0", "8 3 1000", "8 4 20"}));
    StandHost::clearUnitLog(m.control());
    m.bench.run(false);
    EXPECT_EQ(m.log(), std::vector<std::string>{"1"});
    // Service mode reaches the program's run mode.
    StandHost::clearUnitLog(m.control());
    orv::win::SendMessage(m.control()->handle(), WM_ORV_SERVICE_MODE, 1, 0);
    EXPECT_EQ(m.log(), std::vector<std::string>{"12 1"});
}

TEST_F(MeterTest, APositionPastTheListIsSentAsZeroByTheThermometerOnly) {
    // Bound to the fourth entry of a long list, then started with two channels listed.
    const std::vector<std::pair<int, std::string>> four = {{11, "a"}, {12, "b"}, {13, "c"}, {14, "d"}};
    struct Case {
        const char* library;
        const char* first;  // the set's first parameter line
    };
    for (const Case c : {Case{"OrvThermoMeter", "8 0 0"}, Case{"OrvVoltmeterSel", "8 0 3"}}) {
        SCOPED_TRACE(c.library);
        Meter m(host, c.library);
        m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        pushList(m.control(), four);
        m.bench.pushText(1, "d;");
        pushList(m.control(), {{11, "a"}, {12, "b"}});
        m.bench.run();
        const auto params = m.params();
        ASSERT_FALSE(params.empty());
        EXPECT_EQ(params.front(), c.first);
    }
}

TEST_F(MeterTest, AnUnknownChannelNameKeepsTheBinding) {
    Meter m(host, "OrvFreqmetr");
    m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    m.bench.pushText(1, "Сеть 30;");
    m.bench.pushText(1, "нет такого;");
    m.bench.run();
    ASSERT_FALSE(m.params().empty());
    EXPECT_EQ(m.params().front(), "8 0 " + std::to_string(host.position("Сеть 30")));
    EXPECT_EQ(asText(m.saved("Имя канала")), "Сеть 30");
}

TEST_F(MeterTest, ThermometersTurnTheirInputsIntoDegrees) {
    {
        SCOPED_TRACE("thermocouple");
        Bound m(host, "OrvTCouple", {{1, "ЭДС"}}, {{4, IN_SIGNAL}});
        m.bench.put("Type", Variant(std::string("K-ТХА (хромель/алюмель)")));
        m.bench.run();
        host.advance(1100);
        ASSERT_FALSE(m.bench.sent(4).empty());
        EXPECT_NEAR(*m.bench.lastFloat(4), 100.0f, 1.0f);
    }
    {
        SCOPED_TRACE("resistance thermometer");
        Bound m(host, "OrvThermoMeter", {{1, "Rизм"}, {2, "Rоп"}}, {{4, IN_SIGNAL}});
        m.bench.put("Type", Variant(std::string("Pt W = 1.385")));
        m.bench.run();
        host.advance(1100);
        ASSERT_FALSE(m.bench.sent(4).empty());
        EXPECT_NEAR(*m.bench.lastFloat(4), 100.0f, 1e-3f);
    }
}

TEST_F(MeterTest, PhaseMeterMeasuresAndPublishesItsChannel) {
    Bound m(host, "OrvFasoMeter", {{1, "Сеть 0"}, {2, "Сеть 30"}}, {{4, IN_SIGNAL}, {5, IN_POLYSIGNAL}});
    m.bench.run();
    // Published at the start, before the program made the channel: id 0.
    ASSERT_EQ(m.bench.sent(5).size(), 1u);
    EXPECT_EQ(m.bench.sent(5)[0].text, "Фаза Сеть 0;");
    EXPECT_EQ(m.bench.sent(5)[0].value, 0);
    EXPECT_EQ(m.bench.sent(5)[0].valueType, VALUE_INT);
    host.advance(350);
    ASSERT_FALSE(m.bench.sent(4).empty());
    for (const auto& s : m.bench.sent(4)) EXPECT_NEAR(s.asFloat(), 30.0f, 0.5f);
    // The program's channel stands in the list now: a new binding publishes its id.
    ASSERT_NE(host.id("Фаза Сеть 0"), 0);
    host.advance(1000);
    m.bench.pushText(1, "Сеть 0;");
    EXPECT_EQ(m.bench.sent(5).back().text, "Фаза Сеть 0;");
    EXPECT_EQ(m.bench.sent(5).back().value, host.id("Фаза Сеть 0"));
}

TEST_F(MeterTest, ArithmometerMakesItsChannelSampleBySample) {
    Bound m(host, "OrvArithmometr", {{1, "Полтора"}, {2, "Два"}}, {{3, IN_POLYSIGNAL}});
    m.bench.put("MultConstant", Variant(2.0f));
    m.bench.put("AddConstant", Variant(1.0f));
    m.bench.run();
    host.advance(2000);
    const int out = host.position("А+ Полтора");
    ASSERT_GE(out, 0);
    auto session = host.stand().openSession();
    ASSERT_EQ(session->connect(), 0);
    float samples[50];
    ASSERT_EQ(session->getData(out, 0, session->currentTime(out), 50, samples), 0);
    for (float v : samples) EXPECT_EQ(v, 8.0f);
    // Published once the list held the channel.
    ASSERT_FALSE(m.bench.sent(3).empty());
    EXPECT_EQ(m.bench.sent(3).back().text, "А+ Полтора;");
    EXPECT_EQ(m.bench.sent(3).back().value, host.id("А+ Полтора"));
}

TEST_F(MeterTest, NothingPassesWhileOffOrWithoutAUnitControl) {
    {
        SCOPED_TRACE("off");
        Bound m(host, "OrvFreqmetr", {{1, "Вибрация 1"}}, {{3, IN_SIGNAL}});
        m.bench.feed(2, OUT_BOOL, VALUE_INT);
        m.bench.pushInt(2, 0);
        m.bench.run();
        host.advance(350);
        EXPECT_TRUE(m.bench.sent(3).empty());
        m.bench.pushInt(2, 1);
        host.advance(150);
        EXPECT_FALSE(m.bench.sent(3).empty());
    }
    {
        SCOPED_TRACE("no Unit control");
        ASSERT_TRUE(StandHost::registerUnit(false));
        Bound m(host, "OrvThermoMeter", {{1, "Rизм"}, {2, "Rоп"}}, {{4, IN_SIGNAL}, {5, IN_POLYSIGNAL}});
        m.bench.run();
        host.advance(1100);
        EXPECT_EQ(StandHost::unitOf(m.control()), nullptr);
        EXPECT_TRUE(m.bench.sent(4).empty());
        EXPECT_TRUE(m.bench.sent(5).empty());
        ASSERT_TRUE(StandHost::registerUnit(true));
    }
}

// The library's 102nd Unit control gets an id past 1101: its results count all the same.
TEST_F(MeterTest, ResultsPassWhateverTheControlId) {
    orv::testing::TestContainer page;
    host.serve(page);
    const std::string clsid = orv::testing::registerComponentLibrary("OrvFreqmetr", {}, nullptr);
    ASSERT_FALSE(clsid.empty());
    std::vector<int> meters;
    for (int i = 0; i < 102; ++i) meters.push_back(page.add(clsid));
    auto* last = page.component(meters.back());
    ASSERT_TRUE(last);
    const int feeder = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{{PIN_OUTPUT, OUT_POLYSIGNAL, VALUE_TEXT}}).get()));
    const int probe = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}}).get()));
    page.link(feeder, 1, meters.back(), 1);
    page.link(meters.back(), 3, probe, 1);
    page.component(feeder)->SendValueToLinks(1, "Вибрация 1;", 0, VALUE_TEXT);
    page.setRunMode(true);
    host.advance(250);
    const auto* unit = StandHost::unitOf(last);
    ASSERT_TRUE(unit);
    auto& received = static_cast<orv::testing::Probe*>(page.control(probe))->received;
    ASSERT_FALSE(received.empty());
    EXPECT_NEAR(received.back().asFloat(), 1000.0f, 1.0f);
    page.setRunMode(false);
}

}  // namespace

namespace {

// "Имя канала" is also a name the base properties are stored under: a meter's
// own entry must come back as its own, however often it was saved.
TEST_F(MeterTest, TheChannelNameComesBackWithTheProject) {
    for (const char* library : {"OrvVoltmeterSel", "OrvFreqmetr", "OrvVoltmetrDC", "OrvVoltmetr", "OrvVibroMetr"}) {
        SCOPED_TRACE(library);
        Meter m(host, library);
        m.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
        m.bench.pushText(1, "Сеть 30;");
        savedBag(m.control());  // saved once before
        Reloaded again(host, library, savedBag(m.control()));
        CPropertyBag bag = savedBag(again.control());
        std::vector<std::string> names;
        for (const auto& e : bag.entries())
            if (e.name == "Имя канала") names.push_back(asText(e.value));
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "Сеть 30");
    }
}

}  // namespace
