// The thermocouple module S2 through its plugin: finding its module among
// the stand's, the identity and temperature on its pins, the settings that
// reach the module, and its workers' end.
#include <chrono>

#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

struct S2 {
    ComponentBench bench{"ORVS2"};
    explicit S2(StandHost& host) {
        host.serve(bench);
        for (int pin = 1; pin <= 4; ++pin) bench.feed(pin);
        bench.capture(5);
        for (int pin = 6; pin <= 9; ++pin) bench.capture(pin, IN_STRING, VALUE_TEXT);
        bench.capture(10);
    }
    std::string lastText(int pin) const {
        const auto& s = bench.sent(pin);
        return s.empty() ? std::string() : s.back().text;
    }
    std::string text(const char* name) { return bench.get(name).to<std::string>().value_or("?"); }
};

class S2Test : public SensorTest {
protected:
    // The component has found its module and written its own settings over the module's once.
    void Found(S2& s2) {
        ASSERT_TRUE(s2.bench.ok()) << s2.bench.error();
        ASSERT_TRUE(WithinPeriods(host, [&] { return s2.lastText(6) == "Термопара"; }, 100, 20));
        ASSERT_TRUE(WithinPeriods(
            host, [&] { return FieldOf(bus->modules()[1].first, kRecordThermocouple, 8) == 0; }, 100, 10));
        Idle();
        bus->clearLogs();
    }
    // The last write's answer is taken (it is polled every 100 ms) and the request lock is free again.
    void Idle() {
        std::string error;
        if (!memory) memory = SensorMemory::open(&error);
        ASSERT_NE(memory, nullptr) << error;
        ASSERT_TRUE(WithinPeriods(
            host,
            [&] {
                if (!memory->tryLock()) return false;
                memory->unlock();
                return true;
            },
            20, 10));
    }
    std::unique_ptr<SensorMemory> memory;
    std::vector<std::uint8_t> LastWrite() const {
        const auto w = bus->writes();
        return w.empty() ? std::vector<std::uint8_t>() : w.back().first;
    }
};

TEST_F(S2Test, FindsItsModuleAndPublishesItsIdentityAndTemperature) {
    S2 s2(host);
    Found(s2);
    EXPECT_EQ(s2.lastText(7), "abc");
    EXPECT_EQ(s2.lastText(8), DateText(1600000000));
    EXPECT_EQ(s2.lastText(9), DateText(1500000000));
    EXPECT_EQ(s2.bench.lastFloat(10), 4.0f);
    // The stand's channel "Термопара (4)" reaches pin 5.
    ASSERT_TRUE(WithinPeriods(host, [&] { return s2.bench.lastFloat(5) == 21.5f; }, 100, 5));
    EXPECT_EQ(s2.bench.get("Current value").to<float>().value_or(0), 21.5f);
}

TEST_F(S2Test, SettingsReachTheModuleInOneWrite) {
    S2 s2(host);
    Found(s2);
    s2.bench.put("Type", Variant(std::string("Тип K")));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 20, 2));
    EXPECT_EQ(FieldOf(LastWrite(), kRecordThermocouple, 8), 9);
    EXPECT_EQ(s2.text("Type"), "Тип K");
    Idle();

    // Every pin by the type its value travels with: a float 9.0 on pin 1 is type 9.
    struct Case {
        int pin;
        float value;
        int type;
        int offset;
    };
    const Case cases[] = {{1, 12.0f, kRecordThermocouple, 8},
                          {2, 4.0f, kRecordThermocouple, 12},
                          {3, 1.75f, kRecordCalibration, 20},
                          {4, -0.5f, kRecordCalibration, 24}};
    for (const Case& c : cases) {
        bus->clearLogs();
        s2.bench.pushFloat(c.pin, c.value);
        ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 20, 2)) << c.pin;
        ASSERT_EQ(bus->writes().size(), 1u) << c.pin;
        if (c.pin == 1)
            EXPECT_EQ(FieldOf(LastWrite(), c.type, c.offset), 12) << c.pin;
        else
            EXPECT_EQ(FloatOf(LastWrite(), c.type, c.offset), c.value) << c.pin;
        Idle();
    }
    EXPECT_EQ(s2.text("Freq"), "4 Гц");
    s2.bench.put("Freq", Variant(std::string("x")));
    EXPECT_EQ(s2.text("Freq"), "1 Гц");
    bus->clearLogs();
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 20, 2));
    EXPECT_EQ(FloatOf(LastWrite(), kRecordThermocouple, 12), 1.0f);
    Idle();
    // Unchanged values write nothing.
    bus->clearLogs();
    host.advance(200);
    EXPECT_FALSE(WaitReal([&] { return !bus->writes().empty(); }, 100));
}

TEST_F(S2Test, TypeTextsGoBothWays) {
    S2 s2(host);
    ASSERT_TRUE(s2.bench.ok()) << s2.bench.error();
    const std::pair<const char*, const char*> cases[] = {
        {"Тип K", "Тип K"}, {"Тип M", "Тип M"}, {"Резистор", "Резистор"}, {"тип k", "Напряжение"}, {"", "Напряжение"}};
    for (const auto& [put, read] : cases) {
        s2.bench.put("Type", Variant(std::string(put)));
        EXPECT_EQ(s2.text("Type"), read) << put;
    }
    s2.bench.feed(1, OUT_SIGNAL, VALUE_INT);
    s2.bench.pushInt(1, 99);  // beyond the table
    EXPECT_EQ(s2.text("Type"), "Напряжение");
}

TEST_F(S2Test, AnUnansweredWriteIsTriedAgain) {
    S2 s2(host);
    Found(s2);
    bus->loseRequests(1);
    s2.bench.put("Type", Variant(std::string("Тип J")));
    ASSERT_TRUE(WithinPeriods(host, [&] { return bus->requestCount() == 1; }, 20, 2));
    // 500 polls of 100 ms go by without an answer; the values still count as
    // not written, so the write comes again and is answered.
    ASSERT_TRUE(WrittenAgainAfterItsPolls(host, [&] { return !bus->writes().empty(); }));
    EXPECT_EQ(bus->requestCount(), 2u);
    EXPECT_EQ(FieldOf(LastWrite(), kRecordThermocouple, 8), 6);
    EXPECT_EQ(FieldOf(bus->modules()[1].first, kRecordThermocouple, 8), 6);
}

TEST_F(S2Test, ClosingEndsAWorkerThatWaitsForAnAnswer) {
    bus->setAnswering(false);
    S2 s2(host);
    ASSERT_TRUE(s2.bench.ok()) << s2.bench.error();
    std::string error;
    auto memory = SensorMemory::open(&error);
    ASSERT_NE(memory, nullptr) << error;
    ASSERT_TRUE(WaitReal([&] { return bus->requestCount() > 0; }));
    // No clock moves: only the interruption of its 20 ms wait ends the search.
    const auto start = std::chrono::steady_clock::now();
    s2.bench.page().close(s2.bench.index());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(memory->tryLock());
    memory->unlock();
}

class S2WithoutConverter : public SensorTest {
protected:
    S2WithoutConverter() : SensorTest(PlainStand()) {}
};

TEST_F(S2WithoutConverter, SendsDashesEveryPeriodAndWritesNothing) {
    S2 s2(host);
    ASSERT_TRUE(s2.bench.ok()) << s2.bench.error();
    ASSERT_TRUE(WithinPeriods(host, [&] { return !s2.bench.sent(6).empty(); }, 100, 2));
    for (int period = 0; period < 3; ++period) {
        const std::size_t before = s2.bench.sent(6).size();
        ASSERT_TRUE(WithinPeriods(host, [&] { return s2.bench.sent(6).size() > before; }, 100, 1)) << period;
    }
    for (int pin = 6; pin <= 9; ++pin)
        for (const auto& c : s2.bench.sent(pin)) EXPECT_EQ(c.text, "---") << pin;
    for (const auto& c : s2.bench.sent(10)) EXPECT_EQ(c.asFloat(), 0.0f);
    EXPECT_TRUE(s2.bench.sent(5).empty());
    s2.bench.put("Type", Variant(std::string("Тип K")));
    host.advance(100);
    EXPECT_TRUE(bus->writes().empty());
    EXPECT_EQ(bus->readCount(), 0u);
}

}  // namespace
