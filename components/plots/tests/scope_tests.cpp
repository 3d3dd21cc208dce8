// The high-frequency oscilloscope through its plugin, with the Unit control's
// call log as the oracle of what it sends to its program "ORVScope": the
// whole set at a run's start, each put's parameters in a run, the text
// choices, the trigger method, and what the program's results give on the
// outputs of a stand's 1 kHz sine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/plots/tests/plots_testing.h"
#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"
#include "platform/unit/program.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

using plotstest::kBuilt;

// The stand's first two channels at 50 kHz: a 1 kHz unit sine and a constant 0.5.
constexpr const char* kStand = R"(<stand configuration="3" buffer-size="262144">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency="50000"><sine frequency="1000" amplitude="1"/></channel>
    <channel name="B" unit="В" frequency="50000"><constant value="0.5"/></channel>
  </device>
</stand>)";

struct Scope {
    explicit Scope(bool operatorPage = false) : host(kStand), bench("ORVScope", operatorPage) { host.serve(bench); }
    std::vector<std::string> log() { return StandHost::unitLog(bench.control()); }
    void clearLog() { StandHost::clearUnitLog(bench.control()); }
    std::string text(const char* name) { return bench.get(name).to<std::string>().value_or("?"); }
    StandHost host;
    ComponentBench bench;
};

std::vector<std::string> Params(std::initializer_list<std::pair<int, const char*>> list) {
    std::vector<std::string> out;
    for (const auto& [index, value] : list) out.push_back("8 " + std::to_string(index) + " " + value);
    return out;
}

// The whole set with the defaults, as a run's start sends it.
std::vector<std::string> DefaultSet() {
    auto set = Params({{0, "1"}, {1, "1"}, {2, "5"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"},
                       {0, "2"}, {1, "1"}, {2, "5"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"},
                       {21, "1"}, {22, "0"}, {23, "0"}, {24, "0"}, {25, "0"}});
    for (int m = 0; m < 5; ++m)
        for (const auto& line : Params({{41, std::to_string(m).c_str()}, {42, "0"}, {43, "0"}})) set.push_back(line);
    return set;
}

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(ScopeTest, ARunStartsTheProgramWithTheWholeSetAndTheEditSwitchStopsIt) {
    Scope s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.bench.run();
    auto expected = DefaultSet();
    expected.insert(expected.begin(), "7 ORVScope");
    expected.push_back("12 1");
    EXPECT_EQ(s.log(), expected);
    s.clearLog();
    s.bench.run(false);
    EXPECT_EQ(s.log(), std::vector<std::string>{"1"});
}

TEST_F(ScopeTest, TextChoicesTakeOnlyTheirExactText) {
    Scope s;
    const struct {
        const char* property;
        const char* put;
        const char* got;
    } cases[] = {
        {"FirstInputType", "DC", "DC"},          {"FirstInputType", "dc", "AC"},
        {"SecondInputType", "", "AC"},           {"FirstInputProbe", "1x", "1x"},
        {"FirstInputProbe", "1X", "10x"},        {"SynchroInput", "Первый", "Первый"},
        {"SynchroInput", "первый", "Второй"},    {"SynchroFront", "Восходящий", "Восходящий"},
        {"SynchroFront", "x", "Нисходящий"},     {"SynchroMode", "Автоматический", "Автоматический"},
        {"SynchroMode", "Обычный", "Обычный"},   {"Measure3", "СКЗ2(В)", "СКЗ2(В)"},
        {"Measure1", "no such", "Част.1(Гц)"},   {"Measure5", "Отр. имп.2(с)", "Отр. имп.2(с)"},
        {"TimeBase", "0.0005", "0.000500000"},   {"FirstResolution", "0.2", "0.200000"},
    };
    for (const auto& c : cases) {
        s.bench.control()->SetModifiedFlag(false);
        s.bench.put(c.property, Variant(c.put));
        EXPECT_EQ(s.text(c.property), c.got) << c.property << " " << c.put;
        EXPECT_TRUE(s.bench.control()->IsModified()) << c.property;  // every put is kept at save
    }
    for (const auto& [put, got] : {std::pair{250.0f, 100.0f}, {-250.0f, -100.0f}, {12.5f, 12.5f}}) {
        s.bench.control()->SetModifiedFlag(false);
        s.bench.put("SynchroLevel", Variant(put));
        EXPECT_EQ(s.bench.get("SynchroLevel").to<float>(), got);
        EXPECT_TRUE(s.bench.control()->IsModified());
    }
}

TEST_F(ScopeTest, PutsInARunSendTheirParameters) {
    Scope s;
    s.bench.run();
    const struct {
        const char* property;
        Variant value;
        std::vector<std::string> sent;
    } cases[] = {
        {"Measure3", Variant("СКЗ2(В)"), Params({{41, "2"}, {42, "1"}, {43, "4"}})},
        {"SecondInputType", Variant("AC"), Params({{0, "2"}, {3, "1"}})},
        {"FirstInversion", Variant(true), Params({{0, "1"}, {5, "-1"}})},  // the value as it came
        {"SynchroLevel", Variant(-300.0f), Params({{22, "-100"}})},
        {"SynchroMode", Variant("Обычный"), Params({{25, "1"}})},
        {"TimeBase", Variant("0.002"), Params({{21, "0.002"}})},
        {"Show", Variant(false), {"12 0"}},
    };
    for (const auto& c : cases) {
        s.clearLog();
        s.bench.put(c.property, c.value);
        EXPECT_EQ(s.log(), c.sent) << c.property;
    }
    s.bench.run(false);
}

TEST_F(ScopeTest, SynchronizationTakesOnlyTheTwoChannels) {
    Scope s;
    s.bench.run();
    s.clearLog();
    s.bench.call("Synchronization", {Variant(1), Variant(1), Variant(1), Variant(100.0f)});
    EXPECT_EQ(s.bench.get("SynchroLevel").to<float>(), 0.5f);
    EXPECT_EQ(s.text("SynchroInput"), "Второй");
    const auto sent = s.log();
    EXPECT_EQ(sent.size(), DefaultSet().size());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "8 22 0.5"), sent.end());
    // A third channel has no position scale: refused, nothing sent.
    s.clearLog();
    s.bench.call("Synchronization", {Variant(2), Variant(0), Variant(0), Variant(40.0f)});
    EXPECT_EQ(s.bench.get("SynchroLevel").to<float>(), 0.5f);
    EXPECT_EQ(s.text("SynchroInput"), "Второй");
    EXPECT_TRUE(s.log().empty());
    s.bench.run(false);

    // A project whose first position scale is 0 keeps the level as it was.
    CPropertyBag saved, zero;
    s.bench.control()->Save(saved);
    for (const auto& e : saved.entries())
        zero.add(e.name, e.name == "m_nPositionScale1" ? Variant(0.0f) : e.value);
    zero.rewind();
    auto control = createControl("ORV.Scope.1");
    ASSERT_TRUE(control);
    s.bench.page().add(control, zero);
    const Variant args[] = {Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(std::int32_t(0)), Variant(40.0f)};
    Variant level;
    control->invoke(1, orv::com::DISPATCH_METHOD, std::span<const Variant>(args, 4));
    control->getProperty(16, level);
    EXPECT_EQ(level.to<float>(), 0.5f);
}

TEST_F(ScopeTest, ResultsReachTheOutputsWithoutHostBuffers) {
    Scope s(true);  // the operator page lends no buffers
    s.bench.feed(1, OUT_BOOL, VALUE_INT);
    for (int pin : {2, 3, 4}) s.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    for (int pin = 5; pin <= 9; ++pin) s.bench.capture(pin);
    s.bench.put("TimeBase", Variant("0.001"));
    s.bench.put("Measure2", Variant("Сред.2(В)"));
    s.bench.put("Measure3", Variant("Разм.1(В)"));
    s.bench.run();
    s.host.advance(300);
    ASSERT_FALSE(s.bench.sent(4).empty());
    const auto& axis = s.bench.sent(4).back().array;
    ASSERT_EQ(axis.size(), 500u);  // v = 1000: ten divisions of 1 ms at 50 kHz, twice
    EXPECT_EQ(axis.front(), 0.0f);
    EXPECT_NEAR(axis.back(), 0.00998f, 1e-7f);
    ASSERT_FALSE(s.bench.sent(2).empty());
    EXPECT_EQ(s.bench.sent(2).back().array.size(), 500u);
    ASSERT_FALSE(s.bench.sent(3).empty());
    EXPECT_EQ(s.bench.sent(3).back().array, std::vector<float>(500, 0.5f));
    ASSERT_TRUE(s.bench.lastFloat(5));
    EXPECT_NEAR(*s.bench.lastFloat(5), 1000.0f, 1.0f);
    EXPECT_NEAR(*s.bench.lastFloat(6), 0.5f, 1e-6f);
    EXPECT_NEAR(*s.bench.lastFloat(7), 2.0f, 0.01f);
    ASSERT_TRUE(s.bench.lastFloat(9));

    // A longer time base in the run: 1000 samples of each channel.
    s.bench.put("TimeBase", Variant("0.002"));
    s.host.advance(300);
    EXPECT_EQ(s.bench.sent(2).back().array.size(), 1000u);
    EXPECT_EQ(s.bench.sent(3).back().array.size(), 1000u);

    // Switched off: the results are not even fetched.
    s.bench.pushInt(1, 0);
    s.bench.clearSent();
    s.clearLog();
    s.host.advance(300);
    const auto calls = s.log();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "5"), 0);
    EXPECT_TRUE(s.bench.sent(2).empty());
    s.bench.run(false);
}

namespace {

// A program under the oscilloscope's name that announces more than the
// component's 500000-value buffers hold: 600000 points of each channel, the
// first channel's samples 1, the second's 2.
class OversizeScope : public orv::unit::Program {
public:
    void step(orv::unit::Context& ctx) override {
        ctx.emitResult({1, {1200000.0f}, 1});
        std::vector<float> samples(1200000, 1.0f);
        std::fill(samples.begin() + 600000, samples.end(), 2.0f);
        ctx.emitResult({1200000, std::move(samples), 0});
    }
};

// Puts OversizeScope in place of the stand's "ORVScope" while it lives; the
// stand's program comes back after, from instances made beforehand.
struct ScopeProgramSwapped {
    ScopeProgramSwapped() {
        using orv::unit::ProgramRegistry;
        for (int i = 0; i < 8; ++i) spare->push_back(ProgramRegistry::make("ORVScope"));
        swapped = ProgramRegistry::remove("ORVScope") &&
                  ProgramRegistry::add("ORVScope", [] { return std::make_unique<OversizeScope>(); });
    }
    ~ScopeProgramSwapped() {
        using orv::unit::ProgramRegistry;
        ProgramRegistry::remove("ORVScope");
        ProgramRegistry::add("ORVScope", [pool = spare]() -> std::unique_ptr<orv::unit::Program> {
            if (pool->empty()) return nullptr;
            auto p = std::move(pool->back());
            pool->pop_back();
            return p;
        });
    }
    std::shared_ptr<std::vector<std::unique_ptr<orv::unit::Program>>> spare =
        std::make_shared<std::vector<std::unique_ptr<orv::unit::Program>>>();
    bool swapped = false;
};

}  // namespace

TEST_F(ScopeTest, ResultsLargerThanTheBuffersAreCutAndKeepTheirChannels) {
    ScopeProgramSwapped program;
    ASSERT_TRUE(program.swapped);
    Scope s(true);
    s.bench.feed(1, OUT_BOOL, VALUE_INT);
    for (int pin : {2, 3, 4}) s.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    s.bench.run();
    s.host.advance(300);
    // The time axis: 600000 announced, 500000 kept.
    ASSERT_FALSE(s.bench.sent(4).empty());
    EXPECT_EQ(s.bench.sent(4).back().array.size(), 500000u);
    // The first 500000 values arrived, all of the first channel: they go out
    // as the first channel, and none of them as the second.
    ASSERT_FALSE(s.bench.sent(2).empty());
    EXPECT_EQ(s.bench.sent(2).back().array, std::vector<float>(500000, 1.0f));
    for (const auto& sent : s.bench.sent(3))
        EXPECT_EQ(std::count(sent.array.begin(), sent.array.end(), 1.0f), 0);
    s.bench.run(false);
}
