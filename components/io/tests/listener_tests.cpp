// The channel listener through its plugin, on a stand of the test's own
// and the WAV-file sink: the rate of each channel's stream and the samples
// it takes, the levels that volume and gain give, the conditions under which
// anything is written, the skip ahead of a player that lags, one player per
// library, and a sound device that does not open.
#include <gtest/gtest.h>

#include "components/io/tests/files_testing.h"
#include "components/io/tests/sound_testing.h"
#include "framework/testing/standhost.h"
#include "platform/registry/store.h"

namespace {

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;
using soundtest::PumpUntil;
using soundtest::Samples;
using soundtest::StreamAt;
using soundtest::StreamCount;

// Squares at half (a quarter) of a channel's rate alternate sample by
// sample (every second sample): every n-th sample of one is the same. Their
// phases keep the samples off the squares' edges.
const char* kStand = R"xml(<stand configuration="7" buffer-size="262144">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Канал 50" unit="В" frequency="50000" max-level="10"><square frequency="25000" amplitude="1" phase="1.5707963"/></channel>
    <channel name="Канал 40" unit="В" frequency="40000" max-level="10"><square frequency="20000" amplitude="1" phase="1.5707963"/></channel>
    <channel name="Канал 100" unit="В" frequency="100000" max-level="10"><square frequency="25000" amplitude="1" phase="0.7853982"/></channel>
    <channel name="Тысячная" unit="В" frequency="1000" max-level="1000"><constant value="1"/></channel>
    <channel name="Полная" unit="В" frequency="1000" max-level="10"><constant value="10"/></channel>
    <channel name="Минус" unit="В" frequency="1000" max-level="10"><constant value="-10"/></channel>
    <channel name="Минус вдвое" unit="В" frequency="1000" max-level="10"><constant value="-20"/></channel>
    <channel name="Без уровня" unit="В" frequency="1000" max-level="0"><constant value="0.5"/></channel>
    <channel name="Меандр" unit="В" frequency="1000" max-level="1"><square frequency="0.05" amplitude="1"/></channel>
  </device>
</stand>)xml";

// The listener with its four inputs fed, playing into a WAV-file sink when asked.
struct Listener : soundtest::SinkInPlace {
    explicit Listener(bool sink = true) : SinkInPlace(false, sink), host(kStand), bench("ORVListener") {
        if (!bench.ok()) return;
        host.serve(bench);
        bench.feed(1, OUT_POLYSIGNAL, VALUE_INT);
        bench.feed(2);
        bench.feed(3);
        bench.feed(4, OUT_BOOL, VALUE_INT);
    }
    bool ok() const { return host.ok() && bench.ok(); }
    std::string error() const { return host.ok() ? bench.error() : host.error(); }

    // Chooses the channel and waits until the player opened its stream.
    bool choose(const std::string& name) {
        const std::size_t before = StreamCount(wav);
        bench.pushText(1, name + ";");
        return PumpUntil([&] { return StreamCount(wav) > before; });
    }
    // Waits until stream i has had at least n writes.
    bool written(std::size_t i, std::size_t n = 1) {
        return PumpUntil([&] { return StreamAt(wav, i).writes >= n; });
    }

    StandHost host;
    ComponentBench bench;
};

TEST(Listener, EachChannelPlaysAtItsRateAndAboveFortyKilohertzEveryNthSample) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Listener l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.bench.pushInt(4, 1);
    l.bench.run();
    const struct {
        const char* channel;
        int rate;
        std::size_t block;
        bool alternates;  // the samples played alternate as the channel's do
    } cases[] = {
        {"Канал 50", 25000, 2500, false},
        {"Канал 40", 40000, 4000, true},
        {"Канал 100", 25000, 2500, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ASSERT_TRUE(l.choose(c.channel)) << c.channel;
        ASSERT_TRUE(l.written(i)) << c.channel;
        const auto stream = StreamAt(l.wav, i);
        EXPECT_EQ(stream.rate, c.rate) << c.channel;
        int rate = 0;
        const auto samples = Samples(stream.file, &rate);
        EXPECT_EQ(rate, c.rate) << c.channel << ": the WAV header";
        ASSERT_GE(samples.size(), c.block) << c.channel;
        EXPECT_EQ(samples.size() % c.block, 0u) << c.channel << ": whole blocks of 0.1 s";
        EXPECT_EQ(std::abs(samples[0]), 3276) << c.channel;
        EXPECT_EQ(samples[1], c.alternates ? -samples[0] : samples[0]) << c.channel;
        EXPECT_EQ(samples[c.block - 1], c.alternates ? -samples[0] : samples[0]) << c.channel;
    }
}

TEST(Listener, VolumeAndGainScaleTheChannelsMaximumLevelToFullScale) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Listener l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.bench.put("Activate", Variant(true));
    l.bench.run();
    const struct {
        float volume;
        float gain;
        const char* channel;
        std::int16_t sample;
        bool byPins;  // set on pins 2 and 3 instead of the properties
    } cases[] = {
        {50, 0, "Полная", 32767, false},       // 32768 held
        {75, 0, "Тысячная", 3072, false},      // 0.001 * 49152 * 62.5
        {75, 0, "Тысячная", 3072, true},
        {0, 0, "Полная", 0, false},
        {50, 20, "Тысячная", 327, false},      // 20 dB is ten times the amplitude
        {50, 20, "Тысячная", 327, true},
        {50, -20, "Полная", 3276, false},
        {100, 0, "Тысячная", 32767, false},    // the top of the volume: about 1000 times more
        {50, 0, "Минус", -32768, false},
        {50, 0, "Минус вдвое", -32767, false},
        {50, 0, "Без уровня", 32767, false},   // no maximum level: full scale
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        if (c.byPins) {
            l.bench.pushFloat(2, c.volume);
            l.bench.pushFloat(3, c.gain);
        } else {
            l.bench.put("Volume", Variant(c.volume));
            l.bench.put("Gain", Variant(c.gain));
        }
        ASSERT_TRUE(l.choose(c.channel)) << i;
        ASSERT_TRUE(l.written(i)) << i;
        const auto samples = Samples(StreamAt(l.wav, i).file);
        ASSERT_FALSE(samples.empty()) << i;
        EXPECT_EQ(samples.front(), c.sample) << "case " << i << ": " << c.volume << " %, " << c.gain << " dB, " << c.channel;
        EXPECT_EQ(l.bench.get("Volume").to<float>(), c.volume) << i;
    }
}

TEST(Listener, VolumeAndGainAreHeldWithinTheirLimits) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Listener l;
    ASSERT_TRUE(l.ok()) << l.error();
    const struct {
        const char* property;
        float put;
        float held;
    } cases[] = {
        {"Gain", 200, 100}, {"Gain", -80, -50}, {"Gain", 12.5f, 12.5f},
        {"Volume", 150, 100}, {"Volume", -5, 0}, {"Volume", std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        l.bench.put(c.property, Variant(c.put));
        EXPECT_EQ(l.bench.get(c.property).to<float>(), c.held) << c.property << " " << c.put;
    }
}

// A stream the player opened and then left for the next one had its chance
// to be written: the player looks at what to write right after an open.
TEST(Listener, OnlyARunWithTheSwitchOnAndAChannelChosenIsPlayed) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Listener l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.bench.pushInt(4, 1);
    ASSERT_TRUE(l.choose("Тысячная"));  // 0: in edit mode
    ASSERT_TRUE(l.choose("Тысячная"));  // 1
    EXPECT_EQ(StreamAt(l.wav, 0).writes, 0u) << "edit mode plays nothing";

    l.bench.run();
    l.bench.pushInt(4, 256);  // the lowest byte is 0: off
    ASSERT_TRUE(l.choose("Тысячная"));  // 2
    ASSERT_TRUE(l.choose("Тысячная"));  // 3
    EXPECT_EQ(StreamAt(l.wav, 2).writes, 0u) << "the switch off plays nothing";

    l.bench.pushInt(4, 1);
    ASSERT_TRUE(l.written(3, 2));
    l.host.advance(300);
    ASSERT_TRUE(l.written(3, 5)) << "a block a tenth of a second";

    l.bench.pushText(1, "Нет такого канала;");  // chooses none: the output ends
    ASSERT_TRUE(PumpUntil([&] { return !StreamAt(l.wav, 3).open; }));
    l.host.advance(300);
    ASSERT_TRUE(l.choose("Тысячная"));  // 4: nothing was opened for the unknown name
    EXPECT_EQ(StreamCount(l.wav), 5u);

    l.bench.run(false);
    const std::size_t writes = StreamAt(l.wav, 4).writes;
    ASSERT_TRUE(l.choose("Полная"));  // 5
    ASSERT_TRUE(l.choose("Полная"));  // 6
    EXPECT_EQ(StreamAt(l.wav, 5).writes, 0u) << "the stop ends the sound";
    EXPECT_LE(StreamAt(l.wav, 4).writes, writes + 2);
}

TEST(Listener, APlayerThatLagsTheStandSkipsAheadToHalfASecond) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Listener l;
    ASSERT_TRUE(l.ok()) << l.error();
    l.bench.pushInt(4, 1);
    l.bench.run();
    ASSERT_TRUE(l.choose("Меандр"));  // +1 for the stand's first 10 s, then -1
    ASSERT_TRUE(l.written(0));
    const std::size_t before = StreamAt(l.wav, 0).writes;
    l.host.standClock().set(15.5);  // the stand is 10 s ahead at once
    // The stand moves on a tenth of a second a block: a player that kept
    // its place would stay 10 s behind, in the first half of the square.
    std::size_t firstNegative = 0;
    for (int i = 0; i < 20 && !firstNegative; ++i) {
        const std::size_t writes = StreamAt(l.wav, 0).writes;
        l.host.advance(100);
        ASSERT_TRUE(PumpUntil([&] { return StreamAt(l.wav, 0).writes > writes; }));
        const auto samples = Samples(StreamAt(l.wav, 0).file);
        const auto it = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s < 0; });
        if (it != samples.end()) firstNegative = std::size_t(it - samples.begin()) / 100 + 1;  // blocks of 100
    }
    ASSERT_NE(firstNegative, 0u) << "the player never reached the present";
    EXPECT_LE(firstNegative, before + 6) << "blocks read after the jump before the present";
}

TEST(Listener, OnePlayerServesTheLibraryAndGoesWithItsLastInstance) {
    if (!filetest::kBuilt) GTEST_SKIP();
    soundtest::SinkInPlace sink;
    StandHost host(kStand);
    const int threads = soundtest::ThreadCount();
    auto first = std::make_unique<ComponentBench>("ORVListener");
    ASSERT_TRUE(first->ok()) << first->error();
    const int withOne = soundtest::ThreadCount();
    EXPECT_GT(withOne, threads);
    auto second = std::make_unique<ComponentBench>("ORVListener");
    ASSERT_TRUE(second->ok()) << second->error();
    EXPECT_EQ(soundtest::ThreadCount(), withOne) << "one player per library";
    first.reset();
    EXPECT_EQ(soundtest::ThreadCount(), withOne) << "the player stays for the other instance";
    second.reset();
    EXPECT_TRUE(PumpUntil([&] { return soundtest::ThreadCount() == threads; }, std::chrono::seconds(10)));
}

TEST(Listener, ASoundDeviceThatDoesNotOpenIsLoggedOnceAndTheRunGoesOn) {
    if (!filetest::kBuilt) GTEST_SKIP();
    orv::registry::Profile().writeString(orv::sound::kSoundSection, orv::sound::kAudioDeviceEntry, "corvane-no-such-device");
    filetest::CaughtLog log;
    {
        Listener l(false);
        ASSERT_TRUE(l.ok()) << l.error();
        l.bench.pushInt(4, 1);
        l.bench.run();
        l.bench.pushText(1, "Тысячная;");
        ASSERT_TRUE(PumpUntil([&] { return !log.with("corvane-no-such-device").empty(); }));
        l.bench.pushText(1, "Полная;");
        l.host.advance(500);
        l.bench.pushText(1, "Тысячная;");
        l.host.advance(500);
        l.bench.run(false);
        EXPECT_FALSE(l.bench.component()->Running());
    }
    orv::registry::Profile().writeString(orv::sound::kSoundSection, orv::sound::kAudioDeviceEntry, "");
    EXPECT_EQ(log.with("corvane-no-such-device").size(), 1u) << log.all();
}

}  // namespace
