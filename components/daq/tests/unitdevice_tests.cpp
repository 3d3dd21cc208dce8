// The device front-ends on Unit programs: GPS synchronisation, the cable
// test, the relay block and the calibrator, each with its program running
// against a stand of the test's own.
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "components/daq/tests/daqtest.h"
#include "platform/dataserver/driver.h"
#include "platform/registry/store.h"
#include "platform/unit/programs/relays.h"

using namespace daqtest;
using namespace orv::proto;
namespace fs = std::filesystem;

namespace {

// The serial 0x2002 is 8194 in decimal, the number by which the tests find the M2 in port and
// module lists. Its eleven gps values stand in the order of the GPS component's output pins. The
// M2's two channels come first, so the M3's first channel is number 3 when the channels are
// counted over both devices.
const char* const kDeviceStand = R"xml(<stand configuration="8" buffer-size="1024">
  <device type="10" number="1" name="OrvM2 2002" serial="0x2002" uart="true"
          gps="2013 2 15 13 45 30 55.75 37.62 0 9 0">
    <net a="Разъём-X1:конт01" b="Разъём-X2:конт01" resistance="0.25" insulation="800"/>
    <net a="Разъём-X1:конт02" b="Разъём-X2:конт02" resistance="3" insulation="0.5"/>
    <channel name="Давление" frequency="1000"/>
    <channel name="Температура" frequency="10"/>
  </device>
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" frequency="1000"/>
    <channel name="Генератор 1" frequency="1000" kind="dac"/>
  </device>
</stand>)xml";

// The fallback is a number no test expects, so a value that does not convert fails its comparison
// instead of passing as 0.
std::int32_t AsInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }
std::string AsText(const Variant& v) { return v.to<std::string>().value_or("?"); }

// The last saved entry of that name.
Variant Saved(COleControl* c, const std::string& name) {
    // The loop runs on past a match because a bag may hold several entries of one name; the later
    // one wins.
    CPropertyBag bag;
    c->Save(bag);
    Variant v;
    for (const auto& e : bag.entries())
        if (e.name == name) v = e.value;
    return v;
}

// A component made again from a bag, on a page the host serves or not.
struct Reloaded {
    // The page belongs to this object and lives as long as it. The index stays -1 when no control
    // could be made from the class id.
    orv::testing::TestContainer page;
    int index = -1;
    Reloaded(const std::string& library, CPropertyBag bag) {
        const std::string clsid = orv::testing::registerComponentLibrary(library, {}, nullptr);
        if (auto control = ::createControl(clsid, nullptr)) index = page.add(control, bag);
    }
    COleControl* control() const { return page.control(index); }
    Variant get(const std::string& name) const {
        Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

// The base of the device tests. The host is built from the stand before SetUp runs, so a stand
// that failed to load shows there as host.ok() being false. Relay states are reached through free
// functions and not through the host, which is why each test begins by resetting them.
class UnitDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        orv::unit::ResetRelayStates();
    }
    // The parameters a component's program got (SetParameter), in order.
    static std::vector<std::string> Params(COleControl* c) {
        // Comparing with rfind at position 0 is a prefix test. The space in the prefix matters: "8
        // 3 1" is taken, while a line such as "80 1" is not. Lines beginning with "12 " are kept
        // as well, so a test sees where they fall among the parameters.
        std::vector<std::string> out;
        for (const auto& l : StandHost::unitLog(c))
            if (l.rfind("8 ", 0) == 0 || l.rfind("12 ", 0) == 0) out.push_back(l);
        return out;
    }
    static bool Logged(COleControl* c, const std::string& line) {
        const auto log = StandHost::unitLog(c);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    StandHost host{kDeviceStand};
};

// ---- GPS synchronisation --------------------------------------------------------------------

// Pseudo-terminal pairs as serial ports: COM1 and COM3 open, the others name no device.
class GpsTest : public UnitDeviceTest {
protected:
    void SetUp() override {
        UnitDeviceTest::SetUp();
        // All nine names first get a path that does not exist; the next loop then replaces COM1
        // and COM3. The port lists therefore do not depend on the serial ports of the machine that
        // runs the test.
        for (int n = 1; n <= 9; ++n) profile.writeString("Ports", "COM" + std::to_string(n), "/nonexistent/tty" + std::to_string(n));
        // openpty writes the slave's path into name, and that path becomes the port. The fixture
        // keeps both ends open until TearDown, so the path stays valid while a component uses it.
        for (auto [n, pty] : {std::pair{1, &one}, {3, &three}}) {
            char name[256] = {};
            ASSERT_EQ(openpty(&pty->master, &pty->slave, name, nullptr, nullptr), 0);
            profile.writeString("Ports", "COM" + std::to_string(n), name);
        }
    }
    void TearDown() override {
        for (auto* pty : {&one, &three}) {
            close(pty->master);
            close(pty->slave);
        }
    }
    // -1 marks an end that was not opened. If SetUp stops halfway, TearDown still calls close on
    // it, which merely fails.
    struct Pty {
        int master = -1, slave = -1;
    } one, three;
    orv::registry::Profile profile;
};

TEST_F(GpsTest, SpeedTextsAndPortLists) {
    Device gps(host, "OrvGPS");
    ASSERT_TRUE(gps.bench.ok()) << gps.bench.error();
    gps.bench.put("Speed", Variant(std::string("115200")));
    // The saved entry holds a position in the list of speeds while the property gives a text, so
    // the two are checked separately.
    EXPECT_EQ(AsInt(Saved(gps.control(), "Скорость приема данных NMEA потока")), 4);
    EXPECT_EQ(gps.text("Speed"), "4800");
    gps.bench.put("Speed", Variant(std::string("9600")));
    EXPECT_EQ(gps.text("Speed"), "9600");

    // One row puts a text, then expects the text read back and the position saved. The two differ
    // from the text put when the list does not hold it.
    struct Case {
        const char* property;
        const char* put;
        const char* got;
        std::int32_t stored;
    };
    // Inputs: COM1, COM3, the M2's UART; outputs: none, COM1, COM3.
    const Case cases[] = {
        {"InputPort", "COM3", "COM3", 1},
        {"InputPort", "OrvM2 2002 № 8194", "OrvM2 2002 № 8194", 2},
        {"InputPort", "COM2", "COM1", 0},
        {"OutputPort", "COM3", "COM3", 2},
        {"OutputPort", "COM1", "COM1", 1},
        {"OutputPort", "OrvM2 2002 № 8194", "Отсутствует", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.put);
        gps.bench.put(c.property, Variant(std::string(c.put)));
        EXPECT_EQ(gps.text(c.property), c.got);
        const char* stored = std::string(c.property) == "InputPort" ? "Номер последовательно порта или модуля АЦП"
                                                                    : "Последовательный порт для вывода NMEA потока данных";
        EXPECT_EQ(AsInt(Saved(gps.control(), stored)), c.stored);
    }
    // A stored position beyond the list reads as its last entry.
    CPropertyBag bag;
    // The saved bag is copied entry by entry with just the port position changed to 7. The list
    // has three entries, so the last one, position 2, is the M2.
    gps.control()->Save(bag);
    CPropertyBag beyond;
    for (const auto& e : bag.entries())
        beyond.add(e.name, e.name == "Номер последовательно порта или модуля АЦП" ? Variant(std::int32_t{7}) : e.value);
    Reloaded r("OrvGPS", beyond);
    EXPECT_EQ(AsText(r.get("InputPort")), "OrvM2 2002 № 8194");
}

TEST_F(GpsTest, TheFixGoesToTheOutputsOnceASecond) {
    Device gps(host, "OrvGPS");
    for (int pin = 1; pin <= 11; ++pin) gps.bench.capture(pin);
    gps.bench.put("Lead", Variant(std::int32_t{3}));
    gps.bench.run();
    // Parameters 0 to 4 go to the program ahead of the "12 0" line. The Lead of 3 put before the
    // run is the last of them, "8 4 3"; the others are still 0.
    EXPECT_EQ(Params(gps.control()),
              (std::vector<std::string>{"8 0 0", "8 1 0", "8 2 0", "8 3 0", "8 4 3", "12 0"}));
    host.advance(1000);
    // These are the stand's gps values as floats, pin 1 first. Exact comparison works because both
    // sides are rounded to float from the same decimals.
    const float fix[] = {2013, 2, 15, 13, 45, 30, 55.75f, 37.62f, 0, 9, 0};
    for (int pin = 1; pin <= 11; ++pin) {
        ASSERT_EQ(gps.bench.sent(pin).size(), 1u) << pin;
        EXPECT_EQ(gps.bench.lastFloat(pin), fix[pin - 1]) << pin;
    }
    // One more second brings exactly one more packet, and the seconds on pin 6 go from 30 to 31.
    host.advance(1000);
    EXPECT_EQ(gps.bench.sent(6).size(), 2u);
    EXPECT_EQ(gps.bench.lastFloat(6), 31.0f);
    // A setting changed while running goes at once.
    StandHost::clearUnitLog(gps.control());
    gps.bench.put("Synchro", Variant(true));
    EXPECT_EQ(Params(gps.control()), std::vector<std::string>{"8 3 1"});
    gps.bench.run(false);
    EXPECT_TRUE(Logged(gps.control(), "1"));
}

// ---- the relay block -------------------------------------------------------------------------

struct Relays : Device {
    explicit Relays(StandHost& host) : Device(host, "OrvUniCommBlock") {}
    // Rele is a property with an index: the relay number goes first and the new value last. Relays
    // are numbered from 1.
    void rele(int num, int value) {
        const Variant args[] = {Variant(std::int32_t{num}), Variant(std::int32_t{value})};
        control()->invoke(control()->idOfName("Rele"), orv::com::DISPATCH_PROPERTYPUT, args);
    }
    int rele(int num) {
        Variant v;
        const Variant arg(std::int32_t{num});
        control()->invoke(control()->idOfName("Rele"), orv::com::DISPATCH_PROPERTYGET, {&arg, 1}, &v);
        return AsInt(v);
    }
    // Bit n of the combination is relay n + 1, so relays 1 and 3 together read as 1 + 4 = 5.
    std::int32_t combination() { return AsInt(bench.get("Combination")); }
};

TEST_F(UnitDeviceTest, RelaysSwitchOneByOneOrByCombination) {
    Relays r(host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    r.rele(3, 1);  // not running: nothing is stored
    EXPECT_EQ(r.rele(3), 0);
    // The states are kept under this number, and the checks below read them back with
    // RelayStates(4). The stand itself has no device 4.
    r.bench.put("DeviceNum", Variant(std::int32_t{4}));
    r.bench.run();
    StandHost::clearUnitLog(r.control());
    r.rele(3, 1);
    // Switching on and switching off write different parameters: relay 3 gives "8 32 0" going on
    // and "8 12 1" going off. The log is not cleared in between, so the second check holds both
    // lines.
    EXPECT_EQ(Params(r.control()), std::vector<std::string>{"8 32 0"});
    r.rele(3, 0);
    EXPECT_EQ(Params(r.control()), (std::vector<std::string>{"8 32 0", "8 12 1"}));
    r.rele(1, 1);
    r.rele(3, 1);
    EXPECT_EQ(r.combination(), 5);
    auto states = orv::unit::RelayStates(4);
    EXPECT_TRUE(states[0] && !states[1] && states[2]);

    // 0x8001 sets bits 0 and 15, the two ends of the range, so an error of one in the numbering
    // shows at relay 1 or relay 16.
    r.bench.put("Combination", Variant(std::int32_t{0x8001}));
    for (int num = 1; num <= 16; ++num) EXPECT_EQ(r.rele(num), num == 1 || num == 16 ? 1 : 0) << num;
    states = orv::unit::RelayStates(4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(states[std::size_t(i)], i == 0 || i == 15) << i;
    // The mask pin is a combination.
    r.bench.feed(1);
    // 6.9 must become 6, bits 1 and 2: the fraction is cut off, where rounding would give 7.
    r.bench.pushFloat(1, 6.9f);
    EXPECT_EQ(r.combination(), 6);
    r.bench.call("Set");
    EXPECT_EQ(r.combination(), 0xFFFF);
    EXPECT_EQ(orv::unit::RelayStates(4)[15], true);
    r.bench.call("Reset");
    EXPECT_EQ(r.combination(), 0);
    EXPECT_EQ(orv::unit::RelayStates(4)[0], false);
}

TEST_F(UnitDeviceTest, RelaySheetListsTheRelayModulesOfTheChannelList) {
    Relays r(host);
    QStringList items;
    // The handler has to be in place before the message is sent, because SendMessage does not
    // return until the modal sheet closes. Accepting the sheet inside the handler is what closes
    // it.
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        auto* box = d.findChild<QComboBox*>(QStringLiteral("device"));
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        d.accept();
    });
    EXPECT_EQ(orv::win::SendMessage(r.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0), 1);
    // The M2's two channels give one entry; the M3 is no relay module.
    EXPECT_EQ(items, QStringList{"OrvM2 №8194"});
    // Accepting the only entry leaves DeviceNum at 0, although the M2 has number 1 in the stand.
    EXPECT_EQ(AsInt(r.bench.get("DeviceNum")), 0);
}

TEST_F(UnitDeviceTest, AllSixteenRelayStatesAreKept) {
    // The bag outlives the inner block, so the first control is gone before the second is loaded
    // and can pass nothing on except through the bag.
    CPropertyBag bag;
    {
        Relays r(host);
        r.bench.put("DeviceNum", Variant(std::int32_t{2}));
        // 0xC003 is relays 1, 2, 15 and 16; the last two lie beyond the fourteen states of older
        // data. The component is not running here, and the combination is kept all the same,
        // unlike a single relay put through Rele.
        r.bench.put("Combination", Variant(std::int32_t{0xC003}));
        r.control()->Save(bag);
    }
    int states = 0;
    for (const auto& e : bag.entries()) states += e.name == "Состояние";
    EXPECT_EQ(states, 16);
    Reloaded again("OrvUniCommBlock", bag);
    EXPECT_EQ(AsInt(again.get("Combination")), 0xC003);
    EXPECT_EQ(AsInt(again.get("DeviceNum")), 2);

    // Older data: fourteen states, then the device.
    CPropertyBag old;
    old.add("_Version", Variant(std::int32_t{0x30000}));
    // Even positions are on: bits 0, 2, 4 and so on up to 12 add up to 0x1555. The entries share
    // one name, so only their order tells the relays apart. Relays 15 and 16 have no entry and
    // read as off.
    for (int i = 0; i < 14; ++i) old.add("Состояние", Variant(std::int32_t{i % 2 == 0 ? 1 : 0}));
    old.add("Номер сигнального процессора", Variant(std::int32_t{3}));
    Reloaded older("OrvUniCommBlock", old);
    EXPECT_EQ(AsInt(older.get("Combination")), 0x1555);
    EXPECT_EQ(AsInt(older.get("DeviceNum")), 3);
}

// ---- the cable test ----------------------------------------------------------------------------

struct TempFile {
    // The process id keeps test programs running side by side apart. Two of these objects in one
    // process would share the path, so a test holds one at a time.
    fs::path path = fs::temp_directory_path() / ("cabletest-" + std::to_string(getpid()) + ".txt");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a component opens the file.
    explicit TempFile(const std::string& text) { std::ofstream(path) << text; }
    ~TempFile() {
        // The overload with an error code does not throw, as suits a destructor.
        std::error_code ec;
        fs::remove(path, ec);
    }
};

TEST_F(UnitDeviceTest, CableTestResultsReachTheirPins) {
    // Not served by the stand host: the page lends its own string arrays.
    ComponentBench b("ORVCableTest");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    for (int pin : {2, 5, 6, 7}) b.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    for (int pin : {3, 4}) b.capture(pin, IN_PARRAY_STRING, VALUE_TEXT_ARRAY);
    b.capture(8);
    // A circuit is two contacts with a lower and an upper bound, here 0 and 1. Of the stand's
    // resistances 0.25 lies within them and 3 does not, hence the flags 1 and 0 on pin 5. The last
    // section names a circuit without bounds.
    TempFile nets("# two circuits\n[Жгут 1]\nРазъём-X1:конт01;Разъём-X2:конт01;0;1\n"
                  "Разъём-X1:конт02;Разъём-X2:конт02;0;1\n[Жгут 2]\nA;B\n");
    b.put("NetFileName", Variant(nets.path.string()));
    b.put("Profile", Variant(std::string("Жгут 1")));
    b.put("DeviceNumber", Variant(std::int32_t{1}));
    b.run();
    // Lines logged by the start are dropped, so the parameter check further down sees only what
    // the pushes on pin 1 cause.
    StandHost::clearUnitLog(b.control());
    b.pushInt(1, 1);
    host.advance(10);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].strings, (std::vector<std::string>{"Разъём-X1:конт01", "Разъём-X1:конт02"}));
    EXPECT_EQ(b.sent(4)[0].strings, (std::vector<std::string>{"Разъём-X2:конт01", "Разъём-X2:конт02"}));
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{0.25f, 3.0f}));
    EXPECT_EQ(b.sent(5)[0].array, (std::vector<float>{1, 0}));
    EXPECT_EQ(b.sent(7)[0].array, (std::vector<float>{1, 1}));
    EXPECT_EQ(b.lastFloat(8), 0.0f);  // one circuit is out of its bounds
    b.pushInt(1, 0);
    EXPECT_EQ(Params(b.control()), (std::vector<std::string>{"8 255 0", "8 127 0"}));

    // Insulation, all within bounds: the state 1.
    b.clearSent();
    b.put("CheckType", Variant(std::string("Изоляция")));
    b.put("Profile", Variant(std::string("Жгут 1")));
    b.pushInt(1, 1);
    host.advance(10);
    // The same two circuits now bring the insulation values of the stand in place of the
    // resistances.
    EXPECT_EQ(b.sent(2).back().array, (std::vector<float>{800, 0.5f}));
    // A file that cannot be read: the state -1 alone.
    b.clearSent();
    b.put("NetFileName", Variant(std::string("/nonexistent/nets.txt")));
    b.pushInt(1, 1);
    host.advance(10);
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_EQ(b.lastFloat(8), -1.0f);
}

TEST_F(UnitDeviceTest, CableTestKeepsItsSettings) {
    CPropertyBag bag;
    {
        ComponentBench b("ORVCableTest");
        b.put("DeviceNumber", Variant(std::int32_t{1}));
        b.put("CheckType", Variant(std::string("Изоляция")));
        b.put("NetFileName", Variant(std::string("nets.txt")));
        b.put("Profile", Variant(std::string("Жгут 2")));
        b.put("Koeff", Variant(2.5f));
        b.control()->Save(bag);
    }
    Reloaded r("ORVCableTest", bag);
    EXPECT_EQ(AsInt(r.get("DeviceNumber")), 1);
    EXPECT_EQ(AsText(r.get("CheckType")), "Изоляция");
    EXPECT_EQ(AsText(r.get("NetFileName")), "nets.txt");
    EXPECT_EQ(AsText(r.get("Profile")), "Жгут 2");
    // 2.5 is exact in binary, so it can be compared without a tolerance. A property that is
    // missing gives 0 and fails.
    EXPECT_EQ(r.get("Koeff").to<float>().value_or(0), 2.5f);
    // Data of the first version keeps the defaults.
    CPropertyBag old;
    old.add("_Version", Variant(std::int32_t{0x10000}));
    // The bag does hold a profile, so the empty text below shows that the version decides whether
    // the entry is used.
    old.add("Профиль", Variant(std::string("Жгут 2")));
    Reloaded o("ORVCableTest", old);
    EXPECT_EQ(AsText(o.get("Profile")), "");
    EXPECT_EQ(AsText(o.get("CheckType")), "Сопротивление");
}

// ---- the calibrator ---------------------------------------------------------------------------

struct Calibration {
    double coefficient = 0, saved = 0;
};
// The channel is counted from 0 within its device. If the callback is not run, both values stay 0,
// which no check below accepts.
Calibration AdcCalibration(StandHost& host, int type, int number, int channel) {
    Calibration c;
    host.stand().withDriver(type, number, [&](orv::dataserver::DriverDevice& d) {
        c.coefficient = d.driver.adcCalibration[std::size_t(channel)].coefficient;
        c.saved = d.driver.adcSaved[std::size_t(channel)].coefficient;
    });
    return c;
}

TEST_F(UnitDeviceTest, CalibratorCorrectsSavesAndResets) {
    Device cal(host, "OrvCalibr");
    ASSERT_TRUE(cal.bench.ok()) << cal.bench.error();
    for (int pin : {1, 2, 3}) cal.bench.feed(pin);
    for (int pin : {4, 9, 10}) cal.bench.feed(pin, OUT_BOOL, VALUE_INT);
    cal.bench.run();
    EXPECT_TRUE(Logged(cal.control(), "12 1"));
    // ADC channel 3: the M3's first channel.
    cal.bench.pushFloat(1, 3.0f);
    // The new coefficient is the true value divided by the reading: 1000 / 980 = 1.0204. The M2
    // has channels 1 and 2, so channel 3 is index 0 of the M3.
    cal.bench.pushFloat(2, 1000.0f);
    cal.bench.pushFloat(3, 980.0f);
    cal.bench.pushInt(4, 2);  // only the integer 1 applies
    EXPECT_DOUBLE_EQ(AdcCalibration(host, 16, 0, 0).coefficient, 1.0);
    cal.bench.pushInt(4, 1);
    EXPECT_NEAR(AdcCalibration(host, 16, 0, 0).coefficient, 1.0204, 1e-4);
    EXPECT_DOUBLE_EQ(AdcCalibration(host, 10, 1, 0).coefficient, 1.0);

    // Correcting changes the coefficient in use alone. The saved one stays 1.0 until pin 9 gets
    // the integer 1.
    cal.bench.pushInt(9, 2);
    EXPECT_DOUBLE_EQ(AdcCalibration(host, 16, 0, 0).saved, 1.0);
    cal.bench.pushInt(9, 1);
    EXPECT_NEAR(AdcCalibration(host, 16, 0, 0).saved, 1.0204, 1e-4);
    cal.bench.pushInt(10, 1);
    EXPECT_DOUBLE_EQ(AdcCalibration(host, 16, 0, 0).coefficient, 1.0);

    // A reading of 0 corrects nothing.
    cal.bench.pushFloat(3, 0.0f);
    // The coefficient was reset to 1.0 just before, so finding 1.0 again means that the division
    // by 0 was not applied.
    cal.bench.pushInt(4, 1);
    EXPECT_DOUBLE_EQ(AdcCalibration(host, 16, 0, 0).coefficient, 1.0);
    cal.bench.run(false);
}

TEST_F(UnitDeviceTest, CalibratorKeepsItsReadings) {
    CPropertyBag bag;
    {
        Device cal(host, "OrvCalibr");
        cal.bench.call("SetChannelADC", {Variant(std::int32_t{2})});
        cal.bench.call("SetRealValueADC", {Variant(980.0)});
        cal.bench.call("SetChannelDAC", {Variant(std::int32_t{1})});
        cal.bench.call("SetRealValueDAC", {Variant(510.0)});
        cal.control()->Save(bag);
    }
    // The page is made by hand because it has to be served by the host before run mode is switched
    // on; only then is there a program whose log can be read.
    orv::testing::TestContainer page;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvCalibr", {}, nullptr);
    const int at = page.add(::createControl(clsid, nullptr), bag);
    ASSERT_GE(at, 0);
    host.serve(page);
    page.setRunMode(true);
    const auto params = Params(page.control(at));
    // The 1000 in parameters 2 and 6 was set by no call above: it is what the component holds by
    // itself. The ADC values are parameters 1 to 3 and the DAC values 5 to 7, and all go ahead of
    // the "12 1" line.
    EXPECT_EQ(params, (std::vector<std::string>{"8 1 2", "8 2 1000", "8 3 980", "8 5 1", "8 6 1000", "8 7 510",
                                                "12 1"}));
    page.setRunMode(false);
}

}  // namespace
