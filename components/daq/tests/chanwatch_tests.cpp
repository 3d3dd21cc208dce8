// The change watch: in a run, what came and went on pin 1 and the current
// lists on pins 2 to 6; outside a run, nothing.
#include "components/daq/tests/daqtest.h"

#include <algorithm>

#include "platform/dataserver/config.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// Channels of the three kinds are interleaved, so a list sorted by kind shows in the results. А2
// and Г2 stand last because a test cuts the text from the А2 line to the closing tag; the
// indentation is part of what it searches for.
const char* kDevice = R"xml(  <device type="16" number="0" name="OrvM3" serial="1">
    <channel name="А1" frequency="1000"/>
    <channel name="Г1" frequency="1000" kind="dac"/>
    <channel name="В1" frequency="1000" kind="virtual"/>
    <channel name="А2" frequency="1000"/>
    <channel name="Г2" frequency="1000" kind="dac"/>
  </device>
)xml";

// Devices in more come after device, so the OrvM3 stays first in the stand and in the expected
// lists.
std::string Stand(const std::string& more = {}, const std::string& device = kDevice) {
    return "<stand configuration=\"1\" buffer-size=\"1024\">\n" + device + more + "</stand>";
}

class ChanWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        ASSERT_TRUE(watch.bench.ok()) << watch.bench.error();
        for (int pin = 1; pin <= 6; ++pin) watch.bench.capture(pin, IN_STRING, VALUE_TEXT);
        host.advance(1100);  // the first comparison of the lists
    }
    // Runs while the component still exists, so a handle it kept between two comparisons would be
    // counted.
    void TearDown() override { EXPECT_EQ(orv::daqlib::openHandles(), 0); }

    // Swaps the stand's devices and lets 1100 ms pass so that the watch compares again. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void reconfigure(const std::string& xml) {
        auto config = orv::dataserver::parseStandConfig(xml);
        ASSERT_TRUE(config);
        ASSERT_TRUE(host.stand().reconfigure(*config));
        host.advance(1100);
    }
    // All messages on pin 1 since the last clearSent, as text and value: 1 for what came, 0 for
    // what went.
    std::vector<std::pair<std::string, std::int32_t>> info() {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (const auto& c : watch.bench.sent(1)) out.emplace_back(c.text, c.value);
        return out;
    }
    // The placeholder keeps a pin that sent nothing apart from one that sent an empty list.
    std::string last(int pin) {
        const auto& sent = watch.bench.sent(pin);
        return sent.empty() ? "(nothing)" : sent.back().text;
    }

    // Must be declared before watch, whose construction uses it; it is also destroyed after it.
    StandHost host{Stand()};
    Device watch{host, "OrvChanWatch"};
};

// Each entry ends in a semicolon, and channels keep the stand's order within their kind. Pin 6
// numbers the generators: two DAC channels give 1 and 2.
TEST_F(ChanWatchTest, RunStartPublishesEveryList) {
    watch.bench.run(true);
    EXPECT_EQ(last(2), "OrvM3 №1;");
    EXPECT_EQ(last(3), "А1;А2;");
    EXPECT_EQ(last(4), "Г1;Г2;");
    EXPECT_EQ(last(5), "В1;");
    EXPECT_EQ(last(6), "Генератор 1;Генератор 2;");
    // Starting a run is no change in itself, so nothing is reported as having come.
    EXPECT_TRUE(watch.bench.sent(1).empty());
}

// The message takes its name from the type number, not from the device's own name Новое; type 25
// has no name of its own. Each pass ends on the first stand, so the next one starts from the same
// devices.
TEST_F(ChanWatchTest, ADeviceComingAndGoingIsNamedByItsType) {
    watch.bench.run(true);
    struct Case {
        int type;
        const char* name;
    };
    for (const Case c : {Case{12, "ORV M1"}, Case{25, "Неизвестное устройство"}, Case{19, "ORVM5"}}) {
        SCOPED_TRACE(c.type);
        const std::string device = "<device type=\"" + std::to_string(c.type) +
                                   "\" number=\"0\" name=\"Новое\" serial=\"3\"><channel name=\"Н1\" frequency=\"100\"/></device>\n";
        watch.bench.clearSent();
        reconfigure(Stand(device));
        const auto got = info();
        const std::pair<std::string, std::int32_t> came{std::string("Устройство ") + c.name + " №3 подключено", 1};
        // Searched for, not compared as a whole: the order and any further messages are left open.
        EXPECT_NE(std::find(got.begin(), got.end(), came), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), std::pair<std::string, std::int32_t>{"Н1 - подключен", 1}), got.end());
        watch.bench.clearSent();
        reconfigure(Stand());
        const auto gone = info();
        const std::pair<std::string, std::int32_t> went{std::string("Устройство ") + c.name + " №3 отключено", 0};
        EXPECT_NE(std::find(gone.begin(), gone.end(), went), gone.end());
        EXPECT_NE(std::find(gone.begin(), gone.end(), std::pair<std::string, std::int32_t>{"Н1 - отключен", 0}), gone.end());
    }
}

TEST_F(ChanWatchTest, ReactionFlagsFilterTheMessagesNotTheLists) {
    watch.bench.put("DACChannels", Variant(orv::com::VariantBool::False));
    watch.bench.put("Devices", Variant(orv::com::VariantBool::False));
    watch.bench.run(true);
    // Drops the lists of the run start, so the lists checked below were sent because of the
    // change.
    watch.bench.clearSent();
    // The device's last two channels go (the others keep their identifiers).
    std::string fewer = kDevice;
    fewer.erase(fewer.find("    <channel name=\"А2\""), fewer.find("  </device>") - fewer.find("    <channel name=\"А2\""));
    reconfigure(Stand(R"(<device type="17" number="0" name="OrvM4" serial="4"><channel name="М4" frequency="100"/></device>)", fewer));
    const auto got = info();
    // The ADC channels are reported; the DAC channel and the device are not.
    EXPECT_NE(std::find(got.begin(), got.end(), std::pair<std::string, std::int32_t>{"А2 - отключен", 0}), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), std::pair<std::string, std::int32_t>{"М4 - подключен", 1}), got.end());
    // Г2 did go and OrvM4 did come in this change, so their absence here is due to the two flags.
    for (const auto& [text, value] : got) {
        EXPECT_EQ(text.find("Г2"), std::string::npos) << text;
        EXPECT_EQ(text.find("Устройство"), std::string::npos) << text;
    }
    // А2 has left and М4, from the device added behind, follows А1.
    EXPECT_EQ(last(3), "А1;М4;");
    EXPECT_EQ(last(4), "Г1;");
    EXPECT_EQ(last(6), "Генератор 1;");
    EXPECT_EQ(last(2), "OrvM3 №1;OrvM4 №4;");
}

// The stand ends as it began, and each change is given its own comparison.
TEST_F(ChanWatchTest, OutsideARunChangesSayNothing) {
    reconfigure(Stand(R"(<device type="12" number="0" name="OrvM1" serial="3"><channel name="Н1" frequency="100"/></device>)"));
    reconfigure(Stand());
    for (int pin = 1; pin <= 6; ++pin) EXPECT_TRUE(watch.bench.sent(pin).empty()) << pin;
    // The next run start publishes what is there then.
    watch.bench.run(true);
    EXPECT_EQ(last(3), "А1;А2;");
    // What changed before the run is not reported later.
    EXPECT_TRUE(watch.bench.sent(1).empty());
}

// A reaction switched off is saved as the number 0.
TEST_F(ChanWatchTest, ReactionsArePersisted) {
    watch.bench.put("VirtualChannels", Variant(orv::com::VariantBool::False));
    CPropertyBag bag;
    watch.control()->Save(bag);
    const auto* e = bag.next("Реакция на виртуальный канал");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.to<std::int32_t>(), 0);
    // This flag was never set here, yet its row is saved too.
    ASSERT_NE(bag.next("Реакция на устройства"), nullptr);
}

}  // namespace
