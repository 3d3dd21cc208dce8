// The text line of the instrument drivers: lines cut at the terminator, ports
// that cannot be opened, closing under a waiting reader, the settings as the
// line shows them, garbage, and an instrument that goes away.

#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <mutex>

#include "components/instruments/common/comportdevice.h"
#include "components/instruments/tests/instrumentstest.h"

using namespace instruments_test;
using orv::serial::testing::ParseScript;

namespace {

// A line on COM 31, served by a simulated instrument, with the lines it raised.
struct LineBench {
    explicit LineBench(const char* script = "", const char* terminator = "\r\n")
        : instrument(*ParseScript(script)), entry(31, instrument.SlaveName()) {
        line.portNumber = 31;
        line.terminator = terminator;
        line.LineReceived.connect([this](const std::string& text) {
            std::lock_guard lock(mutex);
            lines.push_back(text);
            return 0;
        });
        line.ReaderEnded.connect([this](std::error_code) { ++ends; });
    }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return lines;
    }
    bool waitForLine(const std::string& text) {
        return PumpUntil([&] {
            const auto got = received();
            return !got.empty() && got.back() == text;
        });
    }
    PtyInstrument instrument;
    PortsEntry entry;
    CCOMPortDevice line;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<int> ends{0};
};

}  // namespace

TEST(ComPortDeviceLines, CutAtTheTerminator) {
    struct Case {
        const char* terminator;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"\r\n", "1\r\n", {"1"}},
        {"\r\n", "1\r2\r\n", {"1\r2"}},  // a lone CR stays inside the line
        {"\r\n", "\r\n", {}},
        {"\r\n", "\r\n\r\nA\r\n", {"A"}},
        {"\r", "A\rB\r\r", {"A", "B"}},
        {"\r", std::string("a\0b\r", 4), {std::string("a\0b", 3)}},
        {"\r", "\xC2\xEA\xEB\r", {"Вкл"}},  // the instruments' 8-bit code page
        {"END", "xENDyEN", {"x", "yEN"}},  // "EN" waits: the sentinel's "END" ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Whole and byte by byte: the cut does not depend on how the bytes come.
        for (bool byteByByte : {false, true}) {
            LineBench bench("", c.terminator);
            ASSERT_EQ(bench.line.Open(), 0);
            if (byteByByte) {
                for (char b : c.bytes) bench.instrument.Send(std::string(1, b));
            } else {
                bench.instrument.Send(c.bytes);
            }
            // A line of its own after them shows that everything before it came
            // (its leading terminator ends what still waits).
            bench.instrument.Send(std::string(c.terminator) + "SENTINEL" + c.terminator);
            ASSERT_TRUE(bench.waitForLine("SENTINEL"));
            auto got = bench.received();
            got.pop_back();
            EXPECT_EQ(got, c.lines) << (byteByByte ? "byte by byte" : "at once");
        }
    }
}

TEST(ComPortDeviceOpen, APortThatCannotBeOpenedFailsAtOnce) {
    NotPorts paths;
    const std::string devices[] = {(paths.root / "missing").string(), (paths.root / "file").string(),
                                   (paths.root / "fifo").string()};
    const int threads = ThreadCount();
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        PortsEntry entry(32, device);
        CCOMPortDevice line;
        line.portNumber = 32;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(line.Open(), 1);
        EXPECT_FALSE(line.IsOpen());
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_NE(line.Write("STAT?\n"), 0);
        EXPECT_EQ(line.Close(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    // No number names a port below 1.
    CCOMPortDevice line;
    line.portNumber = 0;
    EXPECT_EQ(line.Open(), 1);
}

TEST(ComPortDeviceOpen, OpeningAnOpenLineFailsAndChangesNothing) {
    LineBench bench("on \"STAT?\" reply \"0\\r\\n\"");
    ASSERT_EQ(bench.line.Open(), 0);
    EXPECT_EQ(bench.line.Open(), 1);
    EXPECT_TRUE(bench.line.IsOpen());
    EXPECT_EQ(bench.line.Write("STAT?\r"), 0);
    EXPECT_TRUE(bench.waitForLine("0"));
}

TEST(ComPortDeviceOpen, WritesTheTextInTheInstrumentsCodePage) {
    // The instrument's script is in its own code page: "OUT Вкл" → "Принято".
    LineBench bench(R"(terminator "\n"
on "OUT \xC2\xEA\xEB" reply "\xCF\xF0\xE8\xED\xFF\xF2\xEE\r\n")");
    ASSERT_EQ(bench.line.Open(), 0);
    EXPECT_EQ(bench.line.Write("OUT \xC2\xEA\xEB\n"), 0);  // not UTF-8: each bad byte becomes "?"
    EXPECT_EQ(bench.line.Write("OUT Вкл\n"), 0);
    EXPECT_TRUE(bench.waitForLine("Принято"));
    EXPECT_EQ(bench.instrument.ReceivedBytes(), "OUT ???\nOUT \xC2\xEA\xEB\n");
}

TEST(ComPortDeviceClose, WhileTheReaderWaitsReturnsAfterItEnded) {
    LineBench bench;
    const int threads = ThreadCount();
    ASSERT_EQ(bench.line.Open(), 0);
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_EQ(bench.line.Close(), 0);
    EXPECT_FALSE(bench.line.IsOpen());
    EXPECT_EQ(ThreadCount(), threads);  // the reader's thread has ended
    bench.instrument.Send("late\r\n");
    ASSERT_TRUE(bench.instrument.WaitFor([&] { return bench.instrument.SentBytes() == 6; }));
    EXPECT_TRUE(bench.received().empty());
    EXPECT_EQ(bench.line.Close(), 0);
    EXPECT_NE(bench.line.Write("x"), 0);
}

TEST(ComPortDeviceSettings, ReportWhatTheLineUses) {
    LineBench bench;
    int rate = 0;
    short actual = -1;
    // Closed: stored and reported, and applied when the line opens.
    EXPECT_EQ(bench.line.SetBaudRate(4800, rate), 0);
    EXPECT_EQ(rate, 4800);
    EXPECT_EQ(bench.line.SetStopBits(2, actual), 0);
    EXPECT_EQ(actual, 2);
    ASSERT_EQ(bench.line.Open(), 0);
    EXPECT_EQ(bench.instrument.SlaveBaudRate(), 4800);
    EXPECT_TRUE(bench.instrument.SlaveTermios()->c_cflag & CSTOPB);

    // Open: what the line shows.
    EXPECT_EQ(bench.line.SetBaudRate(19200, rate), 0);
    EXPECT_EQ(rate, 19200);
    EXPECT_EQ(bench.instrument.SlaveBaudRate(), 19200);
    // A pseudo-terminal keeps no parity and 8 bits (taking or refusing what
    // else it is asked): that is what is reported.
    bench.line.SetParity(2, actual);
    EXPECT_EQ(actual, 0);
    bench.line.SetCharacterSize(7, actual);
    EXPECT_EQ(actual, 8);
    EXPECT_EQ(bench.line.CharacterSize(), 8);

    // Refused: the value in force stays and is reported, open or closed.
    for (int bad : {12345, 0, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(bench.line.SetBaudRate(bad, rate), 0);
        EXPECT_EQ(rate, 19200);
        EXPECT_EQ(bench.instrument.SlaveBaudRate(), 19200);
    }
    EXPECT_NE(bench.line.SetStopBits(1, actual), 0);  // one and a half: no terminal has them
    EXPECT_EQ(actual, 2);
    EXPECT_NE(bench.line.SetParity(3, actual), 0);
    EXPECT_EQ(actual, 0);
    bench.line.Close();
    EXPECT_NE(bench.line.SetBaudRate(12345, rate), 0);
    EXPECT_EQ(rate, 19200);
    EXPECT_EQ(bench.line.BaudRate(), 19200);
}

TEST(ComPortDeviceGarbage, AFloodWithoutTerminatorIsDroppedAndTheNextLineComes) {
    LineBench bench("on \"DUMP?\" flood 1048576");
    ASSERT_EQ(bench.line.Open(), 0);
    ASSERT_EQ(bench.line.Write("DUMP?\r"), 0);
    ASSERT_TRUE(bench.instrument.WaitFor([&] { return !bench.instrument.Requests().empty(); }));
    // The flood ends with the line end of its reply; the next reply is good.
    bench.instrument.Send("\r\nOK\r\n");
    ASSERT_TRUE(bench.waitForLine("OK"));
    EXPECT_EQ(bench.received(), (std::vector<std::string>{"OK"}));
    EXPECT_EQ(bench.line.DroppedLines(), 1u);
    EXPECT_TRUE(bench.line.IsOpen());
}

TEST(ComPortDeviceGone, TheOwnerIsToldOnceAndTheCoreIdles) {
    LineBench bench;
    ASSERT_EQ(bench.line.Open(), 0);
    bench.instrument.Send("last\r\n");
    ASSERT_TRUE(bench.waitForLine("last"));
    bench.instrument.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return bench.ends > 0; }));
    EXPECT_TRUE(bench.line.LastError());
    EXPECT_TRUE(NoThreadBusyForAWhile());
    EXPECT_EQ(bench.ends, 1);
    EXPECT_NE(bench.line.Write("x"), 0);
    EXPECT_EQ(bench.line.Close(), 0);
}
