// The peak detector through its plugin on a stand of the test's own: the
// window after a trigger, its extremes and their times, the detection mode,
// windows that are no length, reads that fail, and the decade menu.
#include <QMenu>

#include <cmath>

#include "components/detectors/tests/detectortest.h"
#include "framework/testing/dialogs.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

// A peak detector on a channel "Пик" at 1000 Hz whose samples the test writes.
struct Peak {
    explicit Peak(const char* stand = kStand) : host(stand), channels(host), bench("OrvPeak") {
        channels.add("Пик", 1000);
        channels.add("Другой", 1000);
        host.serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
        for (int pin : {2, 3, 4}) bench.feed(pin);
        for (int pin : {5, 6, 7, 8}) bench.capture(pin);
        bench.pushText(1, "Пик;");
    }
    // Samples 0 up to the time `until`, all `base` but those given.
    void write(double until, float base, std::vector<std::pair<long, float>> marks, std::size_t channel = 0) {
        const long last = std::lround(until * 1000);
        std::vector<float> v(static_cast<std::size_t>(last + 1), base);
        for (auto [i, x] : marks) v[static_cast<std::size_t>(i)] = x;
        ASSERT_EQ(channels.putFrom(channel, 0, v), 0);
    }
    void trigger(float delay, float interval, float t0) {
        bench.put("Delay", Variant(delay));
        bench.put("Interval", Variant(interval));
        bench.pushFloat(2, t0);
    }
    StandHost host;
    WrittenChannels channels;
    ComponentBench bench;
};

// A stand that keeps 800000 samples of each channel.
const char* kLongerStand = R"xml(<stand configuration="7" buffer-size="800000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Фон" unit="В" frequency="100"><sine frequency="1" amplitude="1"/></channel>
  </device>
</stand>)xml";

class PeakTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(PeakTest, TheWindowAfterTheTriggerGivesItsExtremesAndTheirTimes) {
    Peak p;
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    // The window 10.5 .. 10.6 holds samples 10501 .. 10600: its sample 25 is
    // the largest, its sample 60 the smallest; a larger one lies just outside.
    p.write(20.0, 1.0f, {{10526, 5.0f}, {10561, -3.0f}, {10601, 9.0f}, {10500, -9.0f}});
    p.trigger(0.5f, 0.1f, 10.0f);
    ASSERT_TRUE(p.bench.lastFloat(6));
    EXPECT_EQ(*p.bench.lastFloat(6), 5.0f);
    EXPECT_NEAR(*p.bench.lastFloat(8), 10.525f, 1e-5);
    EXPECT_EQ(*p.bench.lastFloat(5), -3.0f);
    EXPECT_NEAR(*p.bench.lastFloat(7), 10.56f, 1e-5);
    // Minimum first, then maximum.
    // Equal maxima: the earlier one.
    p.bench.clearSent();
    p.write(20.0, 1.0f, {{10511, 4.0f}, {10541, 4.0f}});
    p.trigger(0.5f, 0.1f, 10.0f);
    EXPECT_NEAR(*p.bench.lastFloat(8), 10.51f, 1e-5);
}

TEST_F(PeakTest, AWindowBeyondTheNewestSampleEndsThere) {
    Peak p;
    // Now 10.625, window 10.5 .. 10.75: 125 samples ending at 10.625, spread over the interval.
    p.write(10.625, 0.0f, {{10601, 2.0f}});
    p.trigger(0.5f, 0.25f, 10.0f);
    ASSERT_TRUE(p.bench.lastFloat(8));
    EXPECT_NEAR(*p.bench.lastFloat(8), 10.5f + 100 * 0.25f / 125, 1e-5);
    // A window that has not begun yet: nothing.
    p.bench.clearSent();
    p.trigger(0.5f, 0.25f, 10.2f);
    EXPECT_TRUE(p.bench.sent(8).empty());
}

TEST_F(PeakTest, TheModeChoosesWhatGoesOutAndWindowsOfNoLengthSendNothing) {
    Peak p;
    p.write(20.0, 1.0f, {{10526, 5.0f}});
    const struct {
        bool maximum, minimum;
        bool sendsMax, sendsMin;
    } cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, true}, {false, false, false, false}};
    for (const auto& c : cases) {
        p.bench.put("Maximum", Variant(c.maximum));
        p.bench.put("Minimum", Variant(c.minimum));
        p.bench.clearSent();
        p.trigger(0.5f, 0.1f, 10.0f);
        EXPECT_EQ(!p.bench.sent(6).empty(), c.sendsMax);
        EXPECT_EQ(!p.bench.sent(8).empty(), c.sendsMax);
        EXPECT_EQ(!p.bench.sent(5).empty(), c.sendsMin);
        EXPECT_EQ(!p.bench.sent(7).empty(), c.sendsMin);
    }
    p.bench.put("Maximum", Variant(true));
    for (float interval : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        p.bench.clearSent();
        p.trigger(0.5f, interval, 10.0f);
        EXPECT_TRUE(p.bench.sent(6).empty()) << interval;
    }
}

TEST_F(PeakTest, AChannelTextMarkedAsNoneIsIgnored) {
    Peak p;
    p.write(20.0, 1.0f, {{10526, 5.0f}});
    p.write(20.0, 1.0f, {{10526, 7.0f}}, 1);
    p.bench.component()->RefreshData(0, 1, "Другой;", 0xFFFF, VALUE_INT);
    p.trigger(0.5f, 0.1f, 10.0f);
    EXPECT_EQ(*p.bench.lastFloat(6), 5.0f);
    p.bench.pushText(1, "Другой;");
    p.trigger(0.5f, 0.1f, 10.0f);
    EXPECT_EQ(*p.bench.lastFloat(6), 7.0f);
}

TEST_F(PeakTest, TheDecadeMenuChoosesTheRateOfTheRead) {
    Peak p;
    // A rising ramp: the last sample of the window is the largest, at
    // start + (n − 1) × interval / n.
    std::vector<std::pair<long, float>> ramp;
    for (long i = 0; i <= 20000; ++i) ramp.push_back({i, float(i)});
    p.write(20.0, 0.0f, ramp);
    QStringList items;
    orv::testing::WhenModalShows<QMenu>([&](QMenu& menu) {
        for (QAction* a : menu.actions()) items << a->text();
        orv::testing::ChooseAction(menu, items.value(1));
    });
    orv::win::SendMessage(p.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    EXPECT_EQ(items, (QStringList{"  1.0 кГц", " 0.10 кГц", " 10.0 Гц", " 1.00 Гц", "0.100 Гц"}));
    p.trigger(0.5f, 0.1f, 10.0f);
    ASSERT_TRUE(p.bench.lastFloat(8));
    EXPECT_NEAR(*p.bench.lastFloat(8), 10.5f + 9 * 0.1f / 10, 1e-5);  // 10 samples
}

TEST_F(PeakTest, AWindowTheServerCannotGiveSendsNothing) {
    Peak p;
    p.write(20.0, 1.0f, {{10526, 5.0f}});
    p.trigger(0.0f, 0.1f, -1.0f);  // before the channel's first sample
    EXPECT_TRUE(p.bench.sent(5).empty());
    EXPECT_TRUE(p.bench.sent(6).empty());
    p.trigger(0.5f, 0.1f, 10.0f);  // a window it holds still goes out
    EXPECT_EQ(*p.bench.lastFloat(6), 5.0f);
}

TEST_F(PeakTest, AWindowLongerThanOneReadSearchesItsNewestSamplesAtTheirTimes) {
    Peak p(kLongerStand);
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    // The window 0 .. 600 s holds 600000 samples at 1000 Hz; one read takes
    // the newest 500000 of them (from 100 s on): the 9 at 50 s lies before.
    p.write(700.0, 1.0f, {{50000, 9.0f}, {300000, 5.0f}, {400000, -3.0f}});
    p.trigger(0.0f, 600.0f, 0.0f);
    ASSERT_TRUE(p.bench.lastFloat(6));
    EXPECT_EQ(*p.bench.lastFloat(6), 5.0f);
    EXPECT_NEAR(*p.bench.lastFloat(8), 300.0f, 0.01f);
    EXPECT_EQ(*p.bench.lastFloat(5), -3.0f);
    EXPECT_NEAR(*p.bench.lastFloat(7), 400.0f, 0.01f);
    // A trigger far back whose window reaches past now asks for more samples
    // than an int counts: the newest 500000 before now (from 200 s on).
    p.bench.clearSent();
    p.trigger(0.0f, 2e9f, -1e9f);
    ASSERT_TRUE(p.bench.lastFloat(6));
    EXPECT_EQ(*p.bench.lastFloat(6), 5.0f);
    EXPECT_NEAR(*p.bench.lastFloat(8), 300.0f, 0.01f);
    EXPECT_EQ(*p.bench.lastFloat(5), -3.0f);
    EXPECT_NEAR(*p.bench.lastFloat(7), 400.0f, 0.01f);
}
