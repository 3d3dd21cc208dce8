// The event detector through its plugin, with the Unit control's call log as
// the oracle of what it sends to its program "STA_LTA": the set at creation,
// the puts that only ask the program, the mirror of what the program
// reports, the channel binding in a run, and the events of a step on the stand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/testing/harness.h"
#include "framework/testing/standhost.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

namespace {

#if CORVANE_COMPONENTS_BUILT
constexpr bool kBuilt = true;
#else
constexpr bool kBuilt = false;
#endif

// Channel S steps between +5 and −5 every 10 s (at 10 s, 20 s …) over a little noise.
constexpr const char* kStepStand = R"(<stand configuration="3" buffer-size="262144">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency="1000"><sine frequency="5" amplitude="1"/></channel>
    <channel name="S" unit="В" frequency="1000"><sum><square frequency="0.05" amplitude="5"/><noise seed="3" amplitude="0.01"/></sum></channel>
  </device>
</stand>)";

struct EventDetector {
    EventDetector() : host(kStepStand), bench("OrvSTA_LTA") {
        host.serve(bench);
        for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, OUT_POLYSIGNAL, VALUE_INT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        bench.capture(5, IN_BOOL, VALUE_INT);
    }
    std::vector<std::string> log() { return StandHost::unitLog(bench.control()); }
    // What was sent to the program, without the result fetches.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (auto& line : log())
            if (line != "5") out.push_back(line);
        return out;
    }
    void clearLog() { StandHost::clearUnitLog(bench.control()); }
    std::vector<std::int32_t> pulses() {
        std::vector<std::int32_t> out;
        for (const auto& c : bench.sent(5)) out.push_back(c.value);
        return out;
    }
    StandHost host;
    ComponentBench bench;
};

class StaLtaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(StaLtaTest, CreationStartsTheProgramWithTheDefaults) {
    EventDetector d;
    ASSERT_TRUE(d.bench.ok()) << d.bench.error();
    const std::vector<std::string> expected{"7 STA_LTA", "8 0 1",  "8 2 0",  "8 3 0",  "8 4 0",
                                            "8 6 1",     "8 7 10", "8 8 5",  "8 9 100", "8 10 3",
                                            "8 11 0",    "8 12 0", "8 14 0", "8 17 0"};
    EXPECT_EQ(d.sent(), expected);
}

TEST_F(StaLtaTest, PutsAskTheProgramAndGetsMirrorWhatItReports) {
    EventDetector d;
    d.host.advance(50);
    const struct {
        const char* property;
        Variant value;
        std::vector<std::string> sent;
    } cases[] = {
        {"SignalType", Variant("Скалярный"), {"8 0 1", "8 17 0"}},
        {"SignalType", Variant("скалярный"), {"8 0 3", "8 17 0"}},
        {"LowFreq", Variant(2.0f), {"8 6 2", "8 17 0"}},
        {"Threshold", Variant(4.5f), {"8 10 4.5", "8 17 0"}},
        {"NeedLog", Variant(std::int32_t(-1)), {"8 14 -1", "8 17 0"}},
        {"NeedVirtChan", Variant(std::int32_t(0)), {"8 11 0", "8 17 0"}},
        {"Active", Variant(std::int32_t(1)), {}},
    };
    for (const auto& c : cases) {
        d.clearLog();
        d.bench.control()->SetModifiedFlag(false);
        d.bench.put(c.property, c.value);
        EXPECT_EQ(d.sent(), c.sent) << c.property;
        EXPECT_TRUE(d.bench.control()->IsModified()) << c.property;
    }
    EXPECT_EQ(d.bench.get("NeedLog").to<std::int32_t>(), 1);
    // The program owns the settings: the copies change when it reports them.
    d.bench.put("SignalType", Variant("Векторный 3D"));
    d.bench.put("LowFreq", Variant(0.5f));
    EXPECT_EQ(d.bench.get("SignalType").to<std::string>(), "Скалярный");
    EXPECT_EQ(d.bench.get("LowFreq").to<float>(), 1.0f);  // nothing reported yet
    d.host.advance(50);
    EXPECT_EQ(d.bench.get("SignalType").to<std::string>(), "Векторный 3D");
    EXPECT_EQ(d.bench.get("LowFreq").to<float>(), 0.5f);
    EXPECT_EQ(d.bench.get("Threshold").to<float>(), 4.5f);
}

TEST_F(StaLtaTest, WithoutAUnitControlPutsSendNothingAndChangeNothing) {
    StandHost host(kStepStand);
    ASSERT_TRUE(StandHost::registerUnit(false));
    ComponentBench bench("OrvSTA_LTA");
    host.serve(bench);
    bench.put("LowFreq", Variant(2.0f));
    bench.put("SignalType", Variant("Векторный 3D"));
    EXPECT_EQ(bench.get("LowFreq").to<float>(), 1.0f);
    EXPECT_EQ(bench.get("SignalType").to<std::string>(), "Скалярный");
    EXPECT_TRUE(StandHost::unitLog(bench.control()).empty());
    ASSERT_TRUE(StandHost::registerUnit(true));
}

TEST_F(StaLtaTest, ANewChannelPositionInARunGoesToTheProgramOnce) {
    EventDetector d;
    d.bench.run();
    d.clearLog();
    d.bench.pushText(1, "S");
    EXPECT_EQ(d.sent(), (std::vector<std::string>{"8 2 1", "8 17 0"}));
    d.clearLog();
    d.bench.pushText(1, "S");
    d.bench.pushText(2, "A");  // position 0, as it was
    EXPECT_TRUE(d.sent().empty());
    d.bench.pushText(1, "");  // X back to 0, nothing sent
    EXPECT_TRUE(d.sent().empty());
    d.bench.pushText(1, "S");
    EXPECT_EQ(d.sent(), (std::vector<std::string>{"8 2 1", "8 17 0"}));
    d.bench.run(false);
    // Outside a run a name binds but sends nothing.
    d.clearLog();
    d.bench.pushText(3, "S");
    EXPECT_TRUE(d.sent().empty());
}

TEST_F(StaLtaTest, AStepOnTheStandStartsAndEndsAnEvent) {
    EventDetector d;
    d.bench.put("STADuration", Variant(0.1f));
    d.bench.put("LTADuration", Variant(2.0f));
    d.bench.run();
    d.bench.pushText(1, "S");
    // The step at 10 s while switched off: no pulse.
    d.host.advance(11000);
    EXPECT_TRUE(d.pulses().empty());
    d.bench.pushInt(4, 1);
    d.host.advance(10000);  // the step back at 20 s
    const auto pulses = d.pulses();
    ASSERT_GE(pulses.size(), 2u);
    EXPECT_EQ(pulses[0], 1);
    EXPECT_EQ(pulses[1], 0);
    d.bench.run(false);
}
