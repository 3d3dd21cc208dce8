// The resistance thermometer module S3 through its plugin: its list of S3
// modules, the channel it publishes, and calibration constants that reach
// the picked module and no other.
#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

struct S3 {
    ComponentBench bench{"ORVS3"};
    explicit S3(StandHost& host) {
        host.serve(bench);
        bench.feed(1);
        bench.feed(2);
        bench.feed(3, OUT_BOOL, VALUE_INT);
        bench.capture(4, IN_POLYSIGNAL, VALUE_INT);
    }
    bool sent(std::int32_t module, const std::string& text) const {
        const auto& s = bench.sent(4);
        return !s.empty() && s.back().value == module && s.back().text == text;
    }
};

class S3Test : public SensorTest {};

TEST_F(S3Test, ListsTheS3ModulesAndPublishesThePickedChannel) {
    S3 s3(host);
    ASSERT_TRUE(s3.bench.ok()) << s3.bench.error();
    ASSERT_TRUE(WithinPeriods(host, [&] { return s3.sent(3, "Термосопр. 1 (2);"); }, 100, 20));
    EXPECT_EQ(s3.bench.sent(4).back().valueType, VALUE_INT);

    const std::tuple<std::int32_t, std::int32_t, std::int32_t, const char*> cases[] = {
        {99, 1, 5, "Термосопр. 2 (6);"},  // beyond the list: the last entry
        {-5, 0, 3, "Термосопр. 1 (2);"},  // below: the first
        {1, 1, 5, "Термосопр. 2 (6);"}};
    for (const auto& [number, entry, module, text] : cases) {
        s3.bench.put("Number", Variant(number));
        EXPECT_EQ(s3.bench.get("Number").to<std::int32_t>().value_or(-1), entry) << number;
        ASSERT_TRUE(WithinPeriods(host, [&] { return s3.sent(module, text); }, 20, 20)) << number;
    }
    // A run switch with a ready list sends the channel again.
    s3.bench.clearSent();
    s3.bench.run();
    ASSERT_EQ(s3.bench.sent(4).size(), 1u);
    EXPECT_TRUE(s3.sent(5, "Термосопр. 2 (6);"));
}

TEST_F(S3Test, ACommittedCorrectionReachesThePickedModuleOnly) {
    S3 s3(host);
    ASSERT_TRUE(s3.bench.ok()) << s3.bench.error();
    ASSERT_TRUE(WithinPeriods(host, [&] { return s3.sent(3, "Термосопр. 1 (2);"); }, 100, 20));
    // The module holds 2.0: 1.01 on pin 1 makes 2.02 pending; nothing is written yet.
    s3.bench.pushFloat(1, 1.01f);
    s3.bench.pushFloat(2, 0.25f);
    host.advance(200);
    EXPECT_FALSE(WaitReal([&] { return !bus->writes().empty(); }, 100));

    // Another client's answer now sits in the block.
    std::string error;
    auto memory = SensorMemory::open(&error);
    ASSERT_NE(memory, nullptr) << error;
    Stopper stop;
    ModuleDescriptorSet other;
    auto read = std::async(std::launch::async, [&] { return ReadDescriptor(*memory, stop, 0, Polling{}, other); });
    ASSERT_TRUE(Finish(host, read));
    ASSERT_EQ(read.get(), Outcome::Answered);
    const auto before = bus->modules();

    s3.bench.pushInt(3, 1);
    ASSERT_TRUE(WithinPeriods(host, [&] { return !bus->writes().empty(); }, 100, 1));
    const auto writes = bus->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].moduleIndex, 3);
    EXPECT_EQ(FloatOf(writes[0].first, kRecordCalibration, 20), 2.0f * 1.01f);
    EXPECT_EQ(FloatOf(writes[0].first, kRecordCalibration, 24), 0.75f);
    const auto after = bus->modules();
    EXPECT_EQ(FloatOf(after[3].first, kRecordCalibration, 20), 2.0f * 1.01f);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != 3) {
            EXPECT_EQ(after[i].first, before[i].first) << i;
        }
    }
    // Once the module holds them, nothing more is written.
    bus->clearLogs();
    host.advance(200);
    EXPECT_FALSE(WaitReal([&] { return !bus->writes().empty(); }, 100));
}

}  // namespace
