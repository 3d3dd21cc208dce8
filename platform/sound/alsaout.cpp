// The program's PCM output on ALSA: the device the settings name, opened
// without waiting for it, with two periods of 0.1 s. Writes wait for room a
// period at a time, looking every 10 ms whether they were interrupted.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/registry/store.h"
#include "platform/sound/audio.h"

namespace orv::sound {

namespace {

// Plays 16-bit mono samples on an ALSA device and hands out such outputs, or those of a maker put
// in place. An open configures the device, writes then fill its buffer, and drain waits for it to
// play out. A null handle means no stream, which turns write, drain, reset and close into no-ops.
// The interrupt flag is what another thread uses to break the waiting loops; open and reset clear
// it. The empty handler here keeps ALSA's own messages off stderr.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaAudioOut : public AudioOut {
public:
    ~AlsaAudioOut() override { close(); }

    bool open(int rate) override {
        close();
        interrupted_ = false;
        if (silent_) return false;  // the device did not open: it is not asked again
        // A rate out of range fails this open only: silent_ stays unset, so a later open with a
        // valid rate still tries the device.
        if (rate < kMinRate || rate > kMaxRate) {
            error_ = "частота " + std::to_string(rate) + " вне допустимого";
            return false;
        }
        const std::string device = registry::Profile().getString(kSoundSection, kAudioDeviceEntry, kDefaultAudioDevice);
        snd_lib_error_set_handler(&Quiet);
        // Non-blocking mode makes a busy device fail here at once, and makes a full buffer answer
        // -EAGAIN in write, which is what lets write notice an interrupt.
        int rc = snd_pcm_open(&pcm_, device.empty() ? kDefaultAudioDevice : device.c_str(), SND_PCM_STREAM_PLAYBACK,
                              SND_PCM_NONBLOCK);
        if (rc < 0) {
            pcm_ = nullptr;
            silent_ = true;
            error_ = "звуковое устройство \"" + device + "\" не открыто: " + snd_strerror(rc);
            return false;
        }
        if (const char* why = Configure(rate)) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            silent_ = true;
            error_ = "звуковое устройство \"" + device + "\" не принимает " + std::to_string(rate) + " Гц: " + why;
            return false;
        }
        error_.clear();
        return true;
    }

    void write(std::span<const std::int16_t> samples) override {
        std::size_t done = 0;
        while (pcm_ && done < samples.size() && !interrupted_) {
            // May take fewer samples than offered: with room for 8820 and 10000 given, done
            // becomes 8820 and the next calls offer the remaining 1180.
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples.data() + done, samples.size() - done);
            if (n == -EAGAIN) {
                snd_pcm_wait(pcm_, 10);
                continue;
            }
            // The device ran dry and accepts nothing until it is prepared again. done has not
            // moved, so the same samples are offered once more.
            if (n == -EPIPE) {
                ++underruns_;
                snd_pcm_prepare(pcm_);
                continue;
            }
            // A successful recovery leaves n negative, so nothing is counted and the loop retries.
            // A failed one closes the stream, and later writes drop their samples until the next
            // open.
            if (n < 0 && snd_pcm_recover(pcm_, int(n), 1) < 0) {
                close();
                return;
            }
            if (n > 0) done += std::size_t(n);
        }
    }

    void drain() override {
        if (!pcm_) return;
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);  // less than a period queued
        // An underrun also ends the loop, since the state is then no longer RUNNING: everything
        // queued has played.
        while (!interrupted_ && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reset();
    }

    void reset() override {
        interrupted_ = false;
        if (!pcm_) return;
        // Dropping leaves the stream stopped; without the prepare that follows it would refuse the
        // next write.
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }

    void close() override {
        if (!pcm_) return;
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    void interrupt() override { interrupted_ = true; }
    std::uint64_t underruns() const override { return underruns_; }
    std::string error() const override { return error_; }

private:
    // 16-bit mono at the rate (resampled by the device's plug when it must),
    // two periods of 0.1 s, playing once a period is in. Null, or what failed.
    const char* Configure(int rate) {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        unsigned exact = unsigned(rate);
        // At 44100 the period is 4410 frames and the buffer 8820. Rates below 10 would round down
        // to 0, hence the minimum of 1.
        snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(1, snd_pcm_uframes_t(rate * kBufferSeconds));
        snd_pcm_uframes_t buffer = 2 * period;
        if (snd_pcm_hw_params_any(pcm_, hw) < 0) return "нет параметров";
        if (snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return "нет доступа RW";
        if (snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16_LE) < 0) return "нет 16-разрядного формата";
        if (snd_pcm_hw_params_set_channels(pcm_, hw, 1) < 0) return "нет одного канала";
        snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
        if (snd_pcm_hw_params_set_rate_near(pcm_, hw, &exact, nullptr) < 0) return "нет такой частоты";
        if (snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer) < 0) return "нет такого буфера";
        if (snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr) < 0) return "нет такого периода";
        if (snd_pcm_hw_params(pcm_, hw) < 0) return "параметры не приняты";
        // The device may have settled on another period than the one asked for; the thresholds
        // below must use the real one.
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm_, sw) < 0) return "нет программных параметров";
        snd_pcm_sw_params_set_start_threshold(pcm_, sw, period);
        snd_pcm_sw_params_set_avail_min(pcm_, sw, period);
        if (snd_pcm_sw_params(pcm_, sw) < 0) return "программные параметры не приняты";
        return nullptr;
    }

    snd_pcm_t* pcm_ = nullptr;
    bool silent_ = false;
    std::string error_;
    std::atomic<bool> interrupted_ = false;
    // Counts over the life of the object; open and close do not reset it.
    std::uint64_t underruns_ = 0;
};

struct Makers {
    std::mutex mutex;
    AudioOutMaker maker;
};

Makers& makers() {
    static Makers m;
    return m;
}

}  // namespace

std::unique_ptr<AudioOut> MakeAudioOut() {
    AudioOutMaker maker;
    {
        // Only the copy is made under the lock, so a maker may itself call SetAudioOutMaker
        // without deadlock. A maker that returns null falls through to the device.
        std::lock_guard lock(makers().mutex);
        maker = makers().maker;
    }
    if (maker)
        if (auto out = maker()) return out;
    return std::make_unique<AlsaAudioOut>();
}

AudioOutMaker SetAudioOutMaker(AudioOutMaker maker) {
    std::lock_guard lock(makers().mutex);
    std::swap(makers().maker, maker);
    return maker;
}

}  // namespace orv::sound
