// The four-channel synchroniser through its plugin on a stand of the test's
// own: the channels named in the text's order, the first running sum that
// reaches the level in each block and its time, sums of raw samples when
// magnitudes are not asked, fewer than four names, and the switch.
#include <cmath>

#include "components/detectors/tests/detectortest.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

// Four channels "К1" to "К4" at 1000 Hz, written up to 49 s; the detector runs on them.
struct Synchro4 {
    explicit Synchro4(const std::string& names = "К1;К2;К3;К4;", const char* stand = kStand)
        : host(stand), channels(host), bench("OrvSynchro4ch") {
        for (const char* name : {"К1", "К2", "К3", "К4"}) channels.add(name, 1000);
        host.serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        for (int pin = 6; pin <= 9; ++pin) bench.capture(pin);
        bench.pushText(1, names);
        bench.put("ABSInputData", Variant(true));
        bench.component()->RefreshData(0, 2, "", COrvBasicOle::FloatBits(10.0f), VALUE_FLOAT);
        for (std::size_t k = 0; k < 4; ++k) channels.putFrom(k, 0, std::vector<float>(49001, 0.0f));
        bench.run();
        host.advance(250);  // the names resolved, the passes going, nothing new yet
    }
    // The next second of samples (ending at `end`), zero but one sample of one channel.
    void second(double end, std::size_t channel, int at, float value) {
        for (std::size_t k = 0; k < 4; ++k) {
            std::vector<float> v(1000, 0.0f);
            if (k == channel) v[std::size_t(at)] = value;
            channels.put(k, end, v);
        }
        host.advance(100);
    }
    StandHost host;
    WrittenChannels channels;
    ComponentBench bench;
};

class Synchro4Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(Synchro4Test, TheFirstSumOfTenThatReachesTheLevelGivesTheChannelsTime) {
    Synchro4 s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.second(50.0, 1, 300, -12.0f);
    // Sums of ten from index 291 on hold the sample: 50.0 − 709 / 1000.
    ASSERT_TRUE(s.bench.lastFloat(7));
    EXPECT_NEAR(*s.bench.lastFloat(7), 49.291f, 1e-3);
    for (int pin : {6, 8, 9}) EXPECT_TRUE(s.bench.sent(pin).empty()) << pin;
    // Every pass whose block reaches the level reports again.
    s.second(51.0, 1, 10, 12.0f);
    ASSERT_EQ(s.bench.sent(7).size(), 2u);
    EXPECT_NEAR(*s.bench.lastFloat(7), 50.001f, 1e-3);  // the sum from index 1 holds sample 10
}

TEST_F(Synchro4Test, NamesInAnotherOrderSetTheChannelsInTheirOrder) {
    Synchro4 s("К3;К1;К4;К2;");
    s.second(50.0, 0, 500, 20.0f);  // К1 is the second named
    EXPECT_TRUE(s.bench.lastFloat(7));
    EXPECT_TRUE(s.bench.sent(6).empty());
}

TEST_F(Synchro4Test, WithoutMagnitudesTheSumsAreOfTheRawSamples) {
    Synchro4 s;
    s.bench.put("ABSInputData", Variant(false));
    s.second(50.0, 0, 300, -12.0f);
    EXPECT_TRUE(s.bench.sent(6).empty());
    s.second(51.0, 0, 300, 12.0f);
    ASSERT_TRUE(s.bench.lastFloat(6));
    EXPECT_NEAR(*s.bench.lastFloat(6), 50.291f, 1e-3);
}

TEST_F(Synchro4Test, FewerNamesUseTheChannelsNamedAndZeroOnThePinStops) {
    Synchro4 s("К2;");
    s.second(50.0, 1, 300, 12.0f);
    ASSERT_TRUE(s.bench.lastFloat(6));  // К2 is the first channel now
    EXPECT_NEAR(*s.bench.lastFloat(6), 49.291f, 1e-3);
    s.bench.pushInt(4, 0);
    s.second(51.0, 1, 300, 12.0f);
    EXPECT_EQ(s.bench.sent(6).size(), 1u);
    s.bench.pushInt(4, 1);  // on again: from the present time
    s.second(52.0, 1, 300, 12.0f);
    EXPECT_EQ(s.bench.sent(6).size(), 2u);
}

TEST_F(Synchro4Test, SixHundredThousandNewSamplesAreCutToTheNewest500000) {
    Synchro4 s("К1;К2;К3;К4;", kLongStand);
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    // 600 s arrive at once (samples 49001 .. 649000): К1 reaches the level at
    // 99 s, before the newest 500000; К2 at 449.001 s, among them.
    for (std::size_t k = 0; k < 4; ++k) {
        std::vector<float> v(600000, 0.0f);
        if (k == 0) v[50000] = 20.0f;
        if (k == 1) v[400000] = 20.0f;
        ASSERT_EQ(s.channels.put(k, 649.0, v), 0);
    }
    s.host.advance(100);
    EXPECT_TRUE(s.bench.sent(6).empty());
    ASSERT_TRUE(s.bench.lastFloat(7));
    EXPECT_NEAR(*s.bench.lastFloat(7), 448.991f, 2e-3);  // the first sum of ten holding it starts 9 samples before
    for (int pin : {8, 9}) EXPECT_TRUE(s.bench.sent(pin).empty()) << pin;
}
