// The digital port through the Server control: pins built from the device's
// lines, writes that keep the other lines, the poll that reports changed
// inputs, a device change that drops the links whose pins turn around, and
// the output mask kept with the project.
#include "components/daq/tests/daqtest.h"

#include <chrono>
#include <thread>

#include "platform/dataserver/driver.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

const char* kLineCountStand = R"xml(<stand configuration="1" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 8" serial="1" digital-lines="8" digital-input="0x05">
    <channel name="А" frequency="1000"/>
  </device>
  <device type="16" number="1" name="OrvM3 4" serial="2" digital-lines="4"><channel name="Б" frequency="1000"/></device>
  <device type="16" number="2" name="OrvM3 1" serial="3" digital-lines="1"><channel name="В" frequency="1000"/></device>
  <device type="16" number="3" name="OrvM3 0" serial="4"><channel name="Г" frequency="1000"/></device>
</stand>)xml";

void SetPort(StandHost& host, int number, std::uint32_t enable, std::uint32_t output) {
    host.stand().withDriver(16, number, [&](orv::dataserver::DriverDevice& d) {
        d.outEnable = enable;
        d.output = output;
    });
}

// Waits (real time, generous) for the condition, handling posted messages.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        orv::win::processPostedMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Handles posted messages for a while (real time): what should not come has had its chance.
void Settle(int ms = 150) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class DigitalIOTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{kLineCountStand};
};

std::vector<std::string> PinNames(const COrvBasicOle& c) {
    std::vector<std::string> names;
    for (const auto& p : c.m_pins) names.push_back(p.name);
    return names;
}

TEST_F(DigitalIOTest, PinsFollowTheDevicesLines) {
    Device d(host, "OrvDigitalIO");
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    const COrvBasicOle& c = *d.bench.component();
    ASSERT_EQ(c.m_pins.size(), 16u);
    EXPECT_EQ(PinNames(c).front(), "Вход 1");
    EXPECT_EQ(c.m_pins[7].name, "Вход 8");
    EXPECT_EQ(c.m_pins[8].name, "Выход 1");
    EXPECT_EQ(c.m_pins[15].name, "Выход 8");
    EXPECT_EQ(c.m_pins[2].comment, "Управление состоянием 3-го канала цифрового порта.");
    EXPECT_EQ(c.m_pins[10].comment, "3 канал цифрового порта");
    EXPECT_EQ(c.m_pins[2].direction, PIN_INPUT);
    EXPECT_EQ(c.m_pins[10].direction, PIN_OUTPUT);
    EXPECT_FLOAT_EQ(c.m_pins[2].y, 3.0f / 9);
    EXPECT_EQ(c.m_standardHeight, 148);
    EXPECT_EQ(c.m_standardWidth, 180);

    d.bench.put("Device", Variant(std::int32_t{2}));
    EXPECT_EQ(PinNames(c), (std::vector<std::string>{"Вход 1", "Выход 1"}));
    EXPECT_EQ(c.m_standardHeight, 40);
    // A device without lines falls back to device 0.
    d.bench.put("Device", Variant(std::int32_t{3}));
    EXPECT_EQ(d.bench.get("Device").to<std::int32_t>(), 0);
    EXPECT_EQ(c.m_pins.size(), 16u);

    ComponentBench twin("OrvDigitalIO", true);
    host.serve(twin);
    EXPECT_TRUE(twin.component()->m_pins.empty());
}

TEST_F(DigitalIOTest, InputPinsAndMethodsWriteTheOutputWord) {
    Device d(host, "OrvDigitalIO");
    d.bench.feed(3, OUT_BOOL, VALUE_INT);
    d.bench.feed(1, OUT_BOOL, VALUE_INT);
    SetPort(host, 0, 0xFF, 0x101);  // a bit above the eight lines is not kept
    d.bench.pushInt(3, 1);
    EXPECT_EQ(PortOf(host, 16, 0).output, 0x05u);
    d.bench.pushInt(1, 0);
    EXPECT_EQ(PortOf(host, 16, 0).output, 0x04u);
    d.bench.call("SetAll");
    EXPECT_EQ(PortOf(host, 16, 0).output, 0xFFu);
    d.bench.call("InvertPin", {Variant(std::int32_t{2})});
    EXPECT_EQ(PortOf(host, 16, 0).output, 0xFFu);
    d.bench.call("SetInd", {Variant(std::int32_t{7}), Variant(orv::com::VariantBool::False)});
    EXPECT_EQ(PortOf(host, 16, 0).output, 0x7Fu);
    d.bench.call("SetInd", {Variant(std::int32_t{8}), Variant(orv::com::VariantBool::False)});  // no line 9
    EXPECT_EQ(PortOf(host, 16, 0).output, 0x7Fu);
    d.bench.call("ResetAll");
    EXPECT_EQ(PortOf(host, 16, 0).output, 0u);
}

TEST_F(DigitalIOTest, PollReportsTheLinesThatChanged) {
    Device d(host, "OrvDigitalIO");
    for (int pin = 9; pin <= 16; ++pin) d.bench.capture(pin, IN_BOOL, VALUE_INT);
    d.bench.run(true);
    // The first poll reports exactly the lines that read 0 (the inputs read 0x05).
    auto reported = [&] {
        std::vector<int> lines;
        for (int pin = 9; pin <= 16; ++pin)
            for (const auto& c : d.bench.sent(pin)) lines.push_back((pin - 8) * (c.value ? 1 : -1));
        return lines;
    };
    ASSERT_TRUE(WaitFor([&] { return reported().size() == 6; }));
    EXPECT_EQ(reported(), (std::vector<int>{-2, -4, -5, -6, -7, -8}));
    d.bench.clearSent();
    host.stand().setDigitalInput(0, 0x04);
    host.advance(500);
    ASSERT_TRUE(WaitFor([&] { return !reported().empty(); }));
    host.advance(600);
    Settle();
    EXPECT_EQ(reported(), (std::vector<int>{-1}));
    EXPECT_EQ(d.bench.sent(9)[0].valueType, VALUE_INT);
    EXPECT_EQ(d.bench.sent(9)[0].text, "");
    d.bench.run(false);
}

TEST_F(DigitalIOTest, DeviceChangeWithdrawsGonePinsAndDropsLinksThatTurnAround) {
    Device d(host, "OrvDigitalIO");
    for (int pin = 1; pin <= 8; ++pin) d.bench.feed(pin, OUT_BOOL, VALUE_INT);
    d.bench.capture(12, IN_BOOL, VALUE_INT);
    d.bench.page().clearEvents();
    d.bench.put("Device", Variant(std::int32_t{1}));
    const COrvBasicOle& c = *d.bench.component();
    EXPECT_EQ(PinNames(c), (std::vector<std::string>{"Вход 1", "Вход 2", "Вход 3", "Вход 4", "Выход 1", "Выход 2",
                                                     "Выход 3", "Выход 4"}));
    std::vector<int> gone, reported;
    for (const auto& e : d.bench.page().eventsWithId(EV_ContactPinInformation)) {
        const int id = e.args[1].to<std::int32_t>().value_or(0);
        (e.args[2].str().empty() ? gone : reported).push_back(id);
    }
    EXPECT_EQ(gone, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Links stay on pins 1-4; pins 5-8 are outputs now and pin 12 is gone.
    std::vector<int> linked;
    for (const auto& l : c.m_links) linked.push_back(l.ownPinId);
    std::sort(linked.begin(), linked.end());
    EXPECT_EQ(linked, (std::vector<int>{1, 2, 3, 4}));
    host.advance(10);  // the peers' ends go too
    for (int i = 0; i < d.bench.page().count(); ++i) {
        const COrvBasicOle* peer = d.bench.page().component(i);
        if (!peer || peer == &c) continue;
        for (const auto& l : peer->m_links)
            if (l.peerWindow == c.handle()) EXPECT_LE(l.peerPinId, 4) << "a peer still links pin " << l.peerPinId;
    }
    SetPort(host, 1, 0xF, 0);
    d.bench.pushInt(2, 1);
    EXPECT_EQ(PortOf(host, 16, 1).output, 0x2u);
}

// The mask is the component's setting: kept with the project, taken from
// the device by a new component, never forced to all lines.
TEST_F(DigitalIOTest, OutputMaskIsKeptAndANewComponentTakesTheDevicesOwn) {
    SetPort(host, 0, 0x0F, 0);
    Device d(host, "OrvDigitalIO");
    EXPECT_EQ(d.bench.get("OutputMask").to<std::int32_t>(), 0x0F);
    d.bench.run(true);
    host.advance(600);
    Settle();
    EXPECT_EQ(PortOf(host, 16, 0).enable, 0x0Fu);
    d.bench.run(false);

    d.bench.put("OutputMask", Variant(std::int32_t{0x03}));
    EXPECT_EQ(PortOf(host, 16, 0).enable, 0x03u);
    CPropertyBag bag;
    d.control()->Save(bag);
    const auto* e = bag.next("Маска выходов");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.to<std::int32_t>(), 0x03);

    // Someone else changes the enables; the reloaded component puts its own back while it runs.
    SetPort(host, 0, 0xF0, 0);
    orv::testing::TestContainer page;
    host.serve(page);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvDigitalIO", {}, &error);
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    const int at = page.add(control, bag);
    Variant v;
    page.control(at)->getProperty(page.control(at)->idOfName("OutputMask"), v);
    EXPECT_EQ(v.to<std::int32_t>(), 0x03);
    page.setRunMode(true);
    ASSERT_TRUE(WaitFor([&] { return PortOf(host, 16, 0).enable == 0x03u; }));
    page.setRunMode(false);
}

// The Server control and the driver library reach one port.
TEST_F(DigitalIOTest, ServerAndDriverSeeOneOutputWord) {
    Device d(host, "OrvDigitalIO");
    d.bench.feed(4, OUT_BOOL, VALUE_INT);
    d.bench.pushInt(4, 1);
    ASSERT_EQ(DqOpen(16, 0), DQ_OK);
    int bits = 0;
    EXPECT_EQ(DqGetDigOutput(16, 0, &bits), DQ_OK);
    EXPECT_EQ(bits, 0x08);
    EXPECT_EQ(DqSetDigOutput(16, 0, 0x81), DQ_OK);
    DqClose(16, 0);
    d.bench.feed(2, OUT_BOOL, VALUE_INT);
    d.bench.pushInt(2, 1);  // read, modified, written through the Server control
    EXPECT_EQ(PortOf(host, 16, 0).output, 0x83u);
}

}  // namespace
