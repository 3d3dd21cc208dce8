// The PCM output: the WAV reader's header checks, the WAV-file sink that
// stands in for the device (a file per stream, read back while it grows;
// paced like a device when asked), and the device's output when the device
// named in the settings does not open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/registry/store.h"
#include "platform/sound/audio.h"
#include "platform/sound/tests/sound_testing.h"

using namespace orv::sound;
using soundtest::ReadWav;
using soundtest::TempFolder;

namespace {

// Packs the value low byte first, as WAV headers hold it: 8000 is 0x1F40 and becomes 40 1F 00 00.
std::string Le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}
std::string Le16(std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// A WAV file's bytes with the format chunk's fields as given.
std::string Wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const std::string& data, int blockAlign = -1, std::int64_t dataSize = -1) {
    // A negative blockAlign takes the size that fits the other fields, so 2 channels of 16 bits
    // give 4. A case that passes its own value gets a header that contradicts itself.
    const std::uint16_t align = blockAlign < 0 ? std::uint16_t(channels * bits / 8) : std::uint16_t(blockAlign);
    std::string fmt = Le16(format) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
    // dataSize changes only the length the data chunk claims, not the bytes that follow it, so a
    // test can promise more than the file holds.
    std::string body = "WAVEfmt " + Le32(16) + fmt + "data" + Le32(dataSize < 0 ? data.size() : dataSize) + data;
    return "RIFF" + Le32(body.size()) + body;
}

// Each case goes through ParseWav's whole path: sample to a value in [-1, 1], channels averaged,
// the result scaled by 32768 and held in the 16-bit range.
TEST(WavReader, TakesPcmAndFloatFilesAsMonoSixteenBit) {
    struct Case {
        const char* what;
        std::string bytes;
        int rate;
        std::vector<std::int16_t> samples;
    };
    const std::string s16 = Le16(0x4000) + Le16(0xC000);  // 0.5, -0.5
    // Eight-bit samples are unsigned around 128. The first frame is 127/128 and 1/128, whose
    // average is 0.5, or 16384; the second is -1 and 0, which gives -16384.
    const std::string u8stereo = std::string{char(255), char(129)} + std::string{char(0), char(128)};
    // 1.0 scales to 32768, one more than a 16-bit sample can hold, so 32767 is expected.
    float f[2] = {1.0f, -2.0f};  // -2 is held at -1
    const std::string f32(reinterpret_cast<const char*>(f), sizeof f);
    // Low byte first these are 0x400000 and 0xC00000. As signed 24-bit numbers over 8388608 they
    // are 0.5 and -0.5, so the second one also checks that the sign is carried.
    const std::string s24 = std::string{0, 0, 0x40} + std::string{0, 0, char(0xC0)};
    const Case cases[] = {
        {"16-bit mono, as it is", Wav(1, 1, 8000, 16, s16 + Le16(0x7FFF) + Le16(0x8000)), 8000, {16384, -16384, 32767, -32768}},
        {"8-bit stereo, channels averaged", Wav(1, 2, 11025, 8, u8stereo), 11025, {16384, -16384}},
        {"32-bit float", Wav(3, 1, 44100, 32, f32), 44100, {32767, -32768}},
        {"24-bit mono", Wav(1, 1, 48000, 24, s24), 48000, {16384, -16384}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto sound = ParseWav(c.bytes, &error);
        ASSERT_TRUE(sound) << c.what << ": " << error;
        EXPECT_EQ(sound->rate, c.rate) << c.what;
        EXPECT_EQ(sound->samples, c.samples) << c.what;
    }
}

// Apart from the random, empty and truncated inputs, each case spoils one field of a file that is
// otherwise built by the same helper. Every refusal must also leave a reason in error.
TEST(WavReader, RefusesWhatTheHeaderDoesNotVouchFor) {
    std::string random(4096, '\0');
    // The bytes come from the index alone, so each run tests the same input. The first one is 0,
    // so the input does not begin with RIFF.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
    const std::string two = Le16(1) + Le16(2);
    std::string noData = Wav(1, 1, 8000, 16, two);
    // Twelve bytes are the chunk's 8-byte header and the 4 bytes of two samples. What is left ends
    // right after the format chunk.
    noData.resize(noData.size() - 12);  // the data chunk's header and samples gone
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", random},
        {"empty", ""},
        {"a data chunk longer than the file", Wav(1, 1, 8000, 16, two, -1, 1'000'000)},
        {"compressed (format 2)", Wav(2, 1, 8000, 16, two)},
        {"no channels", Wav(1, 0, 8000, 16, two)},
        {"17 channels", Wav(1, 17, 8000, 16, two)},
        {"rate 0", Wav(1, 1, 0, 16, two)},
        {"rate over the top", Wav(1, 1, 10'000'000, 16, two)},
        {"12-bit samples", Wav(1, 1, 8000, 12, two)},
        {"frame size that does not fit", Wav(1, 1, 8000, 16, two, 3)},
        {"64-bit float", Wav(3, 1, 8000, 64, std::string(16, '\0'))},
        {"no data chunk", noData},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWav(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Follows one output through two streams. The sink numbers its files from 1 and keeps the record
// of a stream after it is closed, so both can be checked at the end.
TEST(WavFileSink, EachStreamIsAFileOfItsOwnWithItsRateAndReadsBackWhileItGrows) {
    TempFolder folder;
    WavFileSink sink(folder.path());
    ScopedAudioOut scoped(sink.maker());
    auto out = MakeAudioOut();
    ASSERT_TRUE(out->open(25000));
    const std::vector<std::int16_t> block(2500, 1000);
    out->write(block);
    out->write(block);
    {
        // The header is rewritten after each write, so the unfinished file already parses with
        // both blocks: 2 * 2500 = 5000 samples.
        const auto first = ReadWav(folder.path() / "1.wav");  // still open
        ASSERT_TRUE(first);
        EXPECT_EQ(first->rate, 25000);
        EXPECT_EQ(first->samples.size(), 5000u);
    }
    ASSERT_TRUE(out->open(40000));  // ends the first
    out->write(std::vector<std::int16_t>{1, -2, 3});
    out->close();
    const auto streams = sink.streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].rate, 25000);
    EXPECT_EQ(streams[0].writes, 2u);
    EXPECT_FALSE(streams[0].open);
    EXPECT_EQ(streams[1].rate, 40000);
    const auto second = ReadWav(streams[1].file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rate, 40000);
    EXPECT_EQ(second->samples, (std::vector<std::int16_t>{1, -2, 3}));
    // The sink's count runs over all its streams: two writes in the first and one in the second.
    EXPECT_EQ(sink.writes(), 3u);
    EXPECT_FALSE(out->open(0)) << "a rate of 0 is no stream";
    EXPECT_FALSE(out->error().empty());
}

// Of three blocks of 10 samples the middle one falls between interrupt and reset and is lost,
// which leaves 20. The drain in between does not lift the interrupt.
TEST(WavFileSink, AnInterruptDropsWritesUntilTheNextReset) {
    TempFolder folder;
    WavFileSink sink(folder.path());
    auto out = sink.maker()();
    ASSERT_TRUE(out->open(8000));
    out->write(std::vector<std::int16_t>(10, 5));
    out->interrupt();
    out->write(std::vector<std::int16_t>(10, 5));
    out->drain();
    out->reset();
    out->write(std::vector<std::int16_t>(10, 5));
    EXPECT_EQ(sink.streams().at(0).samples, 20u);
}

// At 1000 samples a second the two buffers hold 200 samples. The first two blocks fill them at
// once, and the third fits only when 100 samples have played, about 0.1 s after the first write.
TEST(PacedWavFileSink, AWriteWaitsForRoomAndAnInterruptReleasesIt) {
    TempFolder folder;
    WavFileSink sink(folder.path(), true);
    auto out = sink.maker()();
    ASSERT_TRUE(out->open(1000));
    const std::vector<std::int16_t> block(100, 7);  // one buffer: 0.1 s
    const auto begin = std::chrono::steady_clock::now();
    out->write(block);
    out->write(block);
    out->write(block);  // waits until the first has played
    // The bound lies a little under the expected 100 ms to leave room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(90));
    EXPECT_EQ(out->underruns(), 0u);

    // A writer held up by full buffers is let go by an interrupt from another thread.
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) out->write(block);  // 100 s of sound, were it played
    });
    while (sink.streams().at(0).writes < 4) std::this_thread::yield();
    // The wait above made sure the writer thread had at least one block written. The interrupt
    // stays in force, so the write that is waiting and all later ones return at once and the join
    // does not take 100 s.
    out->interrupt();
    writer.join();
    EXPECT_LT(sink.streams().at(0).writes, 1000u);
}

// Five samples at 1000 a second last 5 ms, so after a sleep of 20 ms the second write finds
// nothing left to play. The stream and the sink each keep a count, and both must show it.
TEST(PacedWavFileSink, AWriteAfterTheQueueRanDryCountsAnUnderrun) {
    TempFolder folder;
    WavFileSink sink(folder.path(), true);
    auto out = sink.maker()();
    ASSERT_TRUE(out->open(1000));
    out->write(std::vector<std::int16_t>(5, 1));  // 5 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out->write(std::vector<std::int16_t>(5, 1));
    EXPECT_EQ(out->underruns(), 1u);
    EXPECT_EQ(sink.underruns(), 1u);
}

TEST(DeviceAudioOut, ADeviceThatDoesNotOpenStaysSilentAndSaysWhyOnce) {
    // The setting is written before the output is made and opened, so the device asked for is the
    // one that does not exist.
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "corvane-no-such-device");
    auto out = MakeAudioOut();
    ASSERT_FALSE(out->open(25000));
    EXPECT_NE(out->error().find("corvane-no-such-device"), std::string::npos) << out->error();
    EXPECT_FALSE(out->open(25000)) << "not asked again";
    const auto begin = std::chrono::steady_clock::now();
    // 100 blocks of 2500 samples at 25000 a second make 10 s. Finishing within 5 s shows that
    // writes and drain do not wait for playing time.
    for (int i = 0; i < 100; ++i) out->write(std::vector<std::int16_t>(2500, 1));  // 10 s, were it played
    out->drain();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5)) << "a silent output never waits";
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "");
}

TEST(ScopedAudioOut, PutsItsMakerInPlaceForItsLifetime) {
    TempFolder folder;
    WavFileSink sink(folder.path());
    {
        ScopedAudioOut scoped(sink.maker());
        // The output is a temporary, so its stream is closed at the end of this statement, while
        // the maker is still in place.
        MakeAudioOut()->open(8000);
    }
    // A device name that does not open keeps this part from depending on the machine's sound. The
    // sink must still have just the one stream from the block above.
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "corvane-no-such-device");
    MakeAudioOut()->open(8000);  // the device's again: no file
    orv::registry::Profile().writeString(kSoundSection, kAudioDeviceEntry, "");
    EXPECT_EQ(sink.streams().size(), 1u);
}

}  // namespace
