// The strain-gauge module S1 through its plugin: the module it picks by
// serial number, its settings shown and written back, and the wanted
// module kept with the project.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

struct S1 {
    ComponentBench bench{"ORVS1"};
    explicit S1(StandHost& host) {
        host.serve(bench);
        bench.feed(1);
        bench.feed(2);
        bench.capture(3);
        for (int pin = 4; pin <= 8; ++pin) bench.capture(pin, IN_STRING, VALUE_TEXT);
    }
    std::string lastText(int pin) const {
        const auto& s = bench.sent(pin);
        return s.empty() ? std::string() : s.back().text;
    }
    std::string text(const char* name) { return bench.get(name).to<std::string>().value_or("?"); }
    double number(const char* name) { return bench.get(name).to<double>().value_or(-1); }
};

class S1Test : public SensorTest {
protected:
    // The request lock is free: no write of the component is under way.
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
            20, 20));
    }
    // Found, and the module's own values written back once.
    void Found(S1& s1, const std::string& name, int module) {
        ASSERT_TRUE(s1.bench.ok()) << s1.bench.error();
        ASSERT_TRUE(WithinPeriods(host, [&] { return s1.lastText(4) == name; }, 100, 20));
        ASSERT_TRUE(WithinPeriods(
            host,
            [&] {
                for (const auto& w : bus->writes())
                    if (w.moduleIndex == module) return true;
                return false;
            },
            100, 10));
        Idle();
        bus->clearLogs();
    }
    std::unique_ptr<SensorMemory> memory;
};

TEST_F(S1Test, TheZeroSerialPicksTheFirstS1OfTheTableAndShowsItsValues) {
    S1 s1(host);
    Found(s1, "Тензо Б", 2);
    EXPECT_EQ(s1.lastText(5), "1111");
    EXPECT_EQ(s1.lastText(8), "7");
    EXPECT_EQ(s1.text("TypeScheme"), "Мост");
    EXPECT_EQ(s1.text("Frequency"), "25 Гц");
    EXPECT_EQ(s1.number("MeasureRange"), 20.0);
    EXPECT_EQ(s1.number("Gain"), 4.0);
    EXPECT_EQ(s1.number("StartValue"), 0.5);
    EXPECT_EQ(s1.text("CalcMethod"), "Калибр. кривая");
    EXPECT_FLOAT_EQ(static_cast<float>(s1.number("Accuracy")), 0.01f);
    EXPECT_EQ(s1.text("Measure"), "кг");
    EXPECT_EQ(s1.number("SerialNum"), 77.0);
    EXPECT_EQ(s1.number("Calibr"), 1.25);
    EXPECT_EQ(s1.number("Offset"), -0.5);
    ASSERT_TRUE(WithinPeriods(host, [&] { return s1.bench.lastFloat(3) == -3.0f; }, 100, 5));
}

TEST_F(S1Test, ASerialNoS1CarriesFindsNothing) {
    S1 s1(host);
    ASSERT_TRUE(s1.bench.ok()) << s1.bench.error();
    s1.bench.put("DeviceSerialNum", Variant(std::string("0xabc")));  // the S2's
    // From the next search on nothing is found (the first one, at creation, may have found the first S1).
    RunClock(host, 600);
    ASSERT_TRUE(WithinPeriods(host, [&] { return s1.lastText(4) == "---"; }, 100, 10));
    s1.bench.clearSent();
    bus->clearLogs();
    ASSERT_TRUE(WithinPeriods(host, [&] { return s1.bench.sent(8).size() >= 10; }, 100, 12));
    for (int pin = 4; pin <= 8; ++pin)
        for (const auto& c : s1.bench.sent(pin)) EXPECT_EQ(c.text, "---") << pin;
    EXPECT_TRUE(s1.bench.sent(3).empty());
    EXPECT_TRUE(bus->writes().empty());
    EXPECT_EQ(bus->readCount(), 0u);
}

TEST_F(S1Test, ChangedSettingsReachTheModule) {
    S1 s1(host);
    Found(s1, "Тензо Б", 2);
    s1.bench.put("TypeScheme", Variant(std::string("Полумост")));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 200, 1));
    EXPECT_EQ(FieldOf(bus->writes().back().first, kRecordStrainGauge, 8), 1);
    EXPECT_EQ(bus->writes().back().moduleIndex, 2);
    Idle();
    bus->clearLogs();
    s1.bench.pushFloat(1, 3.5f);
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 200, 2));
    EXPECT_EQ(FloatOf(bus->writes().back().first, kRecordCalibration, 20), 3.5f);

    s1.bench.put("Frequency", Variant(std::string("x")));
    EXPECT_EQ(s1.text("Frequency"), "5 Гц");
    s1.bench.put("Measure", Variant(std::string("кН/м")));
    EXPECT_EQ(s1.text("Measure"), "кН/м");
}

TEST_F(S1Test, AnUnansweredWriteIsTriedAgain) {
    S1 s1(host);
    Found(s1, "Тензо Б", 2);
    bus->loseRequests(1);
    s1.bench.put("TypeScheme", Variant(std::string("Полумост")));
    ASSERT_TRUE(WithinPeriods(host, [&] { return bus->requestCount() == 1; }, 200, 2));
    // The write's 500 polls of 100 ms go by unanswered; the scheme still
    // counts as not written, so the next period writes it again.
    ASSERT_TRUE(WrittenAgainAfterItsPolls(host, [&] { return !bus->writes().empty(); }));
    EXPECT_EQ(bus->requestCount(), 2u);
    EXPECT_EQ(FieldOf(bus->writes().back().first, kRecordStrainGauge, 8), 1);
    EXPECT_EQ(bus->writes().back().moduleIndex, 2);
    EXPECT_EQ(FieldOf(bus->modules()[2].first, kRecordStrainGauge, 8), 1);
}

TEST_F(S1Test, AReloadedComponentKeepsTalkingToItsModule) {
    CPropertyBag saved;
    {
        S1 s1(host);
        ASSERT_TRUE(s1.bench.ok()) << s1.bench.error();
        s1.bench.put("DeviceSerialNum", Variant(std::string("0x2222")));
        s1.bench.control()->Save(saved);
    }
    bus->clearLogs();
    orv::testing::TestContainer page;
    auto control = PlaceSaved(host, page, "ORV.S1.1", saved);
    ASSERT_TRUE(control);
    Variant serial;
    control->getProperty(control->idOfName("DeviceSerialNum"), serial);
    EXPECT_EQ(serial.to<std::string>().value_or("?"), "0x2222");
    // The module's own values (its gain of 8) go back to it: to module 0, the second S1 of the table.
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 100, 20));
    for (const auto& w : bus->writes()) {
        EXPECT_EQ(w.moduleIndex, 0);
        EXPECT_EQ(FloatOf(w.first, kRecordStrainGauge, 20), 8.0f);
    }
    page.close(0);
}

}  // namespace

namespace {

// Cuts a named memory of the process short, as another program may.
bool CutSharedMemory(const std::string& name) {
    const int fd = ::shm_open(("/" + name).c_str(), O_RDWR, 0);
    if (fd < 0) return false;
    const bool cut = ::ftruncate(fd, 0) == 0;
    ::close(fd);
    return cut;
}

}  // namespace

// Another program cuts the sensor memories to nothing while the bus serves
// them and a module component reads them: the bus drops them and serves no
// more, the component finds no module any more; nobody touches the pages
// that are gone.
TEST_F(S1Test, MemoriesCutShortByAnotherProgramAreDroppedNotTouched) {
    S1 s1(host);
    Found(s1, "Тензо Б", 2);
    const std::string name = bus->name(), events = bus->eventName();
    ASSERT_TRUE(CutSharedMemory(name));
    ASSERT_TRUE(CutSharedMemory(events));
    // The bus's own thread passes every few milliseconds; the component looks
    // for its module at its period.
    ASSERT_TRUE(WaitReal([&] { return bus->memory() == nullptr; }));
    EXPECT_EQ(bus->events(), nullptr);
    s1.bench.clearSent();
    ASSERT_TRUE(WithinPeriods(host, [&] { return s1.lastText(4) == "---"; }, 100, 20));
    bus->pump();
    s1.bench.run(true);
    RunClock(host, 300);
    s1.bench.run(false);
}
