#pragma once
// Tones for the operator: a sink takes a sequence of tones and plays it
// without holding up the caller. The program's sink plays through ALSA's
// default device on a thread of its own, opening the device at the first tone
// and staying silent when no device opens; tests put a recording sink in its
// place.

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace orv::sound {

struct Tone {
    double hz = 0;
    int ms = 0;
    bool operator==(const Tone&) const = default;
};

class ToneSink {
public:
    virtual ~ToneSink() = default;
    // Queues the tones after what is still to play; returns at once.
    virtual void play(std::span<const Tone> tones) = 0;
};

// The sink tones go to now.
std::shared_ptr<ToneSink> CurrentToneSink();
// Puts a sink in place of the current one (null brings back the device's);
// returns the one it replaced.
std::shared_ptr<ToneSink> SetToneSink(std::shared_ptr<ToneSink> sink);

// Keeps every tone it is given, in order.
class RecordingToneSink : public ToneSink {
public:
    void play(std::span<const Tone> tones) override {
        std::lock_guard lock(mutex_);
        tones_.insert(tones_.end(), tones.begin(), tones.end());
    }
    std::vector<Tone> tones() const {
        std::lock_guard lock(mutex_);
        return tones_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Tone> tones_;
};

// Puts a sink in place for as long as it lives.
class ScopedToneSink {
public:
    explicit ScopedToneSink(std::shared_ptr<ToneSink> sink) : previous_(SetToneSink(std::move(sink))) {}
    ~ScopedToneSink() { SetToneSink(previous_); }
    ScopedToneSink(const ScopedToneSink&) = delete;
    ScopedToneSink& operator=(const ScopedToneSink&) = delete;

private:
    std::shared_ptr<ToneSink> previous_;
};

}  // namespace orv::sound
