// The ORV M1: its settings block through the device commands, and the
// measured value on request.
#include <cstring>

#include "components/daq/tests/daqtest.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// The settings block the device holds now.
std::array<std::uint8_t, 72> DeviceBlock() {
    std::array<std::uint8_t, 72> b{};
    // EXPECT rather than ASSERT, because ASSERT needs a void function and this one returns the
    // block. After a failed step the helper goes on and copies whatever the command block holds.
    EXPECT_EQ(DqOpen(12, 0), DQ_OK);
    DeviceCommandBlock cmd{};
    cmd.code = DQ_CMD_READ_METER_SETTINGS;
    int size = DQ_COMMAND_BLOCK_SIZE;
    EXPECT_EQ(DqSendCommand(12, 0, &cmd, &size), DQ_OK);
    // The size goes to each call by address, so it is set again before the reply is fetched. The
    // reply lands in the same command block that carried the request.
    size = DQ_COMMAND_BLOCK_SIZE;
    EXPECT_EQ(DqReceiveCommand(12, 0, &cmd, &size), DQ_OK);
    DqClose(12, 0);
    std::memcpy(b.data(), cmd.data, b.size());
    return b;
}

// Puts a settings block into the device, as its own keys would.
void WriteDeviceBlock(const std::array<std::uint8_t, 72>& b) {
    // A failed ASSERT leaves only this helper, not the test that called it. The test then runs on
    // with the device's earlier settings.
    ASSERT_EQ(DqOpen(12, 0), DQ_OK);
    DeviceCommandBlock cmd{};
    cmd.code = DQ_CMD_WRITE_METER_SETTINGS;
    std::memcpy(cmd.data, b.data(), b.size());
    int size = DQ_COMMAND_BLOCK_SIZE;
    EXPECT_EQ(DqSendCommand(12, 0, &cmd, &size), DQ_OK);
    size = DQ_COMMAND_BLOCK_SIZE;
    EXPECT_EQ(DqReceiveCommand(12, 0, &cmd, &size), DQ_OK);
    EXPECT_EQ(cmd.status, 0);
    DqClose(12, 0);
}

// Joins two bytes, low byte first, into a signed 16-bit value: 20 and 0 give 20, 0xFF and 0xFF
// give -1. The caller keeps at + 1 inside the block.
int FieldOf(const std::array<std::uint8_t, 72>& b, std::size_t at) { return std::int16_t(b[at] | (b[at + 1] << 8)); }

class MeterTest : public DaqTest {};

TEST_F(MeterTest, PlacedMeterTakesItsSettingsFromTheDevice) {
    Device m1(host, "ORV_M1");
    EXPECT_EQ(m1.text("Device"), "Виброметр");
    EXPECT_EQ(m1.text("TypeCalc"), "RMS");
    EXPECT_EQ(m1.text("FltrNM"), "Vel1");
}

// Each row sets one property, reads its text back, then checks the code that reached the device's
// block. The text read back can differ from the text put, since unknown or unfitting texts are
// replaced, yet the put still succeeds.
TEST_F(MeterTest, TextsMapToCodesAndReachTheDevice) {
    struct Case {
        int mode;  // of the device at the start
        const char* property;
        const char* text;
        const char* reads;
        std::size_t at;  // the field of the block
        int code;
    };
    // Offset 26 holds the calculation, 44 the vibrometer's filter, 46 the sound-level meter's
    // filter and 58 the device kind. FltrNM therefore lands at 44 or 46 depending on the mode the
    // row starts in.
    const Case cases[] = {
        {1, "FltrNM", "A", "Fh", 44, 20},        // a vibrometer takes no sound-level filter
        {0, "FltrNM", "HP1", "A", 46, 21},       // a sound-level meter no vibration filter
        {0, "FltrNM", "LIN", "LIN", 46, 23},
        {1, "FltrNM", "нет такого", "Fh", 44, 20},  // any other text is LIN, held to the vibrometer's last
        {1, "TypeCalc", "AMP", "AMP", 26, 19},
        {1, "TypeCalc", "x", "AMP", 26, 19},
        {1, "TypeCalc", "LEQ", "LEQ", 26, 17},
        {1, "TypeCalc", "PEAK-MAX", "PEAK-MAX", 26, 18},
        {1, "TypeCalc", "PEAK", "PEAK", 26, 0},
        {1, "Device", "Шумомер", "Шумомер", 58, 0},
        {0, "Device", "что-то", "Регистратор", 58, 2},
    };
    for (const Case& c : cases) {
        // A sound-level meter at filter C, or a vibrometer at Vel1.
        const auto before = c.mode == 0 ? MeterBlock(0, 1, 0, 22) : MeterBlock(1);
        // Written before the component is placed, because a placed meter takes its settings from
        // the device. Done later, the row would start from the previous row's settings.
        WriteDeviceBlock(before);
        Device m1(host, "ORV_M1");
        EXPECT_TRUE(orv::com::succeeded(m1.bench.put(c.property, std::string(c.text))));
        EXPECT_EQ(m1.text(c.property), c.reads) << c.property << " " << c.text;
        const auto block = DeviceBlock();
        EXPECT_EQ(FieldOf(block, c.at), c.code) << c.property << " " << c.text;
        // Every byte the meter does not set comes back as the device had it.
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Leaves out bytes 26-27, 44-47 and 58-59, the four two-byte fields the meter may set.
            // A new field in the component's write needs its bytes left out here too.
            if (i < 26 || (i > 27 && i < 44) || (i > 47 && i < 58) || i > 59) {
                EXPECT_EQ(block[i], before[i]) << i;
            }
        }
    }
}

// Breaks one stage per row: the send, the receive, then a reply that arrives with nonzero status
// 3. Each must stop the read before a write that would be built on settings never obtained.
TEST_F(MeterTest, FailedExchangesWriteNothing) {
    struct Case {
        bool sendFails, receiveFails;
        int status;
    };
    for (const Case& c : {Case{true, false, 0}, Case{false, true, 0}, Case{false, false, 3}}) {
        Device m1(host, "ORV_M1");
        orv::daqlib::Faults f;
        f.sendFails = c.sendFails;
        f.receiveFails = c.receiveFails;
        f.replyStatus = c.status;
        // Set only after the component is placed, so its first read of the settings succeeds and
        // the fault hits just the exchange that the put starts.
        orv::daqlib::setFaults(12, 0, f);
        orv::daqlib::resetCounts();
        m1.bench.put("TypeCalc", std::string("PEAK"));
        // The read failed, so no write followed.
        EXPECT_NE(orv::daqlib::lastCommand(), DQ_CMD_WRITE_METER_SETTINGS);
        EXPECT_EQ(m1.text("TypeCalc"), "PEAK");  // stored, as asked
        // DeviceBlock uses the same driver calls, so the faults must go first. Code 1 is what the
        // device held before; a write of PEAK would have left 0.
        orv::daqlib::clearFaults();
        EXPECT_EQ(FieldOf(DeviceBlock(), 26), 1);
    }
}

TEST_F(MeterTest, RequestPinSendsTheMeasuredValueOnlyForTheInteger1) {
    Device m1(host, "ORV_M1");
    m1.bench.feed(11, OUT_SIGNAL, VALUE_FLOAT);
    m1.bench.capture(12);
    m1.bench.pushFloat(11, 1.0f);
    EXPECT_TRUE(m1.bench.sent(12).empty());
    EXPECT_NE(orv::daqlib::lastCommand(), DQ_CMD_READ_MEASURED_VALUE);

    // A second component, since the first has its pin 11 fed with floats. Integer 2 shows that the
    // type alone is not enough: the value must be 1 as well.
    Device other(host, "ORV_M1");
    other.bench.feed(11, OUT_SIGNAL, VALUE_INT);
    other.bench.capture(12);
    other.bench.pushInt(11, 2);
    EXPECT_TRUE(other.bench.sent(12).empty());
    other.bench.pushInt(11, 1);
    ASSERT_EQ(other.bench.sent(12).size(), 1u);
    EXPECT_EQ(other.bench.sent(12)[0].asFloat(), 94.0f);
    EXPECT_EQ(other.bench.sent(12)[0].valueType, VALUE_FLOAT);
}

TEST_F(MeterTest, AFailedMeasurementSendsNothing) {
    Device m1(host, "ORV_M1");
    m1.bench.feed(11, OUT_SIGNAL, VALUE_INT);
    m1.bench.capture(12);
    orv::daqlib::Faults sendFails, receiveFails, refused, closed;
    sendFails.sendFails = true;
    receiveFails.receiveFails = true;
    refused.replyStatus = 5;
    closed.openFails = true;
    // The request is the same valid 1 that yields a value on a healthy device, so only the fault
    // can keep pin 12 silent. The check after the loop covers all four faults, but does not tell
    // which one let a value through.
    for (const auto& f : {sendFails, receiveFails, refused, closed}) {
        orv::daqlib::setFaults(12, 0, f);
        m1.bench.pushInt(11, 1);
    }
    EXPECT_TRUE(m1.bench.sent(12).empty());
}

TEST_F(MeterTest, ReloadKeepsPersistedCodesOnlyWithoutTheDevice) {
    Device m1(host, "ORV_M1");
    m1.bench.put("TypeCalc", std::string("DC"));
    CPropertyBag bag;
    m1.control()->Save(bag);
    // The device changes behind the component's back.
    WriteDeviceBlock(MeterBlock(0, 9, 0, 22));
    auto reload = [&](bool present) {
        orv::daqlib::Faults f;
        f.openFails = !present;
        // Must precede the creation and loading of the control, which is when the device is read.
        // With present true this also lifts the fault left by the earlier reload.
        orv::daqlib::setFaults(12, 0, f);
        auto page = std::make_unique<orv::testing::TestContainer>();
        host.serve(*page);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary("ORV_M1", {}, &error);
        auto control = ::createControl(clsid, &error);
        // Each reload loads from its own copy, so the first cannot affect what the second finds in
        // the bag.
        CPropertyBag copy = bag;
        const int at = page->add(control, copy);
        std::array<std::string, 3> texts;
        const char* names[] = {"TypeCalc", "FltrNM", "Device"};
        for (int i = 0; i < 3; ++i) {
            Variant v;
            page->control(at)->getProperty(page->control(at)->idOfName(names[i]), v);
            texts[std::size_t(i)] = v.to<std::string>().value_or("?");
        }
        return texts;
    };
    EXPECT_EQ(reload(false), (std::array<std::string, 3>{"DC", "Vel1", "Виброметр"}));
    EXPECT_EQ(reload(true), (std::array<std::string, 3>{"FAST", "C", "Шумомер"}));
}

TEST_F(MeterTest, SavedCodesFollowTheDeviceNumber) {
    Device m1(host, "ORV_M1");
    CPropertyBag bag;
    m1.control()->Save(bag);
    std::vector<std::string> names;
    for (const auto& e : bag.entries()) names.push_back(e.name);
    const auto at = std::find(names.begin(), names.end(), "Номер сигнального процессора");
    ASSERT_NE(at, names.end());
    // Guards the three reads past the found name: the name itself and three followers make at
    // least four entries up to the end.
    ASSERT_GE(names.end() - at, 4);
    EXPECT_EQ(*(at + 1), "Тип вычисляемых величин");
    EXPECT_EQ(*(at + 2), "Фильтр шумомера");
    EXPECT_EQ(*(at + 3), "Тип устройства");
}

}  // namespace
