// The sound alarm through its plugin, playing into the WAV-file sink: a
// WAV file played whole, a stop or a new sound cutting one off, edit mode
// doing nothing, and files that are no sound refused with a line in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/io/tests/files_testing.h"
#include "components/io/tests/sound_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using soundtest::PumpUntil;
using soundtest::Samples;
using soundtest::StreamAt;
using soundtest::StreamCount;

// A WAV file of that many samples at the rate, a ramp that tells them apart.
std::vector<std::int16_t> WriteWav(const std::string& file, int rate, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i % 30000);
    std::ofstream out(file, std::ios::binary);
    out << orv::sound::WavHeader(rate, static_cast<std::uint32_t>(count));
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    return samples;
}

struct Alarm : soundtest::SinkInPlace {
    explicit Alarm(bool paced = false) : SinkInPlace(paced), bench("OrvSound") {
        if (bench.ok()) bench.feed(1, OUT_BOOL, VALUE_INT);
    }
    bool closed(std::size_t i) {
        return PumpUntil([&] { return StreamCount(wav) > i && !StreamAt(wav, i).open; });
    }
    ComponentBench bench;
};

TEST(SoundAlarm, APulseOf1PlaysTheFileWholeInARun) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Alarm a;
    ASSERT_TRUE(a.bench.ok()) << a.bench.error();
    const auto samples = WriteWav(a.dir / "alarm.wav", 8000, 12345);
    a.bench.put("FileName", Variant(std::string("alarm.wav")));  // from the current folder
    a.bench.pushInt(1, 1);  // edit mode: nothing
    a.bench.run();
    a.bench.pushInt(1, 1);
    ASSERT_TRUE(a.closed(0));
    int rate = 0;
    EXPECT_EQ(Samples(StreamAt(a.wav, 0).file, &rate), samples);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(StreamCount(a.wav), 1u) << "the pulse in edit mode played nothing";
}

TEST(SoundAlarm, AStopOrANewSoundCutsTheSoundPlayingOff) {
    if (!filetest::kBuilt) GTEST_SKIP();
    Alarm a(true);  // played in real time
    ASSERT_TRUE(a.bench.ok()) << a.bench.error();
    WriteWav(a.dir / "long.wav", 8000, 8000 * 60);
    a.bench.put("FileName", Variant(a.dir / "long.wav"));
    a.bench.run();
    a.bench.pushInt(1, 1);
    ASSERT_TRUE(PumpUntil([&] { return StreamAt(a.wav, 0).writes >= 1; }));
    a.bench.pushInt(1, 1);  // cuts off the first
    ASSERT_TRUE(a.closed(0));
    EXPECT_LT(StreamAt(a.wav, 0).samples, 8000u * 60);
    ASSERT_TRUE(PumpUntil([&] { return StreamAt(a.wav, 1).writes >= 1; }));
    a.bench.pushInt(1, 0);  // stops it
    EXPECT_FALSE(StreamAt(a.wav, 1).open) << "stopped by the time the pulse returns";
    EXPECT_LT(StreamAt(a.wav, 1).samples, 8000u * 60);
    EXPECT_EQ(StreamCount(a.wav), 2u);
}

TEST(SoundAlarm, AFileThatIsNoSoundIsRefusedWithALineInTheLog) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::CaughtLog log;
    Alarm a;
    ASSERT_TRUE(a.bench.ok()) << a.bench.error();
    std::string random(100000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 11);
    filetest::Put(a.dir / "random.wav", random);
    {
        std::ofstream big(a.dir / "big.wav", std::ios::binary);  // 1 GB without taking the disk
        big << orv::sound::WavHeader(8000, 500'000'000);
    }
    fs::resize_file(a.dir / "big.wav", 1ull << 30);
    ASSERT_EQ(::mkfifo((a.dir / "fifo.wav").c_str(), 0600), 0);
    a.bench.run();
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"random.wav", "не файл WAV"},
        {"big.wav", "больше"},
        {"fifo.wav", "не является обычным файлом"},
        {"none.wav", "не найден"},
    };
    for (const auto& c : cases) {
        a.bench.put("FileName", Variant(std::string(c.file)));
        const std::size_t before = log.lines().size();
        a.bench.pushInt(1, 1);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1) << c.file;
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << lines.back();
    }
    EXPECT_EQ(StreamCount(a.wav), 0u) << "nothing played";
}

}  // namespace
