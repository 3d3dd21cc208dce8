// The DS360 generator driver through its plugin, against the simulator that
// corvane-ptysim plays: its settings and their limits, the lines of a run on
// the program's clock, what the pins send, a generator that answers nothing
// or garbage, and a port that goes away.
#include <cmath>
#include <limits>

#include "components/instruments/tests/linedrivertest.h"

using namespace linedriver_test;
using namespace orv::proto;

namespace {

constexpr const char* kDs360Start = "*RST;*CLS;FUNC 0;FREQ 1000.000;AMPL 1.000000VR;OFFS 0.00000;OUTE 0\n";

float Ds360Float(const Variant& v) { return v.to<float>().value_or(-12345.0f); }

// A DS360 on COM 41 with a clock the test moves.
struct Ds360OnClock {
    explicit Ds360OnClock(const std::string& script = SimulatorText("ds360.script"))
        : driver("ORVDS360", script, 41) {}
    // Moves the clock to t (ms after the start of the test's clock).
    void at(std::int64_t t) { clock.advance(t - clock.nowMs()); }
    // Moves the clock a period at a time until the instrument received the
    // request (for the n-th time).
    bool stepUntil(const std::string& request, std::size_t n = 1) {
        for (int i = 0; i < 100 && driver.count(request) < n; ++i) {
            clock.advance(100);
            PumpUntil([&] { return driver.count(request) >= n; }, 200ms);
        }
        return driver.count(request) >= n;
    }
    orv::win::ManualClock clock{0};
    DriverBench driver;
};

}  // namespace

TEST(Ds360, SettingsAsMadeAndHeldWithinTheirLimits) {
    DriverBench d("ORVDS360", "", 42);
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    // As made (the port number was just put).
    EXPECT_EQ(d.bench.get("BaudRate").to<std::int32_t>(), 19200);
    EXPECT_EQ(d.bench.get("SignalType").to<std::string>(), "Синус");
    EXPECT_EQ(Ds360Float(d.bench.get("Frequency")), 1000.0f);
    EXPECT_EQ(Ds360Float(d.bench.get("Amplitude")), 1.0f);
    EXPECT_EQ(Ds360Float(d.bench.get("Offset")), 0.0f);
    EXPECT_EQ(d.bench.get("OutputStatus").to<bool>(), false);

    struct Case {
        const char* property;
        Variant put;
        Variant expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"Frequency", Variant(500000.0f), Variant(200000.0f)},
        {"Frequency", Variant(0.0f), Variant(0.001f)},
        {"Frequency", Variant(std::nanf("")), Variant(0.001f)},  // no number: kept
        {"Frequency", Variant(inf), Variant(0.001f)},
        {"Amplitude", Variant(-1.0f), Variant(0.0f)},
        {"Amplitude", Variant(2.5f), Variant(2.5f)},
        {"Offset", Variant(-3.25f), Variant(-3.25f)},
        {"Offset", Variant(-inf), Variant(-3.25f)},
        {"PortNumber", Variant(0), Variant(1)},
        {"PortNumber", Variant(250), Variant(100)},
        {"PortNumber", Variant(std::numeric_limits<std::int32_t>::min()), Variant(1)},
        {"SignalType", Variant(std::string("синус")), Variant(std::string("Меандр"))},  // exact, case and all
        {"SignalType", Variant(std::string("Синус")), Variant(std::string("Синус"))},
        {"SignalType", Variant(std::string("\xff\xfe")), Variant(std::string("Меандр"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property));
        ASSERT_EQ(d.bench.put(c.property, c.put), orv::com::S_OK);
        const Variant got = d.bench.get(c.property);
        if (c.expected.type() == orv::com::VT_R4)
            EXPECT_FLOAT_EQ(Ds360Float(got), *c.expected.to<float>());
        else if (c.expected.type() == orv::com::VT_BSTR)
            EXPECT_EQ(got.to<std::string>().value_or("?"), *c.expected.to<std::string>());
        else
            EXPECT_EQ(got.to<std::int32_t>().value_or(-1), *c.expected.to<std::int32_t>());
    }
}

// The run with the defaults, step by step on the program's clock: the start
// line 100 ms after the port opened, the first query 100 ms later, and at the
// end "OUTE 0" 100 ms before the port closes; a run started at once after
// that opens the port only once it was closed.
TEST(Ds360, ARunOnTheClockStartsPollsAndEnds) {
    Ds360OnClock g;
    ASSERT_TRUE(g.driver.bench.ok()) << g.driver.bench.error();
    g.at(1000);
    g.driver.bench.run();
    ASSERT_TRUE(g.driver.waitOpen(19200));
    EXPECT_TRUE(PortHeld(g.driver.instrument.SlaveName()));
    g.at(1099);
    EXPECT_TRUE(g.driver.requests().empty());
    g.at(1100);
    ASSERT_TRUE(g.driver.waitForRequests(1));
    EXPECT_EQ(g.driver.requests()[0], kDs360Start);
    g.at(1199);
    EXPECT_EQ(g.driver.requests().size(), 1u);
    g.at(1200);
    ASSERT_TRUE(g.driver.waitFor("STAT?\n"));
    ASSERT_TRUE(g.driver.instrument.WaitFor([&] { return g.driver.instrument.SentBytes() > 0; }));

    g.at(1250);
    g.driver.bench.run(false);
    ASSERT_TRUE(g.driver.waitFor("OUTE 0\n"));
    // An immediate new run waits for the port.
    g.driver.setLineRate(B9600);
    g.driver.bench.run(true);
    g.at(1349);
    EXPECT_TRUE(PortHeld(g.driver.instrument.SlaveName())) << "closed before 100 ms had passed";
    EXPECT_EQ(g.driver.instrument.SlaveBaudRate(), 9600) << "opened again before the old run closed it";
    g.at(1350);
    ASSERT_TRUE(g.driver.waitOpen(19200));
    g.at(1449);
    EXPECT_EQ(g.driver.count(kDs360Start), 1u) << "the new run wrote before the old one closed the port";
    g.at(1450);
    ASSERT_TRUE(g.driver.waitFor(kDs360Start, 2));
    const auto requests = g.driver.requests();
    EXPECT_EQ(requests[requests.size() - 2], "OUTE 0\n");
    g.driver.bench.run(false);
    g.at(1600);
    EXPECT_TRUE(g.driver.waitFor("OUTE 0\n", 2));
}

// A generator that answers with the status word is asked once a period of
// the program's clock, never more often.
TEST(Ds360, AnAnsweringGeneratorIsAskedOnceAPeriod) {
    Ds360OnClock g;
    DriverBench& d = g.driver;
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    d.bench.run();
    ASSERT_TRUE(d.waitOpen(19200));
    g.at(100);
    ASSERT_TRUE(d.waitForRequests(1));
    g.at(200);
    ASSERT_TRUE(d.waitFor("STAT?\n"));
    std::size_t asked = 1, steps = 0;
    for (; steps < 20; ++steps) {
        // The answer is in before the clock moves on.
        ASSERT_TRUE(d.instrument.WaitFor([&] { return d.instrument.SentBytes() >= 3 * asked; }));
        PumpUntil([] { return false; }, 20ms);
        g.at(g.clock.nowMs() + 100);
        PumpUntil([&] { return d.count("STAT?\n") > asked; }, 500ms);
        const std::size_t now = d.count("STAT?\n");
        ASSERT_LE(now, asked + 1) << "two queries within one period";
        asked = now;
    }
    EXPECT_GE(asked, 15u) << "queries in " << steps << " periods";
    d.bench.run(false);
    ASSERT_TRUE(d.waitFor("OUTE 0\n"));
    g.at(g.clock.nowMs() + 100);
}

// Settings that change during a run go out between the queries: every change
// of another setting, the newer of two changes of one setting, a value that
// is no number never; an integer on a float pin is the number it is.
TEST(Ds360, PinValuesDuringARunGoOutAsCommands) {
    Ds360OnClock g;
    DriverBench& d = g.driver;
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    for (int pin = 1; pin <= 3; ++pin) d.bench.feed(pin);
    d.bench.feed(4, OUT_BOOL, VALUE_INT);
    d.bench.run();
    ASSERT_TRUE(d.waitOpen(19200));
    ASSERT_TRUE(g.stepUntil("STAT?\n"));

    d.bench.pushInt(1, 1000);  // an integer output's 1000
    ASSERT_TRUE(g.stepUntil("FREQ 1000.000\n"));
    EXPECT_FLOAT_EQ(Ds360Float(d.bench.get("Frequency")), 1000.0f);

    // While the clock stands: two settings, and one setting twice.
    d.bench.pushFloat(1, 2500.5f);
    d.bench.pushFloat(2, 0.25f);
    d.bench.pushFloat(1, 3000.0f);
    d.bench.pushFloat(3, std::nanf(""));
    d.bench.pushFloat(2, std::numeric_limits<float>::infinity());
    d.bench.pushFloat(1, -std::numeric_limits<float>::infinity());
    ASSERT_TRUE(g.stepUntil("AMPL 0.250000VR\n"));
    ASSERT_TRUE(g.stepUntil("FREQ 3000.000\n"));
    ASSERT_TRUE(g.stepUntil("STAT?\n", d.count("STAT?\n") + 2));
    EXPECT_EQ(d.count("FREQ 2500.500\n"), 0u) << "the older change of one setting went out";
    EXPECT_EQ(d.count("OFFS 0.00000\n"), 0u);
    EXPECT_FLOAT_EQ(Ds360Float(d.bench.get("Frequency")), 3000.0f);
    EXPECT_FLOAT_EQ(Ds360Float(d.bench.get("Amplitude")), 0.25f);
    EXPECT_FLOAT_EQ(Ds360Float(d.bench.get("Offset")), 0.0f);
    for (const std::string& r : d.requests()) EXPECT_EQ(r.find("nan"), std::string::npos) << r;

    // The switch: 0 is off, any other value on.
    d.bench.pushInt(4, 7);
    ASSERT_TRUE(g.stepUntil("OUTE 1\n"));
    d.bench.pushFloat(4, 0.0f);
    ASSERT_TRUE(g.stepUntil("OUTE 0\n"));
    d.bench.put("SignalType", Variant(std::string("Меандр")));
    ASSERT_TRUE(g.stepUntil("FUNC 1\n"));
    d.bench.run(false);
    ASSERT_TRUE(d.waitFor("OUTE 0\n", 2));
    g.at(g.clock.nowMs() + 100);
    // Outside a run nothing goes out.
    const auto before = d.requests().size();
    d.bench.pushFloat(1, 50.0f);
    EXPECT_FLOAT_EQ(Ds360Float(d.bench.get("Frequency")), 50.0f);
    g.at(g.clock.nowMs() + 300);
    EXPECT_FALSE(PumpUntil([&] { return d.requests().size() > before; }, 200ms));
}

// A generator that never ends a reply: silent, a reply without its line end,
// a megabyte of noise without one. Nothing goes out for it but one query per
// 5 s; the settings still go out when the watchdog gave up waiting.
TEST(Ds360, AGeneratorThatNeverAnswersGetsOneQueryEveryFiveSeconds) {
    const char* scripts[] = {
        "terminator \"\\n\"\n",
        "terminator \"\\n\"\non \"STAT?\" reply \"0\"\n",
        "terminator \"\\n\"\non \"STAT?\" flood 1048576\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Ds360OnClock g(script);
        ASSERT_TRUE(g.driver.bench.ok()) << g.driver.bench.error();
        g.driver.bench.run();
        ASSERT_TRUE(g.driver.waitOpen(19200));
        g.at(100);
        ASSERT_TRUE(g.driver.waitForRequests(1));
        g.at(200);
        ASSERT_TRUE(g.driver.waitFor("STAT?\n"));
        g.driver.bench.put("Amplitude", Variant(2.0f));
        // 5 s after the query the watchdog has not given up yet.
        g.at(5200);
        EXPECT_FALSE(PumpUntil([&] { return g.driver.requests().size() > 2; }, 100ms));
        // Then it has: the waiting command goes first, a period later the query.
        g.at(5300);
        ASSERT_TRUE(g.driver.waitFor("AMPL 2.000000VR\n"));
        g.at(5400);
        ASSERT_TRUE(g.driver.waitFor("STAT?\n", 2)) << g.driver.shown();
        g.at(10300);
        EXPECT_FALSE(PumpUntil([&] { return g.driver.count("STAT?\n") > 2; }, 100ms));
        g.at(10400);
        ASSERT_TRUE(g.driver.waitFor("STAT?\n", 3));
        g.driver.bench.run(false);
        ASSERT_TRUE(g.driver.waitFor("OUTE 0\n"));
        g.at(10600);
    }
}

// The instrument goes away during the run: one line in the event log, no
// write after it, and the stop and the close leave no thread.
TEST(Ds360, APortThatGoesAwayIsLoggedOnceAndTheStopEndsEverything) {
    EventCatcher log;
    const int threadsBefore = instruments_test::ThreadCount();
    {
        DriverBench d("ORVDS360", SimulatorText("ds360.script"), 45);
        ASSERT_TRUE(d.bench.ok()) << d.bench.error();
        d.bench.run();
        ASSERT_TRUE(d.waitFor("STAT?\n", 2));
        d.instrument.Vanish();
        ASSERT_TRUE(WaitOnly([&] { return !log.events().empty(); }, 5s));
        d.bench.run(false);
        const auto stopped = std::chrono::steady_clock::now();
        d.bench.page().close(d.bench.index());
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
        ASSERT_EQ(log.events().size(), 1u);
        EXPECT_NE(log.events()[0].strings.at(0).find("COM45"), std::string::npos) << log.events()[0].strings.at(0);
    }
    EXPECT_TRUE(WaitOnly([&] { return instruments_test::ThreadCount() <= threadsBefore; }, 2s))
        << instruments_test::ThreadCount() << " threads, " << threadsBefore << " before";
}

// A port that cannot be opened: the run goes on without a word and ends.
TEST(Ds360, ARunWithoutAPortStartsAndStops) {
    EventCatcher log;
    ComponentBench bench("ORVDS360");
    ASSERT_TRUE(bench.ok()) << bench.error();
    bench.put("PortNumber", Variant(99));  // no "Ports" entry, no /dev/ttyS98
    const int threads = instruments_test::ThreadCount();
    bench.run();
    PumpUntil([] { return false; }, 300ms);
    bench.run(false);
    bench.page().close(bench.index());
    EXPECT_TRUE(WaitOnly([&] { return instruments_test::ThreadCount() <= threads; }, 2s));
    EXPECT_TRUE(log.events().empty());
}

// A run that ends before its start line went out leaves the generator as it
// was: nothing at all is written, and the port is closed.
TEST(Ds360, ARunEndedBeforeItsStartLineWritesNothing) {
    Ds360OnClock g;
    ASSERT_TRUE(g.driver.bench.ok()) << g.driver.bench.error();
    g.driver.bench.run();
    ASSERT_TRUE(g.driver.waitOpen(19200));
    g.at(50);
    g.driver.bench.run(false);
    g.at(150);
    EXPECT_TRUE(PumpUntil([&] { return !PortHeld(g.driver.instrument.SlaveName()); }));
    g.at(400);
    EXPECT_FALSE(PumpUntil([&] { return !g.driver.requests().empty(); }, 200ms)) << g.driver.shown();
}
