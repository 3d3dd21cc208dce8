// The plain digital-port control: its events at start and on changes, the
// methods that drive lines (and only the lines they drive), the cells it
// draws, and the device kept as an index.
#include "components/daq/tests/daqtest.h"

#include <QImage>

#include "framework/testing/render.h"
#include "platform/dataserver/driver.h"

using namespace daqtest;
using namespace orv::proto;

namespace {

// In the order the control probes the kinds: type 4 (4 lines), 6 (16), 10 (14).
const char* kPortKindsStand = R"xml(<stand configuration="1" buffer-size="1024">
  <device type="10" number="0" name="OrvM2" serial="30" digital-lines="14" digital-input="0x0003">
    <channel name="В" frequency="1000"/>
  </device>
  <device type="6" number="0" name="OrvL7" serial="20" digital-lines="16" digital-input="0xA5A5">
    <channel name="Б" frequency="1000"/>
  </device>
  <device type="4" number="0" name="OrvL5" serial="10" digital-lines="4" digital-input="0x3">
    <channel name="А" frequency="1000"/>
  </device>
</stand>)xml";

constexpr int kL5 = 0, kL7 = 1, kM2 = 2;
constexpr orv::com::DispId kChangeIndicator = 1, kChangeDevice = 2;

class DigitalPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
        std::string error;
        orv::testing::registerComponentLibrary("DqDigitalPort", {}, &error);  // it answers no GetCompInfo
    }
    // The control on a page, showing the device at that index of its list.
    int place(int device) {
        std::string error;
        auto control = ::createControl("ORV.DigitalPort.1", &error);
        EXPECT_TRUE(control) << error;
        if (!control) return -1;
        CPropertyBag bag;
        bag.add("Устройство", Variant(std::int32_t{device}));
        const int at = page.add(control, bag);
        return at;
    }
    COleControl* at(int index) { return page.control(index); }
    Port port(int type) { return PortOf(host, type, 0); }
    void setInput(int type, std::uint32_t bits) {
        host.stand().withDriver(type, 0, [&](orv::dataserver::DriverDevice& d) { d.input = bits; });
    }
    // The line events so far: {line, state}.
    std::vector<std::pair<int, int>> lines(int type) {
        std::vector<std::pair<int, int>> out;
        for (const auto& e : page.eventsWithId(kChangeIndicator)) {
            EXPECT_EQ(e.args.size(), 4u);
            if (e.args.size() == 4 && e.args[0].to<std::int32_t>() == type && e.args[1].to<std::int32_t>() == 0)
                out.emplace_back(e.args[2].to<std::int32_t>().value_or(0), e.args[3].to<std::int32_t>().value_or(-1));
        }
        return out;
    }
    Variant call(int index, const char* name, std::vector<Variant> args = {}) {
        Variant r;
        at(index)->invoke(at(index)->idOfName(name), orv::com::DISPATCH_METHOD, args, &r);
        return r;
    }

    StandHost host{kPortKindsStand};
    orv::testing::TestContainer page;
};

// At start it reads the port and reports every line; it makes no line an
// output and drives none (its old build drove every line to 0).
TEST_F(DigitalPortTest, StartReportsEveryLineAndDrivesNothing) {
    host.stand().withDriver(4, 0, [](orv::dataserver::DriverDevice& d) { d.output = 0xA; });
    const int c = place(kL5);
    ASSERT_GE(c, 0);
    EXPECT_EQ(lines(4), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 0}, {4, 0}}));
    EXPECT_EQ(orv::daqlib::calls("DqSetDigOutEnable"), 0);
    EXPECT_EQ(orv::daqlib::calls("DqSetDigOutput"), 0);
    EXPECT_EQ(port(4).enable, 0u);
    EXPECT_EQ(port(4).output, 0xAu);
    EXPECT_EQ(call(c, "GetChanNum").to<std::int32_t>(), 4);
    const auto devices = page.eventsWithId(kChangeDevice);
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices.back().args[0].to<std::int32_t>(), 4);
    // The events' type information declares the four values they carry.
    const auto* entry = at(c)->eventTable()->find(kChangeIndicator);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->paramCount, 4);
}

TEST_F(DigitalPortTest, SetDataDrivesOneLineAndKeepsTheOthersAsTheyRead) {
    setInput(4, 0x1);
    const int c = place(kL5);
    page.clearEvents();
    call(c, "SetData", {Variant(std::int32_t{3}), Variant(std::int32_t{1})});
    EXPECT_EQ(port(4).output, 0x5u);
    EXPECT_EQ(port(4).enable, 0x4u);  // only the line it drove is an output
    EXPECT_EQ(lines(4), (std::vector<std::pair<int, int>>{{3, 1}}));
    // The poll sees line 3 high now and raises nothing more.
    host.advance(100);
    EXPECT_EQ(lines(4).size(), 1u);
    EXPECT_EQ(call(c, "GetData").to<std::int32_t>(), 0x5);
}

TEST_F(DigitalPortTest, SetAllAndResetAllRaiseOnlyTheLinesThatChange) {
    const int c = place(kM2);
    EXPECT_EQ(call(c, "GetChanNum").to<std::int32_t>(), 14);
    page.clearEvents();
    call(c, "SetAll");
    EXPECT_EQ(port(10).output, 0x3FFFu);
    EXPECT_EQ(port(10).enable, 0x3FFFu);
    std::vector<std::pair<int, int>> raised;
    for (int line = 3; line <= 14; ++line) raised.emplace_back(line, 1);
    EXPECT_EQ(lines(10), raised);
    page.clearEvents();
    call(c, "ResetAll");
    EXPECT_EQ(port(10).output, 0u);
    EXPECT_EQ(lines(10).size(), 14u);  // every line read 1
}

TEST_F(DigitalPortTest, InvertPinTurnsOneShownLine) {
    setInput(4, 0x6);
    const int c = place(kL5);
    page.clearEvents();
    call(c, "InvertPin", {Variant(std::int32_t{2})});
    EXPECT_EQ(port(4).output, 0x4u);
    EXPECT_EQ(lines(4), (std::vector<std::pair<int, int>>{{2, 0}}));
    call(c, "InvertPin", {Variant(std::int32_t{9})});  // no such line
    EXPECT_EQ(port(4).output, 0x4u);
}

TEST_F(DigitalPortTest, PollRaisesTheLinesThatChanged) {
    const int c = place(kL5);
    page.clearEvents();
    setInput(4, 0x9);  // lines 2 and 4 change
    host.advance(40);
    EXPECT_EQ(lines(4), (std::vector<std::pair<int, int>>{{2, 0}, {4, 1}}));
    EXPECT_EQ(call(c, "GetData").to<std::int32_t>(), 0x9);
}

TEST_F(DigitalPortTest, AnIndexOutsideTheListLoadsAsTheFirstDevice) {
    const int c = place(5);
    EXPECT_EQ(call(c, "GetChanNum").to<std::int32_t>(), 4);
    CPropertyBag bag;
    at(c)->Save(bag);
    const auto* e = bag.next("Устройство");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.to<std::int32_t>(), 0);
}

TEST_F(DigitalPortTest, SixteenLinesDrawSixteenCells) {
    const int c = place(kL7);
    at(c)->moveWindow({0, 0, 600, 80});
    const QImage image = orv::testing::Render(*at(c));
    const QColor green(0, 255, 0), red(255, 0, 0);
    for (int i = 0; i < 16; ++i) {
        const bool on = (0xA5A5 >> i) & 1;
        EXPECT_TRUE(orv::testing::SolidArea(image, QRect(10 + 35 * i, 33, 20, 20), on ? green : red)) << i;
        EXPECT_GT(orv::testing::CountPixels(image, QRect(5 + 35 * i, 56, 30, 20), on ? green : red), 0) << i;
    }
}

TEST_F(DigitalPortTest, SheetChangesTheDeviceAndShowsWhatItDrives) {
    const int c = place(kL5);
    host.stand().withDriver(6, 0, [](orv::dataserver::DriverDevice& d) { d.output = 0x0003; });
    page.clearEvents();
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) {
        auto* list = d.findChild<QComboBox*>(QStringLiteral("device"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), "OrvL5 №10");
        EXPECT_EQ(list->currentIndex(), 0);
        list->setCurrentIndex(1);
        emit list->activated(1);
        d.accept();
    });
    call(c, "ShowProps");
    EXPECT_EQ(call(c, "GetChanNum").to<std::int32_t>(), 16);
    ASSERT_EQ(page.eventsWithId(kChangeDevice).size(), 1u);
    EXPECT_EQ(page.eventsWithId(kChangeDevice)[0].args[0].to<std::int32_t>(), 16);
    // The cells show the output word of the new device, line by line.
    const auto raised = lines(6);
    ASSERT_EQ(raised.size(), 16u);
    EXPECT_EQ(raised[0], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(raised[2], (std::pair<int, int>{3, 0}));
}

}  // namespace
