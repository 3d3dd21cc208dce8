// Device calibration: the ADC and DAC corrections from two readings, the
// pulses that trigger them, the design-page instance alone acting, and the
// device found again by its type and number.
#include "components/daq/tests/daqtest.h"

#include <QApplication>
#include <QMenu>

#include <cmath>
#include <limits>
#include <utility>

#include "platform/dataserver/config.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// An ORV Q2 (type 15, revision 2: both of its rules apply) and an ORV M3
// with sixteen inputs; an ORV M2 (type 10) the calibration does not list.
std::string CalibrationStand() {
    std::string m3inputs;
    for (int i = 1; i <= 16; ++i)
        m3inputs += "<channel name=\"М3 " + std::to_string(i) + "\" frequency=\"1000\" calibration=\"1 0.004\"/>\n";
    return R"xml(<stand configuration="1" buffer-size="1024">
  <device type="10" number="0" name="OrvM2" serial="5" gains="1"><channel name="М2" frequency="1000"/></device>
  <device type="15" number="0" name="OrvQ2" serial="7" revision="2" gains="1 10" attenuation="1">
    <channel name="Q2 1" frequency="1000" calibration="1 0.001"/>
    <channel name="Q2 2" frequency="1000" calibration="2 0"/>
    <channel name="Q2 Г1" frequency="1000" kind="dac" calibration="1 0.002"/>
  </device>
  <device type="16" number="0" name="OrvM3" serial="9" gains="1 10">
)xml" + m3inputs +
           R"xml(    <channel name="М3 Г1" frequency="1000" kind="dac" calibration="1 0.003"/>
  </device>
</stand>)xml";
}

constexpr int kQ2 = 0, kM3 = 1;  // places in the calibration's list

struct Cal {
    double k = -1, b = -1;
};

Cal ReadCalibration(int type, bool adc, int channel) {
    Cal c;
    if (DqOpen(type, 0) != DQ_OK) return c;
    if (adc)
        DqGetCalibrDataADC(type, 0, channel, &c.k, &c.b);
    else
        DqGetCalibrDataDAC(type, 0, channel, &c.k, &c.b);
    DqClose(type, 0);
    return c;
}

void Driver(int type, const std::function<void()>& f) {
    ASSERT_EQ(DqOpen(type, 0), DQ_OK);
    f();
    DqClose(type, 0);
}

class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
    }
    void TearDown() override { EXPECT_EQ(orv::daqlib::openHandles(), 0); }

    // A calibration component with every input pin fed.
    struct Calibrator : Device {
        Calibrator(StandHost& host, int device) : Device(host, "ORVDeviceCalibration") {
            for (int pin : {1, 2, 3, 4, 6, 7, 8, 9}) bench.feed(pin);
            for (int pin : {5, 10, 11, 12}) bench.feed(pin, OUT_BOOL, VALUE_INT);
            bench.put("Device", Variant(std::int32_t{device}));
        }
        void pulse(int pin) {
            bench.pushInt(pin, 1);
            bench.pushInt(pin, 0);
        }
    };
    StandHost host{CalibrationStand()};
};

TEST_F(CalibrationTest, AdcCoefficientFollowsTheReadingsAndTheDevicesRules) {
    struct Case {
        const char* what;
        int device, type;
        double gain;
        float reference, measured, offset;
        double k, b;
    };
    const Case cases[] = {
        {"gain 1: reference over channel", kM3, 16, 1, 1000, 980, 0, 1000.0 / 980.0, 0.004},
        {"type 15 at gain 10: channel over reference", kQ2, 15, 10, 1000, 980, 0, 0.98, 0.001},
        {"type 15 keeps an offset: 0.001 + 5 mV", kQ2, 15, 1, 1000, 1000, 5, 1.0, 0.006},
        // The Part wrote 0 here; a device without an offset keeps the one it has.
        {"type 16 keeps its offset", kM3, 16, 1, 1000, 1000, 5, 1.0, 0.004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver(c.type, [&] {
            DqSetDefaultCalibrData(c.type, 0);
            double set = 0;
            DqSetAmpADC(c.type, 0, 0, c.gain, &set);
        });
        Calibrator cal(host, c.device);
        cal.bench.pushFloat(1, 1);
        cal.bench.pushFloat(2, c.reference);
        cal.bench.pushFloat(3, c.measured);
        cal.bench.pushFloat(4, c.offset);
        cal.pulse(5);
        const Cal got = ReadCalibration(c.type, true, 0);
        EXPECT_NEAR(got.k, c.k, 1e-6);
        EXPECT_NEAR(got.b, c.b, 1e-9);
    }
}

TEST_F(CalibrationTest, DacCoefficientUsesTheAttenuationRuleOfOldQ2) {
    Calibrator q2(host, kQ2);
    Driver(15, [] {
        double set = 0;
        DqSetAttenDAC(15, 0, 0, 0.5, &set);
    });
    q2.bench.pushFloat(6, 1);
    q2.bench.pushFloat(7, 1000);
    q2.bench.pushFloat(8, 980);
    q2.bench.pushFloat(9, 1);
    q2.pulse(10);
    const Cal got = ReadCalibration(15, false, 0);
    EXPECT_NEAR(got.k, 0.98, 1e-6);  // attenuated: generator over reference
    EXPECT_NEAR(got.b, 0.003, 1e-9);

    // A device without an attenuator: reference over generator, its offset kept.
    Calibrator m3(host, kM3);
    m3.bench.pushFloat(7, 1000);
    m3.bench.pushFloat(8, 980);
    m3.pulse(10);
    const Cal m3got = ReadCalibration(16, false, 0);
    EXPECT_NEAR(m3got.k, 1000.0 / 980.0, 1e-6);
    EXPECT_NEAR(m3got.b, 0.003, 1e-9);
}

// A pin acts when it turns to a value that is not 0; the readings serve one
// calibration, so a pulse without new readings corrects nothing twice.
TEST_F(CalibrationTest, OnePulseOneCorrectionAndOnlyWithNewReadings) {
    Calibrator cal(host, kM3);
    cal.bench.pushFloat(2, 1000);
    cal.bench.pushFloat(3, 500);
    cal.bench.pushInt(5, 1);
    cal.bench.pushInt(5, 1);  // still high
    cal.bench.pushInt(5, 2);
    EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataADC"), 1);
    EXPECT_NEAR(ReadCalibration(16, true, 0).k, 2.0, 1e-9);
    cal.bench.pushInt(5, 0);
    cal.bench.pushInt(5, 1);  // a new pulse, the same readings
    EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataADC"), 1);
    EXPECT_NEAR(ReadCalibration(16, true, 0).k, 2.0, 1e-9);
    cal.bench.pushInt(5, 0);
    cal.bench.pushFloat(3, 1000);  // measured again after the first correction
    cal.pulse(5);
    EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataADC"), 2);
    EXPECT_NEAR(ReadCalibration(16, true, 0).k, 2.0, 1e-9);
    // Save and reset: each on its own pulse.
    cal.bench.pushInt(11, 1);
    cal.bench.pushInt(11, 1);
    EXPECT_EQ(orv::daqlib::calls("DqSaveCalibrData"), 1);
    cal.pulse(12);
    EXPECT_EQ(orv::daqlib::calls("DqSetDefaultCalibrData"), 1);
    EXPECT_NEAR(ReadCalibration(16, true, 0).k, 1.0, 1e-9);
}

TEST_F(CalibrationTest, AZeroReadingOrOneThatIsNoNumberWritesNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [reference, measured] : {std::pair{0.0f, 980.0f}, {1000.0f, 0.0f}, {nan, 980.0f}, {1000.0f, inf}}) {
        orv::daqlib::resetCounts();
        Calibrator cal(host, kM3);
        cal.bench.pushFloat(2, reference);
        cal.bench.pushFloat(3, measured);
        cal.pulse(5);
        cal.bench.pushFloat(7, reference);
        cal.bench.pushFloat(8, measured);
        cal.pulse(10);
        EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataADC"), 0);
        EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataDAC"), 0);
    }
    EXPECT_NEAR(ReadCalibration(16, true, 0).k, 1.0, 1e-9);
}

TEST_F(CalibrationTest, ChannelIsHeldInsideTheDevicesChannels) {
    struct Case {
        float pin;
        int channel;  // 0-based, the one corrected
    };
    for (const Case c : {Case{0, 0}, Case{-3, 0}, Case{99, 15}, Case{7.9f, 6}}) {
        SCOPED_TRACE(c.pin);
        Driver(16, [] { DqSetDefaultCalibrData(16, 0); });
        Calibrator cal(host, kM3);
        cal.bench.pushFloat(1, c.pin);
        cal.bench.pushFloat(2, 2000);
        cal.pulse(5);
        for (int ch = 0; ch < 16; ++ch) EXPECT_NEAR(ReadCalibration(16, true, ch).k, ch == c.channel ? 2.0 : 1.0, 1e-9) << ch;
    }
}

TEST_F(CalibrationTest, TheOperatorPageTwinLeavesTheDeviceAlone) {
    for (bool operatorView : {true, false}) {
        orv::daqlib::resetCounts();
        ComponentBench bench("ORVDeviceCalibration", operatorView);
        ASSERT_TRUE(bench.ok()) << bench.error();
        host.serve(bench);
        bench.feed(2);
        for (int pin : {5, 11}) bench.feed(pin, OUT_BOOL, VALUE_INT);
        bench.put("Device", Variant(std::int32_t{kM3}));
        bench.pushFloat(2, 2000);
        bench.pushInt(5, 1);
        bench.pushInt(11, 1);
        EXPECT_EQ(orv::daqlib::calls("DqSaveCalibrData"), operatorView ? 0 : 1);
        EXPECT_EQ(orv::daqlib::calls("DqSetCalibrDataADC"), operatorView ? 0 : 1);
    }
}

TEST_F(CalibrationTest, MenuListsTheDevicesAndChoosesOne) {
    Calibrator cal(host, kQ2);
    orv::win::SendMessage(cal.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "OrvQ2 №7");
    EXPECT_EQ(menu->actions()[1]->text(), "OrvM3 №9");
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();
    menu->hide();
    host.advance(10);
    EXPECT_EQ(cal.bench.get("Device").to<std::int32_t>(), kM3);
}

// The project keeps the device's type and number: a device that comes
// before it in a later scan does not make the calibration act on another.
TEST_F(CalibrationTest, ReloadedProjectFindsItsDeviceByTypeAndNumber) {
    Calibrator cal(host, kM3);
    CPropertyBag bag;
    cal.control()->Save(bag);
    std::string stand = CalibrationStand();
    stand.replace(stand.find("<device type=\"15\""), 0,
                  R"(<device type="14" number="0" name="OrvQ1" serial="3"><channel name="Q1" frequency="100"/></device>)");
    auto config = orv::dataserver::parseStandConfig(stand);
    ASSERT_TRUE(config);
    ASSERT_TRUE(host.stand().reconfigure(*config));
    orv::testing::TestContainer page;
    host.serve(page);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORVDeviceCalibration", {}, &error);
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    const int at = page.add(control, bag);
    Variant v;
    page.control(at)->getProperty(page.control(at)->idOfName("Device"), v);
    EXPECT_EQ(v.to<std::int32_t>(), 2);
}

// A new component works on the first device without choosing it: the
// project keeps no type and number, and a rescan (a device came) stays with
// the device worked on wherever the list now puts it.
TEST_F(CalibrationTest, ANewComponentChoosesNoDeviceAndARescanStaysWithItsDevice) {
    Device cal(host, "ORVDeviceCalibration");
    EXPECT_EQ(cal.bench.get("Device").to<std::int32_t>(), kQ2);
    for (const char* row : {"Тип устройства", "Номер устройства"})
        EXPECT_EQ(RowMember(cal.control(), row).to<std::int32_t>(), -1) << row;

    std::string stand = CalibrationStand();
    stand.replace(stand.find("<device type=\"15\""), 0,
                  R"(<device type="14" number="0" name="OrvQ1" serial="3"><channel name="Q1" frequency="100"/></device>)");
    auto config = orv::dataserver::parseStandConfig(stand);
    ASSERT_TRUE(config);
    ASSERT_TRUE(host.stand().reconfigure(*config));
    orv::win::SendMessage(cal.control()->handle(), WM_ORV_DEVICES_ADDED, 0, 0);
    EXPECT_EQ(cal.bench.get("Device").to<std::int32_t>(), kQ2 + 1);
    EXPECT_EQ(RowMember(cal.control(), "Тип устройства").to<std::int32_t>(), -1);

    // A choice is kept by type and number.
    cal.bench.put("Device", Variant(std::int32_t{2}));
    EXPECT_EQ(RowMember(cal.control(), "Тип устройства").to<std::int32_t>(), 16);
    EXPECT_EQ(RowMember(cal.control(), "Номер устройства").to<std::int32_t>(), 0);
}

}  // namespace
