#pragma once
// Speech: texts spoken by the espeak-ng synthesiser into the PCM output
// (audio.h). The synthesiser is one per process and not thread-safe, so one
// thread owns it while anything is spoken: the speaker's thread, started
// when the first owner starts speaking and ended (joined) when the last one
// stops. Its other calls (the voice list) are made only while that thread
// does not run.
//
// Owners (the components that speak) each have a queue of their own texts;
// the thread speaks the oldest text of any owner that runs, one at a time,
// each to its end before the next, every text in a stream of its own (open,
// the samples, drain). Texts queued while their owner does not run wait for
// its next start. A stop cuts off the owner's text being spoken at once
// (the synthesis cancelled, the output interrupted) and empties its queue.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv::sound {

class AudioOut;

struct Voice {
    std::string name;        // as the voice menu shows it ("Russian")
    std::string identifier;  // as the synthesiser takes it ("zle/ru")
};

// The voice a text is spoken with when its owner names none: the first of
// these languages that is installed (Russian, then English).
inline constexpr const char* kDefaultVoiceLanguages[] = {"ru", "en"};
// The place of that voice in the list; -1 when none of them is there.
int DefaultVoice(const std::vector<Voice>& voices);

// A text is spoken up to this many bytes.
inline constexpr std::size_t kMaxSpokenBytes = 64 * 1024;
// An owner's queue holds at most this many texts.
inline constexpr std::size_t kMaxQueuedTexts = 100;

// A text as it is spoken: bytes that are no UTF-8 skipped, then cut at a
// character's edge to kMaxSpokenBytes.
struct SpeakableText {
    std::string text;
    bool cut = false;
    std::size_t skipped = 0;  // bytes that were no UTF-8
};
SpeakableText MakeSpeakable(std::string_view raw);

class Speaker {
public:
    // What went wrong for an owner, told from the speaker's thread.
    using Report = std::function<void(const std::string&)>;

    static Speaker& instance();
    ~Speaker();
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // The installed voices in the synthesiser's order: read again when
    // reread is set and the thread does not run, else as read last. Empty
    // without a synthesiser.
    std::vector<Voice> voices(bool reread = false);

    // Queues the owner's text behind its others; false (the text dropped)
    // when the queue already holds kMaxQueuedTexts.
    bool say(int owner, SpeakableText text);
    // The voice of the owner's next texts: an identifier of voices(), or
    // empty for the default voice (Russian where it is installed).
    void setVoice(int owner, std::string identifier);
    // The owner's texts are spoken from now on; report hears its troubles.
    void start(int owner, Report report);
    // The owner's texts are spoken no more: the one being spoken is cut off,
    // the queue emptied (their number returned); with the last owner that ran,
    // the thread ends before this returns.
    std::size_t stop(int owner);
    // Stops the owner and forgets it.
    void forget(int owner);

    // For tests: the texts the owner has queued, and whether the thread runs.
    std::size_t queued(int owner) const;
    bool speaking() const;

private:
    Speaker() = default;

    struct Item {
        std::uint64_t serial = 0;
        std::string text;
    };
    struct Owner {
        bool running = false;
        std::vector<Item> queue;  // oldest first
        std::string voice;
        Report report;
    };

    bool EnsureEngine();  // the synthesiser initialised, on a thread where it may be
    void Run();
    void SpeakOne(const std::string& text, const std::string& voice, AudioOut& out, const Report& report);
    bool AnyRunning() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Owner> owners_;
    std::uint64_t serial_ = 0;
    std::thread thread_;
    bool quit_ = false;
    int speakingOwner_ = 0;
    AudioOut* out_ = nullptr;  // the thread's output, while it runs
    std::atomic<bool> cancel_ = false;

    // The synthesiser (touched by one thread at a time, as said above).
    bool engineTried_ = false;
    int engineRate_ = 0;
    std::string currentVoice_;
    std::vector<Voice> voices_;
    bool audioReported_ = false;
    friend struct SpeakerAccess;
};

}  // namespace orv::sound
