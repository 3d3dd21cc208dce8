// The imbalance component through its plugin on a stand of the test's own:
// a tachometer of short pulses and a synthetic once-per-revolution vibration
// written into channels of the test's own; the speed, the imbalance and its
// angles; the averaging time and rotation settings; a read that fails.
#include <cmath>

#include "components/detectors/tests/detectortest.h"
#include "framework/eventlog.h"

using namespace detectors_test;
using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr double kRate = 25000;
constexpr int kPerRevolution = 125;  // 200 Hz, 12000 rpm

// Samples first .. first + count − 1 of a tachometer (5 V pulses of ten
// samples once a revolution, their centres at 25 + k × 125) and of an
// acceleration whose displacement peaks `angle` degrees after each centre.
void Signals(long first, long count, double angle, std::vector<float>& tach, std::vector<float>& accel,
             int pulses = -1, float bump = 0.0f) {
    tach.assign(std::size_t(count), 0.0f);
    accel.assign(std::size_t(count), 0.0f);
    for (long i = 0; i < count; ++i) {
        const long n = first + i;
        const long inTurn = n % kPerRevolution;
        const bool pulse = inTurn >= 20 && inTurn < 30 && (pulses < 0 || n / kPerRevolution < pulses);
        tach[std::size_t(i)] = pulse ? 5.0f : inTurn >= 80 && inTurn < 85 ? bump : 0.0f;
        const double phase = 2 * kPi * double(n - 25) / kPerRevolution - angle * kPi / 180;
        accel[std::size_t(i)] = static_cast<float>(-std::cos(phase));  // displacement +cos / ω²
    }
}

struct Imbalance {
    explicit Imbalance(int pulses = -1, float secondPulse = 0.0f)
        : host(kStand), channels(host), bench("ORVImBalance"), bump(secondPulse) {
        channels.add("Тахометр", float(kRate), "В");
        channels.add("Вибрация", float(kRate), "м/с²");
        host.serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
        bench.feed(2, OUT_POLYSIGNAL, VALUE_INT);
        for (int pin = 4; pin <= 7; ++pin) bench.capture(pin);
        bench.put("MultiFactor", Variant(1.0f));
        bench.put("DegreFactor", Variant(0.0f));
        write(0, 12500, pulses);  // 0.5 s
        host.advance(50);  // the list changes of the new channels have come
        bench.pushText(1, "Тахометр;");
        bench.pushText(2, "Вибрация;");
        bench.run();
    }
    void write(long first, long count, int pulses = -1) {
        std::vector<float> tach, accel;
        Signals(first, count, 60.0, tach, accel, pulses, bump);
        channels.putFrom(0, first, tach);
        channels.putFrom(1, first, accel);
    }
    StandHost host;
    WrittenChannels channels;
    ComponentBench bench;
    float bump;  // a second, lower pulse in each revolution (samples 80 .. 84)
};

class ImbalanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(ImbalanceTest, ARevolutionAveragedVibrationGivesSpeedImbalanceAndAngles) {
    Imbalance m;
    ASSERT_TRUE(m.bench.ok()) << m.bench.error();
    m.write(12500, 37500);  // up to 2 s
    m.host.advance(400);
    ASSERT_TRUE(m.bench.lastFloat(4));
    EXPECT_NEAR(*m.bench.lastFloat(4), 12000.0f, 1.0f);
    const double omega = 2 * kPi * 200;
    EXPECT_NEAR(*m.bench.lastFloat(5), 1000 / (omega * omega), 0.01 * 1000 / (omega * omega));
    // A revolution is taken from the sample before the pulse centre: the
    // angles count from there, one sample (2.88°) before the centre.
    const float sample = 360.0f / kPerRevolution;
    EXPECT_NEAR(*m.bench.lastFloat(6), 60.0f + sample, 1.0f);
    EXPECT_NEAR(*m.bench.lastFloat(7), 240.0f + sample, 1.0f);
}

// A 0–5 V tachometer whose pulses sit on 0 V: the marks are taken where it
// crosses 0.6 × 5 + 5 / 6 = 3.8333 V, so a second, lower pulse in each
// revolution counts only when it reaches that.
TEST_F(ImbalanceTest, AFiveVoltTachometerIsMarkedAtThreePointEightThreeVolts) {
    const struct {
        float bump;
        float speed;
    } cases[] = {{0.0f, 12000.0f}, {3.80f, 12000.0f}, {3.87f, 24000.0f}};
    for (const auto& c : cases) {
        Imbalance m(-1, c.bump);
        ASSERT_TRUE(m.bench.ok()) << m.bench.error();
        m.write(12500, 37500);
        m.host.advance(400);
        ASSERT_TRUE(m.bench.lastFloat(4)) << c.bump;
        EXPECT_NEAR(*m.bench.lastFloat(4), c.speed, 0.01f * c.speed) << c.bump;
    }
}

TEST_F(ImbalanceTest, OnePulseInTheAveragingTimeGivesZeros) {
    Imbalance m(5);  // pulses only in the first revolutions
    m.write(12500, 37500, 5);
    // One pulse in the window read: pulses at 0.5 s and after are gone; add one at 1 s.
    std::vector<float> pulse(10, 5.0f);
    m.channels.putFrom(0, 25020, pulse);
    m.host.advance(400);
    ASSERT_TRUE(m.bench.lastFloat(4));
    for (int pin = 4; pin <= 7; ++pin) EXPECT_EQ(*m.bench.lastFloat(pin), 0.0f) << pin;
}

TEST_F(ImbalanceTest, TheSettingsTakeWholeTenthsAndPositiveSpeeds) {
    Imbalance m;
    const struct {
        const char* text;
        const char* reads;
    } cases[] = {{"0.25", "0.2"}, {"0.05", "0.1"}, {"1.0", "1.0"}, {"abc", "0.1"}};
    for (const auto& c : cases) {
        m.bench.put("TimeAverage", Variant(std::string(c.text)));
        EXPECT_EQ(m.bench.get("TimeAverage").to<std::string>().value_or(""), c.reads) << c.text;
    }
    m.bench.put("FreqBalance", Variant(6000.0f));
    m.bench.put("FreqBalance", Variant(0.0f));
    EXPECT_EQ(m.bench.get("FreqBalance").to<float>().value_or(0), 6000.0f);
}

namespace {
struct KeptEvents : orv::eventlog::Sink {
    std::vector<orv::eventlog::Event> events;
    void write(const orv::eventlog::Event& e) override { events.push_back(e); }
};
}  // namespace

TEST_F(ImbalanceTest, AGoneServerStopsTheReadingLogsOnceAndKeepsTheWindow) {
    KeptEvents log;
    orv::eventlog::setSink(&log);
    {
        Imbalance m;
        m.write(12500, 12500);  // up to 1 s: some blocks read
        m.host.advance(200);
        m.host.stand().setGone(true);
        m.host.advance(400);
        EXPECT_TRUE(orv::win::IsWindow(m.bench.control()->handle()));
        EXPECT_EQ(log.events.size(), 1u);
        m.host.advance(400);
        EXPECT_EQ(log.events.size(), 1u);
        EXPECT_FALSE(m.bench.lastFloat(4));  // no average was completed
    }
    orv::eventlog::setSink(nullptr);
}

TEST_F(ImbalanceTest, AChangedChannelListStopsTheReading) {
    Imbalance m;
    m.write(12500, 12500);
    m.host.advance(200);
    ASSERT_TRUE(m.channels.add("Ещё один", 1000));  // the server's list changes
    m.host.advance(100);
    m.write(25000, 25000);  // up to 2 s: enough for an average, were it reading
    m.host.advance(400);
    EXPECT_FALSE(m.bench.lastFloat(4));
}
