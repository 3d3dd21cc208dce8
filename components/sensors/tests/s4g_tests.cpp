// The digital generator module S4G through its plugin: the enable switch as
// a mailbox command, frequency and duty as one descriptor write, and nothing
// at all without a module.
#include <limits>

#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

struct S4G {
    ComponentBench bench{"ORVS4G"};
    explicit S4G(StandHost& host) {
        host.serve(bench);
        bench.feed(1);
        bench.feed(2);
        bench.feed(3, OUT_BOOL, VALUE_INT);
    }
};

class S4GTest : public SensorTest {
protected:
    // Found, its module's own values written back once (after the write's
    // 6 s wait) and the settings period free again.
    void Found(S4G& g) {
        ASSERT_TRUE(g.bench.ok()) << g.bench.error();
        ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 100, 20));
        EXPECT_EQ(bus->writes()[0].moduleIndex, 4);
        host.advance(7000);
        WaitReal([] { return false; }, 50);
        host.advance(1000);
        WaitReal([] { return false; }, 50);
        bus->clearLogs();
    }
};

TEST_F(S4GTest, EnableGoesAsOneMailboxCommand) {
    S4G g(host);
    Found(g);
    EXPECT_EQ(g.bench.get("Frequency").to<std::int32_t>().value_or(-1), 100);  // the module's own
    g.bench.put("Enable", Variant(orv::com::toVariantBool(true)));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->commands().empty(); }, 200, 2));
    const auto commands = bus->commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].slot, 0);
    EXPECT_EQ(commands[0].converterIndex, 2);
    EXPECT_EQ(commands[0].node, 5);
    EXPECT_EQ(commands[0].registerAddress, 204);
    EXPECT_EQ(commands[0].converterSerial, 0x3c);
    EXPECT_EQ(commands[0].words, std::vector<std::int32_t>{-1});
    EXPECT_EQ(bus->registerValue(4, 204), -1);
    host.advance(400);
    EXPECT_EQ(bus->commands().size(), 1u);
}

TEST_F(S4GTest, FrequencyAndDutyOfOnePeriodGoInOneWrite) {
    S4G g(host);
    Found(g);
    g.bench.put("Frequency", Variant(std::int32_t{480}));
    g.bench.put("Porosity", Variant(0.25f));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 200, 2));
    host.advance(7000);
    const auto writes = bus->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(FieldOf(writes[0].first, kRecordPulseGenerator, 8), 480);
    EXPECT_EQ(FloatOf(writes[0].first, kRecordPulseGenerator, 12), 0.25f);

    g.bench.pushFloat(1, 12.7f);
    EXPECT_EQ(g.bench.get("Frequency").to<std::int32_t>().value_or(-1), 12);
}

// A value that is not a number, or a frequency beyond the integer's range,
// is refused: the requested values stay and no period writes the module for
// it. The next sound value goes out alone, in one write.
TEST_F(S4GTest, ValuesThatAreNotNumbersAreRefused) {
    S4G g(host);
    Found(g);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int pin;
        float value;
    } refused[] = {{2, nan}, {2, inf}, {2, -inf}, {1, nan}, {1, inf}, {1, 1e12f}, {1, -1e12f}};
    for (const auto& r : refused) g.bench.pushFloat(r.pin, r.value);
    g.bench.put("Porosity", Variant(nan));
    EXPECT_EQ(g.bench.get("Frequency").to<std::int32_t>().value_or(-1), 100);
    EXPECT_FLOAT_EQ(g.bench.get("Porosity").to<float>().value_or(-1.0f), 0.5f);
    RunClock(host, 1000);
    EXPECT_TRUE(bus->writes().empty());

    g.bench.put("Porosity", Variant(0.25f));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 200, 2));
    host.advance(7000);
    const auto writes = bus->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(FieldOf(writes[0].first, kRecordPulseGenerator, 8), 100);
    EXPECT_EQ(FloatOf(writes[0].first, kRecordPulseGenerator, 12), 0.25f);
}

// A frequency that arrives while a write waits for the module's answer is
// not overwritten by that answer: the next settings period writes it.
TEST_F(S4GTest, AFrequencyArrivingDuringAWriteIsWrittenNext) {
    S4G g(host);
    Found(g);
    g.bench.put("Frequency", Variant(std::int32_t{480}));
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 200, 2));
    g.bench.pushFloat(1, 12.7f);
    ASSERT_TRUE(WithinPeriods(host, [&] { return bus->writes().size() >= 2; }, 200, 60));
    EXPECT_EQ(FieldOf(bus->writes()[1].first, kRecordPulseGenerator, 8), 12);
    EXPECT_EQ(g.bench.get("Frequency").to<std::int32_t>().value_or(-1), 12);
}

// Two generators on one converter: the table lists 0x4444 first, the server
// numbers 0x4445 (node 3) first.
class S4GPair : public SensorTest {
protected:
    S4GPair()
        : SensorTest(R"xml(<stand configuration="1" buffer-size="1024">
  <device type="20" number="1" name="orvS6 2b" serial="0x2b">
    <module model="S4G" serial="0x4444" node="5" pulse-frequency="100" porosity="0.5" enable="0"/>
    <module model="S4G" serial="0x4445" node="3" pulse-frequency="200" porosity="0.5" enable="0"/>
  </device>
</stand>)xml") {}
};

TEST_F(S4GPair, AReloadedGeneratorKeepsTalkingToItsModule) {
    CPropertyBag saved;
    {
        S4G g(host);
        ASSERT_TRUE(g.bench.ok()) << g.bench.error();
        g.bench.put("DeviceSerialNumber", Variant(std::string("0x4445")));
        g.bench.control()->Save(saved);
    }
    bus->clearLogs();
    orv::testing::TestContainer page;
    auto control = PlaceSaved(host, page, "ORV.S4G.1", saved);
    ASSERT_TRUE(control);
    Variant serial;
    control->getProperty(control->idOfName("DeviceSerialNumber"), serial);
    EXPECT_EQ(serial.to<std::string>().value_or("?"), "0x4445");
    // Its module's own values (200 Hz) go back to module 0, not to the table's first generator.
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 100, 20));
    for (const auto& w : bus->writes()) {
        EXPECT_EQ(w.moduleIndex, 0);
        EXPECT_EQ(FieldOf(w.first, kRecordPulseGenerator, 8), 200);
    }
    page.close(0);
}

class S4GWithoutModule : public SensorTest {
protected:
    S4GWithoutModule()
        : SensorTest(R"xml(<stand configuration="1" buffer-size="1024">
  <device type="20" number="1" name="orvS6 2b" serial="0x2b">
    <module model="S2" serial="0xabc" node="4"><channel name="Термопара" frequency="10"/></module>
  </device>
</stand>)xml") {}
};

TEST_F(S4GWithoutModule, WritesNothingAnywhere) {
    S4G g(host);
    ASSERT_TRUE(g.bench.ok()) << g.bench.error();
    g.bench.put("Enable", Variant(orv::com::toVariantBool(true)));
    g.bench.put("Frequency", Variant(std::int32_t{5}));
    host.advance(1000);
    EXPECT_FALSE(WaitReal([&] { return !bus->writes().empty() || !bus->commands().empty(); }, 200));
    EXPECT_EQ(bus->requestCount(), 0u);
}

}  // namespace
