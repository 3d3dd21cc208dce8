// The acoustic modem driven through its plugin against the simulated stand's
// modem on a device's UART (a stand of each test's own): the bytes on the
// UART (the driver library's record of its calls), what the pins put out,
// the link's state, and the device menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/orvbasicole.h"
#include "components/network/tests/archive_client_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/standhost.h"
#include "platform/daqlib/daqlib.h"
#include "platform/daqlib/simulator.h"
#include "platform/win/window.h"

namespace modem_test {

using namespace orv::proto;
using archive_client_test::PumpUntil;
using orv::com::Variant;
using orv::daqlib::UartCall;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

// A stand whose one device, type 10 number 0, carries a modem with these attributes.
std::string StandWithModem(const std::string& modem) {
    return "<stand configuration='8' buffer-size='1024'>"
           "<device type='10' number='0' name='OrvM2 2002' serial='0x2002' uart='true'>"
           "<modem " + modem + "/><channel name='Давление' frequency='10'/></device></stand>";
}
const std::string kModem = "clock='2014-05-06 10:15:30' surfacing='2014-05-20 12:00'";

// The UART as the component used it: "w" and the bytes of a write, "r" with
// the room of a read and the bytes it got ("r1:" got nothing).
std::vector<std::string> Uart() {
    std::vector<std::string> out;
    for (const UartCall& c : orv::daqlib::uartCalls()) {
        std::string bytes;
        for (unsigned char b : c.bytes) bytes += (b >= 'A' && b <= 'Z' ? std::string(1, char(b)) : std::to_string(b)) + ",";
        if (!bytes.empty()) bytes.pop_back();
        out.push_back(c.write ? "w" + bytes : "r" + std::to_string(c.room) + ":" + bytes);
    }
    return out;
}

// The bytes written, in order.
std::vector<int> Written() {
    std::vector<int> out;
    for (const UartCall& c : orv::daqlib::uartCalls())
        if (c.write)
            for (unsigned char b : c.bytes) out.push_back(b);
    return out;
}

// Each byte written followed by one read that brought it back: the flush first.
std::vector<std::string> EchoedExchange(std::initializer_list<int> bytes) {
    std::vector<std::string> calls = {"r64:"};
    for (int b : bytes) {
        const std::string text = b >= 'A' && b <= 'Z' ? std::string(1, char(b)) : std::to_string(b);
        calls.push_back("w" + text);
        calls.push_back("r1:" + text);
    }
    return calls;
}

// One acoustic modem with all its pins linked to probes.
struct Modem {
    ComponentBench bench{"ORVAcousticModem"};
    Modem() {
        if (!bench.ok()) return;
        bench.feed(1, OUT_STRING, VALUE_TEXT);
        bench.feed(2, OUT_STRING, VALUE_TEXT);
        bench.feed(3, OUT_BOOL, VALUE_INT);
        bench.capture(4, IN_STRING, VALUE_TEXT);
        bench.capture(5, IN_STRING, VALUE_TEXT);
        bench.feed(6, OUT_BOOL, VALUE_INT);
        bench.feed(7, OUT_BOOL, VALUE_INT);
        bench.feed(8, OUT_BOOL, VALUE_INT);
        bench.capture(9, IN_BOOL, VALUE_INT);
    }
    void read() { bench.pushInt(3, 1); }
    void set(const std::string& clock, const std::string& surfacing) {
        bench.pushText(1, clock);
        bench.pushText(2, surfacing);
        bench.pushInt(6, 1);
    }
    std::vector<std::string> texts(int pin) const {
        std::vector<std::string> out;
        for (const auto& c : bench.sent(pin)) out.push_back(c.text);
        return out;
    }
    std::vector<int> statuses() const {
        std::vector<int> out;
        for (const auto& c : bench.sent(9)) out.push_back(c.value);
        return out;
    }
    // The items of the device menu, "label" or "label ✓", and the item chosen (-1: none).
    std::vector<std::string> menu(int choose = -1) {
        std::vector<std::string> items;
        bool shown = false;
        orv::testing::WhenModalShows<QMenu>([&](QMenu& m) {
            shown = true;
            for (QAction* a : m.actions()) items.push_back(a->text().toStdString() + (a->isChecked() ? " ✓" : ""));
            if (choose >= 0) orv::testing::ChooseAction(m, m.actions().at(choose)->text());
            else m.close();
        });
        orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
        if (!QApplication::activePopupWidget()) return {};
        EXPECT_TRUE(PumpUntil([&] { return shown && !QApplication::activePopupWidget(); }));
        QCoreApplication::processEvents();
        return items;
    }
    std::int32_t device() { return bench.get("Device").to<std::int32_t>().value_or(-99); }
};

class AcousticModem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        host.serve(modem.bench);
        ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
        orv::daqlib::resetCounts();
    }
    void TearDown() override { orv::daqlib::clearFaults(); }
    StandHost host{StandWithModem(kModem), 0.0};
    Modem modem;
};

TEST_F(AcousticModem, AReadPutsOutTheClockAndTheSurfacingTimeSendingEveryByteBackOnce) {
    modem.read();
    EXPECT_EQ(modem.texts(4), std::vector<std::string>{"2014-05-06 10:15:30"});
    EXPECT_EQ(modem.texts(5), std::vector<std::string>{"2014-05-20 12:00:00"});
    EXPECT_EQ(modem.statuses(), std::vector<int>{1});
    std::vector<std::string> expected = {"r64:", "wR", "r1:R"};
    for (int b : {30, 15, 10, 1, 6, 5, 14, 0, 12, 20, 5, 14}) {
        expected.push_back("r1:" + std::to_string(b));
        expected.push_back("w" + std::to_string(b));
    }
    EXPECT_EQ(Uart(), expected);
    EXPECT_EQ(orv::daqlib::openHandles(), 0);
    EXPECT_EQ(orv::daqlib::calls("DqOpen"), 1);
}

TEST(AcousticModemYears, AYearPast2099IsWrittenInFull) {
    StandHost host{StandWithModem("clock='2105-01-02 03:04:05' surfacing='2255-12-31 23:59'"), 0.0};
    ASSERT_TRUE(host.ok()) << host.error();
    Modem modem;
    ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
    modem.read();
    EXPECT_EQ(modem.texts(4), std::vector<std::string>{"2105-01-02 03:04:05"});
    EXPECT_EQ(modem.texts(5), std::vector<std::string>{"2255-12-31 23:59:00"});
}

TEST_F(AcousticModem, ASetSendsTheClockThenTheSurfacingTimeEachByteEchoedAndConsumesBothTexts) {
    host.advance(2000);
    modem.set("2014-05-06 10:15:30", "2014-05-20 12:00:00");
    EXPECT_EQ(Uart(), EchoedExchange({'S', 15, 10, 1, 6, 5, 14, 'S', 'A', 0, 12, 20, 5, 14}));
    EXPECT_TRUE(modem.statuses().empty());

    // Both texts were taken: with no read yet, a set without new texts sends nothing.
    orv::daqlib::resetCounts();
    modem.bench.pushInt(6, 1);
    EXPECT_TRUE(Uart().empty());
    EXPECT_EQ(orv::daqlib::calls("DqOpen"), 0);

    // The modem keeps the new clock from second 0 on; a read shows it.
    host.advance(7000);
    modem.read();
    EXPECT_EQ(modem.texts(4), std::vector<std::string>{"2014-05-06 10:15:07"});
    EXPECT_EQ(modem.texts(5), std::vector<std::string>{"2014-05-20 12:00:00"});

    // Once read, an empty surfacing text stands for the surfacing time read.
    orv::daqlib::resetCounts();
    modem.bench.pushText(1, "2015-01-02 03:04:05");
    modem.bench.pushInt(6, 1);
    EXPECT_EQ(Uart(), EchoedExchange({'S', 4, 3, 1, 2, 1, 15, 'S', 'A', 0, 12, 20, 5, 14}));
}

TEST_F(AcousticModem, ASetWithoutASurfacingTimeSendsNothingAndStillTakesTheClockText) {
    modem.set("2014-05-06 10:15:30", "");
    EXPECT_TRUE(Uart().empty());
    // The clock text is gone: the next set with a surfacing time sends only that.
    modem.bench.pushText(2, "2014-05-20 12:00:00");
    modem.bench.pushInt(6, 1);
    EXPECT_EQ(Uart(), EchoedExchange({'A', 0, 12, 20, 5, 14}));
}

TEST_F(AcousticModem, AClockTextIsSentOnlyWhenItReadsWhole) {
    const struct {
        const char* clock;
        std::vector<int> written;  // the clock's part; the surfacing part follows
    } cases[] = {
        {"2014-05-06 10:15:30", {'S', 15, 10, 1, 6, 5, 14, 'S'}},
        {"14-05-06 10:15:30", {'S', 15, 10, 1, 6, 5, 14, 'S'}},  // a two-digit year is 20yy
        {"7-5-6 1:2:3", {'S', 2, 1, 1, 6, 5, 7, 'S'}},
        {"2255-12-31 23:59:59", {'S', 59, 23, 1, 31, 12, 255, 'S'}},
        {"2014-05-06 10:15:30xyz", {'S', 15, 10, 1, 6, 5, 14, 'S'}},  // each number's leading digits
        {"2014/05/06 10:15:30", {}},
        {"1999-05-06 10:15:30", {}},
        {"2256-05-06 10:15:30", {}},
        {"0014-05-06 10:15:30", {}},
        {"2014-13-06 10:15:30", {}},
        {"2014-05-00 10:15:30", {}},
        {"2014-05-06 24:15:30", {}},
        {"2014-05-06 10:60:30", {}},
        {"2014-05-06 10:15", {}},
        {"2014-05-06  10:15:30", {}},
        {"2014-05-06-10:15:30", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        orv::daqlib::resetCounts();
        modem.set(c.clock, "2014-05-20 12:00:00");
        std::vector<int> expected = c.written;
        for (int b : {int('A'), 0, 12, 20, 5, 14}) expected.push_back(b);
        EXPECT_EQ(Written(), expected);
    }
}

TEST_F(AcousticModem, TheLinksStateGoesOutOnChangeAndOnceASecondWhileRunning) {
    modem.bench.run();
    host.advance(3000);
    EXPECT_EQ(modem.statuses(), (std::vector<int>{0, 0, 0}));
    modem.bench.clearSent();
    modem.read();
    EXPECT_EQ(modem.statuses(), std::vector<int>{1});
    // Sleep and reset turn it to 0; a 0 already there is not said again.
    modem.bench.pushInt(7, 1);
    modem.bench.pushInt(8, 1);
    EXPECT_EQ(modem.statuses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(Written().back(), 'E');
    EXPECT_EQ(orv::daqlib::calls("DqResetAM"), 1);
    // The reset woke the modem that slept.
    modem.read();
    EXPECT_EQ(modem.statuses().back(), 1);

    modem.bench.run(false);
    modem.bench.clearSent();
    host.advance(3000);
    EXPECT_TRUE(modem.statuses().empty());
    // A zero on a command pin does nothing.
    orv::daqlib::resetCounts();
    for (int pin : {3, 6, 7, 8}) modem.bench.pushInt(pin, 0);
    EXPECT_EQ(orv::daqlib::calls("DqOpen"), 0);
}

TEST_F(AcousticModem, TheUartSwitchedAwayLeavesTheModemUnheard) {
    modem.bench.call("EnableAU", {Variant(std::uint8_t(0))});
    EXPECT_EQ(orv::daqlib::calls("DqSwitchUART"), 1);
    modem.read();
    EXPECT_TRUE(modem.texts(4).empty());
    EXPECT_EQ(modem.statuses(), std::vector<int>{0});
    modem.bench.call("EnableAU", {Variant(std::uint8_t(1))});
    modem.read();
    EXPECT_EQ(modem.texts(4).size(), 1u);
    EXPECT_EQ(orv::daqlib::openHandles(), 0);
}

TEST_F(AcousticModem, ACommandWhoseDeviceDoesNotOpenClosesNoOtherHoldersHandle) {
    ASSERT_EQ(DqOpen(10, 0), DQ_OK);  // another holder of the device
    orv::daqlib::setFaults(10, 0, {.openFails = true});
    modem.bench.pushInt(7, 1);
    modem.bench.pushInt(8, 1);
    modem.set("2014-05-06 10:15:30", "2014-05-20 12:00:00");
    modem.read();
    EXPECT_EQ(orv::daqlib::openHandles(10, 0), 1);
    EXPECT_EQ(orv::daqlib::calls("DqClose"), 0);
    EXPECT_TRUE(Uart().empty());
    EXPECT_EQ(modem.statuses(), std::vector<int>{0});
    orv::daqlib::clearFaults();
    DqClose(10, 0);
}

// What a modem that misbehaves leaves: no times, status 0, and each command
// ends within its transfers (70 calls for the byte that does not come).
TEST(AcousticModemFaults, AModemThatFailsAnyByteGivesStatusZeroAndNoTimes) {
    const struct {
        const char* fault;
        std::vector<int> setWritten;  // what a set writes before it gives up
        int emptyReads;               // reads that got nothing at the end of a read
    } cases[] = {
        {"fault='no-echo'", {'S'}, 70},
        {"fault='wrong-reply'", {'S'}, 0},
        {"fault='noise' seed='3'", {'S'}, 0},
        // The fifth byte the modem sends: a read's fourth data byte, a set's fifth echo.
        {"fault='lost-byte' lost='5'", {'S', 15, 10, 1, 6}, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        StandHost host{StandWithModem(kModem + " " + c.fault), 0.0};
        ASSERT_TRUE(host.ok()) << host.error();
        Modem modem;
        ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
        orv::daqlib::resetCounts();
        modem.read();
        EXPECT_TRUE(modem.texts(4).empty());
        EXPECT_TRUE(modem.texts(5).empty());
        EXPECT_EQ(modem.statuses(), std::vector<int>{0});
        const auto calls = orv::daqlib::uartCalls();
        int empty = 0;
        for (auto it = calls.rbegin(); it != calls.rend() && !it->write && it->bytes.empty() && it->room == 1; ++it)
            ++empty;
        EXPECT_EQ(empty, c.emptyReads);
        EXPECT_LE(calls.size(), 1u + 13 * 2 * 70);

        orv::daqlib::resetCounts();
        modem.set("2014-05-06 10:15:30", "2014-05-20 12:00:00");
        EXPECT_EQ(Written(), c.setWritten);
        EXPECT_EQ(orv::daqlib::openHandles(), 0);
    }
}

TEST(AcousticModemDevices, EveryDeviceOfTheStandIsFoundAndAnyMayBeChosen) {
    // Numbers 0, 1 and 70 of one type: the gap from 2 to 66 does not end the search.
    StandHost host{"<stand><device type='3' number='0' name='OrvNA 1' serial='11'/>"
                   "<device type='3' number='1' name='OrvNA 2' serial='12'/>"
                   "<device type='3' number='70' name='OrvNA 3' serial='13'/></stand>"};
    ASSERT_TRUE(host.ok()) << host.error();
    Modem modem;
    ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
    EXPECT_EQ(modem.menu(2), (std::vector<std::string>{"OrvNA 1 № 11 ✓", "OrvNA 2 № 12", "OrvNA 3 № 13"}));
    EXPECT_EQ(modem.device(), 2);
    EXPECT_EQ(modem.menu(), (std::vector<std::string>{"OrvNA 1 № 11", "OrvNA 2 № 12", "OrvNA 3 № 13 ✓"}));
    // A device index beyond the list is taken back into it at the next scan.
    modem.bench.put("Device", Variant(std::int32_t(9)));
    EXPECT_EQ(modem.device(), 9);
    modem.menu();
    EXPECT_EQ(modem.device(), 2);
}

TEST(AcousticModemDevices, TheSixtySecondDeviceOfTheMenuCanBeChosen) {
    std::string stand = "<stand>";
    for (int n = 0; n < 62; ++n)
        stand += "<device type='0' number='" + std::to_string(n) + "' name='D" + std::to_string(n) + "' serial='" +
                 std::to_string(100 + n) + "'/>";
    StandHost host{stand + "</stand>"};
    ASSERT_TRUE(host.ok()) << host.error();
    Modem modem;
    ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
    EXPECT_EQ(modem.menu(61).size(), 62u);
    EXPECT_EQ(modem.device(), 61);
}

TEST(AcousticModemDevices, WithoutADeviceTheMenuDoesNotOpenAndAReadSaysStatusZero) {
    StandHost host{"<stand><device type='20' number='0' name='orvS6 1a2b' serial='0x1a2b'/></stand>"};
    ASSERT_TRUE(host.ok()) << host.error();
    Modem modem;
    ASSERT_TRUE(modem.bench.ok()) << modem.bench.error();
    orv::win::SendMessage(modem.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    orv::daqlib::resetCounts();
    modem.read();
    modem.set("2014-05-06 10:15:30", "2014-05-20 12:00:00");
    modem.bench.pushInt(7, 1);
    modem.bench.pushInt(8, 1);
    EXPECT_EQ(modem.statuses(), std::vector<int>{0});
    EXPECT_TRUE(modem.texts(4).empty());
    EXPECT_EQ(orv::daqlib::calls("DqOpen"), 0);
}

TEST(AcousticModemVersions, AModemStoredEarlierHasThePinsOfItsTime) {
    StandHost host{StandWithModem(kModem)};
    ASSERT_TRUE(host.ok()) << host.error();
    CPropertyBag bag;
    {
        ComponentBench b("ORVAcousticModem");
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Device", Variant(std::int32_t(3)));
        b.control()->Save(bag);
    }
    const struct {
        std::int32_t version;
        std::vector<std::string> names;  // of the pins before the property manager's
        std::int32_t device;
    } cases[] = {
        {0x30003, {"Время", "Всплытие", "Синхро", "Время", "Всплытие"}, 0},
        {0x30004, {"Время", "Всплытие", "Синхро", "Время", "Всплытие"}, 3},
        {0x30005, {"Время", "Всплытие", "Синхро", "Время", "Всплытие", "Сон"}, 3},
        {0x30007, {"Время", "Всплытие", "Синхро", "Время", "Всплытие", "Сон", "Перезагр.", "Статус"}, 3},
        {0x30008,
         {"Время", "Всплытие", "Синхро", "Время", "Всплытие", "Уст. время", "Сон", "Перезагр.", "Статус"},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CPropertyBag old;
        for (const CPropertyBag::Entry& e : bag.entries())
            old.add(e.name, e.name == kVersionProperty ? Variant(c.version) : e.value);
        ComponentBench b("ORVAcousticModem");
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(b.control()->Load(old));
        std::vector<std::string> names;
        for (const contactPinInfoS& p : b.component()->m_pins)
            if (p.direction != PIN_MANAGER_INPUT) names.push_back(p.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(b.component()->m_pins.back().pinId, static_cast<int>(c.names.size()) + 1);
        EXPECT_EQ(b.get("Device").to<std::int32_t>(), c.device);
    }
}

}  // namespace modem_test
