// The autonomous recorder and the ORV M5 reader: the recorder's medium is a
// folder of the test's own, the computer's clock is set to 2013-02-15
// 13:45:30 UTC and each test says its time zone.
#include <QApplication>
#include <QMenu>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "components/daq/tests/daqtest.h"
#include "platform/dataserver/config.h"
#include "platform/dataserver/driver.h"

using namespace daqtest;
using namespace orv::proto;
namespace fs = std::filesystem;

namespace {

// Unix seconds. Moscow was four hours ahead of UTC in 2013, so the same moment is 17:45:30 there,
// and the clock test relies on that difference.
constexpr std::int64_t kFeb15At134530Utc = 1360935930;  // 2013-02-15 13:45:30 UTC
// These are the type codes of the stand below. Faults, driver access and Dq calls address a device
// by this type together with its number, not by its place in the list.
constexpr int kRecorder = 18, kM5 = 19;

// The order matters: the component's device list follows it, so the recorder is position 0 and the
// two M5 are positions 1 and 2. The second M5 has neither housekeeping values nor a GPS attribute
// on purpose, for the test of a device that lacks them.
const char* const kRecorderStand = R"xml(<stand configuration="5" buffer-size="1024">
  <device type="18" number="0" name="OrvR 4004" serial="4004" recorder="true">
    <channel name="Запись 1" frequency="1000"/>
  </device>
  <device type="19" number="0" name="OrvM5 5005" serial="5005" housekeeping="12.5 5.25 3.5 -5 36.75"
          gps-synchronised="true">
    <channel name="Питание" frequency="10"/>
  </device>
  <device type="19" number="1" name="OrvM5 5006" serial="5006">
    <channel name="Питание 2" frequency="10"/>
  </device>
</stand>)xml";

// A folder made for the test and removed after it.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "daqrec-test-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
        // string with at least six of them at its end.
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened gives an empty string, just as an empty file does. Where the
// difference matters, ask fs::exists or Names instead.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces the whole content. The stream is closed on return, so the bytes are on the medium
// before the next command reads them.
void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
// Sorted because directory_iterator promises no order, and the tests compare whole lists.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::uint16_t U16(const std::string& b, std::size_t at) {
    // Low byte first: the bytes A0 86 give 0x86A0. The casts to uint8_t keep a byte above 0x7F
    // from being sign-extended into the upper bits.
    return static_cast<std::uint16_t>(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

// Gives each test a fresh medium with one CONFIG.PAR, an empty current folder and Moscow time. The
// host is built before SetUp runs, so the medium's folder is asked for only after the environment
// variable is set.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVANE_RECORDER_DIR", media.path.c_str(), 1);
        Zone("Europe/Moscow");
        cwd = fs::current_path();
        // Moves into an empty folder, so that a working file written with a relative name shows up
        // in TearDown's check.
        fs::current_path(work.path);
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
        medium = orv::daqlib::recorderMedium(kRecorder, 0);
        ASSERT_FALSE(medium.empty());
        fs::create_directories(medium);
        // The parameter record: every byte a pattern that must come back unchanged.
        std::string params(DQ_RECORDER_PARAMS_SIZE, '\0');
        // Byte i holds 0x40 + i, so neighbouring bytes differ and a shifted or overwritten one is
        // noticed: offset 2 holds 0x42, offset 3 holds 0x43.
        for (std::size_t i = 0; i < params.size(); ++i) params[i] = static_cast<char>(0x40 + i);
        WriteAll(medium / "CONFIG.PAR", params);
    }
    void TearDown() override {
        // The Recorder and M5 objects are locals of the test body and are gone by now, so a count
        // above zero means a device was left open.
        EXPECT_EQ(orv::daqlib::openHandles(), 0);
        // The working files never land in the current folder.
        EXPECT_TRUE(fs::is_empty(work.path)) << Names(work.path).size();
        // Must come before the members are destroyed, since the destructor of work removes the
        // folder that is still current here.
        fs::current_path(cwd);
        unsetenv("CORVANE_RECORDER_DIR");
        Zone(nullptr);
    }
    static void Zone(const char* tz) {
        if (tz)
            setenv("TZ", tz, 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the new TZ at once; localtime_r is not required to look at
        // the variable again by itself.
        tzset();
    }
    // The commands the recorder took, from the given one on.
    static std::vector<DeviceCommandBlock> Sent() { return orv::daqlib::sentCommands(); }

    // Declared ahead of host so that they outlive it: members are destroyed in reverse order, and
    // the folders go after the stand has shut down.
    TempFolder media, work;
    fs::path cwd, medium;
    // The start time is handed over in milliseconds, hence the factor 1000.
    StandHost host{kRecorderStand, 5.0, kFeb15At134530Utc * 1000};
};

// A recorder on a page, its pins linked as the tests use them.
struct Recorder {
    ComponentBench bench{"ORVRegistrator"};
    explicit Recorder(StandHost& host) {
        host.serve(bench);
        // How the tests use the pins: 1 sets the clock, 2 holds a log line that 3 appends, 4 reads
        // the log to 5, 6 deletes it, 7 lists the files to 8. Pins 9, 13 and 14 write parameters,
        // which come out on 11, 12 and 15, also when 10 reads the record. Pin 16 shows the clock.
        for (int pin : {1, 3, 4, 6, 7, 10}) bench.feed(pin, OUT_BOOL, VALUE_INT);
        for (int pin : {2, 14}) bench.feed(pin, OUT_STRING, VALUE_TEXT);
        for (int pin : {9, 13}) bench.feed(pin);
        for (int pin : {5, 8, 15, 16}) bench.capture(pin, IN_STRING, VALUE_TEXT);
        for (int pin : {11, 12}) bench.capture(pin);
    }
    // Silence gives "(nothing)", which keeps it apart from an empty text that was really sent;
    // several failures are expected to send the empty text.
    std::string lastText(int pin) const {
        const auto& s = bench.sent(pin);
        return s.empty() ? "(nothing)" : s.back().text;
    }
    // The order counts: the text on pin 2 has to be there before the 1 on pin 3 starts the append.
    void append(const std::string& line) {
        bench.pushText(2, line);
        bench.pushInt(3, 1);
    }
};

TEST_F(RecorderTest, ListNamesEveryFileOrSaysTheMediumIsEmpty) {
    Recorder r(host);
    ASSERT_TRUE(r.bench.ok()) << r.bench.error();
    // Takes away the file SetUp made, so that the list holds just the three written next.
    fs::remove(medium / "CONFIG.PAR");
    for (const char* name : {"B.DAT", "A.DAT", "LOG.LOG"}) WriteAll(medium / name, "x");
    r.bench.pushInt(7, 1);
    EXPECT_EQ(r.lastText(8), "A.DAT;B.DAT;LOG.LOG;");
    EXPECT_EQ(r.bench.sent(8).back().valueType, VALUE_TEXT);

    struct Case {
        const char* what;
        bool emptyMedium;
        orv::daqlib::Faults faults;
        std::string shown;
    };
    // Status 1 with length 0 is the one answer shown as an empty disk. The first case empties the
    // medium and it stays empty, so the later cases would give the same text if their fault were
    // not told apart from it.
    const Case cases[] = {
        {"status 1, length 0", true, {}, "Диск пуст"},
        {"status 2", false, {.replyStatus = 2}, ""},
        {"no reply: status 0, length 0", false, {.receiveFails = true}, ""},
        {"nothing sent", false, {.sendFails = true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.emptyMedium)
            for (const auto& name : Names(medium)) fs::remove(medium / name);
        orv::daqlib::setFaults(kRecorder, 0, c.faults);
        r.bench.pushInt(7, 1);
        EXPECT_EQ(r.lastText(8), c.shown);
        orv::daqlib::clearFaults();
    }
    // 0 on the pin lists nothing.
    const auto before = r.bench.sent(8).size();
    r.bench.pushInt(7, 0);
    // The number of sends is compared, because a repeated text would leave lastText unchanged.
    EXPECT_EQ(r.bench.sent(8).size(), before);
}

TEST_F(RecorderTest, ALogLineIsUploadedInBlocksOf504AndAnEnd) {
    Recorder r(host);
    WriteAll(medium / "LOG.log", std::string(999, 'a'));
    orv::daqlib::resetCounts();
    r.append("");  // 999 bytes and the line's end: 1000
    EXPECT_EQ(ReadAll(medium / "LOG.log"), std::string(999, 'a') + "\n");
    std::vector<std::pair<int, int>> upload;
    // Keeps the upload's commands and drops the lower codes, among them the copy that fetches the
    // old log before the new line is added.
    for (const auto& b : Sent())
        if (b.code >= DQ_CMD_UPLOAD_BEGIN) upload.emplace_back(b.code, b.word);
    // Begin, two data blocks and end; the word of a data block is its byte count. 1000 bytes fill
    // one block of 504 and leave 496, with no empty block after them.
    const std::vector<std::pair<int, int>> expected = {{278, 0}, {279, 504}, {279, 496}, {280, 0}};
    EXPECT_EQ(upload, expected);
    // The log is never deleted on the way: only the upload's end replaces it.
    for (const auto& b : Sent()) EXPECT_NE(b.code, DQ_CMD_DELETE_FILE);
}

TEST_F(RecorderTest, LogLinesAreAppendedReadBackAndDeleted) {
    Recorder r(host);
    r.append("первая");  // no log yet: it is made
    r.append("вторая");
    // The pins carry UTF-8 while the log is kept in CP1251, one byte per letter: the six letters
    // of the first line become EF E5 F0 E2 E0 FF, followed by the line end.
    EXPECT_EQ(ReadAll(medium / "LOG.log"), "\xEF\xE5\xF0\xE2\xE0\xFF\n\xE2\xF2\xEE\xF0\xE0\xFF\n");  // CP1251
    // The help text is added behind the log's text on pin 5, which is why a missing log still
    // sends something further down.
    r.bench.put("sHelpString", Variant(std::string(" (журнал)")));
    r.bench.pushInt(4, 1);
    EXPECT_EQ(r.lastText(5), "первая\nвторая\n (журнал)");
    // A 272 block between the data blocks is passed over.
    orv::daqlib::setFaults(kRecorder, 0, {.copyEchoes = true});
    r.bench.pushInt(4, 1);
    EXPECT_EQ(r.lastText(5), "первая\nвторая\n (журнал)");
    orv::daqlib::clearFaults();
    r.bench.pushInt(6, 1);
    // Asked through exists, since ReadAll could not tell a deleted log from an empty one.
    EXPECT_FALSE(fs::exists(medium / "LOG.log"));
    // A log that is not there reads as the help text alone.
    r.bench.pushInt(4, 1);
    EXPECT_EQ(r.lastText(5), " (журнал)");
}

TEST_F(RecorderTest, AFailedLogAppendLeavesTheLogAsItWas) {
    Recorder r(host);
    WriteAll(medium / "LOG.log", "старое\n");
    const std::string before = ReadAll(medium / "LOG.log");
    struct Case {
        const char* what;
        orv::daqlib::Faults faults;
    };
    // sendFailsAfter = n lets n commands through and fails the next. An append sends the copy, the
    // upload's begin, its data and its end, so 0 stops the copy, 2 the data block and 3 the end.
    const Case cases[] = {
        {"the upload's first data block fails", {.sendFailsAfter = 2}},
        {"the upload's end fails", {.sendFailsAfter = 3}},
        {"the copy is refused", {.copyRefused = true}},
        {"the copy's data does not arrive", {.receiveFails = true}},
        {"the copy is not sent", {.sendFailsAfter = 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orv::daqlib::setFaults(kRecorder, 0, c.faults);
        r.append("новое");
        orv::daqlib::clearFaults();
        EXPECT_EQ(ReadAll(medium / "LOG.log"), before);
        // The names are compared as well as the bytes, so a partly uploaded file left beside the
        // log would be noticed.
        EXPECT_EQ(Names(medium), (std::vector<std::string>{"CONFIG.PAR", "LOG.log"}));
    }
    // Without the faults the line is appended.
    r.append("новое");
    // The line appears once: the failed attempts before it were dropped and not kept for a later
    // append.
    EXPECT_EQ(ReadAll(medium / "LOG.log"), before + "\xED\xEE\xE2\xEE\xE5\n");
}

TEST_F(RecorderTest, OnlyTheLogReadWritesTheComputerFile) {
    Recorder r(host);
    // A folder apart from work, which TearDown expects to find empty.
    TempFolder elsewhere;
    const fs::path computer = elsewhere.path / "copy.log";
    r.bench.put("CompFileName", Variant(computer.string()));
    WriteAll(medium / "LOG.log", "строка\n");
    r.bench.pushInt(4, 1);
    EXPECT_EQ(ReadAll(computer), ReadAll(medium / "LOG.log"));
    // A marker. Writing a parameter, reading the record and appending to the log fetch a file from
    // the recorder too, and none of them may replace this one.
    WriteAll(computer, "kept");
    r.bench.pushFloat(9, 3.0f);
    r.bench.pushInt(10, 1);
    r.append("ещё");
    EXPECT_EQ(ReadAll(computer), "kept");
}

TEST_F(RecorderTest, ParametersAreWrittenIntoTheRecordAndReadBack) {
    Recorder r(host);
    const std::string original = ReadAll(medium / "CONFIG.PAR");
    // The pin echoes 12.7 as it came, but the record keeps a whole number, so the word at offset 2
    // becomes 12.
    r.bench.pushFloat(9, 12.7f);
    EXPECT_EQ(r.bench.lastFloat(11), 12.7f);
    // 100000 is 0x186A0 and is split over two words: 0x86A0 at offset 38 and 0x0001 at offset 40.
    r.bench.pushFloat(13, 100000.0f);
    EXPECT_EQ(r.bench.lastFloat(12), 100000.0f);
    r.bench.pushText(14, "2013-2-15 8:05:00");
    EXPECT_EQ(r.lastText(15), "2013-2-15 8:05:00");

    const std::string params = ReadAll(medium / "CONFIG.PAR");
    ASSERT_EQ(params.size(), std::size_t(DQ_RECORDER_PARAMS_SIZE));
    EXPECT_EQ(U16(params, 2), 12);
    EXPECT_EQ(U16(params, 38), 0x86A0);
    EXPECT_EQ(U16(params, 40), 0x0001);
    EXPECT_EQ(U16(params, 14), 1);
    EXPECT_EQ(U16(params, 16), 2);
    EXPECT_EQ(U16(params, 72), 1);
    // The flag is added to the word with an OR, so the bits the recorder had there must survive.
    EXPECT_EQ(U16(params, 74), U16(original, 74) | 0x800);
    std::int64_t start = 0;
    // Copied out with memcpy because the eight bytes lie inside a char buffer, where reading them
    // through an int64 pointer would break the aliasing rules.
    std::memcpy(&start, params.data() + 64, sizeof start);
    EXPECT_EQ(start, 1360901100);  // 08:05 in Moscow (UTC+4 in 2013)
    // Every other byte is the recorder's own.
    for (std::size_t i = 0; i < params.size(); ++i) {
        // The written offsets are 2 to 3, 14 to 17, 38 to 41 and 64 to 75, the last range being
        // the start time and the two words behind it. A new parameter field has to be added here.
        const bool written = i == 2 || i == 3 || (i >= 14 && i < 18) || (i >= 38 && i < 42) || (i >= 64 && i < 76);
        if (!written) {
            EXPECT_EQ(params[i], original[i]) << i;
        }
    }

    r.bench.clearSent();
    r.bench.pushInt(10, 7);
    // 12 and not 12.7 shows that the value comes from the record and not from what was last
    // pushed.
    EXPECT_EQ(r.bench.lastFloat(11), 12.0f);
    EXPECT_EQ(r.bench.lastFloat(12), 100000.0f);
    ASSERT_EQ(r.bench.sent(15).size(), 1u);
    // The text is built anew from the stored time, so month and hour now have two digits, unlike
    // the echo of the typed text above.
    EXPECT_EQ(r.bench.sent(15)[0].text, "2013-02-15 08:05:00");
    // The value pushed on pin 10 travels on with the text; any non-zero number starts the read.
    EXPECT_EQ(r.bench.sent(15)[0].value, 7);
}

TEST_F(RecorderTest, StartTextsBecomeLocalTimes) {
    Recorder r(host);
    struct Case {
        const char* zone;
        const char* text;
        std::int64_t stored;  // -1: nothing written
    };
    // Worked for the second row: midnight UTC of that day is 1360886400, and 8 h 5 min add 29100
    // s. Moscow's midnight lies 14400 s earlier, and noon in Berlin's summer is 10:00 UTC.
    const Case cases[] = {
        {"Europe/Moscow", "2013-02-15", 1360872000},         // local midnight
        {"UTC", "2013-2-15 8:05:00", 1360915500},
        {"Europe/Berlin", "2013-07-01 12:00:00", 1372672800},  // summer time
        {"UTC", "2013/02/15", -1},
        {"UTC", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        // The component is made once, before the loop, so the text must be converted in the zone
        // valid at the push.
        Zone(c.zone);
        // A record of zeros, so that a start time still 0 after the push means the text was not
        // taken.
        std::string params(DQ_RECORDER_PARAMS_SIZE, '\0');
        WriteAll(medium / "CONFIG.PAR", params);
        r.bench.pushText(14, c.text);
        params = ReadAll(medium / "CONFIG.PAR");
        std::int64_t start = 0;
        std::memcpy(&start, params.data() + 64, sizeof start);
        EXPECT_EQ(start, c.stored < 0 ? 0 : c.stored);
    }
}

TEST_F(RecorderTest, AFailedParameterWriteLeavesTheRecordAsItWas) {
    Recorder r(host);
    const std::string original = ReadAll(medium / "CONFIG.PAR");
    for (int sends : {0, 1, 2, 3}) {  // the copy, the upload's start, its data, its end
        SCOPED_TRACE(sends);
        orv::daqlib::setFaults(kRecorder, 0, {.sendFailsAfter = sends});
        r.bench.pushFloat(9, 30.0f);
        r.bench.pushFloat(13, 5.0f);
        orv::daqlib::clearFaults();
        EXPECT_EQ(ReadAll(medium / "CONFIG.PAR"), original);
        // No remnant of the broken upload may stay on the medium.
        EXPECT_EQ(Names(medium), std::vector<std::string>{"CONFIG.PAR"});
    }
    // A refused copy writes nothing and reads as zeros.
    orv::daqlib::setFaults(kRecorder, 0, {.copyRefused = true});
    r.bench.pushFloat(9, 30.0f);
    EXPECT_EQ(ReadAll(medium / "CONFIG.PAR"), original);
    // Drops the echoes of the earlier writes, so the zeros checked next can only come from the
    // read on pin 10.
    r.bench.clearSent();
    r.bench.pushInt(10, 1);
    EXPECT_EQ(r.bench.lastFloat(11), 0.0f);
    EXPECT_EQ(r.bench.lastFloat(12), 0.0f);
    // A start time of 0 is sent as an empty text and not as a date in 1970.
    EXPECT_EQ(r.lastText(15), "");
}

TEST_F(RecorderTest, TheClockIsSetInUtcAndShownInLocalTime) {
    Recorder r(host);
    orv::daqlib::resetCounts();
    r.bench.pushInt(1, 1);
    // Sent() returns a copy, so it is kept in a variable: the reference taken from back() below
    // would otherwise dangle.
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    const DeviceCommandBlock& set = sent.back();
    EXPECT_EQ(set.code, DQ_CMD_SET_CLOCK);
    std::int32_t time = 0;
    std::memcpy(&time, set.data, sizeof time);
    // The hour is 13, in UTC; Moscow's 17 would give 0x11B5E.
    EXPECT_EQ(time, 0xDB5E);  // 13 << 12 | 45 << 6 | 30
    const std::string data(reinterpret_cast<const char*>(set.data), 10);
    EXPECT_EQ(U16(data, 4), 15);
    EXPECT_EQ(U16(data, 6), 2);
    // The year is counted from 1980: 2013 - 1980 = 33. Day and month stand in the two words before
    // it.
    EXPECT_EQ(U16(data, 8), 33);

    // The recorder's clock, read every 2 s while running.
    r.bench.run();
    host.advance(2000);
    ASSERT_FALSE(r.bench.sent(16).empty());
    EXPECT_EQ(r.lastText(16), "2013-02-15 17:45:32");
    // Changed while running: the next reading, two seconds later, is shown in the new zone, so the
    // zone is not fixed at the start.
    Zone("UTC");
    host.advance(2000);
    EXPECT_EQ(r.lastText(16), "2013-02-15 13:45:34");
    // AllowUpdateTime(0) stops the reads, and the stop ends them.
    r.bench.call("AllowUpdateTime", {Variant(std::uint8_t{0})});
    const auto shown = r.bench.sent(16).size();
    host.advance(4000);
    EXPECT_EQ(r.bench.sent(16).size(), shown);
    // Updates are allowed again before the stop, so the silence that follows is due to the stop
    // alone.
    r.bench.call("AllowUpdateTime", {Variant(std::uint8_t{1})});
    r.bench.run(false);
    host.advance(4000);
    EXPECT_EQ(r.bench.sent(16).size(), shown);
}

TEST_F(RecorderTest, TheRecorderClockAnswersInTimeWords) {
    // Talks to the device directly, without a component, so this test has to open and close it
    // itself.
    ASSERT_EQ(DqOpen(kRecorder, 0), DQ_OK);
    DeviceCommandBlock b{};
    b.code = DQ_CMD_READ_CLOCK;
    int size = DQ_COMMAND_BLOCK_SIZE;
    ASSERT_EQ(DqSendCommand(kRecorder, 0, &b, &size), DQ_OK);
    // The size goes in by pointer and the call may change it, so it is set again before the
    // receive.
    size = DQ_COMMAND_BLOCK_SIZE;
    ASSERT_EQ(DqReceiveCommand(kRecorder, 0, &b, &size), DQ_OK);
    const std::string data(reinterpret_cast<const char*>(b.data), 10);
    // The reply packs the time differently from the set command: 13 << 11 | 45 << 5 | 30 / 2 =
    // 0x6DAF. Seconds are halved, so the clock is read in steps of two.
    EXPECT_EQ(U16(data, 0), 0x6DAF);
    EXPECT_EQ(U16(data, 4), 15);
    EXPECT_EQ(U16(data, 6), 2);
    EXPECT_EQ(U16(data, 8), 33);
    DqClose(kRecorder, 0);
}

TEST_F(RecorderTest, TheMediumTakesAnUploadOnlyAtItsEnd) {
    // True means just that the command went out; whether the recorder accepted it is learned from
    // status(). The block starts zeroed, so a short name is followed by zeros.
    auto send = [](std::uint16_t code, const std::string& data, int word = 0) {
        DeviceCommandBlock b{};
        b.code = code;
        b.word = word;
        std::memcpy(b.data, data.data(), data.size());
        int size = DQ_COMMAND_BLOCK_SIZE;
        return DqSendCommand(kRecorder, 0, &b, &size) == DQ_OK;
    };
    // Gives 0 for an accepted command, 1 for a refused one and -1 when no reply came.
    auto status = [] {
        DeviceCommandBlock b{};
        int size = DQ_COMMAND_BLOCK_SIZE;
        return DqReceiveCommand(kRecorder, 0, &b, &size) == DQ_OK ? int(b.status) : -1;
    };
    WriteAll(medium / "F.DAT", "old");
    ASSERT_EQ(DqOpen(kRecorder, 0), DQ_OK);
    // An empty file: the begin and the end alone.
    ASSERT_TRUE(send(DQ_CMD_UPLOAD_BEGIN, "F.DAT"));
    EXPECT_EQ(status(), 0);
    ASSERT_TRUE(send(DQ_CMD_UPLOAD_END, ""));
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(ReadAll(medium / "F.DAT"), "");
    // Closed before the end: the file stays as it was.
    ASSERT_TRUE(send(DQ_CMD_UPLOAD_BEGIN, "F.DAT"));
    EXPECT_EQ(status(), 0);
    ASSERT_TRUE(send(DQ_CMD_UPLOAD_DATA, "new", 3));
    DqClose(kRecorder, 0);
    // Still empty from the finished upload above: the three bytes sent before the close were
    // thrown away.
    EXPECT_EQ(ReadAll(medium / "F.DAT"), "");
    // Names that leave the medium are refused.
    ASSERT_EQ(DqOpen(kRecorder, 0), DQ_OK);
    // The parent folder, a subfolder, the folder itself and no name at all. Both directions are
    // tried, since a copy could read outside the medium just as an upload could write there.
    for (const char* name : {"../escape", "sub/F.DAT", "..", ""}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(send(DQ_CMD_UPLOAD_BEGIN, name));
        EXPECT_EQ(status(), 1);
        ASSERT_TRUE(send(DQ_CMD_COPY_FILE, name));
        EXPECT_EQ(status(), 1);
    }
    DqClose(kRecorder, 0);
    EXPECT_FALSE(fs::exists(medium.parent_path() / "escape"));
}

// ---- the ORV M5 reader ----------------------------------------------------------------

struct M5 {
    // Pin 1 asks for the readings, which arrive on pins 2 to 6, with the GPS state on 8; pin 7
    // sets the device's registrator mode.
    ComponentBench bench{"ORV_M5"};
    explicit M5(StandHost& host) {
        host.serve(bench);
        bench.feed(1, OUT_BOOL, VALUE_INT);
        bench.feed(7, OUT_BOOL, VALUE_INT);
        for (int pin = 2; pin <= 6; ++pin) bench.capture(pin);
        bench.capture(8, IN_BOOL, VALUE_INT);
    }
    // The position of the device of that type and number in the menu's list.
    void choose(int position) { bench.put("Device", Variant(std::int32_t{position})); }
};

TEST_F(RecorderTest, M5ReadsItsHousekeepingValuesOnDemand) {
    M5 m(host);
    ASSERT_TRUE(m.bench.ok()) << m.bench.error();
    // The list: the recorder, then the two M5.
    m.choose(1);
    m.bench.pushInt(1, 0);
    for (int pin : {2, 3, 4, 5, 6, 8}) EXPECT_TRUE(m.bench.sent(pin).empty()) << pin;
    m.bench.pushInt(1, 1);
    const float expected[] = {12.5f, 5.25f, 3.5f, -5.0f, 36.75f};
    // The values come out in the order of the stand's housekeeping attribute, the first on pin 2
    // and the fifth on pin 6.
    for (int pin = 2; pin <= 6; ++pin) EXPECT_EQ(m.bench.lastFloat(pin), expected[pin - 2]) << pin;
    ASSERT_EQ(m.bench.sent(8).size(), 1u);
    // A synchronised device gives 128 and one without the attribute gives 0 further down. The pin
    // is sent either way, so silence on it means that the device did not answer.
    EXPECT_EQ(m.bench.sent(8)[0].value, 128);
    EXPECT_EQ(m.bench.sent(8)[0].valueType, VALUE_INT);

    // A device without housekeeping values sends none, and no GPS lock.
    m.bench.clearSent();
    m.choose(2);
    m.bench.pushInt(1, 1);
    for (int pin = 2; pin <= 6; ++pin) EXPECT_TRUE(m.bench.sent(pin).empty()) << pin;
    ASSERT_EQ(m.bench.sent(8).size(), 1u);
    EXPECT_EQ(m.bench.sent(8)[0].value, 0);
    // A device that does not open: nothing at all.
    m.bench.clearSent();
    orv::daqlib::setFaults(kM5, 1, {.openFails = true});
    m.bench.pushInt(1, 1);
    for (int pin : {2, 3, 4, 5, 6, 8}) EXPECT_TRUE(m.bench.sent(pin).empty()) << pin;
    orv::daqlib::clearFaults();

    m.bench.pushInt(7, 1);
    // Stays -1 if the callback is not reached, so a device that was not found cannot pass for a
    // mode. Position 2, chosen above, is the M5 with number 1.
    int mode = -1;
    host.stand().withDriver(kM5, 1, [&](orv::dataserver::DriverDevice& d) { mode = d.driver.registratorMode; });
    EXPECT_EQ(mode, 1);
}

TEST_F(RecorderTest, M5PinsFollowTheVersionOfItsData) {
    const std::string clsid = orv::testing::registerComponentLibrary("ORV_M5", {}, nullptr);
    ASSERT_FALSE(clsid.empty());
    // Data saved under an older version brings back the pins of that version, so projects keep
    // their links: pin 7 comes with 0x30003 and pin 8 with 0x30004.
    for (const auto& [version, pins] : {std::pair{0x30002, 6}, {0x30003, 7}, {0x30004, 8}}) {
        SCOPED_TRACE(version);
        orv::testing::TestContainer page;
        host.serve(page);
        CPropertyBag bag;
        bag.add("_Version", Variant(std::int32_t(version)));
        const int at = page.add(::createControl(clsid, nullptr), bag);
        ASSERT_GE(at, 0);
        const auto& all = page.component(at)->m_pins;
        ASSERT_EQ(all.size(), std::size_t(pins + 1));  // and the property-manager pin
        EXPECT_EQ(all.back().pinType, IN_MANAGE);
        // The manager pin is last, so the highest numbered pin stands just before it: for eight
        // pins, index 7 holds pin 8.
        EXPECT_EQ(all[std::size_t(pins - 1)].pinId, pins);
    }
}

TEST_F(RecorderTest, TheChosenDeviceIsKeptByTypeAndNumber) {
    const std::string clsid = orv::testing::registerComponentLibrary("ORV_M5", {}, nullptr);
    ASSERT_FALSE(clsid.empty());
    // Loads the saved data into a new control on a new page and returns the position it settled
    // on, or -1. The bag is taken by value, so one saved bag can be loaded again after the stand
    // has changed.
    auto load = [&](CPropertyBag bag) {
        orv::testing::TestContainer page;
        host.serve(page);
        const int at = page.add(::createControl(clsid, nullptr), bag);
        Variant v;
        page.control(at)->getProperty(page.control(at)->idOfName("Device"), v);
        return v.to<std::int32_t>().value_or(-1);
    };
    CPropertyBag chosen;
    {
        M5 m(host);
        m.choose(2);
        m.bench.control()->Save(chosen);
    }
    EXPECT_EQ(load(chosen), 2);
    // The stand now lacks the recorder listed before the device: the position moves with it.
    std::string standWithout = kRecorderStand;
    const auto from = standWithout.find("  <device type=\"18\"");
    const auto to = standWithout.find("  <device type=\"19\" number=\"0\"");
    // Cuts from the recorder's opening tag up to the first M5, which leaves the two M5 at
    // positions 0 and 1.
    standWithout.erase(from, to - from);
    std::string error;
    auto config = orv::dataserver::parseStandConfig(standWithout, &error);
    ASSERT_TRUE(config) << error;
    ASSERT_TRUE(host.stand().reconfigure(*config, &error)) << error;
    // The bag still says position 2, but type 19 with number 1 is now found at position 1, and
    // that wins.
    EXPECT_EQ(load(chosen), 1);
    // Data with the position alone keeps the position (clamped into the list).
    CPropertyBag old;
    old.add("_Version", Variant(std::int32_t(0x30004)));
    old.add("Порядковый номер выбранного устройства", Variant(std::int32_t(1)));
    EXPECT_EQ(load(old), 1);
    CPropertyBag beyond;
    beyond.add("_Version", Variant(std::int32_t(0x30004)));
    beyond.add("Порядковый номер выбранного устройства", Variant(std::int32_t(9)));
    // The list has two devices left, so a saved position of 9 ends at the last one, 1.
    EXPECT_EQ(load(beyond), 1);
}

TEST_F(RecorderTest, TheDeviceMenuListsTheDevicesAndChoosesOne) {
    M5 m(host);
    m.choose(0);
    orv::win::SendMessage(m.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    QMenu* menu = nullptr;
    // The menu belongs to the component and is not handed out, so it is looked up among the
    // application's visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMenu*>(w); candidate && candidate->isVisible()) menu = candidate;
    ASSERT_TRUE(menu);
    QStringList items;
    for (auto* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"OrvR 4004 № 4004", "OrvM5 5005 № 5005", "OrvM5 5006 № 5006"}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    // Triggering an action from code does not close the menu, so it is hidden by hand; the short
    // advance lets pending work finish before the property is read.
    menu->actions()[2]->trigger();
    menu->hide();
    host.advance(10);
    EXPECT_EQ(m.bench.get("Device").to<std::int32_t>().value_or(-1), 2);
}

}  // namespace
