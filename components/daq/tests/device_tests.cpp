// The device frame, through the ORV M3, M2 and M4 libraries: lists read back
// from the device, the pins, the gain search, the serial number and the sheet.
#include "components/daq/tests/daqtest.h"

#include "platform/dataserver/driver.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// Adds nothing to DaqTest but the suite's name. Each test gets a fresh stand, cleared faults and
// counts, and a check at its end that no device is left open.
class DeviceTest : public DaqTest {};

// The values come from the stand: the first OrvM3 runs at 25000 and 50000 Hz, and its second
// channel has gain 10.
TEST_F(DeviceTest, PlacedComponentReadsItsDeviceBack) {
    Device m3(host, "ORV_M3");
    ASSERT_TRUE(m3.bench.ok()) << m3.bench.error();
    EXPECT_EQ(m3.number("FreqADC"), 25000.0);
    EXPECT_EQ(m3.number("FreqDAC"), 50000.0);
    EXPECT_EQ(m3.amplify(1), 1.0);
    EXPECT_EQ(m3.amplify(2), 10.0);
    // Outside 1 .. channel count a gain reads 0.
    EXPECT_EQ(m3.amplify(0), 0.0);
    // The device's third channel is a DAC channel, so it does not count: the inputs end at 2.
    EXPECT_EQ(m3.amplify(3), 0.0);
}

TEST_F(DeviceTest, ChannelPinSendsTheGainAndTheServerChannelName) {
    Device m3(host, "ORV_M3");
    m3.bench.feed(1);
    m3.bench.capture(6);
    m3.bench.capture(9, IN_SIGNAL, VALUE_TEXT2);
    // The range is 1 to 2 here; a channel outside it sends neither gain nor name.
    for (float channel : {0.0f, -1.0f, 3.0f, 1e9f}) {
        m3.bench.pushFloat(1, channel);
        EXPECT_TRUE(m3.bench.sent(6).empty()) << channel;
        EXPECT_TRUE(m3.bench.sent(9).empty()) << channel;
    }
    // Channel 2 sends one value on each pin: its gain of 10 and its name, closed by a semicolon.
    m3.bench.pushFloat(1, 2.0f);
    ASSERT_EQ(m3.bench.sent(6).size(), 1u);
    EXPECT_EQ(m3.bench.sent(6)[0].asFloat(), 10.0f);
    ASSERT_EQ(m3.bench.sent(9).size(), 1u);
    EXPECT_EQ(m3.bench.sent(9)[0].text, "Вибрация 2;");
    EXPECT_EQ(m3.bench.sent(9)[0].valueType, VALUE_TEXT2);
}

TEST_F(DeviceTest, RatePinsSetTheDeviceAndSendWhatItTook) {
    Device m3(host, "ORV_M3");
    m3.bench.feed(3);
    m3.bench.feed(4);
    m3.bench.capture(7);
    m3.bench.capture(8);
    m3.bench.pushFloat(3, 4000.0f);  // the device takes its nearest rate
    m3.bench.pushFloat(4, 25000.0f);
    // 4000 lies 1000 from 5000 and 3000 from 1000, so 5000 is the rate taken and sent.
    EXPECT_EQ(m3.bench.lastFloat(7), 5000.0f);
    EXPECT_EQ(m3.bench.lastFloat(8), 25000.0f);
    // A rate the device refuses leaves the index where it was.
    m3.bench.pushFloat(3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m3.bench.lastFloat(7), 5000.0f);
}

TEST_F(DeviceTest, ListsEndAtOneEntryAndARateOffTheListChangesNoIndex) {
    Device m2(host, "ORV_M2");
    // The M2's gain list is one entry; its rate of 30000 Hz is on no list, so the index stays at 0.
    EXPECT_EQ(m2.number("FreqADC"), 1000.0);
    const SheetSeen seen = OpenSheet(m2.control());
    EXPECT_EQ(seen.gain.items, QStringList{"5.000000"});
    EXPECT_EQ(seen.adcRate.items, (QStringList{"1000.000000", "5000.000000", "25000.000000"}));
    // The sheet shows the same entry 0 that FreqADC reads, though the device runs at 30000 Hz.
    EXPECT_EQ(seen.adcRate.selected, 0);
}

TEST_F(DeviceTest, GainMatchesWithinTheToleranceAndGivesUpOnADeviceThatNeverSettles) {
    // One gain of 10 asked of channel 1, which stands at 1. The factor scales what the device
    // answers; tries counts the calls of DqSetAmpADC.
    struct Case {
        const char* deliverable;
        int type;
        double factor;
        bool neverSettles;
        double gain;  // what Amplify(1) reads afterwards
        int tries;
    };
    const Case cases[] = {
        {"ORV_M3", 16, 1.03, false, 10.0, 1},   // 10.3 is within 5 % of 10
        {"ORV_M3", 16, 1.15, false, 1.0, 10},   // 11.5 is not: asked 10 times, the index stays
        {"ORV_M3", 16, 1.0, true, 1.0, 10},     // never settles: 10 tries, then it gives up
        {"ORV_M1", 12, 1.15, false, 10.0, 1},   // the M1 takes 20 %
    };
    for (const Case& c : cases) {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        Device d(host, c.deliverable);
        orv::daqlib::Faults f;
        f.gainFactor = c.factor;
        f.gainNeverSettles = c.neverSettles;
        // Set only once the component is placed, so that it has read its lists from a device
        // without faults.
        orv::daqlib::setFaults(c.type, 0, f);
        // A second reset, so that calls made while placing the component do not count as tries.
        orv::daqlib::resetCounts();
        d.setAmplify(1, 10.0);
        EXPECT_EQ(orv::daqlib::calls("DqSetAmpADC"), c.tries) << c.deliverable << " " << c.factor;
        EXPECT_EQ(d.amplify(1), c.gain) << c.deliverable << " " << c.factor;
        // Holds in every case, also where the gain was not matched and the index stayed.
        EXPECT_TRUE(d.control()->IsModified());
    }
}

// Pin 1 must come first: the gain pin carries no channel and acts on the one chosen last. Channel
// 1 keeps its gain of 1.
TEST_F(DeviceTest, GainPinSetsTheCurrentChannel) {
    Device m3(host, "ORV_M3");
    m3.bench.feed(1);
    m3.bench.feed(2);
    m3.bench.capture(6);
    m3.bench.pushFloat(1, 2.0f);
    m3.bench.pushFloat(2, 100.0f);
    EXPECT_EQ(m3.bench.lastFloat(6), 100.0f);
    EXPECT_EQ(m3.amplify(2), 100.0);
    EXPECT_EQ(m3.amplify(1), 1.0);
}

TEST_F(DeviceTest, SerialReachesPinFiveOnlyWhileRunning) {
    Device m3(host, "ORV_M3");
    m3.bench.feed(10, OUT_SIGNAL, VALUE_INT);
    m3.bench.capture(5);
    m3.bench.pushInt(10, 1);
    host.advance(300);
    // The request on pin 10 came outside a run, so even after 300 ms nothing is sent.
    EXPECT_TRUE(m3.bench.sent(5).empty());
    m3.bench.run(true);
    host.advance(300);
    // In the run the serial number is sent once; 0x1001 is 4097, which a float holds exactly.
    ASSERT_EQ(m3.bench.sent(5).size(), 1u);
    EXPECT_EQ(m3.bench.sent(5)[0].asFloat(), float(0x1001));
    m3.bench.run(false);
    host.advance(300);
    // The count still includes the value from the run; leaving the run adds none.
    EXPECT_EQ(m3.bench.sent(5).size(), 1u);
}

TEST_F(DeviceTest, NbNcReadsTheSerialOnlyAtTheSwitchToRun) {
    Device nc(host, "OrvAmpADC");
    nc.bench.run(true);
    nc.bench.run(false);
    // No time passes between the two switches, so the read of the first is still pending. Counting
    // starts here and sees only what the timer does.
    orv::daqlib::resetCounts();
    host.advance(300);
    // The switch to edit started no read: the timer of the switch to run was restarted by nothing.
    EXPECT_EQ(orv::daqlib::calls("DqOpen"), 1);  // the one of the switch to run
}

TEST_F(DeviceTest, ResetPinRereadsTheLists) {
    Device m3(host, "ORV_M3");
    // Someone else sets the device.
    ASSERT_EQ(DqOpen(16, 0), DQ_OK);
    double set = 0;
    DqSetFreqADC(16, 0, 1000, &set);
    // The driver counts channels from 0, so this is the channel Amplify calls 1.
    DqSetAmpADC(16, 0, 0, 100, &set);
    DqClose(16, 0);
    // The component answers from what it read last and does not notice the change until pin 10
    // makes it read again.
    EXPECT_EQ(m3.number("FreqADC"), 25000.0);
    m3.bench.feed(10, OUT_SIGNAL, VALUE_INT);
    // A value of 0 is enough to trigger the reading.
    m3.bench.pushInt(10, 0);
    EXPECT_EQ(m3.number("FreqADC"), 1000.0);
    EXPECT_EQ(m3.amplify(1), 100.0);
}

TEST_F(DeviceTest, ADeviceThatDoesNotOpenLeavesEverythingAlone) {
    Device m3(host, "ORV_M3");
    orv::daqlib::Faults f;
    f.openFails = true;
    // Set after placing, so the component starts with good lists and only later calls meet a
    // device that does not open.
    orv::daqlib::setFaults(16, 0, f);
    m3.bench.feed(1);
    m3.bench.feed(3);
    m3.bench.feed(10, OUT_SIGNAL, VALUE_INT);
    m3.bench.capture(6);
    m3.bench.capture(7);
    m3.bench.pushFloat(3, 1000.0f);  // the rate it runs at is sent again
    EXPECT_EQ(m3.bench.lastFloat(7), 25000.0f);
    m3.bench.clearSent();
    m3.bench.pushInt(10, 1);  // the lists go empty
    m3.bench.pushFloat(1, 1.0f);
    m3.bench.pushFloat(3, 1000.0f);
    EXPECT_TRUE(m3.bench.sent(6).empty());
    EXPECT_TRUE(m3.bench.sent(7).empty());
    // With an empty list there is no entry to read, so rate and gain are 0.
    EXPECT_EQ(m3.number("FreqADC"), 0.0);
    EXPECT_EQ(m3.amplify(1), 0.0);
}

TEST_F(DeviceTest, ListReadsEndWithinBounds) {
    struct Case {
        orv::daqlib::Faults faults;
        int entries;
    };
    // The device's lists have three entries each, so 100 is where the reading stops by itself.
    // When entry 1 fails, entry 0 is kept, which leaves one.
    orv::daqlib::Faults endless;
    endless.listsNeverEnd = true;
    orv::daqlib::Faults failing;
    failing.listFailsAtEntry = 1;
    for (const Case& c : {Case{endless, 100}, Case{failing, 1}}) {
        // Must precede the component, which reads the lists as it is placed. The second pass
        // replaces the faults of the first.
        orv::daqlib::setFaults(16, 0, c.faults);
        Device m3(host, "ORV_M3");
        const SheetSeen seen = OpenSheet(m3.control());
        EXPECT_EQ(seen.adcRate.items.size(), c.entries);
        EXPECT_EQ(seen.gain.items.size(), c.entries);
    }
}

TEST_F(DeviceTest, SheetShowsTheDevicesAndClosesEveryOneItOpens) {
    Device m3(host, "ORV_M3");
    const SheetSeen seen = OpenSheet(m3.control());
    EXPECT_EQ(seen.title, "ORV M3 - настройка параметров");
    // Only the devices of the component's own type are listed, not the M2 and M1 of the stand. The
    // serial numbers show in decimal: 0x1001 is 4097.
    EXPECT_EQ(seen.device.items, (QStringList{"OrvM3 1001 №4097", "OrvM3 1002 №4098"}));
    EXPECT_EQ(seen.device.selected, 0);
    // Positions count from 0: entry 2 is 25000 Hz, and the DAC's entry 1 is 50000 Hz.
    EXPECT_EQ(seen.adcRate.selected, 2);
    EXPECT_EQ(seen.dacRate.items, (QStringList{"25000.000000", "50000.000000"}));
    EXPECT_EQ(seen.dacRate.selected, 1);
    EXPECT_EQ(seen.channel.items, (QStringList{"1", "2"}));
    EXPECT_EQ(seen.gain.selected, 0);
    // Checked right after the sheet closes, before anything else could close a device.
    EXPECT_EQ(orv::daqlib::openHandles(), 0);
}

TEST_F(DeviceTest, SheetChannelShowsItsGainAndADeviceChoiceIsKept) {
    Device m3(host, "ORV_M3");
    // The sheet is read after these steps, so what is recorded belongs to the second device.
    const SheetSeen seen = OpenSheet(m3.control(), [](QDialog& d) {
        Choose(d, "channel", 1);
        EXPECT_EQ(Read(d, "gain").selected, 1);  // channel 2 runs at 10
        Choose(d, "device", 1);
    });
    EXPECT_EQ(seen.device.selected, 1);
    EXPECT_EQ(seen.adcRate.items, (QStringList{"2000.000000", "4000.000000"}));
    // The second device offers 1, 2, 4 and 8 and its channel runs at 4, which is entry 2.
    EXPECT_EQ(seen.gain.selected, 2);
    // The component itself has moved to the chosen device, and the project saves its number.
    EXPECT_EQ(m3.amplify(1), 4.0);
    CPropertyBag bag;
    m3.control()->Save(bag);
    const auto* e = bag.next("Номер сигнального процессора");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.to<std::int32_t>(), 1);
}

// The stand has no M4. The sheet opens all the same, with its title and empty lists.
TEST_F(DeviceTest, SheetOfAModelWithoutADeviceIsEmpty) {
    Device m4(host, "ORV_M4");
    const SheetSeen seen = OpenSheet(m4.control());
    EXPECT_EQ(seen.title, "ORV M4 - настройка параметров");
    EXPECT_TRUE(seen.device.items.isEmpty());
    EXPECT_TRUE(seen.adcRate.items.isEmpty());
    EXPECT_TRUE(seen.dacRate.items.isEmpty());
    EXPECT_TRUE(seen.gain.items.isEmpty());
    EXPECT_TRUE(seen.channel.items.isEmpty());
}

// The title says ORV NC although the library is called OrvAmpADC.
TEST_F(DeviceTest, NbNcSheetNamesTheNc) {
    Device nc(host, "OrvAmpADC");
    EXPECT_EQ(OpenSheet(nc.control()).title, "ORV NC - настройка параметров");
}

TEST_F(DeviceTest, ReloadedDeviceNumberReadsThatDevice) {
    Device m3(host, "ORV_M3");
    OpenSheet(m3.control(), [](QDialog& d) { Choose(d, "device", 1); });
    CPropertyBag bag;
    m3.control()->Save(bag);
    orv::testing::TestContainer page;
    host.serve(page);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORV_M3", {}, &error);
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    // The new component gets its device number from the bag alone.
    const int at = page.add(control, bag);
    Variant v;
    page.control(at)->getProperty(page.control(at)->idOfName("FreqADC"), v);
    // Only the second OrvM3 has 2000 Hz on its list; the first offers 1000, 5000 and 25000.
    EXPECT_EQ(v.to<double>(), 2000.0);
}

// The Server control and the driver library reach one digital port.
TEST_F(DeviceTest, DriverAndServerShareTheDigitalPort) {
    ASSERT_EQ(DqOpen(16, 0), DQ_OK);
    EXPECT_EQ(DqSetDigOutEnable(16, 0, 0x0F), DQ_OK);
    EXPECT_EQ(DqSetDigOutput(16, 0, 0x1A5), DQ_OK);  // 8 lines: 0xA5 stays
    auto session = host.stand().openSession();
    ASSERT_EQ(session->connect(), 0);
    // The output reads back whole, although only the lower four lines are enabled.
    EXPECT_EQ(session->getDigOutput(0), 0xA5);
    EXPECT_EQ(session->getDigOutEnable(0), 0x0F);
    host.stand().setDigitalInput(0, 0xF0);
    int bits = 0;
    EXPECT_EQ(DqGetDigInput(16, 0, &bits), DQ_OK);
    // The enabled lower lines give 0x05 from the output 0xA5, the upper four give 0xF0 from the
    // input: 0xF5 together.
    EXPECT_EQ(bits, 0xF5);
    EXPECT_EQ(DqClose(16, 0), DQ_OK);
    // Without an open a call is refused.
    EXPECT_EQ(DqGetDigInput(16, 0, &bits), DQ_NOT_OPEN);
    // The stand has numbers 0 and 1 of this type. The refused open leaves no handle to close.
    EXPECT_EQ(DqOpen(16, 7), DQ_NO_DEVICE);
}

}  // namespace
