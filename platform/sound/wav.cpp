// WAV files: reading one's sound with its header checked, and the sink that
// writes streams into files of their own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>

#include "platform/sound/audio.h"

namespace orv::sound {

namespace {

// Reads four bytes low byte first; 40 1F 00 00 gives 8000. Each byte passes through uint8_t, since
// a negative char would otherwise spread its sign over the higher bits. The caller must have
// checked that at + 3 lies inside the view.
std::uint32_t U32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t U16(std::string_view b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& out, std::uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

// Stores the reason if the caller asked for one; a null error is allowed.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// One sample of the frame's channel as a value in [-1, 1].
double SampleAt(const char* p, int bits, bool isFloat) {
    if (isFloat) {
        float f;
        // Copied, because a sample inside the file's bytes need not be aligned for a float.
        std::memcpy(&f, p, 4);
        // NaN and infinity become silence. A NaN would otherwise pass through the channel sum and
        // the clamp to the conversion to a 16-bit integer, where it has no defined result.
        return std::isfinite(f) ? std::clamp(double(f), -1.0, 1.0) : 0.0;
    }
    switch (bits) {
    // Eight-bit WAV samples are unsigned with silence at 128, unlike the wider ones, which are
    // signed.
    case 8: return (double(std::uint8_t(p[0])) - 128.0) / 128.0;
    case 16: return double(std::int16_t(std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8))) / 32768.0;
    case 24: {
        // The three bytes go into the upper part of a 32-bit number, and the shift back by 8
        // carries the sign down. 00 00 C0 becomes 0xC0000000, then -4194304, which over 8388608 is
        // -0.5.
        std::int32_t v = std::int32_t(std::uint32_t(std::uint8_t(p[0])) << 8 | std::uint32_t(std::uint8_t(p[1])) << 16 |
                                      std::uint32_t(std::uint8_t(p[2])) << 24) >> 8;
        return double(v) / 8388608.0;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return double(v) / 2147483648.0;
    }
    }
}

}  // namespace

// Walks the chunks from byte 12, passing over those it does not know. The format chunk is checked
// and remembered, and the first data chunk after it is converted and ends the walk. The length in
// the RIFF header is not compared with the file.
std::optional<WavSound> ParseWav(std::string_view b, std::string* error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        Fail(error, "не файл WAV (нет заголовка RIFF WAVE)");
        return std::nullopt;
    }
    bool haveFormat = false, isFloat = false;
    int channels = 0, bits = 0, rate = 0, blockAlign = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const std::uint64_t size = U32(b, at + 4);
        const std::size_t body = at + 8;
        // The loop condition guarantees body <= b.size(), so the subtraction cannot wrap. Past
        // this check the whole chunk lies inside the file, and the reads below need only compare
        // their offsets with size.
        if (size > b.size() - body) {
            Fail(error, "блок файла WAV длиннее самого файла");
            return std::nullopt;
        }
        if (id == "fmt ") {
            // The last basic field, the bits per sample, ends at byte 16 of the chunk.
            if (size < 16) {
                Fail(error, "блок формата файла WAV короче 16 байт");
                return std::nullopt;
            }
            std::uint16_t format = U16(b, body);
            channels = U16(b, body + 2);
            const std::uint32_t r = U32(b, body + 4);
            blockAlign = U16(b, body + 12);
            bits = U16(b, body + 14);
            if (format == 0xFFFE) {  // extensible: the subformat's first two bytes say what it is
                if (size < 40) {
                    Fail(error, "расширенный блок формата файла WAV короче 40 байт");
                    return std::nullopt;
                }
                format = U16(b, body + 24);
            }
            if (format == 3) {
                isFloat = true;
                if (bits != 32) {
                    Fail(error, "в файле WAV числа с плавающей точкой не 32-разрядные");
                    return std::nullopt;
                }
            } else if (format != 1) {
                Fail(error, "файл WAV не в формате PCM");
                return std::nullopt;
            } else if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                Fail(error, "разрядность отсчётов файла WAV не 8, 16, 24 или 32");
                return std::nullopt;
            }
            if (channels < 1 || channels > 16) {
                Fail(error, "число каналов файла WAV не от 1 до 16");
                return std::nullopt;
            }
            // Compared as unsigned before the conversion to int, so a huge value cannot turn
            // negative and pass the lower bound.
            if (r < std::uint32_t(kMinRate) || r > std::uint32_t(kMaxRate)) {
                Fail(error, "частота дискретизации файла WAV вне допустимого");
                return std::nullopt;
            }
            rate = int(r);
            // With the channels and bits checked above, this also makes blockAlign at least 1, so
            // the division into frames below cannot be by zero. Two channels of 16 bits must give
            // 4.
            if (blockAlign != channels * (bits / 8)) {
                Fail(error, "размер кадра файла WAV не согласован с каналами и разрядностью");
                return std::nullopt;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                Fail(error, "в файле WAV данные идут раньше формата");
                return std::nullopt;
            }
            WavSound sound{rate, channels, bits, {}};
            // Bytes after the last whole frame are left out: 7 bytes with frames of 2 give 3
            // frames.
            const std::size_t frames = std::size_t(size) / std::size_t(blockAlign);
            sound.samples.resize(frames);
            const int width = bits / 8;
            for (std::size_t f = 0; f < frames; ++f) {
                const char* frame = b.data() + body + f * std::size_t(blockAlign);
                double sum = 0;
                for (int c = 0; c < channels; ++c) sum += SampleAt(frame + c * width, bits, isFloat);
                // The average is scaled by 32768, so -1 gives exactly -32768, while +1 gives 32768
                // and is brought down to 32767 by the clamp.
                const double v = std::round(sum / channels * 32768.0);
                sound.samples[f] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
            }
            return sound;
        }
        // A chunk of 5 bytes is followed by one padding byte, so the next starts 6 after its body.
        // This may step just past the end, which the loop condition catches.
        at = body + std::size_t(size) + (size & 1);  // chunks are padded to an even length
    }
    Fail(error, haveFormat ? "в файле WAV нет данных" : "в файле WAV нет блока формата");
    return std::nullopt;
}

// Builds the 44-byte header of a mono 16-bit file. The RIFF length leaves out its own first 8
// bytes, hence 36 plus the data: 5000 samples give 10000 bytes of data and a RIFF length of 10036.
std::string WavHeader(int rate, std::uint32_t samples) {
    const std::uint32_t data = samples * 2;
    std::string h = "RIFF";
    PutU32(h, 36 + data);
    h += "WAVEfmt ";
    PutU32(h, 16);
    PutU16(h, 1);  // PCM
    PutU16(h, 1);  // mono
    PutU32(h, std::uint32_t(rate));
    PutU32(h, std::uint32_t(rate) * 2);
    PutU16(h, 2);
    PutU16(h, 16);
    h += "data";
    PutU32(h, data);
    return h;
}

// ---- the WAV-file sink ----------------------------------------------------------------------

struct WavFileSink::State {
    std::filesystem::path folder;
    bool paced = false;
    // Guards the stream list and the counters, which the sink's getters read while streams on
    // other threads change them.
    mutable std::mutex mutex;
    // Shared by all streams of the sink, so an interrupt of one wakes the waiting others too; each
    // then looks at its own flag and waits on.
    std::condition_variable wake;
    std::vector<Stream> streams;
    std::size_t writes = 0;
    std::uint64_t underruns = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Writes each opened stream to a numbered file and keeps its record in the shared state up to
// date. When paced, it also keeps a clock of what a device would have played by now and holds
// writes back accordingly.
class WavStream : public AudioOut {
public:
    explicit WavStream(std::shared_ptr<WavFileSink::State> state) : state_(std::move(state)) {}
    ~WavStream() override { close(); }

    bool open(int rate) override {
        // Must come before the lock below, because close takes the same mutex, which is not
        // recursive.
        close();
        interrupted_ = false;
        if (rate < kMinRate || rate > kMaxRate) {
            error_ = "частота " + std::to_string(rate) + " вне допустимого";
            return false;
        }
        std::lock_guard lock(state_->mutex);
        // The number is chosen under the lock, so streams opened at the same time get different
        // files. A failed open adds no record, and its number is used again.
        const auto file = state_->folder / (std::to_string(state_->streams.size() + 1) + ".wav");
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = "файл " + file.string() + " не создан: " + std::strerror(errno);
            return false;
        }
        error_.clear();
        rate_ = rate;
        samples_ = 0;
        queued_ = 0;
        started_ = false;
        // A place in the list, not a pointer, since the vector may move its elements when another
        // stream is added.
        index_ = state_->streams.size();
        state_->streams.push_back({file, rate, 0, 0, true});
        // A header for 0 samples makes the file readable as an empty sound before the first write.
        const std::string header = WavHeader(rate, 0);
        return ::pwrite(fd_, header.data(), header.size(), 0) == ssize_t(header.size());
    }

    void write(std::span<const std::int16_t> samples) override {
        if (fd_ < 0 || samples.empty() || interrupted_) return;
        // Pace takes and releases the mutex itself, so it has to run before the lock further down.
        // An interrupt during the wait drops the whole block.
        if (state_->paced && !Pace(samples.size())) return;
        const auto bytes = samples.size_bytes();
        // The samples go in before the header that counts them, so a reader of the growing file
        // does not find a length beyond its end. The place is computed: after 2500 samples the
        // next block starts at 44 + 5000 = 5044.
        if (::pwrite(fd_, samples.data(), bytes, off_t(44 + samples_ * 2)) != ssize_t(bytes)) return;
        samples_ += samples.size();
        const std::string header = WavHeader(rate_, std::uint32_t(samples_));
        (void)::pwrite(fd_, header.data(), header.size(), 0);
        std::lock_guard lock(state_->mutex);
        ++state_->writes;
        WavFileSink::Stream& s = state_->streams[index_];
        ++s.writes;
        s.samples = samples_;
    }

    void drain() override {
        if (!state_->paced || fd_ < 0) return;
        std::unique_lock lock(state_->mutex);
        // Waits for the time the queued samples still need, or less when an interrupt arrives.
        state_->wake.wait_until(lock, Clock::now() + Queued(Clock::now()), [this] { return interrupted_.load(); });
        queued_ = 0;
        // With the clock stopped, a pause before the next write is not counted as an underrun.
        started_ = false;
    }

    void reset() override {
        queued_ = 0;
        started_ = false;
        interrupted_ = false;
    }

    void close() override {
        // Makes a second close harmless, as when the destructor runs after an explicit one.
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        std::lock_guard lock(state_->mutex);
        state_->streams[index_].open = false;
    }

    void interrupt() override {
        interrupted_ = true;
        // A waiting writer holds this mutex from its look at the flag until it sleeps. Taking it
        // after setting the flag keeps the notification from falling in between and being missed.
        std::lock_guard lock(state_->mutex);
        state_->wake.notify_all();
    }

    std::uint64_t underruns() const override { return underruns_; }
    std::string error() const override { return error_; }

private:
    // What is still to play at t, as a duration.
    Clock::duration Queued(Clock::time_point t) const {
        if (!started_) return {};
        // Playing is only reckoned from the time passed: with 300 samples queued at 1000 a second,
        // after 0.1 s 100 have played and 200 are left, which is 0.2 s.
        const double played = std::chrono::duration<double>(t - start_).count() * rate_;
        const double left = std::max(0.0, double(queued_) - played);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(left / rate_));
    }

    // Plays like a device: waits until n samples fit into the two buffers;
    // false when interrupted meanwhile.
    bool Pace(std::size_t n) {
        const auto capacity = std::size_t(2 * kBufferSeconds * rate_ + 0.5);
        std::unique_lock lock(state_->mutex);
        auto now = Clock::now();
        // The clock was running and everything queued has played, so a real device would have run
        // dry before this block.
        if (started_ && Queued(now) == Clock::duration::zero()) {
            ++underruns_;
            ++state_->underruns;
            started_ = false;
        }
        // The first block after an open, drain, reset or underrun starts the clock anew, so
        // silence before it does not count as played time.
        if (!started_) {
            start_ = now;
            queued_ = 0;
            started_ = true;
        }
        // Room for the block once what is queued beyond capacity - n has played.
        const double room = double(capacity) - double(std::min(n, capacity));
        for (;;) {
            if (interrupted_) return false;
            now = Clock::now();
            const double left = std::chrono::duration<double>(Queued(now)).count() * rate_;
            // For 200 samples of capacity and blocks of 100, room is 100: a third block finds 200
            // left and waits for 100 to play. A block larger than the capacity has room 0 and goes
            // in once the queue is empty.
            if (left <= room) break;
            const auto wait = std::chrono::duration<double>((left - room) / rate_);
            // The wait releases the mutex, so other streams and the getters go on meanwhile. The
            // added 100 microseconds make up for rounding down, which could end the wait just
            // short of the room needed.
            state_->wake.wait_for(lock, std::chrono::duration_cast<Clock::duration>(wait) + std::chrono::microseconds(100));
        }
        queued_ += n;
        return true;
    }

    std::shared_ptr<WavFileSink::State> state_;
    int fd_ = -1;
    int rate_ = 0;
    std::size_t samples_ = 0;
    std::size_t index_ = 0;
    std::string error_;
    // Atomic because interrupt sets it from another thread before taking the mutex, and write
    // reads it without the mutex.
    std::atomic<bool> interrupted_ = false;
    // The paced device: what was queued since it started playing at start_.
    bool started_ = false;
    Clock::time_point start_{};
    std::size_t queued_ = 0;
    std::uint64_t underruns_ = 0;
};

}  // namespace

WavFileSink::WavFileSink(std::filesystem::path folder, bool paced) : state_(std::make_shared<State>()) {
    state_->folder = std::move(folder);
    state_->paced = paced;
    std::error_code ec;
    // A failure is not reported here; it shows when a stream's open cannot create its file.
    std::filesystem::create_directories(state_->folder, ec);
}

WavFileSink::~WavFileSink() = default;

AudioOutMaker WavFileSink::maker() {
    // The maker and its streams share ownership of the state, so they may outlive the sink.
    return [state = state_]() -> std::unique_ptr<AudioOut> { return std::make_unique<WavStream>(state); };
}

std::vector<WavFileSink::Stream> WavFileSink::streams() const {
    // Returns a copy made under the lock, so the caller has a steady picture while streams go on
    // writing.
    std::lock_guard lock(state_->mutex);
    return state_->streams;
}

std::size_t WavFileSink::writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes;
}

std::uint64_t WavFileSink::underruns() const {
    std::lock_guard lock(state_->mutex);
    return state_->underruns;
}

// Needs no lock, as the folder is set in the constructor and not changed afterwards. The reference
// is good while the state lives.
const std::filesystem::path& WavFileSink::folder() const { return state_->folder; }

}  // namespace orv::sound
