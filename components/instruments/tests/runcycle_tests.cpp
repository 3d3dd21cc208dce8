// The drivers' run cycle on a simulated instrument: what counts as a reading,
// garbage from the line, the reply watchdog on the settable clock, and a line
// that goes away during a run.

#include <cmath>
#include <limits>
#include <memory>

#include "components/instruments/common/serialruncycle.h"
#include "components/instruments/tests/drivertest.h"
#include "platform/serial/testing/script.h"
#include "platform/win/clock.h"

using namespace drivertest;
using orv::instruments::ParseReading;
using orv::instruments::SerialRunCycle;
using orv::instruments::Steps;
using orv::serial::testing::Noise;

namespace {

// A driver's window around a run cycle: the cycle gets its port's blocks.
class CycleRig : public orv::win::Window {
public:
    CycleRig(const Script& script, int com, orv::instruments::CycleOptions options = {})
        : instrument(script), entry(com, instrument.SlaveName()), cycle(port, "test", std::move(options)), com_(com) {
        create(0, {0, 0, 10, 10}, 1);
        port.SetOwner(handle());
        cycle.onReading = [this](float v, std::size_t poll) {
            readings.push_back(v);
            answered.push_back(poll);
        };
    }
    ~CycleRig() override {
        cycle.Stop("");
        destroy();
    }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (message != orv::proto::WM_ORV_SERIAL_DATA) return Window::defaultHandler(message, w, l);
        taken += w;
        cycle.OnSerialData(w, l);
        return 0;
    }
    void Start(Steps steps = {{"*CLS\n", 0}}) {
        int rate = 9600;
        cycle.Start(com_, rate, std::move(steps));
    }
    std::size_t Polls() const {
        std::size_t n = 0;
        for (const std::string& r : instrument.Requests()) n += r == "READ?" ? 1 : 0;
        return n;
    }

    PtyInstrument instrument;
    PortsEntry entry;
    SerialPort port;
    SerialRunCycle cycle;
    std::vector<float> readings;
    std::vector<std::size_t> answered;  // the poll each reading answered
    std::size_t taken = 0;

private:
    int com_;
};

}  // namespace

TEST(RunCycleReading, OnlyAFiniteFloatNumberIsAReading) {
    struct Case {
        const char* line;
        std::optional<float> reading;
    } cases[] = {
        {"+1.234567E+00", 1.234567f},
        {"-2.50000E-03\r", -2.5e-3f},
        {"  42 ", 42.0f},
        {"+9.90000000E+37", 9.9e37f},  // the meter's overload: a number all the same
        {"0", 0.0f},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5abc", std::nullopt},
        {"1,5", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"nan", std::nullopt},
        {"NAN", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e39", std::nullopt},
        {"-3.5e38", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ParseReading(c.line);
        EXPECT_EQ(got.has_value(), c.reading.has_value()) << '"' << c.line << '"';
        if (got && c.reading) {
            EXPECT_FLOAT_EQ(*got, *c.reading) << c.line;
        }
    }
    EXPECT_FALSE(ParseReading(std::string_view("1\0" "2", 3)));
}

// Garbage between good replies: nothing is sent for it, the line held stays
// small, and the good replies keep coming.
TEST(RunCycleGarbage, NothingIsSentForGarbageAndTheGoodRepliesGoOn) {
    CycleRig rig(ScriptOf("terminator \"\\n\"\non \"READ?\" reply \"+4.5E+00\\n\""), 61);
    ASSERT_TRUE(rig.instrument.ok()) << rig.instrument.error();
    const int threads = ThreadCount();
    rig.Start();
    ASSERT_TRUE(PumpUntil([&] { return rig.readings.size() >= 2; }));

    std::string manyLines;
    for (int i = 0; i < 10000; ++i) manyLines += "x=?\n";
    const std::string garbage[] = {
        Noise(4096, 3, "\n") + "\n",                         // random bytes, one line end
        std::string(2000, '\0') + "\n",                      // zeros
        manyLines,                                           // 10,000 lines in one piece
        "nan\n1e39\ninf\n",                                  // no float
        Noise(1 << 20, 5, "\n"),                             // 1 MB without a line end
    };
    // The clock is the test's from here on: a reply watchdog's turn takes no wall time.
    orv::win::ManualClock clock(orv::win::Clock::nowMs());
    for (const std::string& g : garbage) {
        SCOPED_TRACE(std::to_string(&g - garbage) + ": " + std::to_string(g.size()) + " bytes");
        const std::size_t before = rig.readings.size();
        const std::size_t sent = rig.instrument.SentBytes();
        rig.instrument.Send(g);
        ASSERT_TRUE(PumpUntil(
            [&] {
                clock.advance(1);
                return rig.instrument.SentBytes() >= sent + g.size();
            },
            60s));
        EXPECT_LE(rig.cycle.LineBytes(), SerialRunCycle::kMaxLine);
        // The next good reply is taken (after a reply watchdog's turn when the garbage held no line end).
        ASSERT_TRUE(PumpUntil(
            [&] {
                clock.advance(20);
                return rig.readings.size() >= before + 2;
            },
            60s))
            << rig.readings.size() << " readings, " << rig.Polls() << " polls, " << rig.taken << " bytes taken of "
            << rig.instrument.SentBytes();
        EXPECT_LE(rig.cycle.LineBytes(), SerialRunCycle::kMaxLine);
    }
    for (float v : rig.readings) EXPECT_FLOAT_EQ(v, 4.5f);
    rig.cycle.Stop("");
    EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; }));
}

// A driver that asks for several values takes its polls in turn, one reply
// each, ending its replies with its own terminator; without a settling time
// the first poll follows the start steps at once.
TEST(RunCycleTurns, SeveralPollsTakeTurnsOneReplyEach) {
    orv::instruments::CycleOptions options{.polls = {"VOUT1?\n", "IOUT1?\n"}, .terminator = '\r', .settleMs = 0};
    CycleRig rig(ScriptOf("terminator \"\\n\"\non \"VOUT1?\" reply \"12.5\\r\"\non \"IOUT1?\" reply \"0.25\\r\""), 66,
                 options);
    ASSERT_TRUE(rig.instrument.ok()) << rig.instrument.error();
    rig.Start({{"OUT1\n", 0}});
    ASSERT_TRUE(PumpUntil([&] { return rig.readings.size() >= 4; }));
    rig.cycle.Stop("");
    const auto requests = rig.instrument.Requests();
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 5),
              (std::vector<std::string>{"OUT1", "VOUT1?", "IOUT1?", "VOUT1?", "IOUT1?"}));
    EXPECT_EQ(std::vector<float>(rig.readings.begin(), rig.readings.begin() + 4),
              (std::vector<float>{12.5f, 0.25f, 12.5f, 0.25f}));
    EXPECT_EQ(std::vector<std::size_t>(rig.answered.begin(), rig.answered.begin() + 4),
              (std::vector<std::size_t>{0, 1, 0, 1}));
}

// A silent instrument is asked again once more than 5 s of the clock passed
// since it was last asked, and not before. The clock is held from before the
// start and moves a tick (100 ms) at a time; after each tick the cycle's
// threads are given their time to act on it before the next.
TEST(RunCycleWatchdog, ASilentInstrumentIsAskedAgainEveryFiveSeconds) {
    orv::win::ManualClock clock(orv::win::Clock::nowMs());
    CycleRig rig(ScriptOf("terminator \"\\n\"\non \"READ?\" silent"), 62);
    ASSERT_TRUE(rig.instrument.ok()) << rig.instrument.error();
    rig.Start();
    constexpr std::int64_t kTick = SerialRunCycle::kTickMs;
    // Ticks until `polls` polls were seen (at most `limit` ms of the clock); the clock moved.
    // From `due` on, where the poll may come, each tick waits for it longer.
    auto tickUntilPolled = [&](std::size_t polls, std::int64_t due, std::int64_t limit) {
        std::int64_t moved = 0;
        while (rig.Polls() < polls && moved < limit) {
            clock.advance(kTick);
            moved += kTick;
            PumpUntil([&] { return rig.Polls() >= polls; }, moved >= due ? 300ms : 20ms);
        }
        return moved;
    };
    const std::int64_t started = tickUntilPolled(1, SerialRunCycle::kBeforeStartMs + 800, 60'000);
    ASSERT_EQ(rig.Polls(), 1u);
    EXPECT_GE(started, SerialRunCycle::kBeforeStartMs + 800);
    const std::int64_t first = tickUntilPolled(2, 5000 - kTick, 7000);
    ASSERT_EQ(rig.Polls(), 2u) << "not asked again within 7 s";
    EXPECT_GT(first, 5000) << "asked again before 5 s";
    EXPECT_LE(first, 5000 + 3 * kTick);
    // From the watchdog's reset on, the next one takes 5 s again.
    const std::int64_t second = tickUntilPolled(3, 5000 - 2 * kTick, 7000);
    ASSERT_EQ(rig.Polls(), 3u) << "not asked again within 7 s";
    EXPECT_GE(second, 5000 - kTick) << "asked again before 5 s";
    EXPECT_LE(second, 5000 + 3 * kTick);
    EXPECT_TRUE(rig.readings.empty());
}

// The line goes during a run: said once in the event log, nothing more
// written, and the stop still ends every thread at once.
TEST(RunCycleLineGone, ALineThatGoesIsLoggedOnceAndTheStopStillEndsTheRun) {
    EventCatcher log;
    auto rig = std::make_unique<CycleRig>(SimulatorScript("agilent34401a.sim"), 63);
    ASSERT_TRUE(rig->instrument.ok()) << rig->instrument.error();
    const int threads = ThreadCount();
    rig->Start();
    ASSERT_TRUE(PumpUntil([&] { return !rig->readings.empty(); }));
    EXPECT_FLOAT_EQ(rig->readings.front(), 1.234567f);
    rig->instrument.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return rig->cycle.LineGone(); }));
    PumpUntil([] { return false; }, 300ms);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, orv::eventlog::EVENTLOG_WARNING_TYPE);
    ASSERT_EQ(events[0].strings.size(), 1u);
    EXPECT_NE(events[0].strings[0].find("COM63"), std::string::npos) << events[0].strings[0];

    const auto t0 = std::chrono::steady_clock::now();
    rig->cycle.Stop("*RST;*CLS;SYST:LOC\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE(rig->cycle.Running());
    EXPECT_FALSE(rig->port.IsOpen());
    EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; }));
    EXPECT_EQ(log.events().size(), 1u);
}

// Stopped while the start sequence still waits: the run ends at once with
// every thread, and a run with no port behind its number ends as well.
TEST(RunCycleStop, AStopDuringTheStartOrWithoutAPortEndsEveryThread) {
    for (const bool port : {true, false}) {
        SCOPED_TRACE(port ? "an instrument" : "no port");
        CycleRig rig(SimulatorScript("agilent34401a.sim"), port ? 64 : 65);
        std::unique_ptr<PortsEntry> nothing;
        if (!port) nothing = std::make_unique<PortsEntry>(65, "/nonexistent/corvane-tty");
        const int threads = ThreadCount();
        rig.Start({{"*CLS\n", 10000}});
        PumpUntil([] { return false; }, 200ms);
        const auto t0 = std::chrono::steady_clock::now();
        rig.cycle.Stop("SYST:LOC\n");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
        EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; }));
        EXPECT_EQ(rig.Polls(), 0u);
    }
}

// A command queued while stopped goes before the next run's first poll; a
// command takes the place of every queued one that sets nothing it does not
// set (commands that say nothing of what they set all go); the stop drops
// what is still queued. The clock is held: the queue fills while a poll waits
// for the silent instrument, and empties once the watchdog gave up on it.
TEST(RunCycleQueue, ANewerCommandTakesThePlaceOfOlderOnesOfItsKindsAndTheStopDropsWhatIsLeft) {
    orv::win::ManualClock clock(orv::win::Clock::nowMs());
    CycleRig rig(ScriptOf("terminator \"\\n\"\non \"READ?\" silent"), 67);
    ASSERT_TRUE(rig.instrument.ok()) << rig.instrument.error();
    auto tickUntil = [&](std::size_t requests, std::int64_t limit) {
        for (std::int64_t moved = 0; rig.instrument.Requests().size() < requests && moved < limit; moved += 100) {
            clock.advance(100);
            PumpUntil([&] { return rig.instrument.Requests().size() >= requests; }, 20ms);
        }
        PumpUntil([&] { return rig.instrument.Requests().size() >= requests; }, 1s);
        return rig.instrument.Requests();
    };
    rig.cycle.Queue({{"OUT1\n", 0}}, 1);
    rig.Start();
    EXPECT_EQ(tickUntil(3, 5000), (std::vector<std::string>{"*CLS", "OUT1", "READ?"}));
    rig.cycle.Queue({{"VOLT 1\n", 0}}, 2);
    rig.cycle.Queue({{"VOLT 2\n", 0}}, 2);
    rig.cycle.Queue({{"BOTH\n", 0}}, 2 | 4);
    rig.cycle.Queue({{"X\n", 0}});
    rig.cycle.Queue({{"X\n", 0}});
    rig.cycle.Queue({{"CURR\n", 0}}, 4);
    const auto requests = tickUntil(8, 7000);
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 3, requests.end()),
              (std::vector<std::string>{"BOTH", "X", "X", "CURR", "READ?"}));
    rig.cycle.Queue({{"LEFT\n", 0}}, 1);
    rig.cycle.Stop("");
    rig.Start();
    tickUntil(10, 7000);
    for (const std::string& r : rig.instrument.Requests()) EXPECT_NE(r, "LEFT");
    EXPECT_EQ(rig.instrument.Requests().size(), 10u);
    rig.cycle.Stop("");
}
