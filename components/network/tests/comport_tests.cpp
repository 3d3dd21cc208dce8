// The RS-232 interface driven through its plugin, its serial-port control
// the real one, on a simulated instrument's pseudo-terminal: the calls the
// control gets (its call log), what the line carries, and what the
// component puts out.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ansi.h"
#include "components/network/tests/archive_client_testing.h"
#include "framework/testing/harness.h"
#include "framework/tests/outside_controls.h"
#include "platform/registry/store.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/testing/script.h"
#include "platform/serial/testing/threadwatch.h"
#include "platform/win/window.h"

namespace comport_test {

using namespace orv::proto;
using archive_client_test::PumpUntil;
using orv::com::Variant;
using orv::serial::testing::PtyInstrument;
using orv::serial::testing::ThreadCount;
using orv::testing::ComponentBench;

// Each test runs a component whose COM 7 is mapped to a simulated instrument, and drives it
// through the bench's run switch, its properties and pins 1 and 2. Results are read back from the
// control's call log, the bytes the instrument received and the texts captured on pin 3. The log
// grows until it is cleared, so tests clear it just before the step whose calls they compare.
// Calls are compared at once, while bytes on the line and receipts arrive later and have to be
// waited for.
constexpr orv::com::DispId kCallLog = 900, kClearCallLog = 901, kLastError = 902, kPortOpen = 20;

// What the control is told at every start before the line settings, in order.
const std::vector<std::string> kConfiguration = {
    "put 9 BOOL:-1", "put 28 BOOL:0", "put 10 I4:0",   "put 11 I2:1024", "put 14 I2:0",  "put 29 I4:1",
    "put 16 BOOL:0", "put 17 I2:512", "put 21 I2:1", "put 22 BOOL:0",   "put 24 I2:1",
};

// The calls of a start on COM 7 with that settings text.
std::vector<std::string> StartCalls(const std::string& settings, int port = 7) {
    // Port number first, then the fixed configuration, then the line settings, and the opening
    // last. The open state (member 20) is read before it is set, so that read belongs to the
    // expected log too.
    std::vector<std::string> calls = {"put 4 I2:" + std::to_string(port)};
    calls.insert(calls.end(), kConfiguration.begin(), kConfiguration.end());
    calls.push_back("put 23 BSTR:\"" + settings + "\"");
    calls.push_back("get 20");
    calls.push_back("put 20 BOOL:-1");
    return calls;
}

// An empty text gives no lines at all, which lets a test check for "no calls" with empty().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One RS-232 interface with its pins linked to probes.
struct ComPort {
    ComponentBench bench{"OrvComPort"};
    ComPort() {
        // A constructor cannot use ASSERT, so a failed bench is left unlinked here and SetUp
        // reports its error.
        if (!bench.ok()) return;
        bench.feed(1, OUT_STRING, VALUE_TEXT);
        bench.feed(2, OUT_BOOL, VALUE_INT);
        bench.capture(3, IN_STRING, VALUE_TEXT);
    }
    // Looked up afresh on each use; null when the window has no such child or it is no control.
    // SetUp asserts that it is there, which is why the helpers below use it unchecked.
    COleControl* inner() const {
        return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(bench.control()->handle(), 1001)));
    }
    std::vector<std::string> calls() const {
        Variant v;
        // A missing control answers with a line of its own, so it cannot pass for a control that
        // got no calls.
        if (!inner() || inner()->getProperty(kCallLog, v) < 0) return {"(no control)"};
        return Lines(v.to<std::string>().value_or(""));
    }
    void clearCalls() const { inner()->callMethod(kClearCallLog, nullptr); }
    bool portOpen() const {
        Variant v;
        inner()->getProperty(kPortOpen, v);
        return v.to<bool>().value_or(false);
    }
    std::string lastError() const {
        Variant v;
        inner()->getProperty(kLastError, v);
        return v.to<std::string>().value_or("");
    }
    const std::string& help() const { return bench.component()->sHelpString; }
    std::vector<std::string> received() const {
        std::vector<std::string> texts;
        for (const auto& c : bench.sent(3)) texts.push_back(c.text);
        return texts;
    }
};

class RS232 : public ::testing::Test {
protected:
    // Runs once for the whole suite. The error is kept in a static and asserted in SetUp, so a
    // control that failed to register fails each test with the reason.
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libOrvCommCtrl.so"); }
    static std::string& registration() {
        static std::string error;
        return error;
    }
    void SetUp() override {
        ASSERT_TRUE(registration().empty()) << registration();
        ASSERT_TRUE(instrument.ok()) << instrument.error();
        SetPort(7, instrument.SlaveName());
        ASSERT_TRUE(port.bench.ok()) << port.bench.error();
        ASSERT_NE(port.inner(), nullptr) << "the serial-port control is made with the window";
    }
    void SetPort(int n, const std::string& device) { profile.writeString("Ports", "COM" + std::to_string(n), device); }

    // Members are destroyed in reverse order: the component goes first, while its instrument and
    // the profile still exist.
    orv::registry::Profile profile;
    PtyInstrument instrument;
    ComPort port;
};

TEST_F(RS232, ARunSetsUpTheControlInItsOrderAndOpensTheLineAStopClosesIt) {
    EXPECT_FALSE(port.inner()->isVisible());
    EXPECT_TRUE(port.calls().empty()) << "nothing is set up before the run";
    port.bench.run();
    EXPECT_EQ(port.calls(), StartCalls("9600, N, 8, 1"));
    ASSERT_TRUE(port.portOpen()) << port.lastError();
    // Asked of the pseudo-terminal itself, so it shows that the settings text reached the line and
    // not just the log.
    EXPECT_EQ(instrument.SlaveBaudRate(), 9600);

    port.clearCalls();
    port.bench.run(false);
    EXPECT_EQ(port.calls(), (std::vector<std::string>{"get 20", "put 20 BOOL:0"}));
    EXPECT_FALSE(port.portOpen());
}

TEST_F(RS232, TextsGoOutInTheLinesCodePageWhileTheSendSwitchIsOn) {
    port.bench.run();
    port.bench.pushText(1, "U=1");
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes() == "U=1"; }));

    // Switched off: a text is not even handed to the control.
    port.bench.pushInt(2, 0);
    port.clearCalls();
    port.bench.pushText(1, "lost");
    EXPECT_TRUE(port.calls().empty());

    port.bench.pushInt(2, 1);
    port.bench.pushText(1, "Ток?");
    // The instrument's bytes add up: 3 from "U=1" and 4 from "Ток?", one byte a character, make 7.
    // In UTF-8 the second text alone would take 7. Had "lost" gone out, it would stand between
    // them.
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes().size() >= 7; }));
    EXPECT_EQ(instrument.ReceivedBytes(), "U=1\xD2\xEE\xEA?");
}

TEST_F(RS232, EveryReceiptPutsOutAllReceivedSoFarFollowedByTheIdentifier) {
    port.bench.run();
    instrument.Send("AB");
    // Waiting before the next send keeps "AB" and "CD" from merging into one receipt.
    ASSERT_TRUE(PumpUntil([&] { return !port.received().empty(); }));
    EXPECT_EQ(port.received(), std::vector<std::string>{"AB" + port.help()});
    instrument.Send("CD");
    ASSERT_TRUE(PumpUntil([&] { return port.received().size() == 2; }));
    EXPECT_EQ(port.received()[1], "ABCD" + port.help());

    // A value on pin 2 empties it; a zero byte stays in the text, and bytes
    // above 127 become the characters of the line's code page.
    port.bench.pushInt(2, 1);
    // This empties the bench's record of pin 3, not the text the component gathers; that was
    // emptied by the value on pin 2.
    port.bench.clearSent();
    // The length 4 is given because the zero byte would otherwise end the text after "E".
    instrument.Send(std::string("E\0F\xC0", 4));
    // The bytes may come in several receipts, so the wait is for the full length: 3 bytes for
    // "E\0F", 2 for "А" in UTF-8, then the identifier.
    ASSERT_TRUE(PumpUntil([&] { return !port.received().empty() && port.received().back().size() >= 5 + port.help().size(); }));
    EXPECT_EQ(port.received().back(), std::string("E\0F", 3) + "А" + port.help());

    // So does the next run.
    port.bench.run(false);
    port.bench.run();
    port.bench.clearSent();
    instrument.Send("G");
    ASSERT_TRUE(PumpUntil([&] { return !port.received().empty(); }));
    EXPECT_EQ(port.received().back(), "G" + port.help());
}

TEST_F(RS232, ALineSettingPutWhileRunningReopensThePortWithIt) {
    port.bench.run();
    port.clearCalls();
    ASSERT_EQ(port.bench.put("Bode", Variant(std::string("19200"))), orv::com::S_OK);
    // One changed setting costs a full stop and a full start, with the whole configuration put
    // again.
    std::vector<std::string> expected = {"get 20", "put 20 BOOL:0"};
    const auto start = StartCalls("19200, N, 8, 1");
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_EQ(port.calls(), expected);
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(instrument.SlaveBaudRate(), 19200);

    // The port number too; in edit mode a setting only waits for the run.
    PtyInstrument other;
    SetPort(8, other.SlaveName());
    ASSERT_EQ(port.bench.put("PortNumber", Variant(std::int32_t(8))), orv::com::S_OK);
    EXPECT_TRUE(port.portOpen());
    port.bench.pushText(1, "here");
    ASSERT_TRUE(other.WaitFor([&] { return other.ReceivedBytes() == "here"; }));
    // The second instrument is destroyed at the end of this test, before the fixture's component,
    // so the run on its line is stopped here.
    port.bench.run(false);
    port.clearCalls();
    port.bench.put("StopBit", Variant(std::string("2")));
    EXPECT_TRUE(port.calls().empty());
}

TEST_F(RS232, APortThatCannotOpenStartsNoThreadAndItsStopMakesNoCloseCall) {
    // The process id keeps test runs side by side from sharing the file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("comport-" + std::to_string(::getpid()));
    std::ofstream(file) << "not a port";
    SetPort(7, file.string());
    // Counted before the run, so an equal count afterwards means the failed opening left no thread
    // behind.
    const int threads = ThreadCount();
    port.bench.run();
    EXPECT_FALSE(port.portOpen());
    EXPECT_NE(port.lastError().find("is not a terminal"), std::string::npos) << port.lastError();
    EXPECT_EQ(ThreadCount(), threads);
    // Settings the control refuses end the start before the line is touched.
    port.bench.run(false);
    // COM 7 is a working line again, so the refused parity alone can keep the port closed.
    SetPort(7, instrument.SlaveName());
    port.bench.put("Parity", Variant(std::string("Q")));
    port.clearCalls();
    port.bench.run();
    // The settings text is the last call: neither the read of member 20 nor the opening follows
    // it.
    EXPECT_EQ(port.calls().back(), "put 23 BSTR:\"9600, Q, 8, 1\"");
    EXPECT_FALSE(port.portOpen());

    port.clearCalls();
    port.bench.run(false);
    // The stop reads the open state, finds the port closed and puts nothing.
    EXPECT_EQ(port.calls(), std::vector<std::string>{"get 20"});
    std::filesystem::remove(file);
}

TEST_F(RS232, APortThatVanishesWhileRunningLeavesAStopWithNothingToClose) {
    port.bench.run();
    ASSERT_TRUE(port.portOpen());
    // Counted with the port open, so one fewer after the line vanishes means the port's thread has
    // ended.
    const int threads = ThreadCount();
    instrument.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !port.portOpen(); }));
    EXPECT_EQ(ThreadCount(), threads - 1);
    EXPECT_TRUE(port.received().empty());
    port.clearCalls();
    port.bench.run(false);
    EXPECT_EQ(port.calls(), std::vector<std::string>{"get 20"});
}

TEST_F(RS232, AMegabyteOfNoiseLeavesTheNewest64KiBOnTheOutput) {
    port.bench.run();
    const std::string noise = orv::serial::testing::Noise(1 << 20, 5, "");
    instrument.Send(noise);
    // Of 1048576 bytes the last 65536 count, those from offset 983040 on. They are cut as bytes
    // and converted afterwards, since the converted text can be longer.
    const std::string expected = orv::ansi::FromAnsi(noise.substr(noise.size() - 65536)) + port.help();
    std::string last;
    std::size_t longest = 0;
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& c : port.bench.sent(3)) longest = std::max(longest, c.text.size());
        if (!port.bench.sent(3).empty()) last = port.bench.sent(3).back().text;
        // Clearing at every poll keeps the big texts from piling up; longest and last live outside
        // the lambda because the record is empty again by the next poll.
        port.bench.clearSent();
        return last == expected;
    }, std::chrono::seconds(60))) << last.size() << " bytes last";
    EXPECT_LE(longest, expected.size() + 2 * 65536);
}

TEST_F(RS232, TheLineSettingsAndTheStopBitsSurviveSaveAndLoad) {
    // Each value differs from what a new component starts with (COM 7 and "9600, N, 8, 1"), so a
    // setting lost on the way would show.
    port.bench.put("PortNumber", Variant(std::int32_t(3)));
    port.bench.put("Bode", Variant(std::string("4800")));
    port.bench.put("Parity", Variant(std::string("E")));
    port.bench.put("Data", Variant(std::string("7")));
    port.bench.put("StopBit", Variant(std::string("2")));
    CPropertyBag bag;
    port.bench.control()->Save(bag);
    ComponentBench again("OrvComPort");
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(again.control()->Load(bag));
    EXPECT_EQ(again.get("PortNumber").to<std::int32_t>(), 3);
    EXPECT_EQ(again.get("Bode").to<std::string>(), "4800");
    EXPECT_EQ(again.get("Parity").to<std::string>(), "E");
    EXPECT_EQ(again.get("Data").to<std::string>(), "7");
    EXPECT_EQ(again.get("StopBit").to<std::string>(), "2");
    // A port number beyond the control's is held within 1..255.
    again.put("PortNumber", Variant(std::int32_t(70000)));
    // Held at the limit, not wrapped: 70000 cut to 16 bits would be 4464.
    EXPECT_EQ(again.get("PortNumber").to<std::int32_t>(), 255);
}

}  // namespace comport_test
