// The generic device component: the scan over every type and number, the
// chosen device kept by type and number, the enabled-input channel names,
// the DAC attenuation and the ICP supply through the data server.
#include "components/daq/tests/daqtest.h"

#include "platform/dataserver/config.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// The stand's own order puts the ORV M3 first and the ICP device (type 10)
// second; the scan, by type code, puts the type-10 device first.
const char* kScanStand = R"xml(<stand configuration="1" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1" serial="11" adc-rates="1000 5000" gains="1 10">
    <channel name="М3-0 вход 1" frequency="5000"/>
  </device>
  <device type="10" number="0" name="OrvM2 0" serial="20" icp="true" adc-rates="1000 25000" adc-rate="25000"
          dac-rates="25000 50000" dac-rate="50000" gains="1 10 100" attenuation="1">
    <channel name="Вход 1" frequency="25000"/>
    <channel name="Вход 2" frequency="25000" enabled="false" gain="10"/>
    <channel name="Вход 3" frequency="25000"/>
    <channel name="Генератор 1" frequency="50000" kind="dac"/>
    <channel name="Генератор 2" frequency="50000" kind="dac"/>
  </device>
  <device type="16" number="1" name="OrvM3 2" serial="12" adc-rates="1000 5000" gains="1 10">
    <channel name="М3-1 вход 1" frequency="5000"/>
  </device>
  <device type="16" number="3" name="OrvM3 4" serial="14" gains="1"><channel name="М3-3" frequency="1000"/></device>
  <device type="16" number="70" name="OrvM3 71" serial="81" gains="1"><channel name="М3-70" frequency="1000"/></device>
</stand>)xml";

class OrvDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
    }
    void TearDown() override { EXPECT_EQ(orv::daqlib::openHandles(), 0); }
    // The names the settings sheet lists.
    QStringList listed(Device& d) { return OpenSheet(d.control()).device.items; }
    StandHost host{kScanStand};
};

TEST_F(OrvDeviceTest, ScanFindsEveryTypeInOrderAndProbesPastTheGapOnlyFrom67) {
    Device d(host, "OrvDevice");
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    // Numbers 0 and 1 and 70 of type 16 are found; 3 lies behind the gap at 2.
    EXPECT_EQ(listed(d), (QStringList{"OrvM2 0 №20", "OrvM3 1 №11", "OrvM3 2 №12", "OrvM3 71 №81"}));
    const SheetSeen seen = OpenSheet(d.control());
    EXPECT_EQ(seen.title, "Параметры устройства");
    EXPECT_EQ(seen.device.selected, 0);
    EXPECT_EQ(seen.adcRate.items, (QStringList{"1000.000000", "25000.000000"}));
    EXPECT_EQ(seen.adcRate.selected, 1);
    EXPECT_EQ(seen.channel.items, (QStringList{"1", "2", "3"}));
}

TEST_F(OrvDeviceTest, DeviceIsHeldInsideTheList) {
    Device d(host, "OrvDevice");
    struct Case {
        std::int32_t put;
        std::int32_t chosen;
    };
    for (const Case c : {Case{2, 2}, Case{4, 3}, Case{1000, 3}, Case{-1, 0}, Case{-1000, 0}}) {
        d.bench.put("Device", Variant(c.put));
        EXPECT_EQ(d.bench.get("Device").to<std::int32_t>(), c.chosen) << c.put;
    }
    d.bench.put("Device", Variant(std::int32_t{2}));
    EXPECT_EQ(d.number("FreqADC"), 1000.0);
    EXPECT_TRUE(d.control()->IsModified());
}

TEST_F(OrvDeviceTest, DisabledInputGivesAnEmptyNameAndEnabledOnesAreCountedAmongTheEnabled) {
    Device d(host, "OrvDevice");
    d.bench.feed(1);
    d.bench.capture(7);
    d.bench.capture(10, IN_POLYSIGNAL, VALUE_TEXT2);
    struct Case {
        float channel;
        const char* name;  // null: nothing sent
        float gain;
    };
    // Input 2 is switched off in the device: input 3 is the second enabled
    // one, so it names the device's second channel of the data server.
    const Case cases[] = {{1, "Вход 1;", 1}, {2, "", 10}, {3, "Вход 2;", 1}, {4, nullptr, 0}, {0, nullptr, 0}};
    for (const Case& c : cases) {
        d.bench.clearSent();
        d.bench.pushFloat(1, c.channel);
        if (!c.name) {
            EXPECT_TRUE(d.bench.sent(10).empty()) << c.channel;
            EXPECT_TRUE(d.bench.sent(7).empty()) << c.channel;
            continue;
        }
        ASSERT_EQ(d.bench.sent(10).size(), 1u) << c.channel;
        EXPECT_EQ(d.bench.sent(10)[0].text, c.name);
        EXPECT_EQ(d.bench.sent(10)[0].valueType, VALUE_TEXT2);
        EXPECT_EQ(d.bench.lastFloat(7), c.gain) << c.channel;
    }
}

TEST_F(OrvDeviceTest, AttenuationIsSetPerDacChannelAndSentOnlyWithSoftwareAttenuation) {
    Device d(host, "OrvDevice");  // the ORV M2 has it
    d.bench.feed(11);
    d.bench.feed(12);
    d.bench.capture(13);
    d.bench.pushFloat(11, 2);
    EXPECT_EQ(d.bench.lastFloat(13), 1.0f);
    d.bench.pushFloat(12, 0.25f);
    EXPECT_EQ(d.bench.lastFloat(13), 0.25f);
    const Variant channel(std::int32_t{2});
    Variant v;
    d.control()->invoke(d.control()->idOfName("Atten"), orv::com::DISPATCH_PROPERTYGET, {&channel, 1}, &v);
    EXPECT_EQ(v.to<double>(), 0.25);

    // An ORV M3 has no attenuator: pin 13 stays silent.
    Device m3(host, "OrvDevice");
    m3.bench.put("Device", Variant(std::int32_t{1}));
    m3.bench.feed(11);
    m3.bench.feed(12);
    m3.bench.capture(13);
    m3.bench.pushFloat(11, 1);
    m3.bench.pushFloat(12, 0.5f);
    EXPECT_TRUE(m3.bench.sent(13).empty());
}

TEST_F(OrvDeviceTest, IcpPinSwitchesTheChannelOfTheDeviceWhereTheServerListsIt) {
    Device d(host, "OrvDevice");  // the ORV M2: first of the scan, second of the server
    d.bench.feed(1);
    d.bench.feed(14, OUT_BOOL, VALUE_FLOAT);
    d.bench.pushFloat(1, 3);
    d.bench.pushFloat(14, 1.0f);
    EXPECT_EQ(host.stand().icpMode(1, 2), 2);
    EXPECT_EQ(host.stand().icpMode(0, 2), -1);  // the ORV M3 at the server's first place has one channel
    EXPECT_EQ(host.stand().icpMode(0, 0), 0);
    d.bench.pushFloat(14, 0.0f);
    EXPECT_EQ(host.stand().icpMode(1, 2), 0);
    // A device without an ICP supply sends nothing.
    d.bench.put("Device", Variant(std::int32_t{1}));
    d.bench.pushFloat(1, 1);
    d.bench.pushFloat(14, 1.0f);
    EXPECT_EQ(host.stand().icpMode(0, 0), 0);
}

TEST_F(OrvDeviceTest, RunSendsTheNameRatesAndChannelCount) {
    Device d(host, "OrvDevice");
    d.bench.capture(6, IN_STRING, VALUE_TEXT);
    for (int pin : {8, 9, 15}) d.bench.capture(pin);
    d.bench.run(true);
    host.advance(200);
    ASSERT_EQ(d.bench.sent(6).size(), 1u);
    EXPECT_EQ(d.bench.sent(6)[0].text, "OrvM2 0 №20" + d.text("sHelpString"));
    EXPECT_EQ(d.bench.lastFloat(8), 25000.0f);
    EXPECT_EQ(d.bench.lastFloat(9), 50000.0f);
    EXPECT_EQ(d.bench.lastFloat(15), 3.0f);
    // The switch to edit sends nothing.
    d.bench.clearSent();
    d.bench.run(false);
    host.advance(200);
    EXPECT_TRUE(d.bench.sent(6).empty());
}

TEST_F(OrvDeviceTest, RatePinsAndGainActOnTheChosenDevice) {
    Device d(host, "OrvDevice");
    d.bench.feed(1);
    d.bench.feed(2);
    d.bench.feed(3);
    d.bench.feed(4);
    for (int pin : {7, 8, 9}) d.bench.capture(pin);
    d.bench.pushFloat(3, 900.0f);
    d.bench.pushFloat(4, 26000.0f);
    d.bench.pushFloat(1, 3);
    d.bench.pushFloat(2, 100.0f);
    EXPECT_EQ(d.bench.lastFloat(8), 1000.0f);
    EXPECT_EQ(d.bench.lastFloat(9), 25000.0f);
    EXPECT_EQ(d.bench.lastFloat(7), 100.0f);
    EXPECT_EQ(d.amplify(3), 100.0);
    EXPECT_EQ(d.amplify(4), 0.0);
}

// The chosen device is found again by its type and number when the scan
// order changed between save and load; when it is gone its place counts.
TEST_F(OrvDeviceTest, ReloadedProjectFindsItsDeviceByTypeAndNumber) {
    Device d(host, "OrvDevice");
    d.bench.put("Device", Variant(std::int32_t{2}));  // the ORV M3 number 1
    CPropertyBag bag;
    d.control()->Save(bag);

    auto load = [&] {
        orv::testing::TestContainer page;
        host.serve(page);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary("OrvDevice", {}, &error);
        auto control = ::createControl(clsid, &error);
        EXPECT_TRUE(control) << error;
        CPropertyBag copy = bag;
        const int at = page.add(control, copy);
        Variant v;
        page.control(at)->getProperty(page.control(at)->idOfName("Device"), v);
        return v.to<std::int32_t>().value_or(-1);
    };
    // A second ORV M2 comes first now: the M3 number 1 stands third.
    std::string stand = kScanStand;
    stand.replace(stand.find("<device type=\"16\" number=\"0\""), 0,
                  R"(<device type="0" number="0" name="OrvL1" serial="1"><channel name="L1" frequency="100"/></device>)");
    auto moved = orv::dataserver::parseStandConfig(stand);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(host.stand().reconfigure(*moved));
    EXPECT_EQ(load(), 3);
    // The ORV M3 number 1 gone: the saved place is kept.
    std::string without = kScanStand;
    const auto at = without.find("<device type=\"16\" number=\"1\"");
    without.erase(at, without.find("</device>", at) + 9 - at);
    auto gone = orv::dataserver::parseStandConfig(without);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(host.stand().reconfigure(*gone));
    EXPECT_EQ(load(), 2);
}

// A new component works on the first device without choosing it: the
// project keeps no type and number, and a scan on the load pin stays with
// the device worked on wherever the scan now puts it.
TEST_F(OrvDeviceTest, ANewComponentChoosesNoDeviceAndAScanStaysWithItsDevice) {
    Device d(host, "OrvDevice");
    EXPECT_EQ(d.bench.get("Device").to<std::int32_t>(), 0);  // the ORV M2
    for (const char* row : {"Тип выбранного устройства", "Номер выбранного устройства"})
        EXPECT_EQ(RowMember(d.control(), row).to<std::int32_t>(), -1) << row;

    std::string stand = kScanStand;
    stand.replace(stand.find("<device type=\"16\" number=\"0\""), 0,
                  R"(<device type="0" number="0" name="OrvL1" serial="1"><channel name="L1" frequency="100"/></device>)");
    auto moved = orv::dataserver::parseStandConfig(stand);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(host.stand().reconfigure(*moved));
    d.bench.feed(5, OUT_BOOL, VALUE_INT);
    d.bench.pushInt(5, 1);
    EXPECT_EQ(d.bench.get("Device").to<std::int32_t>(), 1);
    EXPECT_EQ(RowMember(d.control(), "Тип выбранного устройства").to<std::int32_t>(), -1);
}

TEST_F(OrvDeviceTest, WithoutDevicesOnlyTheLoadPinActs) {
    orv::daqlib::Faults f;
    f.openFails = true;
    for (auto [type, number] : {std::pair{16, 0}, {10, 0}, {16, 1}, {16, 70}}) orv::daqlib::setFaults(type, number, f);
    Device d(host, "OrvDevice");
    for (int pin : {1, 3, 11}) d.bench.feed(pin);
    d.bench.feed(5, OUT_BOOL, VALUE_INT);
    for (int pin : {7, 8, 13}) d.bench.capture(pin);
    d.bench.pushFloat(1, 1);
    d.bench.pushFloat(3, 1000);
    d.bench.pushFloat(11, 1);
    EXPECT_TRUE(d.bench.sent(7).empty());
    EXPECT_TRUE(d.bench.sent(8).empty());
    EXPECT_TRUE(d.bench.sent(13).empty());
    EXPECT_EQ(d.number("FreqADC"), 0.0);
    EXPECT_EQ(d.bench.get("Device").to<std::int32_t>(), 0);
    // The devices come back: pin 5 scans again.
    orv::daqlib::clearFaults();
    d.bench.pushInt(5, 1);
    EXPECT_EQ(d.number("FreqADC"), 25000.0);
}

}  // namespace
