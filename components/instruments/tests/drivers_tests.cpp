// The 34401A multimeter and the 2182A nanovoltmeter through their plugins,
// each against a simulator of its script: what a run sends and when, the
// readings on the pin, settings changed during a run, and the properties.

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "components/instruments/tests/drivertest.h"
#include "framework/testing/harness.h"
#include "platform/win/clock.h"

using namespace drivertest;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

using SteadyClock = std::chrono::steady_clock;

// A driver on COM n with its instrument, its output captured.
struct DriverRig {
    DriverRig(const std::string& deliverable, const Script& script, int com)
        : instrument(script), entry(com, instrument.SlaveName()), bench(deliverable) {
        EXPECT_TRUE(instrument.ok()) << instrument.error();
        EXPECT_TRUE(bench.ok()) << bench.error();
        bench.capture(1);
        EXPECT_EQ(bench.put("PortNumber", Variant(std::int32_t(com))), orv::com::S_OK);
    }
    void Run() {
        started = SteadyClock::now();
        bench.run(true);
    }
    // The stop, and how long the switch took.
    SteadyClock::duration Stop() {
        const auto t0 = SteadyClock::now();
        bench.run(false);
        return SteadyClock::now() - t0;
    }
    std::vector<TimedRequest> Requests() const { return TimedRequests(instrument, started); }
    std::size_t Count(const std::string& text) const {
        std::size_t n = 0;
        for (const std::string& r : instrument.Requests()) n += r == text ? 1 : 0;
        return n;
    }
    bool WaitFor(const std::string& text, std::size_t n = 1, std::chrono::milliseconds timeout = 10s) {
        return PumpUntil([&] { return Count(text) >= n; }, timeout);
    }
    std::vector<float> Readings() const {
        std::vector<float> out;
        for (const auto& c : bench.sent(1)) out.push_back(c.asFloat());
        return out;
    }
    std::string Text(const std::string& property) {
        return bench.get(property).to<std::string>().value_or("?");
    }

    PtyInstrument instrument;
    PortsEntry entry;
    ComponentBench bench;
    SteadyClock::time_point started;
};

// The clock held by the test. It moves a millisecond at a time up to the
// time a request is due, then stands until the request came: so a driver
// that writes on time is seen on time however slowly the line carries it, and
// one that writes early is seen early. (A driver never writes before its
// time; it may take its next pause a little late only if its thread stood
// still for a while right after a write.)
class HeldClock {
public:
    struct Next {
        std::string text;
        std::int64_t at = -1;  // clock ms since the clock was held; -1: nothing came
    };
    // The next request, the clock moved on towards `due` (ms since it was held).
    Next Step(const PtyInstrument& instrument, std::int64_t due) {
        const std::size_t before = instrument.Requests().size();
        auto arrived = [&] { return instrument.Requests().size() > before; };
        auto came = [&] { return Next{instrument.Requests()[before], moved_}; };
        if (PumpUntil(arrived, 20ms)) return came();
        while (moved_ < due) {
            Advance();
            if (moved_ < due && PumpUntil(arrived, 1ms)) return came();
        }
        if (PumpUntil(arrived, 5s)) return came();
        for (int late = 0; late < 1000; ++late) {
            Advance();
            if (PumpUntil(arrived, 2ms)) return came();
        }
        return {};
    }

private:
    void Advance() {
        clock_.advance(1);
        ++moved_;
    }
    orv::win::ManualClock clock_{orv::win::Clock::nowMs()};
    std::int64_t moved_ = 0;
};

// Expects the next request at `at` ms of the held clock.
void ExpectAt(HeldClock& clock, const PtyInstrument& instrument, const std::string& text, std::int64_t at) {
    const HeldClock::Next next = clock.Step(instrument, at);
    EXPECT_EQ(next.text, text);
    EXPECT_GE(next.at, at) << text;
    EXPECT_LE(next.at, at + 20) << text;
}

}  // namespace

// ---- the multimeter ----------------------------------------------------------------------

TEST(AgilentRun, AnAcFunctionIsConfiguredStepByStepThenReadUntilTheRunEnds) {
    DriverRig rig("OrvAgillent", SimulatorScript("agilent34401a.sim"), 71);
    ASSERT_TRUE(rig.bench.ok());
    ASSERT_EQ(rig.bench.put("MeasureType", Variant("Частота")), orv::com::S_OK);
    const int holds = HoldsOn(rig.instrument.SlaveName());
    const int threads = ThreadCount();
    {
        HeldClock clock;
        rig.Run();
        // 100 ms apart on the clock, the first poll 1.2 s after the run began.
        ExpectAt(clock, rig.instrument, "SYST:REM;*RST;*CLS", 100);
        ExpectAt(clock, rig.instrument, "CONF:FREQ", 200);
        ExpectAt(clock, rig.instrument, "TRIG:DEL 1", 300);
        ExpectAt(clock, rig.instrument, "DET:BAND MIN", 400);
        ExpectAt(clock, rig.instrument, "READ?", 1200);
        ASSERT_TRUE(PumpUntil([&] { return !rig.Readings().empty(); }));
        // The next poll at the loop's next turn once the answer came.
        ExpectAt(clock, rig.instrument, "READ?", 1300);
        ASSERT_TRUE(PumpUntil([&] { return rig.Readings().size() >= 2; }));
    }
    // The line as the driver set it.
    EXPECT_EQ(rig.instrument.SlaveBaudRate(), 9600);
    EXPECT_EQ(rig.bench.get("BaudRate"), Variant(std::int32_t(9600)));
    EXPECT_EQ(HoldsOn(rig.instrument.SlaveName()), holds + 1);

    const auto& first = rig.bench.sent(1).front();
    EXPECT_FLOAT_EQ(first.asFloat(), 1.234567f);
    EXPECT_EQ(first.valueType, orv::proto::VALUE_FLOAT);
    EXPECT_EQ(first.text, rig.Text("sHelpString"));

    const auto took = rig.Stop();
    EXPECT_GE(took, 100ms);  // the last command has its time on the line before the port closes
    EXPECT_LT(took, 1s);
    ASSERT_TRUE(rig.WaitFor("*RST;*CLS;SYST:LOC"));
    EXPECT_EQ(rig.instrument.Requests().back(), "*RST;*CLS;SYST:LOC");
    EXPECT_EQ(HoldsOn(rig.instrument.SlaveName()), holds);
    // No thread of the run is left, and nothing more is sent.
    EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; })) << ThreadCount();
    const std::size_t after = rig.instrument.Requests().size();
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(rig.instrument.Requests().size(), after);
}

// A reply in two pieces is one reading; a reply that is no number sends
// nothing (the last reading is not sent again) and the next one is asked.
TEST(AgilentReplies, PiecesAreJoinedAndABadReplySendsNothing) {
    DriverRig rig("OrvAgillent", ScriptOf("terminator \"\\n\"\non \"READ?\" silent"), 72);
    ASSERT_TRUE(rig.bench.ok());
    rig.Run();
    ASSERT_TRUE(rig.WaitFor("READ?", 1));
    rig.instrument.Send("+1.5");
    PumpUntil([] { return false; }, 60ms);  // past the port's gathering: a block of its own
    EXPECT_TRUE(rig.Readings().empty());
    rig.instrument.Send("00E+00\n");
    ASSERT_TRUE(PumpUntil([&] { return rig.Readings().size() == 1; }));
    EXPECT_FLOAT_EQ(rig.Readings()[0], 1.5f);

    const char* bad[] = {"abc\n", "nan\n", "inf\n", "1e39\n", "\n", "1.5 V\n"};
    std::size_t polls = 2;
    for (const char* reply : bad) {
        ASSERT_TRUE(rig.WaitFor("READ?", polls)) << reply;
        rig.instrument.Send(reply);
        ++polls;
    }
    ASSERT_TRUE(rig.WaitFor("READ?", polls));
    EXPECT_EQ(rig.Readings().size(), 1u);
    rig.instrument.Send("-7.25E-01\n");
    ASSERT_TRUE(PumpUntil([&] { return rig.Readings().size() == 2; }));
    EXPECT_FLOAT_EQ(rig.Readings()[1], -0.725f);
    rig.Stop();
}

TEST(AgilentMeasureType, EveryFunctionReadsBackAndAnUnknownTextKeepsTheFunction) {
    ComponentBench bench("OrvAgillent");
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(bench.get("MeasureType"), Variant("Постоянное напряжение"));
    const char* functions[] = {"Отношение постоянных напряжений", "Переменное напряжение", "Постоянный ток",
                               "Переменный ток", "Сопротивление (2 пр.)", "Сопротивление (4 пр.)", "Частота",
                               "Период", "Непрерывность эл. цепей", "Испытание диодов", "Постоянное напряжение"};
    for (const char* f : functions) {
        EXPECT_EQ(bench.put("MeasureType", Variant(f)), orv::com::S_OK) << f;
        EXPECT_EQ(bench.get("MeasureType"), Variant(f));
    }
    bench.put("MeasureType", Variant("Непрерывность эл. цепей"));
    for (const char* unknown : {"", "Частота ", "частота", "Frequency", "\xff\xfe"}) {
        EXPECT_NE(bench.put("MeasureType", Variant(unknown)), orv::com::S_OK) << unknown;
        EXPECT_EQ(bench.get("MeasureType"), Variant("Непрерывность эл. цепей"));
    }
}

// Two changes during a run go out in order in place of the next polls, each
// holding the loop 500 ms (700 ms for an AC function); an unknown text sends
// nothing.
TEST(AgilentMeasureType, ChangesDuringARunGoOutInOrderAndHoldTheLoop) {
    DriverRig rig("OrvAgillent", SimulatorScript("agilent34401a.sim"), 73);
    ASSERT_TRUE(rig.bench.ok());
    HeldClock clock;
    rig.Run();
    ExpectAt(clock, rig.instrument, "SYST:REM;*RST;*CLS", 100);
    ExpectAt(clock, rig.instrument, "CONF:VOLT:DC", 200);
    ExpectAt(clock, rig.instrument, "READ?", 1000);
    ASSERT_TRUE(PumpUntil([&] { return !rig.Readings().empty(); }));
    ASSERT_EQ(rig.bench.put("MeasureType", Variant("Непрерывность эл. цепей")), orv::com::S_OK);
    ASSERT_EQ(rig.bench.put("MeasureType", Variant("Переменный ток")), orv::com::S_OK);
    EXPECT_NE(rig.bench.put("MeasureType", Variant("Ток")), orv::com::S_OK);
    ExpectAt(clock, rig.instrument, "CONF:CONT", 1100);
    ExpectAt(clock, rig.instrument, "CONF:CURR:AC", 1100 + 500 + 100);
    ExpectAt(clock, rig.instrument, "TRIG:DEL 1", 1800);
    ExpectAt(clock, rig.instrument, "DET:BAND MIN", 1900);
    ExpectAt(clock, rig.instrument, "READ?", 1900 + 500 + 100);
    ASSERT_TRUE(PumpUntil([&] { return rig.Readings().size() >= 2; }));
    rig.Stop();
    EXPECT_EQ(rig.Count("CONF:CONT"), 1u);
    EXPECT_EQ(rig.Count("CONF:CURR:AC"), 1u);
    EXPECT_EQ(rig.Text("MeasureType"), "Переменный ток");
}

// ---- the nanovoltmeter -------------------------------------------------------------------

TEST(KeithleyRun, TheStartPressesTheRateKeyOncePerStepThenTheChannelAndTheRange) {
    struct Case {
        const char* rate;
        int presses;
    } cases[] = {{nullptr, 1}, {"Medium", 2}, {"Slow", 3}};
    int com = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate ? c.rate : "defaults");
        DriverRig rig("ORVKeithley2182a", SimulatorScript("keithley2182a.sim"), ++com);
        ASSERT_TRUE(rig.bench.ok());
        if (c.rate) {
            ASSERT_EQ(rig.bench.put("Rate", Variant(c.rate)), orv::com::S_OK);
        }
        {
            HeldClock clock;
            rig.Run();
            ExpectAt(clock, rig.instrument, "SYST:PRES;*RST;*CLS", 100);
            for (int i = 0; i < c.presses; ++i) ExpectAt(clock, rig.instrument, "SYST:KEY 31", 200 + 150 * i);
            const std::int64_t keys = 200 + 150 * c.presses;
            ExpectAt(clock, rig.instrument, "SYST:KEY 3", keys);
            ExpectAt(clock, rig.instrument, "SENS:VOLT:RANG 0.01", keys + 100);
            ExpectAt(clock, rig.instrument, "READ?", keys + 100 + 800);
            ASSERT_TRUE(PumpUntil([&] { return !rig.Readings().empty(); }));
        }
        EXPECT_FLOAT_EQ(rig.Readings()[0], -2.5e-3f);
        rig.Stop();
        ASSERT_TRUE(rig.WaitFor("SYST:KEY 17"));
        EXPECT_EQ(rig.instrument.Requests().back(), "SYST:KEY 17");
    }
}

TEST(KeithleyRun, ChannelAndRangeGoOutDuringARunAndTheRateWaitsForTheNext) {
    DriverRig rig("ORVKeithley2182a", SimulatorScript("keithley2182a.sim"), 90);
    ASSERT_TRUE(rig.bench.ok());
    rig.Run();
    ASSERT_TRUE(PumpUntil([&] { return !rig.Readings().empty(); }));
    ASSERT_EQ(rig.bench.put("Rate", Variant("Slow")), orv::com::S_OK);
    ASSERT_EQ(rig.bench.put("Channel", Variant("V1/V2")), orv::com::S_OK);
    ASSERT_EQ(rig.bench.put("Range", Variant("1 В")), orv::com::S_OK);
    EXPECT_NE(rig.bench.put("Channel", Variant("V3")), orv::com::S_OK);
    EXPECT_NE(rig.bench.put("Range", Variant("1000 В")), orv::com::S_OK);
    ASSERT_TRUE(rig.WaitFor("SENS:VOLT:RANG 1"));
    const std::size_t readings = rig.Readings().size();
    ASSERT_TRUE(PumpUntil([&] { return rig.Readings().size() > readings; }));
    rig.Stop();
    auto texts = Texts(rig.Requests());
    const auto key4 = std::find(texts.begin(), texts.end(), "SYST:KEY 4");
    ASSERT_NE(key4, texts.end());
    ASSERT_LT(key4 + 1, texts.end());
    EXPECT_EQ(*(key4 + 1), "SENS:VOLT:RANG 1");
    EXPECT_EQ(rig.Count("SYST:KEY 31"), 1u);  // the rate is pressed at the next start
    EXPECT_EQ(rig.Count("SYST:KEY 4"), 1u);
    EXPECT_EQ(texts.back(), "SYST:KEY 17");
    EXPECT_EQ(rig.Text("Channel"), "V1/V2");
    EXPECT_EQ(rig.Text("Range"), "1 В");
    EXPECT_EQ(rig.Text("Rate"), "Slow");
}

TEST(KeithleySettings, TextsReadBackAndUnknownOnesKeepTheSetting) {
    ComponentBench bench("ORVKeithley2182a");
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(bench.get("Channel"), Variant("DCV2"));
    EXPECT_EQ(bench.get("Range"), Variant("10 мВ"));
    EXPECT_EQ(bench.get("Rate"), Variant("Fast"));
    struct Case {
        const char* property;
        std::vector<const char*> values;
        const char* unknown;
    } cases[] = {
        {"Channel", {"DCV1", "V1/V2", "DCV2"}, "dcv1"},
        {"Range", {"100 мВ", "1 В", "10 В", "100 В", "10 мВ"}, "10 V"},
    };
    for (const Case& c : cases) {
        for (const char* v : c.values) {
            EXPECT_EQ(bench.put(c.property, Variant(v)), orv::com::S_OK) << v;
            EXPECT_EQ(bench.get(c.property), Variant(v));
        }
        EXPECT_NE(bench.put(c.property, Variant(c.unknown)), orv::com::S_OK);
        EXPECT_EQ(bench.get(c.property), Variant(c.values.back())) << c.property;
    }
    // Any other rate is the fast one.
    bench.put("Rate", Variant("Slow"));
    EXPECT_EQ(bench.get("Rate"), Variant("Slow"));
    bench.put("Rate", Variant("fastest"));
    EXPECT_EQ(bench.get("Rate"), Variant("Fast"));
}

// ---- both: the port's settings, and every setting through a save and a load -------------

TEST(DriverSettings, PortNumberIsHeldWithinOneToAHundredAndTheRateIsOneThePortTakes) {
    for (const char* deliverable : {"OrvAgillent", "ORVKeithley2182a"}) {
        SCOPED_TRACE(deliverable);
        ComponentBench bench(deliverable);
        ASSERT_TRUE(bench.ok()) << bench.error();
        EXPECT_EQ(bench.get("PortNumber"), Variant(std::int32_t(1)));
        EXPECT_EQ(bench.get("BaudRate"), Variant(std::int32_t(9600)));
        const std::pair<std::int32_t, std::int32_t> ports[] = {
            {0, 1}, {-3, 1}, {std::numeric_limits<std::int32_t>::min(), 1}, {1, 1}, {57, 57}, {100, 100}, {250, 100}};
        for (const auto& [put, held] : ports) {
            bench.put("PortNumber", Variant(put));
            EXPECT_EQ(bench.get("PortNumber"), Variant(held)) << put;
        }
        const std::pair<std::int32_t, std::int32_t> rates[] = {
            {19200, 19200}, {12345, 19200}, {0, 19200}, {-9600, 19200}, {2400, 2400}, {115200, 115200}};
        for (const auto& [put, held] : rates) {
            bench.put("BaudRate", Variant(put));
            EXPECT_EQ(bench.get("BaudRate"), Variant(held)) << put;
        }
    }
}

// What the host saves of a driver (every dispatch property it publishes) and
// puts back on a new one brings each setting back.
TEST(DriverSettings, EverySettingComesBackThroughItsDispatchProperties) {
    struct Case {
        const char* deliverable;
        std::vector<std::pair<const char*, Variant>> settings;
    } cases[] = {
        {"OrvAgillent",
         {{"PortNumber", Variant(std::int32_t(5))}, {"BaudRate", Variant(std::int32_t(19200))},
          {"MeasureType", Variant("Сопротивление (4 пр.)")}}},
        {"ORVKeithley2182a",
         {{"PortNumber", Variant(std::int32_t(100))}, {"BaudRate", Variant(std::int32_t(4800))},
          {"Channel", Variant("V1/V2")}, {"Range", Variant("100 В")}, {"Rate", Variant("Medium")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliverable);
        ComponentBench saved(c.deliverable);
        ASSERT_TRUE(saved.ok()) << saved.error();
        for (const auto& [name, value] : c.settings) ASSERT_EQ(saved.put(name, value), orv::com::S_OK) << name;
        // Every property of the driver's own, as the host's project file holds them.
        std::vector<std::pair<std::string, Variant>> file;
        for (const auto* e : saved.control()->dispatchTable()->entries())
            if (e->kind == orv::com::MemberKind::Property && e->id > 0 && e->id < 200) {
                Variant v;
                ASSERT_TRUE(orv::com::succeeded(saved.control()->getProperty(e->id, v))) << e->name;
                file.emplace_back(e->name, v);
            }
        EXPECT_EQ(file.size(), c.settings.size());
        ComponentBench loaded(c.deliverable);
        for (const auto& [name, value] : file) EXPECT_EQ(loaded.put(name, value), orv::com::S_OK) << name;
        for (const auto& [name, value] : c.settings) EXPECT_EQ(loaded.get(name), value) << name;
    }
}
