// The telemetry of the KTV, BRT and PKiN units and the four data links:
// each driven through its plugin with its Unit program running in the Unit
// control. What reaches the program is read from the control's call log;
// what the program reports comes from the simulated units
// (platform/unit/programs/installationunits.h), or, for results no unit
// gives, from a program of the test's own that the component's control is
// switched to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/standhost.h"
#include "platform/com/class_registry.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/installationunits.h"

namespace unitlinks_test {

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::Probe;
using orv::testing::StandHost;
using Lines = std::vector<std::string>;

// NaN compares unequal to itself, so expectations that may hold it go through ExpectSameFloats or
// std::isnan rather than a plain EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- a program of the test's own: hands out the results a test queues ------------------------

std::deque<orv::unit::Result>& Queued() {
    // Made at the first call and shared by the test body, which pushes, and the running program,
    // which pops. It outlives a single test, so runQueued and TearDown empty it.
    static std::deque<orv::unit::Result> q;
    return q;
}

// Stateless: everything it emits comes from the shared queue, so a test can queue results after
// the program has been started.
class QueuedResults : public orv::unit::Program {
public:
    // One step drains the whole queue in the order it was filled, so several results queued before
    // one advance of the host reach the component as separate results, first in, first out. With
    // an empty queue a step emits nothing.
    void step(orv::unit::Context& ctx) override {
        while (!Queued().empty()) {
            ctx.emitResult(std::move(Queued().front()));
            Queued().pop_front();
        }
    }
};

// Used both as the key in the program registry and as the argument of method 7 on the Unit
// control; the two must match for the switch to succeed.
constexpr const char* kQueuedProgram = "UnitLinksQueuedResults";

// The static local makes the registration happen once per process, although runQueued asks for it
// each time; later calls return the first outcome.
bool RegisterQueuedProgram() {
    static const bool registered = orv::unit::ProgramRegistry::add(
        kQueuedProgram, [] { return std::unique_ptr<orv::unit::Program>(new QueuedResults()); });
    return registered;
}

// The selector travels in the result's index field, and it is what the components look at to tell
// one kind of result from another. The code is 0 unless a test wants to show that it makes no
// difference.
void Queue(std::int32_t selector, std::vector<float> values, std::int32_t code = 0) {
    orv::unit::Result r;
    r.code = code;
    r.values = std::move(values);
    r.index = selector;
    Queued().push_back(std::move(r));
}

// ---- a front-end on a page the stand host serves ----------------------------------------------

struct Front {
    ComponentBench bench;
    // The bench is built from the library name first and only then given to the host to serve; at
    // this point the component has no Unit control yet, as that comes with the first run.
    Front(StandHost& host, const std::string& library) : bench(library) { host.serve(bench); }
    COleControl* control() const { return bench.control(); }
    Lines log() const { return StandHost::unitLog(control()); }
    void clearLog() { StandHost::clearUnitLog(control()); }
    // The "?" stands in when the property cannot be read as text, so a failed read shows up as a
    // mismatch instead of an empty string.
    std::string hint() { return bench.get("sHelpString").to<std::string>().value_or("?"); }
    std::string text(const std::string& property) { return bench.get(property).to<std::string>().value_or("?"); }
    // Runs, then hands the component's Unit control to the test's program.
    bool runQueued() {
        // The run has to come first: the component makes its Unit control at its first run, and
        // before that unitOf gives null.
        bench.run();
        COleControl* unit = StandHost::unitOf(control());
        if (!unit || !RegisterQueuedProgram()) return false;
        // Emptied before the program is switched in, so results left by an earlier case are not
        // handed to this component.
        Queued().clear();
        Variant r;
        // Method 7 picks the program by name, the same call the component makes at run start
        // (logged as "7 Telemetr" for KTV). Calling it a second time replaces the component's own
        // program with the queue's.
        unit->callMethod(7, &r, std::string(kQueuedProgram));
        // Drops the lines of the run start and of the switch above, so a later look at the log
        // shows only what the component did afterwards.
        clearLog();
        // An answer of 0 means the program was taken; the -1 makes an answer that is not a number
        // count as a failure.
        return r.to<std::int32_t>().value_or(-1) == 0;
    }
};

// The settings of the simulated units and the result queue are global to the process, so the
// fixture resets them around each test. The host is a member: a fresh one is built for each test
// and outlives the fronts, which are locals of the test bodies.
class UnitLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests may
        // use the host without checking it again.
        ASSERT_TRUE(host.ok()) << host.error();
        ResetUnits();
    }
    // Runs even when a test body left early through an ASSERT. That matters for the Unit
    // registration: a test that took it away would otherwise leave the following tests without a
    // Unit control.
    void TearDown() override {
        ResetUnits();
        Queued().clear();
        StandHost::registerUnit(true);
    }
    // Clears what a test may have set on any unit. A new setter used by a test belongs in this
    // list too, or its values carry over into the next test. The two GDK memory tests are plain
    // numbers and go back to 1.
    static void ResetUnits() {
        orv::unit::SetKtvStatus({});
        orv::unit::SetBrtControlLevels({});
        orv::unit::SetBrtMemoryTests({});
        orv::unit::SetBrtBytes({});
        orv::unit::SetPkinControlLevels({});
        orv::unit::SetPkinMemoryTests({});
        orv::unit::SetGdkData({});
        orv::unit::SetGdkMemoryTests(1.0f, 1.0f);
        orv::unit::SetBrtPkinData({});
    }
    StandHost host;
};

// Reads captured sends as plain numbers in the order they arrived, so a test can compare a pin's
// whole history, including the case where nothing came, with one list.
std::vector<float> Floats(const std::vector<orv::testing::Captured>& got) {
    std::vector<float> out;
    for (const auto& c : got) out.push_back(c.asFloat());
    return out;
}

// Floats equal, NaN to NaN.
void ExpectSameFloats(const std::vector<float>& got, const std::vector<float>& want) {
    // The fatal check leaves this helper before the loop could index past the shorter list. It
    // does not end the calling test, which goes on with its next line.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The wanted value decides the kind of comparison: where NaN is wanted, any NaN passes,
        // and everywhere else the match must be exact, infinities and their sign included.
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << i;
        else
            EXPECT_EQ(got[i], want[i]) << i;
    }
}

// ---- the module's answers ---------------------------------------------------------------------

TEST(UnitLinksLibraries, GetCompInfoAnswersTheRegisteredProgId) {
    struct Case {
        const char* library;
        const char* progId;
        const char* name;
    };
    // The ProgID cannot be built from the library name by a rule: OrvDataLink_PKiN_BRT answers
    // ORV.DataLink_PKiN.1, without the BRT part. Pages find a component by this text, so the table
    // spells out each one.
    const Case cases[] = {
        {"OrvTelemetry", "ORV.TelemetryKTV.1", "Телеметрия"},
        {"OrvTelemetryBRT", "ORV.TelemetryBRT.1", "Телеметрия БРТ"},
        {"OrvTelemetryPKiN", "ORV.TelemetryPKiN.1", "Телеметрия ПКиН"},
        {"OrvDataLink_PKiN_GDK", "ORV.DataLink_PKiN_GDK.1", "Передача данных из ПКиН в ГДК"},
        {"OrvDataLink_BRT_PKIN", "ORV.DataLink_BRT_PKIN.1", "Передача данных из БРТ в ПКиН"},
        {"OrvDataLink_PKiN_BRT", "ORV.DataLink_PKiN.1", "Передача данных в ПКиН"},
        {"OrvDataLink_BRT", "ORV.DataLink_BRT.1", "Передача данных в БРТ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        std::shared_ptr<orv::com::ComponentLibrary> lib;
        std::string error;
        // The file is looked for as lib plus the name plus .so in the directory the environment
        // variable CORVANE_COMPONENT_DIR names, for example libOrvTelemetryBRT.so. The variable
        // has to be set when the tests run.
        ASSERT_TRUE(orv::com::succeeded(orv::com::ComponentLibrary::open(
            std::string(std::getenv("CORVANE_COMPONENT_DIR")) + "/lib" + c.library + ".so", lib, &error)))
            << error;
        ASSERT_TRUE(lib->getCompInfo);
        std::string progId, name;
        // Both start at -1, a value that is not expected, so a flag the library leaves unwritten
        // fails the checks below.
        int f1 = -1, f2 = -1;
        lib->getCompInfo(&progId, &name, &f1, &f2);
        EXPECT_EQ(progId, c.progId);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(f1, 1);
        EXPECT_EQ(f2, 0);
    }
}

// ---- the parameter sets -----------------------------------------------------------------------

TEST_F(UnitLinks, RunStartSendsTheWholeSetThenTheRunModeAndTheEditSwitchStops) {
    struct Case {
        const char* library;
        Lines start;
    };
    // A log line is the method number followed by its arguments: "7 BRT" picks the program, "8 4
    // 0" gives setting 4 the value 0, and "12 1" passes the run mode. The order is part of the
    // expectation: the program must be picked before its settings arrive, and all settings must be
    // there before the run mode. KTV alone passes 0 as its run mode, and its program name differs
    // from its library name, as do several others.
    const Case cases[] = {
        {"OrvTelemetry", {"7 Telemetr", "8 0 0", "12 0"}},
        {"OrvTelemetryBRT", {"7 BRT", "8 0 1", "8 1 0", "8 2 0", "8 3 0", "8 4 0", "12 1"}},
        {"OrvTelemetryPKiN", {"7 PKIN", "8 0 1", "8 1 0", "8 2 0", "8 3 0", "12 1"}},
        {"OrvDataLink_PKiN_GDK", {"7 GDK", "8 0 1", "8 1 0", "8 2 0", "12 1"}},
        {"OrvDataLink_BRT_PKIN", {"7 BRT_PKIN", "8 0 1", "8 1 0", "12 1"}},
        {"OrvDataLink_PKiN_BRT", {"7 ManyChanDacText", "8 0 0", "8 1 0", "12 1"}},
        {"OrvDataLink_BRT", {"7 PKIN_BRT", "8 0 0", "12 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        EXPECT_EQ(StandHost::unitOf(f.control()), nullptr) << "the control is made at the first run";
        f.bench.run();
        EXPECT_EQ(f.log(), c.start);
        f.clearLog();
        f.bench.run(false);
        // Switching back to edit mode sends method 1 and nothing else: no settings are repeated on
        // the way out.
        EXPECT_EQ(f.log(), Lines{"1"});
        // A second run starts the program in the same control again.
        f.clearLog();
        f.bench.run();
        EXPECT_EQ(f.log(), c.start);
        f.bench.run(false);
    }
}

// What each setting sends, running and in edit mode once the control
// exists, and that nothing goes before it exists.
TEST_F(UnitLinks, SettingsGoToTheProgramAsTheirRulesSay) {
    // One action and the log lines it should cause. The same action is done twice: with the page
    // running, and in edit mode after a run, when the Unit control still exists but a number of
    // settings are only stored.
    struct Step {
        const char* what;
        const char* property;  // null: a value on pin 1
        Variant value;
        Lines running;
        Lines editing;
    };
    struct Case {
        const char* library;
        std::vector<Step> steps;
    };
    // The settings made before the control existed are in every whole set.
    const Lines brtSet = {"8 0 5", "8 1 0", "8 2 7", "8 3 0", "8 4 9"};
    // Port 2, parameter 4, and mode 1, because the text "x" is not the exact normal one.
    const Lines pkinSet = {"8 0 2", "8 1 0", "8 2 4", "8 3 1"};
    // Port 3 from COMPort, state 1 from pin 1 and mode 1 from "Проверка".
    const Lines gdkSet = {"8 0 3", "8 1 1", "8 2 1"};
    // Two kinds of settings show here. Ports, the processor number and pin values are sent in edit
    // mode as well, while modes, parameters, the byte number and the line position go out only
    // when running. Where a component resends a whole set, the unchanged values in it come from
    // earlier steps: a line of 7.8 from the pin gives "8 0 7" together with "8 1 0", since the
    // synchronisation was last put to internal.
    const std::vector<Case> cases = {
        {"OrvTelemetry", {{"processor", "NumberDSP", Variant(std::int32_t(3)), {"8 0 3"}, {"8 0 3"}}}},
        {"OrvTelemetryBRT",
         {{"port: the whole set", "COMPort", Variant(std::int32_t(5)), brtSet, brtSet},
          {"parameter", "Control", Variant(std::int32_t(7)), {"8 2 7"}, {}},
          {"byte", "ByteNum", Variant(std::int32_t(9)), {"8 4 9"}, {}},
          {"mode test", "Mode", Variant(std::string("Проверка")), {"8 3 1"}, {}},
          {"mode lower-case normal is test", "Mode", Variant(std::string("обычный")), {"8 3 1"}, {}},
          {"mode normal", "Mode", Variant(std::string("Обычный")), {"8 3 0"}, {}},
          {"the switch does nothing", nullptr, Variant(std::int32_t(1)), {}, {}}}},
        {"OrvTelemetryPKiN",
         {{"port: the whole set", "COMPort", Variant(std::int32_t(2)), pkinSet, pkinSet},
          {"parameter", "Control", Variant(std::int32_t(4)), {"8 2 4"}, {}},
          {"mode", "Mode", Variant(std::string("x")), {"8 3 1"}, {}}}},
        {"OrvDataLink_PKiN_GDK",
         {{"state on", nullptr, Variant(std::int32_t(1)), gdkSet, gdkSet},
          {"port", "COMPort", Variant(std::int32_t(3)), gdkSet, gdkSet},
          {"mode", "Mode", Variant(std::string("Проверка")), {"8 2 1"}, {}}}},
        {"OrvDataLink_BRT_PKIN",
         {{"state as an integer", nullptr, Variant(std::int32_t(7)), {"8 0 4", "8 1 7"}, {"8 0 4", "8 1 7"}},
          {"port", "COMPort", Variant(std::int32_t(4)), {"8 0 4", "8 1 7"}, {"8 0 4", "8 1 7"}}}},
        {"OrvDataLink_PKiN_BRT",
         {{"line from the pin", nullptr, Variant(7.8f), {"8 0 7", "8 1 0"}, {"8 0 7", "8 1 0"}},
          {"external", "Synchro", Variant(std::string("Внешняя")), {"8 0 7", "8 1 1"}, {}},
          {"internal", "Synchro", Variant(std::string("Внутренняя")), {"8 0 7", "8 1 0"}, {}},
          {"position", "Position", Variant(std::int32_t(12)), {"8 0 12", "8 1 0"}, {}}}},
        {"OrvDataLink_BRT",
         {{"line from the pin", nullptr, Variant(7.8f), {"8 0 7"}, {"8 0 7"}},
          {"a negative line cut towards zero", nullptr, Variant(-3.9f), {"8 0 -3"}, {"8 0 -3"}},
          {"no number leaves the line", nullptr, Variant(kNaN), {}, {}},
          {"an infinity too", nullptr, Variant(kInf), {}, {}},
          {"position", "Position", Variant(std::int32_t(12)), {"8 0 12"}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        // Pin 1 needs a source linked to it before act can push a value through it; a float source
        // serves all seven components, even those that take a state.
        f.bench.feed(1, OUT_SIGNAL, VALUE_FLOAT);
        // Does one step the way a page would: a null property means a value arriving on pin 1,
        // where integers such as 7 travel as floats, and otherwise the named property is put and
        // must be accepted.
        auto act = [&](const Step& s) {
            if (!s.property)
                f.bench.pushFloat(1, s.value.to<float>().value_or(0));
            else
                EXPECT_EQ(f.bench.put(s.property, s.value), orv::com::S_OK);
        };
        // No control yet: stored, nothing sent.
        for (const Step& s : c.steps) act(s);
        EXPECT_EQ(StandHost::unitOf(f.control()), nullptr);

        // The first pass runs and tests the steps while running, then stops. The second runs and
        // stops again at once, so its steps meet a control that exists while the page is in edit
        // mode.
        for (bool running : {true, false}) {
            f.bench.run();
            if (!running) f.bench.run(false);
            for (const Step& s : c.steps) {
                SCOPED_TRACE(std::string(s.what) + (running ? " running" : " editing"));
                // Cleared before each step, so the log compared below holds this step's calls
                // alone, without the run start or the step before it.
                f.clearLog();
                act(s);
                EXPECT_EQ(f.log(), running ? s.running : s.editing);
            }
            if (running) f.bench.run(false);
        }
    }
}

// The match is exact, by case and by trailing space: only "Обычный" is the normal mode and only
// "Внутренняя" the internal synchronisation. Any other text in the table, the empty one included,
// turns into the other choice, and reading the property gives that choice's standard text, not the
// text that was put. No run is needed, as the property alone holds the state.
TEST_F(UnitLinks, ModeAndSynchronisationTexts) {
    struct Case {
        const char* library;
        const char* property;
        const char* put;
        const char* got;
    };
    const Case cases[] = {
        {"OrvTelemetryBRT", "Mode", "Проверка", "Проверка"},
        {"OrvTelemetryBRT", "Mode", "обычный", "Проверка"},
        {"OrvTelemetryBRT", "Mode", "Обычный", "Обычный"},
        {"OrvTelemetryPKiN", "Mode", "Обычный ", "Проверка"},
        {"OrvDataLink_PKiN_GDK", "Mode", "", "Проверка"},
        {"OrvDataLink_PKiN_GDK", "Mode", "Обычный", "Обычный"},
        {"OrvDataLink_PKiN_BRT", "Synchro", "Внешняя", "Внешняя"},
        {"OrvDataLink_PKiN_BRT", "Synchro", "внутренняя", "Внешняя"},
        {"OrvDataLink_PKiN_BRT", "Synchro", "Внутренняя", "Внутренняя"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.put);
        ComponentBench b(c.library);
        ASSERT_TRUE(b.ok()) << b.error();
        b.put(c.property, Variant(std::string(c.put)));
        EXPECT_EQ(b.get(c.property).to<std::string>().value_or("?"), c.got);
    }
}

// ---- the KTV status -------------------------------------------------------------------------

// The KTV outputs 2 to 21 linked to one probe, so the order of the sends shows.
struct KtvFront : Front {
    // Held here as well as on the page, so its received list can be read and cleared by the tests.
    orv::com::Ref<Probe> probe;
    explicit KtvFront(StandHost& host) : Front(host, "OrvTelemetry") {
        std::vector<Probe::PinSpec> pins;
        // KTV pin n is linked to probe pin n - 1, so pins 2 to 21 arrive as 1 to 20. Pin 10
        // carries the status letters and needs a text input, which makes it probe pin 9; the other
        // 19 are floats.
        for (int pin = 2; pin <= 21; ++pin)
            pins.push_back(pin == 10 ? Probe::PinSpec{PIN_INPUT, IN_STRING, VALUE_TEXT}
                                     : Probe::PinSpec{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT});
        probe = orv::com::makeRef<Probe>(pins);
        const int p = bench.page().add(orv::com::Ref<COleControl>(probe.get()));
        for (int pin = 2; pin <= 21; ++pin) bench.page().link(bench.index(), pin, p, pin - 1);
    }
    // The numbers in pin order (the status text left out), and the text.
    std::vector<float> numbers() const {
        std::vector<float> out;
        // Probe pin 9 is the status text. Leaving it out moves later positions: index 7 is value 8
        // of the block, and index 8 is already value 16.
        for (const auto& c : probe->received)
            if (c.pinId != 9) out.push_back(c.asFloat());
        return out;
    }
    std::string status() const {
        // Gives the first status text received, so a test that looks at several reports has to
        // clear the received list between them. "none" tells a missing send from an empty text.
        for (const auto& c : probe->received)
            if (c.pinId == 9) return c.text;
        return "none";
    }
};

// A block with every value its own number times 10, so that a value out of
// place shows.
std::vector<float> NumberedStatus() {
    // Sized by the unit's own constant, so a block made here is exactly as long as the component
    // asks for.
    std::vector<float> v(orv::unit::kKtvStatusValues);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 10.0f * static_cast<float>(i);
    return v;
}

// Value 0 stays unsent. Values 1 to 8 go to KTV pins 2 to 9, the flags 9 to 15 are folded into the
// one text on pin 10, and values 16 to 26 go to pins 11 to 21. That is 8 + 1 + 11 = 20 sends for
// one report. Most numbers are cut to whole ones; the phase (7) and the frequency (25) keep their
// fraction.
TEST_F(UnitLinks, KtvSpreadsTheStatusOverItsPinsInOrder) {
    KtvFront ktv(host);
    ASSERT_TRUE(ktv.bench.ok()) << ktv.bench.error();
    std::vector<float> block = NumberedStatus();
    block[0] = 1234.0f;  // the processor's number: never sent
    block[2] = 3.9f;     // a state: cut
    block[7] = 3.9f;     // the phase: as measured
    block[25] = 2.5f;    // the frequency: as measured
    block[26] = -2.7f;   // cut towards zero
    orv::unit::SetKtvStatus(block);
    ktv.bench.run();
    // One second of the host's time brings exactly one report here, which the count of 20 sends
    // relies on.
    host.advance(1000);

    ASSERT_EQ(ktv.probe->received.size(), 20u);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(ktv.probe->received[k].pinId, static_cast<int>(k) + 1) << "sent out of pin order";
        // Entry 8 is the status text, which has its own type and content and is checked in a
        // separate test. The numeric sends carry the help string as their text.
        if (k != 8) {
            EXPECT_EQ(ktv.probe->received[k].valueType, VALUE_FLOAT);
            EXPECT_EQ(ktv.probe->received[k].text, ktv.hint());
        }
    }
    // The cut is towards zero: the state 3.9 arrives as 3 and -2.7 as -2, where rounding down
    // would give -3. The phase 3.9 and the frequency 2.5 arrive unchanged.
    const std::vector<float> want = {10, 3, 30, 40, 50, 60, 3.9f, 80,                    // values 1 to 8
                                     160, 170, 180, 190, 200, 210, 220, 230, 240, 2.5f, -2};  // values 16 to 26
    EXPECT_EQ(ktv.numbers(), want);
    ktv.bench.run(false);
}

// Each of the seven flags picks one of two letters by being zero or not. Zeros give "?!*..H." and
// non-zeros "...^KBS", position by position, so {0, 1, 1, 1, 1, 1, 1} reads "?..^KBS". The flags
// are not cut to whole numbers first: -0.25 in the sixth place still gives B, where a cut to 0
// would give H.
TEST_F(UnitLinks, KtvStatusLettersFollowTheFlags) {
    struct Case {
        std::vector<float> flags;  // values 9 to 15
        const char* letters;
    };
    const Case cases[] = {
        {{0, 1, 1, 1, 1, 1, 1}, "?..^KBS"},
        {{0, 0, 0, 0, 0, 0, 0}, "?!*..H."},
        {{1, 1, 1, 0, 0, 1, 0}, ".....B."},
        {{-2, 0.5f, 7, -1, 3, -0.25f, 9}, "...^KBS"},
        // No number is no zero: the letters stay those of the table.
        {{kNaN, kNaN, kInf, kNaN, -kInf, kNaN, kNaN}, "...^KBS"},
    };
    KtvFront ktv(host);
    ASSERT_TRUE(ktv.bench.ok()) << ktv.bench.error();
    ktv.bench.run();
    const std::string hint = ktv.hint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        std::vector<float> block = NumberedStatus();
        // The flags are values 9 to 15 of the block; the rest keeps its numbered values, which do
        // not touch the letters.
        for (std::size_t i = 0; i < 7; ++i) block[9 + i] = c.flags[i];
        orv::unit::SetKtvStatus(block);
        // The component keeps running from case to case, so the sends of the previous report must
        // go before time advances; status() and at(8) read from the front of the list.
        ktv.probe->received.clear();
        host.advance(1000);
        EXPECT_EQ(ktv.status(), c.letters + hint);
        const auto& wce = ktv.probe->received.at(8);
        EXPECT_EQ(wce.value, 0);
        EXPECT_EQ(wce.valueType, VALUE_TEXT);
    }
    ktv.bench.run(false);
}

// Cutting to a whole number must not be applied blindly to NaN or an infinity, since such a value
// has no integer to convert to. Value 1 is one of the cut ones and still has to arrive as NaN.
TEST_F(UnitLinks, KtvPassesNoNumbersThroughAsThey) {
    KtvFront ktv(host);
    ASSERT_TRUE(ktv.bench.ok()) << ktv.bench.error();
    std::vector<float> block = NumberedStatus();
    block[1] = kNaN;   // cut, but no number
    block[7] = kInf;   // measured
    block[16] = -kInf;
    block[25] = kNaN;
    orv::unit::SetKtvStatus(block);
    ktv.bench.run();
    host.advance(1000);
    // With the text left out, got[0] is value 1, got[6] value 7, got[8] value 16 and got[17] value
    // 25.
    const std::vector<float> got = ktv.numbers();
    ASSERT_EQ(got.size(), 19u);
    EXPECT_TRUE(std::isnan(got[0]));
    EXPECT_EQ(got[6], kInf);
    EXPECT_EQ(got[8], -kInf);
    EXPECT_TRUE(std::isnan(got[17]));
    ktv.bench.run(false);
}

// The unit's own status: the processor number asked for, a healthy
// processor, and a phase that moves from report to report.
TEST_F(UnitLinks, KtvShowsTheSimulatedProcessor) {
    KtvFront ktv(host);
    ASSERT_TRUE(ktv.bench.ok()) << ktv.bench.error();
    // Put before the run, so the number is part of the set sent at run start and the first report
    // already belongs to processor 2.
    ktv.bench.put("NumberDSP", Variant(std::int32_t(2)));
    ktv.bench.run();
    host.advance(1000);
    ASSERT_EQ(ktv.probe->received.size(), 20u);
    // In the letter table this is three good flags, two unset ones, B for the sixth and an unset
    // seventh.
    EXPECT_EQ(ktv.status(), "....." + std::string("B.") + ktv.hint());
    // Index 6 is value 7, the phase. It is copied out before the list is cleared, for the
    // comparison with the next report.
    const float phase = ktv.numbers().at(6);
    ktv.probe->received.clear();
    host.advance(1000);
    ASSERT_EQ(ktv.probe->received.size(), 20u);
    EXPECT_NE(ktv.numbers().at(6), phase);
    ktv.bench.run(false);
}

// A result shorter than the block is refused; a longer one is taken up to
// the block and no further.
TEST_F(UnitLinks, KtvTakesTheBlockUpToItsSizeAndRefusesAShortOne) {
    KtvFront ktv(host);
    ASSERT_TRUE(ktv.bench.ok()) << ktv.bench.error();
    ASSERT_TRUE(ktv.runQueued());

    Queue(0, {1, 2, 3});
    host.advance(200);
    // Method 5 fetches a result. Seeing it in the log shows that the result did arrive and was
    // turned down for its length, so the empty probe is not just a sign that nothing happened.
    EXPECT_EQ(ktv.log(), Lines{"5"}) << "the result was fetched";
    EXPECT_TRUE(ktv.probe->received.empty());

    // The values past the block are 7, so reading beyond it would show. Selector 3 and code 99 are
    // there to prove that KTV looks at neither and takes the result by its length alone.
    std::vector<float> many(30000, 7.0f);
    for (std::size_t i = 0; i < orv::unit::kKtvStatusValues; ++i) many[i] = 10.0f * static_cast<float>(i);
    Queue(3, many, 99);
    host.advance(200);
    ASSERT_EQ(ktv.probe->received.size(), 20u);
    EXPECT_EQ(ktv.numbers(), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 160, 170, 180, 190, 200, 210, 220,
                                                 230, 240, 250, 260}));
    // One short of the block: refused.
    ktv.probe->received.clear();
    // The exact border: a result of the full block size passes above, and one value less is
    // refused as a whole, with no partial sends.
    Queue(0, std::vector<float>(orv::unit::kKtvStatusValues - 1, 1.0f));
    host.advance(200);
    EXPECT_TRUE(ktv.probe->received.empty());
    ktv.bench.run(false);
}

// ---- BRT and PKiN ---------------------------------------------------------------------------

struct SelfTestFront : Front {
    SelfTestFront(StandHost& host, const std::string& library) : Front(host, library) {
        // Pins 3 to 8 carry the six memory tests, pin 9 the verdict on the control level as an
        // integer, and pin 11 the byte, which is captured for BRT alone.
        for (int pin = 3; pin <= 8; ++pin) bench.capture(pin);
        bench.capture(9, IN_BOOL, VALUE_INT);
        if (library == "OrvTelemetryBRT") bench.capture(11);
    }
    // Goes through the pins from 3 to 8, not by time of arrival. With one report in the capture
    // this gives the six tests in order; with two it would give both values of pin 3 first.
    std::vector<float> memory() const {
        std::vector<float> out;
        for (int pin = 3; pin <= 8; ++pin)
            for (const auto& c : bench.sent(pin)) out.push_back(c.asFloat());
        return out;
    }
    // This hides Front::control(), which returns the component itself. The methods inherited from
    // Front, such as runQueued and log, still use their own version, but a test holding a
    // SelfTestFront gets the pin 9 values from this name.
    std::vector<std::int32_t> control() const {
        std::vector<std::int32_t> out;
        for (const auto& c : bench.sent(9)) out.push_back(c.value);
        return out;
    }
};

// The selector decides the kind of result. For BRT 0 is the control level, 1 the memory tests and
// anything else the byte; for PKiN 0 is the control level and anything else the memory tests. Each
// kind has its own least length: one value for a level or a byte, six for the memory tests. A
// shorter result sends nothing at all.
TEST_F(UnitLinks, SelfTestResultsBySelector) {
    struct Case {
        const char* what;
        const char* library;
        std::int32_t selector;
        std::vector<float> values;
        std::vector<std::int32_t> control;  // on pin 9
        std::vector<float> memory;          // on pins 3 to 8, in order
        std::vector<float> byte;            // on pin 11 (BRT)
    };
    // Includes a fraction, a NaN and an infinity, since the memory tests must be passed on without
    // cutting or checking.
    const std::vector<float> six = {1, 0, 1, 0.5f, kNaN, -kInf};
    // The control level is within when it is greater than -1: -0.5 gives 1, -1 itself gives 0, and
    // NaN gives 0 because no comparison with it holds. Passing 30000 values checks that only the
    // first six are read.
    const std::vector<Case> cases = {
        {"control at -1 is out", "OrvTelemetryBRT", 0, {-1.0f}, {0}, {}, {}},
        {"control at -0.5 is within", "OrvTelemetryBRT", 0, {-0.5f}, {1}, {}, {}},
        {"control of no number is out", "OrvTelemetryBRT", 0, {kNaN, 5}, {0}, {}, {}},
        {"memory tests as they came", "OrvTelemetryBRT", 1, six, {}, six, {}},
        {"another selector: the byte", "OrvTelemetryBRT", 5, {42, 1, 1, 1, 1, 1}, {}, {}, {42}},
        {"the byte needs one value only", "OrvTelemetryBRT", 2, {17}, {}, {}, {17}},
        {"short memory tests refused", "OrvTelemetryBRT", 1, {1, 1, 1}, {}, {}, {}},
        {"an empty control refused", "OrvTelemetryBRT", 0, {}, {}, {}, {}},
        {"PKiN control", "OrvTelemetryPKiN", 0, {3.0f}, {1}, {}, {}},
        {"PKiN another selector: the memory tests", "OrvTelemetryPKiN", 5, six, {}, six, {}},
        {"PKiN memory tests past the block", "OrvTelemetryPKiN", 1, std::vector<float>(30000, 2.0f), {},
         std::vector<float>(6, 2.0f), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelfTestFront f(host, c.library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        ASSERT_TRUE(f.runQueued());
        Queue(c.selector, c.values);
        host.advance(200);
        EXPECT_EQ(f.control(), c.control);
        // Needed in place of a plain comparison because the wanted memory tests may hold NaN.
        ExpectSameFloats(f.memory(), c.memory);
        // Pin 11 is captured only when the library is BRT, so it is asked for only there.
        if (std::string(c.library) == "OrvTelemetryBRT") {
            EXPECT_EQ(Floats(f.bench.sent(11)), c.byte);
        }
        for (int pin = 3; pin <= 9; ++pin)
            for (const auto& got : f.bench.sent(pin)) EXPECT_EQ(got.text, f.hint()) << pin;
        f.bench.run(false);
    }
}

TEST_F(UnitLinks, BrtShowsTheSimulatedUnit) {
    // One level per parameter number: parameter 0 lies above -1 and is reported as 1, and
    // parameter 1 at -1.5 is out and reported as 0.
    orv::unit::SetBrtControlLevels({0.0f, -1.5f});
    orv::unit::SetBrtMemoryTests({1, 1, 0, 1, 1, 0});
    SelfTestFront brt(host, "OrvTelemetryBRT");
    ASSERT_TRUE(brt.bench.ok()) << brt.bench.error();
    brt.bench.put("ByteNum", Variant(std::int32_t(9)));
    brt.bench.run();
    host.advance(1000);
    // Normal mode: the control and the byte, no memory tests.
    EXPECT_EQ(brt.control(), std::vector<std::int32_t>{1});
    EXPECT_EQ(Floats(brt.bench.sent(11)), std::vector<float>{63});  // byte 9 of the unit is 9 * 7
    EXPECT_TRUE(brt.memory().empty());

    // The settings below are put while running and reach the program straight away, without a new
    // run. Clearing first leaves only what the next report brings.
    brt.bench.clearSent();
    brt.bench.put("Mode", Variant(std::string("Проверка")));
    brt.bench.put("Control", Variant(std::int32_t(1)));
    brt.bench.put("ByteNum", Variant(std::int32_t(300)));  // the unit has no such byte: the program refuses it
    host.advance(1000);
    EXPECT_EQ(brt.control(), std::vector<std::int32_t>{0});
    EXPECT_EQ(brt.memory(), (std::vector<float>{1, 1, 0, 1, 1, 0}));
    // A byte number must lie between 0 and 255, so 300 is refused and the program goes on with
    // byte 9: the value is 63 again, sent anew after the clearing above.
    EXPECT_EQ(Floats(brt.bench.sent(11)), std::vector<float>{63});
    brt.bench.run(false);
}

// The mode is put before the run here, so the very first report already comes from test mode and
// holds both the control and the memory tests. The parameter is left at 0, whose level of -3 is
// out and gives 0.
TEST_F(UnitLinks, PkinShowsTheSimulatedUnit) {
    orv::unit::SetPkinControlLevels({-3.0f});
    orv::unit::SetPkinMemoryTests({0, 1, 1, 1, 1, 1});
    SelfTestFront pkin(host, "OrvTelemetryPKiN");
    ASSERT_TRUE(pkin.bench.ok()) << pkin.bench.error();
    pkin.bench.put("Mode", Variant(std::string("Проверка")));
    pkin.bench.run();
    host.advance(1000);
    EXPECT_EQ(pkin.control(), std::vector<std::int32_t>{0});
    EXPECT_EQ(pkin.memory(), (std::vector<float>{0, 1, 1, 1, 1, 1}));
    pkin.bench.run(false);
}

// ---- the two-way links ----------------------------------------------------------------------

TEST_F(UnitLinks, PkinToGdkResultsBySelector) {
    // One front serves all cases, which also shows that a refused result does not stop the link
    // from taking the next one.
    Front gdk(host, "OrvDataLink_PKiN_GDK");
    ASSERT_TRUE(gdk.bench.ok()) << gdk.bench.error();
    gdk.bench.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    gdk.bench.capture(3);
    gdk.bench.capture(4);
    ASSERT_TRUE(gdk.runQueued());
    const std::string hint = gdk.hint();

    struct Case {
        const char* what;
        std::int32_t selector;
        std::vector<float> values;
        std::vector<std::vector<float>> arrays;  // on pin 2
        std::vector<float> rom, ram;             // on pins 3 and 4
    };
    // The block runs from 0.5 to 10.5 and the longer one goes on with -1, so an array taken too
    // long or from the wrong place does not match.
    std::vector<float> eleven(11);
    for (std::size_t i = 0; i < eleven.size(); ++i) eleven[i] = static_cast<float>(i) + 0.5f;
    std::vector<float> longer = eleven;
    longer.resize(30000, -1.0f);
    // Selector 0 is the data block and needs 11 values; any other selector is taken as the D4
    // tests, needs two, and sends the first to pin 3 and the second to pin 4. Extra values are
    // ignored in both.
    const std::vector<Case> cases = {
        {"selector 2: the D4 tests", 2, {4.5f, 5.5f, 9, 9}, {}, {4.5f}, {5.5f}},
        {"selector 1 too", 1, {1, 0}, {}, {1}, {0}},
        {"selector 0: the block", 0, eleven, {eleven}, {}, {}},
        {"a longer block: its first 11", 0, longer, {eleven}, {}, {}},
        {"a shorter block refused", 0, {1, 2, 3, 4, 5}, {}, {}, {}},
        {"one D4 test is too few", 3, {1}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's sends, so the empty lists in the table mean that this case
        // sent nothing.
        gdk.bench.clearSent();
        Queue(c.selector, c.values);
        host.advance(200);
        std::vector<std::vector<float>> arrays;
        for (const auto& got : gdk.bench.sent(2)) {
            arrays.push_back(got.array);
            EXPECT_EQ(got.text, hint);
        }
        EXPECT_EQ(arrays, c.arrays);
        EXPECT_EQ(Floats(gdk.bench.sent(3)), c.rom);
        EXPECT_EQ(Floats(gdk.bench.sent(4)), c.ram);
    }
    gdk.bench.run(false);
}

// Unlike the GDK link, this one has a single kind of result: neither the selector nor the code
// matters, only that at least 12 values came. The codes -5, 3 and 12 and the selectors 0, 7 and 1
// are mixed on purpose.
TEST_F(UnitLinks, BrtToPkinSendsTwelveValuesAtEveryEventWhateverTheCode) {
    Front link(host, "OrvDataLink_BRT_PKIN");
    ASSERT_TRUE(link.bench.ok()) << link.bench.error();
    link.bench.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    ASSERT_TRUE(link.runQueued());
    std::vector<float> twelve(12);
    for (std::size_t i = 0; i < twelve.size(); ++i) twelve[i] = static_cast<float>(i * i);
    std::vector<float> longer = twelve;
    longer.resize(30000, 8.0f);
    // All four are queued before time advances and are emitted in this order, so sent[0] to
    // sent[2] belong to the first three and the short fourth adds nothing.
    Queue(0, twelve, -5);
    Queue(7, longer, 3);
    Queue(1, {kNaN, kInf, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12);
    Queue(0, {1, 2, 3}, 12);  // short: refused
    host.advance(200);
    const auto& sent = link.bench.sent(2);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].array, twelve);
    EXPECT_EQ(sent[1].array, twelve);
    // Checked value by value, because comparing the arrays would fail on the NaN.
    ASSERT_EQ(sent[2].array.size(), 12u);
    EXPECT_TRUE(std::isnan(sent[2].array[0]));
    EXPECT_EQ(sent[2].array[1], kInf);
    link.bench.run(false);
}

// The simulated links pass their blocks while switched on, GDK its D4 tests in test mode.
TEST_F(UnitLinks, TwoWayLinksPassTheSimulatedData) {
    Front gdk(host, "OrvDataLink_PKiN_GDK");
    Front link(host, "OrvDataLink_BRT_PKIN");
    ASSERT_TRUE(gdk.bench.ok() && link.bench.ok());
    for (Front* f : {&gdk, &link}) {
        f->bench.feed(1, OUT_BOOL, VALUE_INT);
        f->bench.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
    gdk.bench.capture(3);
    gdk.bench.capture(4);
    const std::vector<float> block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    orv::unit::SetGdkData(block);
    orv::unit::SetGdkMemoryTests(1.0f, 0.0f);
    gdk.bench.run();
    link.bench.run();
    // Neither link has received a value on pin 1 yet, so both states are still the initial 0; two
    // seconds is long enough for a report to have come if they were on.
    host.advance(2000);
    EXPECT_TRUE(gdk.bench.sent(2).empty()) << "switched off: nothing passes";
    EXPECT_TRUE(link.bench.sent(2).empty());

    gdk.bench.pushInt(1, 1);
    link.bench.pushInt(1, 1);
    host.advance(1000);
    ASSERT_EQ(gdk.bench.sent(2).size(), 1u);
    EXPECT_EQ(gdk.bench.sent(2)[0].array, block);
    // The link is on but in normal mode, where only the block passes; the D4 tests wait for test
    // mode below.
    EXPECT_TRUE(gdk.bench.sent(3).empty());
    ASSERT_EQ(link.bench.sent(2).size(), 1u);
    // Copied, so that it can be compared with the block of the next second. The BRT to PKiN unit
    // has no data set here and makes its own.
    const std::vector<float> first = link.bench.sent(2)[0].array;
    EXPECT_EQ(first.size(), 12u);

    gdk.bench.put("Mode", Variant(std::string("Проверка")));
    host.advance(1000);
    // The captures were not cleared since the link was switched on, so this counts the block of
    // each of the two seconds.
    EXPECT_EQ(gdk.bench.sent(2).size(), 2u);
    EXPECT_EQ(Floats(gdk.bench.sent(3)), std::vector<float>{1});
    EXPECT_EQ(Floats(gdk.bench.sent(4)), std::vector<float>{0});
    ASSERT_EQ(link.bench.sent(2).size(), 2u);
    EXPECT_NE(link.bench.sent(2)[1].array, first) << "the unit's own block moves";

    // Switched off first and cleared second, so anything captured afterwards would have come from
    // a link that should be silent.
    gdk.bench.pushInt(1, 0);
    gdk.bench.clearSent();
    host.advance(2000);
    EXPECT_TRUE(gdk.bench.sent(2).empty());
    gdk.bench.run(false);
    link.bench.run(false);
}

// ---- saving ---------------------------------------------------------------------------------

struct Reloaded {
    orv::testing::TestContainer page;
    // Stays -1 when the control could not be created; the tests check it before calling control()
    // or runStart.
    int index = -1;
    Reloaded(const std::string& library, CPropertyBag& bag) {
        const std::string clsid = orv::testing::registerComponentLibrary(library, {}, nullptr);
        // Adding the control together with the bag is what loads the saved settings, as opening a
        // stored page would.
        if (auto control = ::createControl(clsid, nullptr)) index = page.add(control, bag);
    }
    COleControl* control() const { return page.control(index); }
    // Runs the page once and returns the settings sent at run start, "8 ..." lines only. The
    // program name and the run mode are left out, because the saved properties show in the
    // settings.
    Lines runStart(StandHost& host) {
        host.serve(page);
        page.setRunMode(true);
        Lines out;
        for (const auto& l : StandHost::unitLog(control()))
            if (l.rfind("8 ", 0) == 0) out.push_back(l);
        page.setRunMode(false);
        return out;
    }
};

std::vector<Variant> Entries(const CPropertyBag& bag, const std::string& name) {
    // A bag can hold two entries under one name, kept apart only by their order, so this returns
    // all of them in bag order for the caller to count and index.
    std::vector<Variant> out;
    for (const auto& e : bag.entries())
        if (e.name == name) out.push_back(e.value);
    return out;
}

// Gives the n-th entry of that name another value.
void Replace(CPropertyBag& bag, const std::string& name, std::size_t n, const Variant& v) {
    CPropertyBag out;
    // Counts the matching entries from 0. The increment stands behind the name comparison and so
    // runs only for entries of that name.
    std::size_t seen = 0;
    for (const auto& e : bag.entries())
        out.add(e.name, e.name == name && seen++ == n ? v : e.value, e.secret);
    // Assigned after the loop, because the loop is still walking the entries of the old bag.
    bag = out;
}

// The same bag as one saved at an earlier version: that version, and the
// entries dropped that it did not have yet ("name" every entry of that name,
// "name#2" only the second).
CPropertyBag Older(const CPropertyBag& bag, std::int32_t version, const std::vector<std::string>& dropped) {
    CPropertyBag out;
    std::map<std::string, int> seen;
    for (const auto& e : bag.entries()) {
        // Occurrences are counted from 1 here, unlike in Replace: the second "Режим работы"
        // becomes "Режим работы#2". The count also runs on for dropped entries, so the numbers
        // refer to places in the original bag.
        const std::string nth = e.name + "#" + std::to_string(++seen[e.name]);
        bool drop = false;
        for (const auto& d : dropped) drop = drop || d == e.name || d == nth;
        // The version entry is rewritten where it stands, so the order of the entries is the same
        // as in the saved bag.
        if (e.name == "_Version")
            out.add(e.name, Variant(version));
        else if (!drop)
            out.add(e.name, e.value, e.secret);
    }
    return out;
}

// Two settings of these components are stored under the same name, so loading has to go by order
// and not take the first match twice. Giving the two entries different values makes a mix-up
// visible: BRT with 3 and 1 must start with "8 1 3" and "8 3 1".
TEST_F(UnitLinks, BothEntriesUnderOneNameSurviveSaveAndReload) {
    struct Case {
        const char* library;
        const char* property;  // the second entry's property
        Variant value;
        const char* stored;
        Variant first;          // given to the first entry in the bag
        Lines runStart;
    };
    const Case cases[] = {
        {"OrvTelemetryBRT", "Mode", Variant(std::string("Проверка")), "Режим работы", Variant(std::int32_t(3)),
         {"8 0 1", "8 1 3", "8 2 0", "8 3 1", "8 4 0"}},
        {"OrvTelemetryPKiN", "Mode", Variant(std::string("Проверка")), "Режим работы", Variant(std::int32_t(2)),
         {"8 0 1", "8 1 2", "8 2 0", "8 3 1"}},
        {"OrvDataLink_PKiN_BRT", "Synchro", Variant(std::string("Внешняя")), "Номер передаваемой строки из файла",
         Variant(std::int32_t(41)), {"8 0 41", "8 1 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        CPropertyBag bag;
        {
            ComponentBench b(c.library);
            ASSERT_TRUE(b.ok()) << b.error();
            b.put(c.property, c.value);
            b.control()->Save(bag);
        }
        ASSERT_EQ(Entries(bag, c.stored).size(), 2u);
        // The mode and the synchronisation are stored as numbers, not as the text the property
        // shows: 1 is the test mode or the external synchronisation.
        EXPECT_EQ(Entries(bag, c.stored)[1].to<std::int32_t>().value_or(-1), 1);
        // The first entry is changed in the bag itself, which gives it a value known to differ
        // from the second before the component is loaded from it.
        Replace(bag, c.stored, 0, c.first);

        Reloaded r(c.library, bag);
        ASSERT_GE(r.index, 0);
        CPropertyBag again;
        r.control()->Save(again);
        const auto entries = Entries(again, c.stored);
        ASSERT_EQ(entries.size(), 2u);
        // The two fallbacks differ, so two values that both fail to convert do not pass as equal.
        EXPECT_EQ(entries[0].to<std::int32_t>().value_or(-1), c.first.to<std::int32_t>().value_or(-2));
        EXPECT_EQ(entries[1].to<std::int32_t>().value_or(-1), 1);
        // Saving again shows that both values were loaded; this shows that they also reach the
        // program, each under its own setting number.
        EXPECT_EQ(r.runStart(host), c.runStart);
    }
}

// The settings are put to values other than their defaults, saved, and then dropped from the bag
// under an older version number. On loading, the dropped ones must fall back while the kept ones
// survive: in the first case port 4 and parameter 2 stay, and the mode and byte 6 return to 0.
TEST_F(UnitLinks, AnOlderBagKeepsTheDefaultsOfLaterSettings) {
    struct Case {
        const char* library;
        std::vector<std::pair<const char*, Variant>> puts;
        std::int32_t version;
        std::vector<std::string> dropped;  // "name#2": the second entry of the name
        Lines runStart;
    };
    // In the version number the part above the low 16 bits is the major one, so 0x10000 is 1.0 and
    // 0x10001 is 1.1. Which entries to drop must fit the version given: an entry missing from a
    // bag that claims to have it is a different situation, not tested here.
    const std::vector<Case> cases = {
        {"OrvTelemetryBRT",
         {{"COMPort", Variant(std::int32_t(4))}, {"Mode", Variant(std::string("Проверка"))},
          {"ByteNum", Variant(std::int32_t(6))}, {"Control", Variant(std::int32_t(2))}},
         0x10000,
         {"Режим работы#2", "Номер байта"},
         {"8 0 4", "8 1 0", "8 2 2", "8 3 0", "8 4 0"}},
        // Version 1.1: the mode is there, the byte number not yet.
        {"OrvTelemetryBRT",
         {{"Mode", Variant(std::string("Проверка"))}, {"ByteNum", Variant(std::int32_t(6))}},
         0x10001,
         {"Номер байта"},
         {"8 0 1", "8 1 0", "8 2 0", "8 3 1", "8 4 0"}},
        {"OrvTelemetryPKiN",
         {{"Mode", Variant(std::string("Проверка"))}, {"Control", Variant(std::int32_t(5))}},
         0x10000,
         {"Режим работы#2"},
         {"8 0 1", "8 1 0", "8 2 5", "8 3 0"}},
        {"OrvDataLink_PKiN_GDK",
         {{"COMPort", Variant(std::int32_t(9))}, {"Mode", Variant(std::string("Проверка"))}},
         0x10000,
         {"Режим работы"},
         {"8 0 9", "8 1 0", "8 2 0"}},
        {"OrvDataLink_PKiN_BRT",
         {{"Position", Variant(std::int32_t(8))}, {"Synchro", Variant(std::string("Внешняя"))}},
         0x10000,
         {"Номер передаваемой строки из файла#2"},
         {"8 0 8", "8 1 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.version));
        CPropertyBag bag;
        {
            // The bench lives only inside this block; what goes on to the reload is the bag alone.
            ComponentBench b(c.library);
            ASSERT_TRUE(b.ok()) << b.error();
            for (const auto& [property, value] : c.puts) b.put(property, value);
            b.control()->Save(bag);
        }
        CPropertyBag old = Older(bag, c.version, c.dropped);
        Reloaded r(c.library, old);
        ASSERT_GE(r.index, 0);
        EXPECT_EQ(r.runStart(host), c.runStart);
    }
}

// ---- without the Unit control ---------------------------------------------------------------

TEST_F(UnitLinks, EveryMemberRunsAndStopsWithoutTheUnitControl) {
    // Must come before the fronts are made and run, so that the attempt to create the Unit control
    // at the first run fails. TearDown registers it again.
    ASSERT_TRUE(StandHost::registerUnit(false));
    for (const char* library : {"OrvTelemetry", "OrvTelemetryBRT", "OrvTelemetryPKiN", "OrvDataLink_PKiN_GDK",
                                "OrvDataLink_BRT_PKIN", "OrvDataLink_PKiN_BRT", "OrvDataLink_BRT"}) {
        SCOPED_TRACE(library);
        Front f(host, library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        f.bench.feed(1, OUT_SIGNAL, VALUE_FLOAT);
        // A run, a value on pin 1, a stretch of time and a stop go through the places where a
        // component would call its Unit control; with none there, each must simply do nothing.
        f.bench.run();
        f.bench.pushFloat(1, 1.0f);
        host.advance(1500);
        EXPECT_EQ(StandHost::unitOf(f.control()), nullptr);
        f.bench.run(false);
    }
}

// ---- the programs themselves ------------------------------------------------------------------

// Each program started by its component, then handed settings through the
// control directly: a setting outside its range is refused with the reason.
TEST_F(UnitLinks, ProgramsRefuseSettingsOutsideTheirRange) {
    struct Case {
        const char* library;
        int index;
        double value;
        int answer;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // For KTV the border values show a range from 0 to 255 for the processor number: -1 and 256
    // are refused. Yes-or-no settings differ by program: the GDK state takes 5, while the BRT mode
    // refuses 2. Line numbers go up to the largest 32-bit integer and may have a fraction. An
    // index past a program's last setting has its own answer, kUnknownIndex, whatever the value.
    const Case cases[] = {
        {"OrvTelemetry", 0, 3, orv::unit::kOk},
        {"OrvTelemetry", 0, -1, orv::unit::kRefused},
        {"OrvTelemetry", 0, 256, orv::unit::kRefused},
        {"OrvTelemetry", 1, 0, orv::unit::kUnknownIndex},
        {"OrvTelemetryBRT", 0, 255, orv::unit::kOk},
        {"OrvTelemetryBRT", 0, 256, orv::unit::kRefused},
        {"OrvTelemetryBRT", 3, 2, orv::unit::kRefused},
        {"OrvTelemetryBRT", 4, 255, orv::unit::kOk},
        {"OrvTelemetryBRT", 4, 256, orv::unit::kRefused},
        {"OrvTelemetryBRT", 2, nan, orv::unit::kRefused},
        {"OrvTelemetryPKiN", 4, 0, orv::unit::kUnknownIndex},
        {"OrvTelemetryPKiN", 1, 1e12, orv::unit::kRefused},
        {"OrvDataLink_PKiN_GDK", 1, 5, orv::unit::kOk},
        {"OrvDataLink_PKiN_GDK", 1, inf, orv::unit::kRefused},
        {"OrvDataLink_PKiN_GDK", 2, 1, orv::unit::kOk},
        {"OrvDataLink_PKiN_GDK", 3, 0, orv::unit::kUnknownIndex},
        {"OrvDataLink_BRT_PKIN", 0, -1, orv::unit::kRefused},
        {"OrvDataLink_BRT_PKIN", 2, 0, orv::unit::kUnknownIndex},
        {"OrvDataLink_PKiN_BRT", 0, 2147483647.0, orv::unit::kOk},
        {"OrvDataLink_PKiN_BRT", 0, -3, orv::unit::kRefused},
        {"OrvDataLink_PKiN_BRT", 1, 2, orv::unit::kRefused},
        {"OrvDataLink_BRT", 0, 7.8, orv::unit::kOk},
        {"OrvDataLink_BRT", 1, 0, orv::unit::kUnknownIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + std::to_string(c.index) + " " + std::to_string(c.value));
        // A new front for each case, so that a reason left by an earlier refusal cannot be read as
        // this one's.
        Front f(host, c.library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        f.bench.run();
        COleControl* unit = StandHost::unitOf(f.control());
        ASSERT_NE(unit, nullptr);
        Variant answer, reason;
        // The same method the component uses for its settings, called directly, so values the
        // component itself would cut or hold back reach the program as they are.
        unit->callMethod(8, &answer, std::int32_t(c.index), c.value);
        // Property 902 holds the reason for the last refusal. It must be empty after an accepted
        // setting and filled after either kind of refusal.
        unit->getProperty(902, reason);
        EXPECT_EQ(answer.to<std::int32_t>().value_or(1), c.answer);
        EXPECT_EQ(reason.to<std::string>().value_or("").empty(), c.answer == orv::unit::kOk)
            << reason.to<std::string>().value_or("");
        f.bench.run(false);
    }
}

// These two programs only output a line and have no result to give, so a fetch must come back
// empty even after three seconds of running.
TEST_F(UnitLinks, TheLineProgramsReportNothing) {
    for (const char* library : {"OrvDataLink_PKiN_BRT", "OrvDataLink_BRT"}) {
        SCOPED_TRACE(library);
        Front f(host, library);
        ASSERT_TRUE(f.bench.ok()) << f.bench.error();
        f.bench.run();
        host.advance(3000);
        COleControl* unit = StandHost::unitOf(f.control());
        ASSERT_NE(unit, nullptr);
        // The index starts at 0, which would be a valid selector, so the -1 expected below can
        // only have been written by the call.
        std::int32_t code = 0, index = 0;
        float value = 0;
        Variant got;
        // Method 5 fetches a result: it fills in the code, up to the given number of values (here
        // one) at the address passed, and the selector, with -1 as the selector when nothing is
        // waiting.
        unit->callMethod(5, &got, &code, orv::com::toIntPtr(&value), &index, std::int32_t(1));
        EXPECT_EQ(index, -1) << "nothing reported";
        f.bench.run(false);
    }
}

}  // namespace unitlinks_test
