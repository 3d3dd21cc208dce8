// The instruments served by Unit programs: the LPS-305 and PSM-2010 power
// supplies, the HLE-ID micrometer and the BP05mc scales, each driven through
// its real plugin with its program running in the Unit control. What reaches
// the program is read from the control's call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/standhost.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/benchinstruments.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

using Lines = std::vector<std::string>;

// An instrument component on a page the stand host serves.
struct Instrument {
    ComponentBench bench;
    Instrument(StandHost& host, const std::string& deliverable) : bench(deliverable) { host.serve(bench); }
    COleControl* control() const { return bench.control(); }
    // The parameters and run modes the program got, in order.
    Lines params() const {
        Lines out;
        for (const auto& l : StandHost::unitLog(control()))
            if (l.rfind("8 ", 0) == 0 || l.rfind("12 ", 0) == 0) out.push_back(l);
        return out;
    }
    Lines log() const { return StandHost::unitLog(control()); }
    void clearLog() { StandHost::clearUnitLog(control()); }
    std::size_t count(const std::string& line) const {
        const auto l = log();
        return static_cast<std::size_t>(std::count(l.begin(), l.end(), line));
    }
    float limit(const std::string& name) {
        Variant v;
        const Variant arg(name);
        control()->invoke(control()->idOfName("Limit"), orv::com::DISPATCH_PROPERTYGET, {&arg, 1}, &v);
        return v.to<float>().value_or(-1.0f);
    }
    orv::com::HRESULT setLimit(const std::string& name, double value) {
        const Variant args[] = {Variant(name), Variant(value)};
        return control()->invoke(control()->idOfName("Limit"), orv::com::DISPATCH_PROPERTYPUT, args);
    }
    std::string help() { return bench.get("sHelpString").to<std::string>().value_or("?"); }
};

// Feeds every setting pin of an LPS-305 (1 to 4 limits, 5 the switch).
void FeedLps(Instrument& lps) {
    for (int pin = 1; pin <= 4; ++pin) lps.bench.feed(pin);
    lps.bench.feed(5, OUT_BOOL, VALUE_INT);
}
void FeedPsm(Instrument& psm) {
    psm.bench.feed(1);
    psm.bench.feed(2);
    psm.bench.feed(3, OUT_BOOL, VALUE_INT);
}

// A bag saved from the component, loaded into a new one on a page of its own.
struct ReloadedInstrument {
    orv::testing::TestContainer page;
    int index = -1;
    ReloadedInstrument(const std::string& library, CPropertyBag bag) {
        const std::string clsid = orv::testing::registerComponentLibrary(library, {}, nullptr);
        if (auto control = ::createControl(clsid, nullptr)) index = page.add(control, bag);
    }
    COleControl* control() const { return page.control(index); }
};

class UnitInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok()) << host.error();
        orv::unit::SetLps305Load(1, orv::unit::kDefaultSupplyLoad);
        orv::unit::SetLps305Load(2, orv::unit::kDefaultSupplyLoad);
        orv::unit::SetPsm2010Load(orv::unit::kDefaultSupplyLoad);
    }
    void TearDown() override { StandHost::registerUnit(true); }
    StandHost host;
};

// ---- LPS-305 ---------------------------------------------------------------------------------

TEST_F(UnitInstrumentTest, Lps305StartSendsEveryFieldThenOnlyWhatChanged) {
    Instrument lps(host, "OrvLPS305");
    ASSERT_TRUE(lps.bench.ok()) << lps.bench.error();
    FeedLps(lps);
    lps.bench.run();
    EXPECT_EQ(lps.count("7 LPS305"), 1u);
    EXPECT_EQ(lps.params(), (Lines{"8 0 0", "8 1 0", "8 2 0", "8 3 0", "8 8 0", "12 0"}));

    // A limit goes only when it changed; the switch goes every time.
    lps.clearLog();
    lps.bench.pushFloat(1, 5.0f);
    lps.bench.pushFloat(1, 5.0f);
    lps.bench.pushFloat(4, 0.25f);
    lps.bench.pushInt(5, 5);
    lps.bench.pushInt(5, 0);
    lps.bench.pushInt(5, 0);
    EXPECT_EQ(lps.params(), (Lines{"8 0 5", "8 3 0.25", "8 8 5", "8 8 0", "8 8 0"}));
    lps.bench.run(false);
    EXPECT_EQ(lps.count("1"), 1u);
}

TEST_F(UnitInstrumentTest, Lps305LimitByNameAndReset) {
    Instrument lps(host, "OrvLPS305");
    FeedLps(lps);
    lps.bench.run();
    lps.bench.pushFloat(1, 5.0f);
    lps.bench.pushFloat(2, 1.5f);
    lps.bench.pushFloat(3, 6.0f);
    lps.bench.pushFloat(4, 2.5f);
    lps.bench.pushInt(5, 1);

    EXPECT_EQ(lps.limit("I2"), 2.5f);
    EXPECT_EQ(lps.limit("U1"), 5.0f);
    EXPECT_EQ(lps.limit("u1"), 0.0f);
    EXPECT_EQ(lps.limit("U3"), 0.0f);

    lps.clearLog();
    EXPECT_EQ(lps.setLimit("I1", 0.75), orv::com::S_OK);
    EXPECT_EQ(lps.setLimit("i1", 9.0), orv::com::S_OK);  // names no limit: nothing changes
    EXPECT_EQ(lps.params(), Lines{"8 2 0.75"});
    EXPECT_EQ(lps.limit("I1"), 0.75f);

    // Both voltages and the switch to 0; the current limits stay and are not sent.
    lps.clearLog();
    lps.bench.call("Reset");
    EXPECT_EQ(lps.params(), (Lines{"8 0 0", "8 1 0", "8 8 0"}));
    EXPECT_EQ(lps.limit("U1"), 0.0f);
    EXPECT_EQ(lps.limit("U2"), 0.0f);
    EXPECT_EQ(lps.limit("I1"), 0.75f);
    EXPECT_EQ(lps.limit("I2"), 2.5f);
    lps.bench.run(false);
}

// The limits go to the supply and its measurement comes back on pins 6 to 9
// in that order, each with the component's identifier.
TEST_F(UnitInstrumentTest, Lps305ResultReachesTheOutputsInOrder) {
    Instrument lps(host, "OrvLPS305");
    FeedLps(lps);
    auto probe = orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>(
        4, orv::testing::Probe::PinSpec{PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}));
    const int p = lps.bench.page().add(orv::com::Ref<COleControl>(probe.get()));
    for (int k = 0; k < 4; ++k) lps.bench.page().link(lps.bench.index(), 6 + k, p, 1 + k);

    orv::unit::SetLps305Load(1, 10.0);
    orv::unit::SetLps305Load(2, 4.0);  // 6 V over 4 ohms would be 1.5 A: held at 0.6 A
    lps.bench.run();
    lps.bench.pushFloat(1, 5.0f);
    lps.bench.pushFloat(2, 1.0f);
    lps.bench.pushFloat(3, 6.0f);
    lps.bench.pushFloat(4, 0.6f);
    lps.bench.pushInt(5, 1);
    host.advance(1000);
    ASSERT_GE(probe->received.size(), 4u);
    probe->received.clear();
    host.advance(1000);
    ASSERT_EQ(probe->received.size(), 4u);
    const std::pair<int, float> expected[] = {{1, 5.0f}, {2, 0.5f}, {3, 6.0f}, {4, 0.6f}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(probe->received[k].pinId, expected[k].first) << k;
        EXPECT_FLOAT_EQ(probe->received[k].asFloat(), expected[k].second) << k;
        EXPECT_EQ(probe->received[k].valueType, VALUE_FLOAT);
        EXPECT_EQ(probe->received[k].text, lps.help());
    }

    // The output off: nothing measured.
    lps.bench.pushInt(5, 0);
    probe->received.clear();
    host.advance(1000);
    ASSERT_EQ(probe->received.size(), 4u);
    for (const auto& c : probe->received) EXPECT_EQ(c.asFloat(), 0.0f) << c.pinId;
    lps.bench.run(false);
}

// ---- PSM-2010 --------------------------------------------------------------------------------

TEST_F(UnitInstrumentTest, Psm2010SendsEveryFieldAgainAtEachStart) {
    Instrument psm(host, "OrvPSM2010");
    ASSERT_TRUE(psm.bench.ok()) << psm.bench.error();
    FeedPsm(psm);
    psm.bench.run();
    EXPECT_EQ(psm.params(), (Lines{"8 0 0", "8 1 0", "8 2 0", "8 13 1", "12 0"}));

    // Every value on a pin goes, changed or not.
    psm.clearLog();
    psm.bench.pushFloat(1, 12.0f);
    psm.bench.pushFloat(1, 12.0f);
    psm.bench.pushFloat(2, 0.5f);
    psm.bench.pushInt(3, 1);
    EXPECT_EQ(psm.params(), (Lines{"8 0 12", "8 0 12", "8 1 0.5", "8 2 1"}));

    // The poll goes at once in a run.
    psm.clearLog();
    EXPECT_EQ(psm.bench.put("Survey", Variant(false)), orv::com::S_OK);
    EXPECT_EQ(psm.params(), Lines{"8 13 0"});

    psm.bench.run(false);
    psm.clearLog();
    psm.bench.run();
    EXPECT_EQ(psm.params(), (Lines{"8 0 12", "8 1 0.5", "8 2 1", "8 13 0", "12 0"}));
    psm.bench.run(false);
}

TEST_F(UnitInstrumentTest, Psm2010MeasuresAndThePollSwitchesTheReports) {
    Instrument psm(host, "OrvPSM2010");
    FeedPsm(psm);
    psm.bench.capture(4);
    psm.bench.capture(5);
    orv::unit::SetPsm2010Load(2.0);
    psm.bench.run();
    psm.bench.pushFloat(1, 9.0f);
    psm.bench.pushFloat(2, 3.0f);
    psm.bench.pushInt(3, 1);
    host.advance(2000);
    ASSERT_FALSE(psm.bench.sent(4).empty());
    ASSERT_FALSE(psm.bench.sent(5).empty());
    EXPECT_EQ(psm.bench.lastFloat(4), 9.0f);
    EXPECT_EQ(psm.bench.lastFloat(5), 3.0f);  // 4.5 A held at the limit
    EXPECT_EQ(psm.bench.sent(5).back().text, psm.help());

    psm.bench.put("Survey", Variant(false));
    host.advance(1000);  // a report already on its way
    psm.bench.clearSent();
    host.advance(3000);
    EXPECT_TRUE(psm.bench.sent(4).empty());
    psm.bench.put("Survey", Variant(true));
    host.advance(1000);
    EXPECT_EQ(psm.bench.sent(4).size(), 1u);
    psm.bench.run(false);
}

// ---- HLE-ID and BP05mc -----------------------------------------------------------------------

TEST_F(UnitInstrumentTest, HleIdPortGoesBetweenReadingOffAndOn) {
    Instrument hle(host, "OrvHLE_ID");
    ASSERT_TRUE(hle.bench.ok()) << hle.bench.error();
    hle.bench.capture(1);
    // No control yet: nothing to send to.
    EXPECT_EQ(hle.bench.put("COMPort", Variant(std::int32_t{2})), orv::com::S_OK);
    EXPECT_TRUE(hle.log().empty());

    hle.bench.run();
    EXPECT_EQ(hle.params(), (Lines{"8 1 0", "8 0 2", "8 1 1", "12 0"}));
    hle.clearLog();
    hle.bench.put("COMPort", Variant(std::int32_t{3}));
    EXPECT_EQ(hle.params(), (Lines{"8 1 0", "8 0 3", "8 1 1"}));
    EXPECT_EQ(hle.bench.get("COMPort").to<std::int32_t>(), 3);

    orv::unit::SetHleIdDistance(2.125);
    host.advance(1000);
    ASSERT_EQ(hle.bench.sent(1).size(), 1u);
    EXPECT_EQ(hle.bench.lastFloat(1), 2.125f);
    EXPECT_EQ(hle.bench.sent(1).back().text, hle.help());
    hle.bench.run(false);
}

TEST_F(UnitInstrumentTest, Bp05mcIsSetRunningThreeSecondsAfterTheStartOnce) {
    Instrument scales(host, "OrvBP05MC");
    ASSERT_TRUE(scales.bench.ok()) << scales.bench.error();
    scales.bench.capture(1);
    orv::unit::SetBp05mcWeight(12.5);
    scales.bench.run();
    EXPECT_EQ(scales.count("7 BP05MC"), 1u);
    host.advance(2990);
    EXPECT_EQ(scales.count("12 0"), 0u);
    EXPECT_TRUE(scales.bench.sent(1).empty());  // not ready: no weight yet
    host.advance(10);
    EXPECT_EQ(scales.count("12 0"), 1u);
    host.advance(5000);
    EXPECT_EQ(scales.count("12 0"), 1u);
    ASSERT_FALSE(scales.bench.sent(1).empty());
    EXPECT_EQ(scales.bench.lastFloat(1), 12.5f);
    EXPECT_TRUE(scales.params() == Lines{"12 0"});  // the scales take no parameters
    scales.bench.run(false);

    // A stop before the scales were ready leaves no run mode behind.
    scales.clearLog();
    scales.bench.run();
    host.advance(1000);
    scales.bench.run(false);
    host.advance(5000);
    EXPECT_EQ(scales.count("12 0"), 0u);
}

// Both are placed tenth in the run order; the supplies keep the framework's place.
TEST_F(UnitInstrumentTest, LoadOrderOfTheReadersOnly) {
    for (const auto& [library, queue] : {std::pair{"OrvHLE_ID", 10}, {"OrvBP05MC", 10}}) {
        Instrument i(host, library);
        ASSERT_TRUE(i.bench.ok()) << library;
        EXPECT_EQ(i.bench.component()->queue, queue) << library;
    }
    Instrument lps(host, "OrvLPS305");
    Instrument plain(host, "OrvPSM2010");
    EXPECT_EQ(lps.bench.component()->queue, plain.bench.component()->queue);
    EXPECT_NE(lps.bench.component()->queue, 10);
}

// ---- without a Unit control ------------------------------------------------------------------

TEST_F(UnitInstrumentTest, WithoutTheControlChangesWaitForIt) {
    ASSERT_TRUE(StandHost::registerUnit(false));
    Instrument lps(host, "OrvLPS305");
    Instrument psm(host, "OrvPSM2010");
    FeedLps(lps);
    FeedPsm(psm);
    lps.bench.run();
    psm.bench.run();
    ASSERT_EQ(StandHost::unitOf(lps.control()), nullptr);
    lps.bench.pushFloat(1, 5.0f);
    lps.bench.pushFloat(4, 0.5f);
    lps.bench.pushInt(5, 1);
    lps.bench.call("Reset");
    psm.bench.pushFloat(2, 0.125f);
    psm.bench.put("Survey", Variant(false));
    lps.bench.run(false);
    psm.bench.run(false);

    ASSERT_TRUE(StandHost::registerUnit(true));
    lps.bench.run();
    psm.bench.run();
    EXPECT_EQ(lps.params(), (Lines{"8 0 0", "8 1 0", "8 2 0", "8 3 0.5", "8 8 0", "12 0"}));
    EXPECT_EQ(psm.params(), (Lines{"8 0 0", "8 1 0.125", "8 2 0", "8 13 0", "12 0"}));
    lps.bench.run(false);
    psm.bench.run(false);
}

// Without the control each one runs, stops and closes quietly: nothing is
// sent, no result is fetched, the scales set no timer that would call it.
TEST_F(UnitInstrumentTest, EachRunsAndClosesWithoutTheControl) {
    ASSERT_TRUE(StandHost::registerUnit(false));
    const std::pair<const char*, int> instruments[] = {
        {"OrvLPS305", 6}, {"OrvPSM2010", 4}, {"OrvHLE_ID", 1}, {"OrvBP05MC", 1}};
    for (const auto& [library, output] : instruments) {
        SCOPED_TRACE(library);
        Instrument i(host, library);
        ASSERT_TRUE(i.bench.ok()) << i.bench.error();
        i.bench.capture(output);
        i.bench.run();
        // What the member takes while the control is missing.
        if (i.control()->idOfName("COMPort") != orv::com::DISPID_UNKNOWN)
            i.bench.put("COMPort", Variant(std::int32_t{4}));
        if (i.control()->idOfName("Reset") != orv::com::DISPID_UNKNOWN) i.bench.call("Reset");
        host.advance(4000);
        EXPECT_EQ(StandHost::unitOf(i.control()), nullptr);
        EXPECT_TRUE(i.bench.sent(output).empty());
        i.bench.run(false);
        i.bench.page().close(i.bench.index());
        host.advance(100);
    }
}

// ---- saving ----------------------------------------------------------------------------------

TEST_F(UnitInstrumentTest, LimitsAreSavedTheOutputSwitchIsNot) {
    CPropertyBag lpsBag, psmBag;
    {
        Instrument lps(host, "OrvLPS305");
        Instrument psm(host, "OrvPSM2010");
        FeedLps(lps);
        FeedPsm(psm);
        lps.bench.pushFloat(1, 5.0f);
        lps.bench.pushFloat(2, 1.5f);
        lps.bench.pushFloat(3, 6.0f);
        lps.bench.pushFloat(4, 2.5f);
        lps.bench.pushInt(5, 1);
        psm.bench.pushFloat(1, 9.0f);
        psm.bench.pushFloat(2, 0.75f);
        psm.bench.pushInt(3, 1);
        psm.bench.put("Survey", Variant(false));
        lps.control()->Save(lpsBag);
        psm.control()->Save(psmBag);
    }
    auto saved = [](const CPropertyBag& bag, const std::string& name) {
        for (const auto& e : bag.entries())
            if (e.name == name) return e.value.to<double>().value_or(-1);
        return -2.0;
    };
    EXPECT_EQ(saved(lpsBag, "Ограничение по напряжения на первом канале"), 5.0);
    EXPECT_EQ(saved(lpsBag, "Ограничение по напряжению на втором канале"), 6.0);
    EXPECT_EQ(saved(lpsBag, "Ограничение по току на первом канале"), 1.5);
    EXPECT_EQ(saved(lpsBag, "Ограничение по току на втором канале"), 2.5);
    EXPECT_EQ(saved(psmBag, "Ограничение по напряжения на канале"), 9.0);
    EXPECT_EQ(saved(psmBag, "Ограничение по току на канале"), 0.75);
    EXPECT_EQ(saved(psmBag, "Периодический опрос статуса прибора"), 0.0);

    ReloadedInstrument lps("OrvLPS305", lpsBag);
    ReloadedInstrument psm("OrvPSM2010", psmBag);
    ASSERT_GE(lps.index, 0);
    ASSERT_GE(psm.index, 0);
    host.serve(lps.page);
    host.serve(psm.page);
    lps.page.setRunMode(true);
    psm.page.setRunMode(true);
    auto paramsOf = [](COleControl* c) {
        Lines out;
        for (const auto& l : StandHost::unitLog(c))
            if (l.rfind("8 ", 0) == 0) out.push_back(l);
        return out;
    };
    EXPECT_EQ(paramsOf(lps.control()), (Lines{"8 0 5", "8 1 6", "8 2 1.5", "8 3 2.5", "8 8 0"}));
    EXPECT_EQ(paramsOf(psm.control()), (Lines{"8 0 9", "8 1 0.75", "8 2 0", "8 13 0"}));
    lps.page.setRunMode(false);
    psm.page.setRunMode(false);
}

// ---- what is no setting ----------------------------------------------------------------------

// NaN, the infinities, the integer that stands for no value and a text
// that is no number change no limit and send nothing, on every setting pin.
TEST_F(UnitInstrumentTest, NoNumberOnASettingPinChangesNothing) {
    Instrument lps(host, "OrvLPS305");
    Instrument psm(host, "OrvPSM2010");
    FeedLps(lps);
    FeedPsm(psm);
    lps.bench.run();
    psm.bench.run();
    for (int pin = 1; pin <= 4; ++pin) lps.bench.pushFloat(pin, 2.0f);
    lps.bench.pushInt(5, 1);
    psm.bench.pushFloat(1, 3.0f);
    psm.bench.pushFloat(2, 0.5f);
    psm.bench.pushInt(3, 1);
    lps.clearLog();
    psm.clearLog();

    const float inf = std::numeric_limits<float>::infinity();
    struct Hostile {
        const char* what;
        std::function<void(ComponentBench&, int)> push;
    };
    const Hostile hostile[] = {
        {"NaN", [](ComponentBench& b, int pin) { b.pushFloat(pin, std::nanf("")); }},
        {"+inf", [inf](ComponentBench& b, int pin) { b.pushFloat(pin, inf); }},
        {"-inf", [inf](ComponentBench& b, int pin) { b.pushFloat(pin, -inf); }},
        {"INT_MIN", [](ComponentBench& b, int pin) { b.pushInt(pin, INT_MIN); }},
        {"text", [](ComponentBench& b, int pin) { b.pushText(pin, "не число"); }},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.what);
        for (int pin = 1; pin <= 5; ++pin) h.push(lps.bench, pin);
        for (int pin = 1; pin <= 3; ++pin) h.push(psm.bench, pin);
        EXPECT_TRUE(lps.params().empty()) << lps.params().front();
        EXPECT_TRUE(psm.params().empty()) << psm.params().front();
        for (const char* name : {"U1", "U2", "I1", "I2"}) EXPECT_EQ(lps.limit(name), 2.0f) << name;
    }
    // Nor through the property.
    EXPECT_NE(lps.setLimit("U1", std::nan("")), orv::com::S_OK);
    EXPECT_NE(lps.setLimit("U1", INFINITY), orv::com::S_OK);
    EXPECT_EQ(lps.limit("U1"), 2.0f);
    EXPECT_TRUE(lps.params().empty());
    lps.bench.run(false);
    psm.bench.run(false);
}

// A program under a supply's or a reader's name whose results have the wrong
// length: a block far longer than the component's, then one shorter.
class ReshapedProgram : public orv::unit::Program {
public:
    explicit ReshapedProgram(std::size_t longBlock) : long_(longBlock) {}
    int stepPeriodMs() const override { return 1000; }
    void step(orv::unit::Context& ctx) override {
        std::vector<float> values(step_++ == 0 ? long_ : 1);
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<float>(k + 1);
        ctx.emitResult({static_cast<std::int32_t>(values.size()), std::move(values), 0, true});
    }

private:
    std::size_t long_;
    int step_ = 0;
};

// Puts a ReshapedProgram in place of the named program while it lives; the
// real program comes back after, from instances made beforehand.
struct ProgramReshaped {
    ProgramReshaped(std::string name, std::size_t longBlock) : name_(std::move(name)) {
        using orv::unit::ProgramRegistry;
        for (int i = 0; i < 8; ++i) spare_->push_back(ProgramRegistry::make(name_));
        swapped = ProgramRegistry::remove(name_) &&
                  ProgramRegistry::add(name_, [longBlock] { return std::make_unique<ReshapedProgram>(longBlock); });
    }
    ~ProgramReshaped() {
        using orv::unit::ProgramRegistry;
        ProgramRegistry::remove(name_);
        ProgramRegistry::add(name_, [pool = spare_]() -> std::unique_ptr<orv::unit::Program> {
            if (pool->empty()) return nullptr;
            auto p = std::move(pool->back());
            pool->pop_back();
            return p;
        });
    }
    bool swapped = false;

private:
    std::string name_;
    std::shared_ptr<std::vector<std::unique_ptr<orv::unit::Program>>> spare_ =
        std::make_shared<std::vector<std::unique_ptr<orv::unit::Program>>>();
};

// A longer block is cut at the component's (nothing written past it); of a
// shorter one only the values that came go out.
TEST_F(UnitInstrumentTest, ResultsOfTheWrongLengthAreTakenUpToTheBlock) {
    struct Case {
        const char* library;
        const char* program;
        std::vector<int> pins;
        std::vector<float> fromLong;   // values 1, 2, 3 … of a block of 4096
        std::vector<float> fromShort;  // the pins a block of one value reaches (value 1)
    };
    const Case cases[] = {
        {"OrvLPS305", "LPS305", {6, 7, 8, 9}, {1, 3, 2, 4}, {1, NAN, NAN, NAN}},
        {"OrvPSM2010", "PSM2010", {4, 5}, {1, 2}, {1, NAN}},
        {"OrvHLE_ID", "HLE_ID", {1}, {1}, {1}},
        {"OrvBP05MC", "BP05MC", {1}, {1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        ProgramReshaped program(c.program, 4096);
        ASSERT_TRUE(program.swapped);
        Instrument i(host, c.library);
        for (int pin : c.pins) i.bench.capture(pin);
        i.bench.run();
        host.advance(1000);
        for (std::size_t k = 0; k < c.pins.size(); ++k) {
            ASSERT_EQ(i.bench.sent(c.pins[k]).size(), 1u) << c.pins[k];
            EXPECT_EQ(i.bench.lastFloat(c.pins[k]), c.fromLong[k]) << c.pins[k];
        }
        i.bench.clearSent();
        host.advance(1000);
        for (std::size_t k = 0; k < c.pins.size(); ++k) {
            if (std::isnan(c.fromShort[k]))
                EXPECT_TRUE(i.bench.sent(c.pins[k]).empty()) << c.pins[k];
            else
                EXPECT_EQ(i.bench.lastFloat(c.pins[k]), c.fromShort[k]) << c.pins[k];
        }
        i.bench.run(false);
    }
}

}  // namespace
