#pragma once
// Sound for the components that play samples (the channel listener, speech,
// the sound alarm): a stream of 16-bit mono PCM at the rate its user gives,
// held in two buffers of 0.1 s, so that a write waits while both are full.
//
// The program's output plays through ALSA on the device the setting
// "Sound"/"AudioDevice" names ("default" when it is not set). A device that
// does not open leaves the output silent for good: open says so once with
// its reason (error()), later opens answer false without trying again, and
// writes take their samples and drop them at once, so no caller ever waits on
// a missing sound card. Tests and CI put a WAV-file sink in place
// (WavFileSink with ScopedAudioOut): every stream opened then becomes a WAV
// file of its own, read back by the test.
//
// An output belongs to the thread that writes to it; only interrupt() may be
// called from another thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::sound {

// The setting that names the ALSA device.
inline constexpr const char* kSoundSection = "Sound";
inline constexpr const char* kAudioDeviceEntry = "AudioDevice";
inline constexpr const char* kDefaultAudioDevice = "default";

// One buffer holds this much sound; an output holds two.
inline constexpr double kBufferSeconds = 0.1;
// The rates a stream may have.
inline constexpr int kMinRate = 1;
inline constexpr int kMaxRate = 384000;

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Starts a stream at rate samples a second; a stream still open ends
    // first, what it had not played yet dropped. False when the output is
    // silent (the device did not open, or the rate is out of range): error()
    // says why, and writes drop their samples.
    virtual bool open(int rate) = 0;
    // Queues the samples behind what is still to play; waits while both
    // buffers are full. Returns at once when silent or interrupted.
    virtual void write(std::span<const std::int16_t> samples) = 0;
    // Waits until what is queued has played (at once when interrupted).
    virtual void drain() = 0;
    // Drops what is queued, at once, and takes writes again after an interrupt.
    virtual void reset() = 0;
    // Ends the stream (what is queued dropped).
    virtual void close() = 0;
    // From any thread: the write or drain under way, and every one after it,
    // returns at once, dropping its samples, until the next open or reset.
    virtual void interrupt() = 0;
    // How often the stream ran dry while it was written (a pause of the
    // writer counts too).
    virtual std::uint64_t underruns() const = 0;
    // Why the last open failed; empty when it did not.
    virtual std::string error() const = 0;
};

// A new output of the kind in place: the device's, unless a test put a maker in place.
std::unique_ptr<AudioOut> MakeAudioOut();

// Makes the outputs MakeAudioOut gives.
using AudioOutMaker = std::function<std::unique_ptr<AudioOut>()>;
// Puts a maker in place (an empty one brings back the device's) and returns
// the one it replaced.
AudioOutMaker SetAudioOutMaker(AudioOutMaker maker);

// Puts a maker in place for as long as it lives.
class ScopedAudioOut {
public:
    explicit ScopedAudioOut(AudioOutMaker maker) : previous_(SetAudioOutMaker(std::move(maker))) {}
    ~ScopedAudioOut() { SetAudioOutMaker(std::move(previous_)); }
    ScopedAudioOut(const ScopedAudioOut&) = delete;
    ScopedAudioOut& operator=(const ScopedAudioOut&) = delete;

private:
    AudioOutMaker previous_;
};

// ---- WAV files ------------------------------------------------------------------------

// Samples as a WAV file holds them, turned into 16-bit mono (the channels
// averaged, 8-, 24- and 32-bit integers and 32-bit floats scaled).
struct WavSound {
    int rate = 0;
    int channels = 0;       // as the file had them
    int bitsPerSample = 0;  // as the file had them
    std::vector<std::int16_t> samples;
};

// The largest WAV file read.
inline constexpr std::uint64_t kMaxWavBytes = 64ull << 20;

// The sound of a WAV file's bytes: a RIFF "WAVE" with a "fmt " chunk of PCM
// (format 1, or the extensible format with a PCM or float subformat) or
// 32-bit float (format 3), 1 to 16 channels, a rate in [kMinRate, kMaxRate],
// and a "data" chunk that the bytes hold whole. Nothing when the header says
// anything else; error then says what.
std::optional<WavSound> ParseWav(std::string_view bytes, std::string* error = nullptr);

// The 44-byte header of a 16-bit mono PCM file of that many samples.
std::string WavHeader(int rate, std::uint32_t samples);

// A sink that writes every stream opened through its maker into a WAV file
// of its own in a folder: "1.wav", "2.wav", ... in the order of the opens.
// A file's header is right after every write, so a file reads back whole
// while it grows. Unpaced, writes never wait; paced, the sink plays like a
// device, in real time with two buffers: a write waits while both are full,
// and a write that comes after what was queued has played counts an underrun.
class WavFileSink {
public:
    struct Stream {
        std::filesystem::path file;
        int rate = 0;
        std::size_t writes = 0;   // the writes that brought samples
        std::size_t samples = 0;
        bool open = false;
    };

    explicit WavFileSink(std::filesystem::path folder, bool paced = false);
    ~WavFileSink();
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    // Makes the outputs that write here (for ScopedAudioOut).
    AudioOutMaker maker();
    // The streams so far, in the order of their opens.
    std::vector<Stream> streams() const;
    // The writes that brought samples, over every stream.
    std::size_t writes() const;
    std::uint64_t underruns() const;
    const std::filesystem::path& folder() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orv::sound
