// The channel writer through its plugin, with its program "writer" running
// against a stand of the test's own: the parameters it sends (the Unit
// control's call log), the delayed start in soft-timer ticks, the program's
// requests and failures, and the records the program writes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "components/io/common/signalarchive.h"
#include "components/io/common/text.h"
#include "components/io/tests/archive/archivetest.h"
#include "framework/eventlog.h"
#include "framework/orvbasicole.h"
#include "framework/testing/standhost.h"
#include "platform/dataserver/session.h"
#include "platform/dataserver/stand.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

using namespace archivetest;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

class WriterEvents : public orv::eventlog::Sink {
public:
    void write(const orv::eventlog::Event& e) override {
        std::lock_guard lock(mutex_);
        for (const auto& s : e.strings) lines_.push_back(s);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A channel writer on a page the stand host serves, its two inputs fed.
struct WriterBlock {
    ComponentBench bench{"ORVWriter"};
    explicit WriterBlock(StandHost& host) {
        host.serve(bench);
        bench.feed(1, OUT_BOOL, VALUE_INT);
        bench.feed(2, OUT_POLYSIGNAL, VALUE_INT);
    }
    COleControl* control() const { return bench.control(); }
    std::vector<std::string> log() const { return StandHost::unitLog(control()); }
    // The parameters sent (dispatch 8) as "index value".
    std::vector<std::string> params() const {
        std::vector<std::string> out;
        for (const auto& l : log())
            if (l.rfind("8 ", 0) == 0) out.push_back(l.substr(2));
        return out;
    }
    void tick() { orv::win::SendMessage(bench.component()->handle(), WM_ORV_SOFT_TIMER, 0, 0); }
    bool active() { return bench.get("Activate").to<bool>().value_or(false); }
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        setSignalFolder(folder.path().string());
        previous_ = orv::eventlog::setSink(&events);
    }
    void TearDown() override {
        orv::eventlog::setSink(previous_);
        setSignalFolder("");
    }
    static void setSignalFolder(const std::string& path) {
        orv::registry::Store::instance().setString(orv::registry::kSuiteKey, "DirSignal", path);
    }
    StandHost host{kStand};
    ArchiveFolder folder;
    WriterEvents events;

private:
    orv::eventlog::Sink* previous_ = nullptr;
};

const std::vector<std::string> kTail = {"1 0", "2 100", "5 0"};
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(WriterTest, SendsTheOtherChannelsNegativeFirstThenTheChosenOnes) {
    WriterBlock w(host);
    ASSERT_TRUE(w.bench.ok()) << w.bench.error();
    w.bench.put("ExcludeList", Variant(std::string("Ток")));
    w.bench.run();
    StandHost::clearUnitLog(w.control());
    // Every channel but the one named with "Ток"; then the start.
    w.bench.pushInt(1, 1);
    EXPECT_EQ(w.params(), Joined({"3 -2", "3 1", "3 3", "3 4"}, Joined(kTail, {"255 0"})));
    EXPECT_TRUE(w.active());

    // A listed name the stand lacks is sent neither way; the list goes at once while running.
    StandHost::clearUnitLog(w.control());
    w.bench.put("ChannelList", Variant(std::string("Давление;Нет такого;Вибрация 1;Ток 1")));
    EXPECT_EQ(w.params(), Joined({"3 -2", "3 -4", "3 1", "3 3"}, kTail));
    StandHost::clearUnitLog(w.control());
    w.bench.pushText(2, "Шум;");
    EXPECT_EQ(w.params(), Joined({"3 -1", "3 -2", "3 -3", "3 4"}, kTail));

    // Pin 1 at 0 stops; the switch to edit stops the recording, then the program.
    StandHost::clearUnitLog(w.control());
    w.bench.pushInt(1, 0);
    EXPECT_EQ(w.log(), (std::vector<std::string>{"8 127 0"}));
    EXPECT_FALSE(w.active());
    StandHost::clearUnitLog(w.control());
    w.bench.run(false);
    EXPECT_EQ(w.log(), (std::vector<std::string>{"8 127 0", "1"}));
}

TEST_F(WriterTest, ADelayedStartComesOnTheFifthSoftTick) {
    WriterBlock w(host);
    ASSERT_TRUE(w.bench.ok()) << w.bench.error();
    w.bench.put("Activate", Variant(orv::com::toVariantBool(true)));
    w.bench.put("ReactionTime", Variant(std::int32_t(5)));
    w.bench.put("ChannelList", Variant(std::string("Вибрация 1")));
    w.bench.run();
    EXPECT_EQ(w.log(), (std::vector<std::string>{"7 writer", "12 0"}));
    for (int tick = 1; tick <= 4; ++tick) w.tick();
    EXPECT_TRUE(w.params().empty());
    w.tick();
    EXPECT_EQ(w.params(), Joined({"3 -2", "3 -3", "3 -4", "3 1"}, Joined(kTail, {"255 0"})));
    // Started once.
    w.tick();
    EXPECT_EQ(w.params().size(), 8u);

    // In edit mode pin 1 changes nothing, not even Activate.
    w.bench.run(false);
    StandHost::clearUnitLog(w.control());
    w.bench.pushInt(1, 0);
    w.tick();
    EXPECT_TRUE(w.log().empty());
    EXPECT_TRUE(w.active());

    // A reaction time of 0 sends the set at run start, and starts on the first tick.
    w.bench.put("ReactionTime", Variant(std::int32_t(0)));
    StandHost::clearUnitLog(w.control());
    w.bench.run();
    EXPECT_EQ(w.log(), (std::vector<std::string>{"7 writer", "8 3 -2", "8 3 -3", "8 3 -4", "8 3 1", "8 1 0",
                                                 "8 2 100", "8 5 0", "12 0"}));
    w.tick();
    EXPECT_EQ(w.log().back(), "8 255 0");
    w.bench.run(false);
}

TEST_F(WriterTest, TheProgramsRequestBringsTheWholeSetThenSixAndItsFailureIsLogged) {
    WriterBlock w(host);
    ASSERT_TRUE(w.bench.ok()) << w.bench.error();
    // Nothing chosen: the program asks for the set again before it gives up.
    w.bench.put("ExcludeList", Variant(std::string("Вибрация;Ток;Давление;Шум")));
    w.bench.run();
    StandHost::clearUnitLog(w.control());
    w.bench.pushInt(1, 1);
    host.advance(300);
    const std::vector<std::string> set = Joined({"3 -1", "3 -2", "3 -3", "3 -4"}, kTail);
    EXPECT_EQ(w.params(), Joined(Joined(set, {"255 0"}), Joined(set, {"6 0"})));
    ASSERT_EQ(events.lines().size(), 1u);
    EXPECT_NE(events.lines()[0].find("не выбран ни один канал"), std::string::npos) << events.lines()[0];
    // The recording has ended; the run goes on.
    EXPECT_FALSE(w.active());
    EXPECT_TRUE(w.bench.component()->Running());
    w.bench.run(false);
}

TEST_F(WriterTest, WithoutAUnitControlTheRunStaysIdle) {
    ASSERT_TRUE(StandHost::registerUnit(false));
    struct UnitBack {
        ~UnitBack() { StandHost::registerUnit(true); }
    } unitBack;
    WriterBlock w(host);
    ASSERT_TRUE(w.bench.ok()) << w.bench.error();
    w.bench.put("Activate", Variant(orv::com::toVariantBool(true)));
    w.bench.run();
    w.tick();
    w.bench.pushInt(1, 1);
    EXPECT_EQ(StandHost::unitOf(w.control()), nullptr);
    EXPECT_TRUE(w.bench.component()->Running());
    w.bench.run(false);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(WriterTest, ASignalFolderThatCannotBeMadeIsReportedAndTheRunGoesOn) {
    // The folder would have to lie inside a file.
    const std::string file = folder.write("not-a-folder", "x");
    setSignalFolder(file + "/recordFolder");
    WriterBlock w(host);
    ASSERT_TRUE(w.bench.ok()) << w.bench.error();
    w.bench.run();
    w.bench.pushInt(1, 1);
    host.advance(300);
    ASSERT_EQ(events.lines().size(), 1u);
    EXPECT_NE(events.lines()[0].find("DirSignal"), std::string::npos) << events.lines()[0];
    EXPECT_FALSE(w.active());
    EXPECT_TRUE(w.bench.component()->Running());
    // Nothing was written anywhere near.
    EXPECT_FALSE(fs::exists(file + "/recordFolder"));
    w.bench.run(false);
}

// A recording of 3 s of the stand's noise channel (1000 Hz), and the record
// read back by the archive array.
struct RecordingCase {
    const char* what;
    float preamble;
    bool firstTaken;  // sig0001 is there already
    const char* name;
    std::size_t samples;
};

TEST_F(WriterTest, ARecordingIsWrittenAsAnF2RecordThatTheArchiveArrayReadsBack) {
    const RecordingCase cases[] = {
        {"3 s", 0.0f, false, "sig0001", 3000},
        // Half a second from before the start, and a number already taken kept.
        {"3 s after a preamble of 0.5 s", 0.5f, true, "sig0002", 3500},
    };
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveFolder recordFolder;
        setSignalFolder(recordFolder.path().string());
        if (c.firstTaken) recordFolder.write("sig0001.anp", "taken");
        WriterBlock w(host);
        ASSERT_TRUE(w.bench.ok()) << w.bench.error();
        w.bench.put("ChannelList", Variant(std::string("Шум")));
        w.bench.put("Duration", Variant(3.0f));
        w.bench.put("Preamble", Variant(c.preamble));
        w.bench.run();
        auto session = host.stand().openSession();
        ASSERT_EQ(session->connect(), 0);
        const int noise = host.position("Шум");
        const std::int64_t newestAtStart =
            orv::dataserver::Stand::sampleIndexAt(session->currentTime(noise), 1000.0);
        w.bench.pushInt(1, 1);
        ASSERT_TRUE(w.active());
        host.advance(3500);
        // The end was reported: Activate is cleared.
        EXPECT_FALSE(w.active());

        const fs::path data = recordFolder.path() / (std::string(c.name) + ".ana");
        ASSERT_TRUE(fs::exists(data));
        EXPECT_EQ(std::distance(fs::directory_iterator(recordFolder.path()), fs::directory_iterator()),
                  c.firstTaken ? 3 : 2);
        ASSERT_EQ(fs::file_size(data), c.samples * 4);
        std::string header;
        ASSERT_TRUE(orv::io::ReadUtf8TextFile((recordFolder.path() / (std::string(c.name) + ".anp")).string(), header));
        const auto h = orv::io::ParseSignalArchiveHeader(header);
        EXPECT_EQ(h.value("FORMAT"), "f2");
        EXPECT_EQ(orv::io::ReadLeadingNumber(h.value("FRQ")), 1000.0);
        EXPECT_EQ(orv::io::ReadLeadingNumber(h.value("CHANNEL")), 4.0);
        EXPECT_GE(orv::io::HeaderLineCount(header), 14u);

        // The samples are the stand's, from the preamble before the start on.
        std::vector<float> stand(8000);
        const double now = session->currentTime(noise);
        const std::int64_t newest = orv::dataserver::Stand::sampleIndexAt(now, 1000.0);
        ASSERT_EQ(session->getData(noise, 0, now, static_cast<int>(stand.size()), stand.data()), 0);
        const std::int64_t first = newestAtStart + 1 - static_cast<std::int64_t>(c.samples - 3000);
        const std::int64_t at = first - (newest + 1 - static_cast<std::int64_t>(stand.size()));
        ASSERT_GE(at, 0);
        std::string bytes;
        ASSERT_TRUE(orv::io::ReadFileStart(data.string(), c.samples * 4, bytes));
        std::vector<float> recorded(c.samples);
        std::memcpy(recorded.data(), bytes.data(), bytes.size());
        EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), stand.begin() + at));

        // The archive array reads the record back as it was written: two
        // seconds from the whole second of its start.
        ComponentBench array("ORVBinaryArray");
        ASSERT_TRUE(array.ok()) << array.error();
        host.serve(array);
        array.feed(5, OUT_BOOL, VALUE_INT);
        array.capture(6, IN_PARRAY, VALUE_FLOAT_ARRAY);
        array.capture(7, IN_PARRAY, VALUE_FLOAT_ARRAY);
        const auto start = h.value("START");
        array.put("Directory", Variant(recordFolder.path().string()));
        array.put("Number", Variant(std::int32_t(c.firstTaken ? 2 : 1)));
        array.put("Date", Variant(h.value("DATE")));
        array.put("Time", Variant(start.substr(0, 8)));
        array.put("Interval", Variant(2.0f));
        array.run();
        array.pushInt(5, 1);
        WaitForArchiveArrays(host, array, 1);
        ASSERT_EQ(array.sent(6).size(), 1u);
        const auto& y = array.sent(6)[0].array;
        ASSERT_EQ(y.size(), 2000u);
        EXPECT_TRUE(std::equal(y.begin(), y.end(), recorded.begin()));
        EXPECT_FLOAT_EQ(array.sent(7)[0].array[1999], 1.999f);
        array.run(false);
        w.bench.run(false);
    }
}

}  // namespace
