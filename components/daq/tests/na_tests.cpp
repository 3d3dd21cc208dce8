// The ORV NA: the device frame's member that talks to devices of type 15
// and keeps its settings under version 3. A stand with an NA and an M3 of
// the same number and different lists shows which device it reads.
#include "components/daq/tests/daqtest.h"

using namespace daqtest;

namespace {

constexpr const char* kNaStand = R"xml(<stand configuration="3" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001"
          adc-rates="1000 5000 25000" adc-rate="25000" dac-rates="25000 50000" dac-rate="50000" gains="1 10 100">
    <channel name="Вибрация 1" frequency="25000"/>
  </device>
  <device type="15" number="0" name="OrvNA 5005" serial="0x5005"
          adc-rates="2000 8000 32000" adc-rate="8000" dac-rates="16000 32000" dac-rate="16000" gains="1 2 4">
    <channel name="Акустика 1" frequency="8000" gain="2"/>
    <channel name="Акустика 2" frequency="8000" gain="4"/>
  </device>
</stand>)xml";

class NaTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
    }
    void TearDown() override { EXPECT_EQ(orv::daqlib::openHandles(), 0); }
    StandHost host{std::string(kNaStand)};
};

TEST_F(NaTest, ReadsItsOwnDeviceTypeAndKeepsVersionThree) {
    Device na(host, "ORV_NA");
    ASSERT_TRUE(na.bench.ok()) << na.bench.error();
    // The rates and gains of the type-15 device, not of the M3 numbered 0 as well.
    EXPECT_EQ(na.number("FreqADC"), 8000.0);
    EXPECT_EQ(na.number("FreqDAC"), 16000.0);
    EXPECT_EQ(na.amplify(1), 2.0);
    EXPECT_EQ(na.amplify(2), 4.0);
    EXPECT_EQ(na.amplify(3), 0.0);
    const SheetSeen seen = OpenSheet(na.control());
    EXPECT_EQ(seen.title, "ORV NA - настройка параметров");
    EXPECT_EQ(seen.adcRate.items, (QStringList{"2000.000000", "8000.000000", "32000.000000"}));
    EXPECT_EQ(seen.adcRate.selected, 1);
    EXPECT_EQ(seen.gain.items, (QStringList{"1.000000", "2.000000", "4.000000"}));
    EXPECT_EQ(seen.dacRate.items, (QStringList{"16000.000000", "32000.000000"}));

    CPropertyBag bag;
    na.control()->Save(bag);
    const auto* version = bag.find(kVersionProperty);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->value.to<std::int32_t>().value_or(-1), 0x30000);
}

// A rate set through the property reaches the NA's device and no other.
TEST_F(NaTest, ARateGoesToTheTypeFifteenDevice) {
    Device na(host, "ORV_NA");
    na.bench.put("FreqADC", Variant(32000.0));
    EXPECT_EQ(na.number("FreqADC"), 32000.0);
    Device m3(host, "ORV_M3");
    EXPECT_EQ(m3.number("FreqADC"), 25000.0);
}

}  // namespace
