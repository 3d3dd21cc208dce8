// Text to speech through its plugin, speaking into the WAV-file sink: texts
// in arrival order, those of edit mode at the run's start, a stop that cuts
// a long text off and leaves no thread, the voice chosen by name or from
// the menu, and texts too long, too many or not UTF-8.
#include <gtest/gtest.h>

#include <QMenu>

#include "components/io/tests/files_testing.h"
#include "components/io/tests/sound_testing.h"
#include "framework/testing/dialogs.h"
#include "platform/sound/speech.h"

namespace {

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using soundtest::PumpUntil;
using soundtest::Samples;
using soundtest::StreamAt;
using soundtest::StreamCount;

// The synthesiser varies a spoken text a little from one time to the next:
// two streams say the same when their lengths are within 5 % of each other.
bool SameSpeech(std::size_t a, std::size_t b) { return a > 0 && b > 0 && std::max(a, b) - std::min(a, b) <= std::max(a, b) / 20; }

struct Speech : soundtest::SinkInPlace {
    explicit Speech(bool paced = false) : SinkInPlace(paced), bench("ORVTextToSpeech") {
        if (bench.ok()) bench.feed(1, OUT_STRING, VALUE_TEXT);
    }
    // Waits until n streams were spoken to their end.
    bool spoken(std::size_t n) {
        return PumpUntil([&] {
            const auto s = wav.streams();
            return s.size() >= n && std::none_of(s.begin(), s.end(), [](const auto& x) { return x.open; });
        });
    }
    std::vector<std::int16_t> said(std::size_t i) { return Samples(StreamAt(wav, i).file); }
    ComponentBench bench;
};

TEST(TextToSpeech, TextsAreSpokenInArrivalOrderAndThoseOfEditModeWhenTheRunStarts) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Speech s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.bench.pushText(1, "раз два три четыре");  // edit mode: it waits
    EXPECT_FALSE(orv::sound::Speaker::instance().speaking());
    EXPECT_EQ(s.bench.get("SpeechText").to<std::string>(), "раз два три четыре");
    s.bench.run();
    s.bench.pushText(1, "раз");
    s.bench.pushText(1, "раз два три четыре пять шесть семь восемь");
    ASSERT_TRUE(s.spoken(3));
    EXPECT_EQ(StreamCount(s.wav), 3u);
    const std::size_t first = s.said(0).size(), second = s.said(1).size(), third = s.said(2).size();
    EXPECT_LT(second, first);
    EXPECT_LT(first, third);
    s.bench.run(false);
}

TEST(TextToSpeech, AStopCutsOffALongTextAndLeavesNoThread) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::CaughtLog log;
    const int threads = soundtest::ThreadCount();
    Speech s(true);  // played in real time
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    std::string longText;
    for (int i = 0; i < 100; ++i) longText += "Это долгий текст, номер " + std::to_string(i) + ". ";
    s.bench.run();
    s.bench.pushText(1, longText);
    s.bench.pushText(1, "и ещё один");
    ASSERT_TRUE(PumpUntil([&] { return s.wav.writes() >= 3; }));
    s.bench.run(false);
    EXPECT_FALSE(orv::sound::Speaker::instance().speaking());
    EXPECT_TRUE(soundtest::ThreadsBackTo(threads)) << soundtest::ThreadNames();
    ASSERT_EQ(StreamCount(s.wav), 1u);
    EXPECT_FALSE(StreamAt(s.wav, 0).open);
    EXPECT_LT(StreamAt(s.wav, 0).samples, 22050u * 60) << "a minute and more of speech cut off";
    EXPECT_EQ(log.with("не произнесено текстов при остановке: 1").size(), 1u) << log.all();
}

TEST(TextToSpeech, AVoiceThatIsNotInstalledLeavesTheDefaultVoice) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Speech s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    s.bench.run();
    s.bench.put("SpeechEngine", Variant(std::string("Russian")));
    const std::int32_t russian = s.bench.get("VoiceIndex").to<std::int32_t>().value_or(-2);
    EXPECT_GE(russian, 0);
    s.bench.pushText(1, "проверка голоса");
    ASSERT_TRUE(s.spoken(1));
    s.bench.put("SpeechEngine", Variant(std::string("Нет такого голоса")));
    EXPECT_EQ(s.bench.get("VoiceIndex").to<std::int32_t>(), -1);
    s.bench.pushText(1, "проверка голоса");
    ASSERT_TRUE(s.spoken(2));
    s.bench.put("SpeechEngine", Variant(std::string("English (Great Britain)")));
    s.bench.pushText(1, "проверка голоса");
    ASSERT_TRUE(s.spoken(3));
    EXPECT_TRUE(SameSpeech(s.said(1).size(), s.said(0).size())) << "the default voice is the Russian one";
    EXPECT_FALSE(SameSpeech(s.said(2).size(), s.said(0).size())) << "another voice speaks otherwise";
    s.bench.run(false);
}

TEST(TextToSpeech, TheVoiceMenuChoosesAVoiceAndChecksItWhenItOpensAgain) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Speech s;
    ASSERT_TRUE(s.bench.ok()) << s.bench.error();
    const auto voices = orv::sound::Speaker::instance().voices();
    ASSERT_GE(voices.size(), 3u);
    QString opened;
    orv::testing::WhenModalShows<QMenu>([&](QMenu& menu) {
        const auto actions = menu.actions();
        ASSERT_GE(actions.size(), 3);
        opened = actions[2]->text();
        orv::testing::ChooseAction(menu, actions[2]->text());
    });
    orv::win::SendMessage(s.bench.control()->handle(), WM_ORV_EDIT_SETTINGS);
    orv::win::processPostedMessages();
    EXPECT_EQ(opened.toStdString(), voices[2].name);
    EXPECT_EQ(s.bench.get("VoiceIndex").to<std::int32_t>(), 2);
    EXPECT_EQ(s.bench.get("SpeechEngine").to<std::string>(), voices[2].name);

    std::vector<int> checked;
    orv::testing::WhenModalShows<QMenu>([&](QMenu& menu) {
        const auto actions = menu.actions();
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->isChecked()) checked.push_back(i);
        menu.close();
    });
    orv::win::SendMessage(s.bench.control()->handle(), WM_ORV_EDIT_SETTINGS);
    EXPECT_EQ(checked, std::vector<int>{2});
}

TEST(TextToSpeech, BadTextsAreSpokenAsFarAsTheyCanBeAndWhatIsLeftIsLogged) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::CaughtLog log;
    {
        Speech s;
        ASSERT_TRUE(s.bench.ok()) << s.bench.error();
        // Bytes that are no UTF-8 are skipped: the text sounds as it does without them.
        s.bench.pushText(1, "пр\xFFове\xC0рка");
        s.bench.pushText(1, "проверка");
        // A thousand texts at once: the queue keeps a hundred.
        for (int i = 0; i < 1000; ++i) s.bench.pushText(1, "а");
        EXPECT_EQ(log.with("очередь речи полна").size(), 1u) << log.all();
        s.bench.run();
        ASSERT_TRUE(s.spoken(2));
        EXPECT_TRUE(SameSpeech(s.said(0).size(), s.said(1).size()));
        s.bench.run(false);
        std::size_t spoken = StreamCount(s.wav) - 2, left = 0;
        for (const std::string& line : log.with("не произнесено текстов при остановке: "))
            left += std::stoul(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(spoken + left, 98u) << "every queued text spoken or told of";
        EXPECT_EQ(log.with("отброшено текстов при полной очереди: 902").size(), 1u) << log.all();
    }
    {
        // 10 MB: spoken up to the bound, and said so.
        Speech s(true);
        ASSERT_TRUE(s.bench.ok()) << s.bench.error();
        s.bench.run();
        s.bench.pushText(1, std::string(10 << 20, 'a'));
        EXPECT_EQ(log.with("произносится до 65536 байт").size(), 1u) << log.all();
        ASSERT_TRUE(PumpUntil([&] { return s.wav.writes() >= 1; }));
        s.bench.run(false);
    }
}

}  // namespace
