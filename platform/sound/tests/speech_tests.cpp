// Speech on espeak-ng into the WAV-file sink: texts made fit to speak, the
// owners' texts spoken one stream each in arrival order, texts queued before
// a start, the bound of a queue, a stop cutting off a long text, and a
// missing sound device told once a run.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/registry/store.h"
#include "platform/sound/audio.h"
#include "platform/sound/speech.h"
#include "platform/sound/tests/sound_testing.h"

using namespace orv::sound;
using soundtest::ReadWav;
using soundtest::TempFolder;

namespace {

TEST(SpeakableText, SkipsWhatIsNoUtf8AndCutsOnACharactersEdge) {
    // The literals are split after a hex escape because the escape takes every hex digit that
    // follows: "\x80b" would be one escape. The zero-byte case passes its length, since a plain
    // literal would end at the zero.
    const struct {
        const char* what;
        std::string raw;
        std::string text;
        std::size_t skipped;
    } cases[] = {
        {"plain", "Пуск", "Пуск", 0},
        {"a stray continuation byte", "a\x80" "b", "ab", 1},
        {"a lead byte without its tail", "\xD0" "x", "x", 1},
        {"an overlong slash", "\xC0\xAF/", "/", 2},
        {"a surrogate", "\xED\xA0\x80" "z", "z", 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80!", "!", 4},
        {"a zero byte", std::string("a\0b", 3), "ab", 1},
    };
    for (const auto& c : cases) {
        const SpeakableText s = MakeSpeakable(c.raw);
        EXPECT_EQ(s.text, c.text) << c.what;
        // Skipped counts bytes, not characters: the overlong slash counts 2, the surrogate 3 and
        // the value past U+10FFFF 4, while the valid character next to them is kept.
        EXPECT_EQ(s.skipped, c.skipped) << c.what;
        EXPECT_FALSE(s.cut) << c.what;
    }
    // 10 MB of two-byte letters: cut to the bound, never inside a letter.
    std::string big;
    for (int i = 0; i < 5'000'000; ++i) big += "ы";
    const SpeakableText s = MakeSpeakable(big);
    EXPECT_TRUE(s.cut);
    // The bound is 65536 bytes and each letter takes 2, so 32768 whole letters fill it exactly.
    // That is why equality can be asked for here.
    EXPECT_EQ(s.text.size(), kMaxSpokenBytes);
    EXPECT_EQ(s.text.substr(s.text.size() - 2), "ы");
}

class SpeakerTest : public ::testing::Test {
protected:
    // The speaker is one for the whole process, so each test takes a new owner number and finds no
    // queue left from an earlier one.
    static int NextOwner() {
        static int owner = 1000;
        return ++owner;
    }
    // Runs before the fixture's members are destroyed, so the owner is stopped while the folder
    // still exists, even when a test ended early on a failed assertion.
    void TearDown() override { Speaker::instance().forget(owner); }

    // Waits (at most a minute) until the sink has that many streams, all closed.
    bool WaitForStreams(const WavFileSink& sink, std::size_t n) {
        for (int i = 0; i < 6000; ++i) {
            const auto s = sink.streams();
            // Between two texts no stream is open either, so the count has to be reached as well
            // before the speech can be taken as finished.
            if (s.size() >= n && std::none_of(s.begin(), s.end(), [](const auto& x) { return x.open; })) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<std::size_t> Lengths(const WavFileSink& sink) {
        std::vector<std::size_t> out;
        for (const auto& s : sink.streams()) {
            const auto wav = ReadWav(s.file);
            // An unreadable file counts as 0 samples, which keeps the places in the list and makes
            // the comparisons of length fail visibly.
            out.push_back(wav ? wav->samples.size() : 0);
        }
        return out;
    }

    int owner = NextOwner();
    TempFolder folder;
};

TEST_F(SpeakerTest, TheVoicesIncludeRussian) {
    const auto voices = Speaker::instance().voices(true);
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.name == "Russian"; }));
}

TEST_F(SpeakerTest, TextsAreSpokenInArrivalOrderEachInAStreamOfItsOwn) {
    WavFileSink sink(folder.path());
    ScopedAudioOut scoped(sink.maker());
    Speaker& speaker = Speaker::instance();
    // Queued before the start: they wait for it.
    EXPECT_TRUE(speaker.say(owner, MakeSpeakable("раз")));
    EXPECT_TRUE(speaker.say(owner, MakeSpeakable("раз два три четыре пять шесть семь")));
    speaker.start(owner, {});
    EXPECT_TRUE(speaker.say(owner, MakeSpeakable("раз два")));
    // The wait has to come before the stop, which would otherwise cut off or drop texts not yet
    // spoken.
    ASSERT_TRUE(WaitForStreams(sink, 3));
    EXPECT_EQ(speaker.stop(owner), 0u);
    EXPECT_FALSE(speaker.speaking()) << "the thread ends with the last owner";
    const auto n = Lengths(sink);
    ASSERT_EQ(n.size(), 3u);
    for (const auto& s : sink.streams()) EXPECT_EQ(ReadWav(s.file)->rate, 22050);
    // The lengths show the order. The second text queued is the longest and the third lies between
    // it and the first, so only arrival order gives n[0] < n[2] < n[1].
    EXPECT_LT(n[0], n[2]);
    EXPECT_LT(n[2], n[1]);
}

// Speaks the text twice: first into an unpaced sink to learn its whole length, then into a paced
// one, where it is stopped near the beginning and must come out shorter.
TEST_F(SpeakerTest, AStopCutsOffALongTextAndEndsTheThread) {
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "Проверка долгой речи номер " + std::to_string(i) + ". ";
    std::size_t whole = 0;
    {
        TempFolder unpaced;
        WavFileSink sink(unpaced.path());
        ScopedAudioOut scoped(sink.maker());
        Speaker::instance().say(owner, MakeSpeakable(longText));
        Speaker::instance().start(owner, {});
        ASSERT_TRUE(WaitForStreams(sink, 1));
        // Stopping the last owner joins the speaker's thread, so nothing still writes when this
        // block's sink and folder go away.
        Speaker::instance().stop(owner);
        whole = Lengths(sink).at(0);
    }
    // 22050 * 60 samples are one minute at the synthesiser's rate. The limit of 30 s on the stop
    // below proves something only if the text lasts longer than that.
    ASSERT_GT(whole, 22050u * 60) << "the text lasts over a minute";

    // Without pacing the whole text could be written before the stop arrives, and there would be
    // nothing left to cut off.
    WavFileSink sink(folder.path(), true);  // played in real time, as a device does
    ScopedAudioOut scoped(sink.maker());
    Speaker& speaker = Speaker::instance();
    speaker.say(owner, MakeSpeakable(longText));
    speaker.say(owner, MakeSpeakable("и ещё"));
    speaker.start(owner, {});
    // Waits up to a minute for the third write, so that the stop meets a text in the middle of
    // being spoken.
    for (int i = 0; i < 6000 && sink.writes() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(sink.writes(), 3u) << "the speech began";
    const auto begin = std::chrono::steady_clock::now();
    // The number returned covers the queue only; the text being spoken is cut off but not counted.
    EXPECT_EQ(speaker.stop(owner), 1u) << "the text behind it is dropped";
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30)) << "not waited to its end";
    EXPECT_FALSE(speaker.speaking());
    const auto streams = sink.streams();
    // A single stream shows that the second text was never begun.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_FALSE(streams[0].open);
    EXPECT_LT(streams[0].samples, whole);
}

TEST_F(SpeakerTest, AQueueHoldsAHundredTexts) {
    Speaker& speaker = Speaker::instance();
    // The owner is never started, so no text leaves the queue while it fills and the count is
    // exact.
    for (std::size_t i = 0; i < kMaxQueuedTexts; ++i) ASSERT_TRUE(speaker.say(owner, MakeSpeakable("a")));
    EXPECT_FALSE(speaker.say(owner, MakeSpeakable("b")));
    EXPECT_EQ(speaker.queued(owner), kMaxQueuedTexts);
    EXPECT_EQ(speaker.stop(owner), kMaxQueuedTexts) << "a stop empties the queue";
    EXPECT_EQ(speaker.queued(owner), 0u);
}

TEST_F(SpeakerTest, WithoutASoundDeviceTheTroubleIsToldOnce) {
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "corvane-no-such-device");
    std::mutex mutex;
    std::vector<std::string> told;
    Speaker& speaker = Speaker::instance();
    // The report is called on the speaker's thread, so the list it fills needs the mutex.
    speaker.start(owner, [&](const std::string& what) {
        std::lock_guard lock(mutex);
        told.push_back(what);
    });
    for (int i = 0; i < 3; ++i) speaker.say(owner, MakeSpeakable("тишина"));
    // Lets the speaker take all three texts before the stop, so that one report for three texts is
    // a real result and not the effect of an early stop.
    for (int i = 0; i < 6000 && speaker.queued(owner) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After this the thread has ended, so the report can no longer touch the local mutex and list
    // it captured by reference.
    speaker.stop(owner);
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "");
    std::lock_guard lock(mutex);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("corvane-no-such-device"), std::string::npos) << told[0];
}

}  // namespace
