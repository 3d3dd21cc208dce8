// The program's tone sink: a queue of tones played on a thread of its own
// through ALSA's default device. The thread runs while there is something to
// play and ends when the queue is empty; the device is opened at the first
// tone and kept. When it cannot be opened the sink stays silent for good.
#include <alsa/asoundlib.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "platform/sound/tone.h"

namespace orv::sound {
namespace {

constexpr unsigned kRate = 44100;
constexpr double kAmplitude = 0.3 * 32767;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

class AlsaToneSink : public ToneSink {
public:
    ~AlsaToneSink() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        if (worker_.joinable()) worker_.join();
        if (pcm_) snd_pcm_close(pcm_);
    }

    void play(std::span<const Tone> tones) override {
        std::lock_guard lock(mutex_);
        if (stop_ || silent_) return;
        queue_.insert(queue_.end(), tones.begin(), tones.end());
        if (running_ || queue_.empty()) return;
        if (worker_.joinable()) worker_.join();  // it has ended: it cleared running_ last
        running_ = true;
        worker_ = std::thread(&AlsaToneSink::run, this);
    }

private:
    bool open() {
        if (pcm_) return true;
        snd_lib_error_set_handler(&Quiet);
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return false;
        }
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 100000) < 0) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return false;
        }
        return true;
    }

    void write(const Tone& tone) {
        const auto frames = static_cast<std::size_t>(std::max(0, tone.ms)) * kRate / 1000;
        std::vector<std::int16_t> samples(frames);
        const double step = 2 * M_PI * tone.hz / kRate;
        for (std::size_t i = 0; i < frames; ++i)
            samples[i] = static_cast<std::int16_t>(kAmplitude * std::sin(step * static_cast<double>(i)));
        std::size_t done = 0;
        while (done < frames) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
            }
            const auto chunk = std::min<std::size_t>(frames - done, kRate / 50);
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples.data() + done, chunk);
            if (n < 0) n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
            if (n < 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    void run() {
        const bool opened = open();
        bool drained = false;
        for (;;) {
            Tone tone;
            {
                std::lock_guard lock(mutex_);
                if (!opened) silent_ = true;
                const bool idle = queue_.empty();
                if (stop_ || silent_ || (idle && drained)) {
                    queue_.clear();
                    running_ = false;
                    return;
                }
                if (!idle) {
                    tone = queue_.front();
                    queue_.pop_front();
                }
                drained = idle;
            }
            if (drained) {
                snd_pcm_drain(pcm_);  // then one more look at the queue
                snd_pcm_prepare(pcm_);
            } else
                write(tone);
        }
    }

    std::mutex mutex_;
    std::deque<Tone> queue_;
    std::thread worker_;
    snd_pcm_t* pcm_ = nullptr;  // touched by the worker only, and by the destructor after it ended
    bool running_ = false;
    bool silent_ = false;
    bool stop_ = false;
};

struct Current {
    std::mutex mutex;
    std::shared_ptr<ToneSink> sink;
    std::shared_ptr<ToneSink> device;
};

Current& current() {
    static Current c;
    return c;
}

}  // namespace

std::shared_ptr<ToneSink> CurrentToneSink() {
    Current& c = current();
    std::lock_guard lock(c.mutex);
    if (c.sink) return c.sink;
    if (!c.device) c.device = std::make_shared<AlsaToneSink>();
    return c.device;
}

std::shared_ptr<ToneSink> SetToneSink(std::shared_ptr<ToneSink> sink) {
    Current& c = current();
    std::lock_guard lock(c.mutex);
    std::swap(c.sink, sink);
    return sink;
}

}  // namespace orv::sound
