// The module address change through its plugin: the names and the node
// written with their pauses on the settable clock, the stand's list after
// it, and nothing written when there is nothing to change.
#include <atomic>

#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

struct ChangeNode {
    ComponentBench bench{"OrvChangeNode"};
    explicit ChangeNode(StandHost& host) {
        host.serve(bench);
        bench.capture(4, IN_STRING, VALUE_TEXT);
    }
    std::string state() const {
        const auto& s = bench.sent(4);
        return s.empty() ? std::string() : s.back().text;
    }
};

class ChangeNodeTest : public SensorTest {
protected:
    // Moves the clock 10 ms at a time until cond holds; the manual ms it took, or -1.
    // The clock moves on only once a wait that came due has woken and the bus,
    // which looks at its memory in real time, has taken the request made, so a
    // busy machine can make a pause look neither longer nor shorter.
    std::int64_t Until(const std::function<bool()>& cond, std::int64_t maxMs) {
        for (std::int64_t t = 0; t <= maxMs; t += 10) {
            if (WaitReal(cond, 1)) return t;
            WaitReal([] { return !Stopper::AnyWaitDue(); }, 2000);
            WaitReal([&] { return RequestTaken(); }, 2000);
            host.advance(10);
        }
        return -1;
    }
    bool RequestTaken() const {
        orv::sensors::SensorSharedMemory* m = bus->memory();
        return !m || std::atomic_ref<std::int32_t>(m->request.command).load(std::memory_order_acquire) == 0;
    }
    std::int64_t UntilWrites(std::size_t count, std::int64_t maxMs) {
        return Until([&] { return bus->writes().size() >= count; }, maxMs);
    }
};

TEST_F(ChangeNodeTest, WritesTheNamesAndThenTheNodeWithTheirPauses) {
    ChangeNode c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    c.bench.put("ChannelName", Variant(longName));
    c.bench.put("Channel2Name", Variant(std::string("Второй")));
    c.bench.put("SerialNum", Variant(std::int32_t{0x3c}));
    c.bench.put("CurrNode", Variant(std::int32_t{6}));
    c.bench.put("NeedNode", Variant(std::int32_t{12}));
    ASSERT_GE(UntilWrites(1, 5000), 0);
    const auto first = bus->writes()[0];
    EXPECT_EQ(first.moduleIndex, 5);
    const auto name = SensorBus::findRecord(first.first, kRecordChannel);
    ASSERT_GE(name.size(), 56u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data() + 24)), longName.substr(0, 31));

    // Each write waits its 12 s.
    const std::int64_t second = UntilWrites(2, 14000);
    EXPECT_GE(second, 11700);
    EXPECT_LE(second, 13000);
    EXPECT_EQ(c.state(), "Адрес устройства меняется");
    const std::int64_t node = UntilWrites(3, 14000);
    EXPECT_GE(node, 11700);
    EXPECT_LE(node, 13000);
    EXPECT_EQ(FieldOf(bus->writes()[2].first, kRecordDevice, 28), 12);
    // After the node's 22 s the module answers at node 12.
    ASSERT_GE(Until([&] { return c.bench.get("CurrNode").to<std::int32_t>() == 12; }, 25000), 0);
    EXPECT_TRUE(WithinPeriods(host, [&] { return c.state() == "Устройство найдено"; }, 500, 2));
    EXPECT_GE(host.position(longName.substr(0, 31) + " (12)"), 0);
    EXPECT_GE(host.position("Второй (12)"), 0);
    EXPECT_LT(host.position("Термосопр. 2 (6)"), 0);
    // Done: nothing more is written.
    const std::size_t writes = bus->writes().size();
    RunClock(host, 5000);
    EXPECT_EQ(bus->writes().size(), writes);
}

TEST_F(ChangeNodeTest, NothingIsWrittenWithoutAChangeOrWithoutAWantedNode) {
    ChangeNode c(host);
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    c.bench.put("SerialNum", Variant(std::int32_t{0x3c}));
    c.bench.put("CurrNode", Variant(std::int32_t{6}));
    // NeedNode 0: nothing is searched.
    RunClock(host, 5000);
    EXPECT_EQ(bus->requestCount(), 0u);
    EXPECT_EQ(c.state(), "Устройство не найдено");
    // The wanted node is the current one: found, and nothing written.
    c.bench.put("NeedNode", Variant(std::int32_t{6}));
    ASSERT_TRUE(WithinPeriods(host, [&] { return c.state() == "Устройство найдено"; }, 500, 10));
    RunClock(host, 6000);
    EXPECT_TRUE(bus->writes().empty());
    EXPECT_EQ(c.state(), "Устройство найдено");
}

}  // namespace
