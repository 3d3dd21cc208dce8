// The synchroniser through its plugin on a stand of the test's own: the
// Schmitt trigger over the blocks it reads, its fronts and their times, the
// band width pin, the magnitude mode, the dead time on the window clock and
// the pulse on demand.
#include <cmath>

#include "components/detectors/tests/detectortest.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

// A synchroniser on a channel "Синхро" at 1000 Hz whose samples the test
// writes block by block; every block of 0.1 s is read by the next tick.
struct Synchro {
    explicit Synchro(const char* stand = kStand) : host(stand), channels(host), bench("OrvSynchro") {
        channels.add("Синхро", 1000);
        host.serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
        for (int pin : {2, 3}) bench.feed(pin);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        bench.capture(5, IN_BOOL, VALUE_INT);
        bench.capture(6);
        bench.pushText(1, "Синхро;");
        bench.put("Level", Variant(1.0f));
        bench.put("LevelWidth", Variant(0.1f));
        block({0.0f});  // the clock starts at the first block's end
        bench.run();
    }
    // The next 100 samples: each value of `values` for an equal share of them.
    void block(std::vector<float> values) {
        std::vector<float> v(100);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = values[i * values.size() / v.size()];
        ASSERT_EQ(channels.putFrom(0, next, v), 0);
        next += 100;
        tick();
    }
    // The library's tick, as its pacing thread posts it.
    void tick() {
        const auto window = bench.control()->handle();
        orv::win::SendMessage(window, WM_ORV_TICK, window, 0);
    }
    // The pulses sent so far: (front, time).
    std::vector<std::pair<int, float>> pulses() {
        std::vector<std::pair<int, float>> out;
        const auto& fronts = bench.sent(5);
        const auto& times = bench.sent(6);
        for (std::size_t i = 0; i < fronts.size() && i < times.size(); ++i)
            out.push_back({fronts[i].value, times[i].asFloat()});
        return out;
    }
    StandHost host;
    WrittenChannels channels;
    ComponentBench bench;
    long next = 0;
};

class SynchroTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(SynchroTest, ARisingCrossingOfTheBandPulsesOnceAndTheBandReArmsIt) {
    Synchro s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.block({0.0f});
    EXPECT_TRUE(s.pulses().empty());
    // 0 → 1.05 (inside the band) → 1.2: one pulse at the first sample above 1.1.
    s.block({1.05f, 1.2f});
    ASSERT_EQ(s.pulses().size(), 1u);
    EXPECT_EQ(s.pulses()[0].first, 1);
    EXPECT_NEAR(s.pulses()[0].second, 0.2f + 0.05f, 2e-3);  // sample 50 of the block (0.1, 0.2]
    s.block({0.95f, 1.2f});  // still above 0.9: no new front
    EXPECT_EQ(s.pulses().size(), 1u);
    s.block({0.85f, 1.2f});  // below 0.9 re-arms, the rise after it pulses
    EXPECT_EQ(s.pulses().size(), 2u);
}

TEST_F(SynchroTest, BothFrontsSendOneAndZeroEachWithItsTime) {
    Synchro s;
    s.bench.put("FrontType", Variant(std::string("Оба")));
    s.block({0.0f, 1.5f, 0.0f, 1.5f});
    const auto p = s.pulses();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].first, 1);
    EXPECT_EQ(p[1].first, 0);
    EXPECT_EQ(p[2].first, 1);
    EXPECT_LT(p[0].second, p[1].second);
    EXPECT_LT(p[1].second, p[2].second);
}

TEST_F(SynchroTest, TheWidthPinCarriesTheWholeBandAndMagnitudesCountWhenAsked) {
    {
        Synchro s;
        s.bench.pushFloat(3, 1.0f);  // the band is 0.5 .. 1.5
        s.block({1.3f});
        EXPECT_TRUE(s.pulses().empty());
        s.block({1.6f});
        EXPECT_EQ(s.pulses().size(), 1u);
    }
    Synchro m;
    m.bench.put("Module", Variant(true));
    m.block({0.0f});  // the first block after the start only sets the state
    m.block({-1.5f});
    EXPECT_EQ(m.pulses().size(), 1u);
}

TEST_F(SynchroTest, TheDeadTimeSwallowsCrossingsUntilItRunsOut) {
    Synchro s;
    s.bench.put("Unsensetivity", Variant(true));
    s.bench.put("UnsensetivityTime", Variant(2.0f));
    s.block({0.0f, 1.5f});
    ASSERT_EQ(s.pulses().size(), 1u);
    s.block({0.0f, 1.5f});
    s.block({0.0f, 1.5f});
    EXPECT_EQ(s.pulses().size(), 1u);
    s.host.advance(2000);
    s.block({0.0f, 1.5f});
    EXPECT_EQ(s.pulses().size(), 2u);
}

TEST_F(SynchroTest, APulseOnDemandCarriesTheChannelsTime) {
    Synchro s;
    s.bench.run(false);
    s.bench.call("SynchroImpulse");
    const auto p = s.pulses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].first, 1);
    EXPECT_NEAR(p[0].second, 0.099f, 1e-5);  // the newest sample's time
}

TEST_F(SynchroTest, AClockThatGoesBackRestartsAtNowWithoutReadingThePast) {
    // The stand's own 1 Hz sine of amplitude 1 at 100 Hz, on the stand's clock.
    StandHost host(kStand);
    ComponentBench bench("OrvSynchro");
    host.serve(bench);
    bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
    bench.capture(5, IN_BOOL, VALUE_INT);
    bench.capture(6);
    bench.pushText(1, "Фон;");
    bench.put("Level", Variant(0.5f));
    bench.put("LevelWidth", Variant(0.1f));
    host.standClock().set(5.0);
    bench.run();
    const auto window = bench.control()->handle();
    // The server started again: its time is 2 s now.
    host.standClock().set(2.0);
    orv::win::SendMessage(window, WM_ORV_TICK, window, 0);
    EXPECT_TRUE(bench.sent(6).empty());  // the two seconds before are not read
    host.standClock().set(2.5);
    orv::win::SendMessage(window, WM_ORV_TICK, window, 0);
    ASSERT_EQ(bench.sent(6).size(), 1u);
    EXPECT_NEAR(bench.sent(6)[0].asFloat(), 2.1f, 0.02f);  // sin rises past 0.6 at 2.1 s
}

TEST_F(SynchroTest, TenMinutesInOneTickAreReadAsTheNewestBlockAtTheirTimes) {
    Synchro s(kLongStand);
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    // 600000 samples after the first block (up to 600.099 s): a rise and fall
    // at 50 s and 60 s, a rise at 400 s. One pass reads the newest 500000
    // (from 100.1 s on): only the rise at 400 s is among them.
    std::vector<float> v(600000, 0.0f);
    std::fill(v.begin() + 49900, v.begin() + 59900, 1.5f);
    std::fill(v.begin() + 399900, v.end(), 1.5f);
    ASSERT_EQ(s.channels.putFrom(0, s.next, v), 0);
    s.tick();
    const auto p = s.pulses();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].first, 1);
    EXPECT_NEAR(p[0].second, 400.0f, 0.01f);
}
