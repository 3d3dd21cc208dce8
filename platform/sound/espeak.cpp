// The speaker on espeak-ng: synchronous synthesis whose samples the
// synthesiser hands to a callback, which writes them to the thread's output
// and cuts the synthesis off when the text's owner stops.
#include <espeak-ng/speak_lib.h>

#include <algorithm>

#include "platform/sound/audio.h"
#include "platform/sound/speech.h"

namespace orv::sound {

namespace {

// The length of the UTF-8 sequence that starts the text, or 0 when it starts
// with no valid one (overlong forms, surrogates and values past U+10FFFF are
// not valid).
std::size_t SequenceLength(std::string_view s) {
    // Plain char may be signed, so bytes are compared as unsigned. The text must not be empty,
    // because the first byte is read unchecked.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    char32_t v = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x416.
        v = (v << 6) | (b(i) & 0x3F);
    }
    // Two-byte forms need no overlong check, as leads C0 and C1 were refused above. E0 80 80
    // decodes to 0 and is refused here.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    return n;
}

// What the synthesis under way on this thread writes to and listens to.
struct Utterance {
    AudioOut* out = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};
// Set by SpeakOne only around espeak_Synth, which in synchronous mode calls back on the calling
// thread.
thread_local Utterance* t_utterance = nullptr;

// Returning 1 ends the synthesis, 0 lets it go on. The flag is read again after the write because
// a cancel may arrive while that waits for room.
int OnSamples(short* wav, int count, espeak_EVENT*) {
    Utterance* u = t_utterance;
    if (!u) return 1;
    if (u->cancel->load()) return 1;
    if (wav && count > 0) u->out->write(std::span<const std::int16_t>(wav, std::size_t(count)));
    return u->cancel->load() ? 1 : 0;
}

}  // namespace

// Bad bytes are skipped one at a time, so reading resumes at the next valid sequence: E2 82
// followed by x counts two skipped and keeps the x.
SpeakableText MakeSpeakable(std::string_view raw) {
    SpeakableText out;
    out.text.reserve(std::min(raw.size(), kMaxSpokenBytes));
    std::size_t at = 0;
    while (at < raw.size()) {
        const std::size_t n = SequenceLength(raw.substr(at));
        if (n == 0 || raw[at] == '\0') {  // a zero byte would end the text for the synthesiser
            ++out.skipped;
            ++at;
            continue;
        }
        // A character is kept whole or not at all, and the first that does not fit ends the text
        // even if a shorter one follows.
        if (out.text.size() + n > kMaxSpokenBytes) {
            out.cut = true;
            break;
        }
        out.text.append(raw.substr(at, n));
        at += n;
    }
    return out;
}

// The languages form the outer loop, so an earlier language wins over an earlier place in the
// list. Only the part after the last slash is compared: "gmw/en" matches "en". Gives -1 when
// nothing matches.
int DefaultVoice(const std::vector<Voice>& voices) {
    for (const char* language : kDefaultVoiceLanguages)
        for (std::size_t i = 0; i < voices.size(); ++i) {
            const std::string& id = voices[i].identifier;
            const std::size_t slash = id.rfind('/');
            if (id.substr(slash == std::string::npos ? 0 : slash + 1) == language) return static_cast<int>(i);
        }
    return -1;
}

Speaker& Speaker::instance() {
    static Speaker speaker;
    return speaker;
}

// The thread is joined without the lock, which Run needs in order to leave its wait and finish.
Speaker::~Speaker() {
    std::unique_lock lock(mutex_);
    for (auto& [id, owner] : owners_) owner.running = false;
    cancel_ = true;
    if (out_) out_->interrupt();
    quit_ = true;
    wake_.notify_all();
    std::thread t = std::move(thread_);
    lock.unlock();
    if (t.joinable()) t.join();
}

// Call with mutex_ held. The engine is started once at most; after a failure later calls just
// answer false.
bool Speaker::EnsureEngine() {
    if (engineTried_) return engineRate_ > 0;
    engineTried_ = true;
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) return false;
    espeak_SetSynthCallback(&OnSamples);
    engineRate_ = rate;
    return true;
}

// While the thread exists the synthesiser belongs to it, so the list read earlier is returned,
// even when a reread is asked for.
std::vector<Voice> Speaker::voices(bool reread) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || !EnsureEngine()) return voices_;
    if (reread || voices_.empty()) {
        voices_.clear();
        if (const espeak_VOICE** list = espeak_ListVoices(nullptr))
            for (std::size_t i = 0; list[i]; ++i)
                voices_.push_back({list[i]->name ? list[i]->name : "", list[i]->identifier ? list[i]->identifier : ""});
    }
    return voices_;
}

// Texts are accepted before start too and wait in the queue. The serial is shared by all owners
// and fixes the speaking order between them.
bool Speaker::say(int owner, SpeakableText text) {
    std::lock_guard lock(mutex_);
    Owner& o = owners_[owner];
    if (o.queue.size() >= kMaxQueuedTexts) return false;
    o.queue.push_back({++serial_, std::move(text.text)});
    wake_.notify_all();
    return true;
}

void Speaker::setVoice(int owner, std::string identifier) {
    std::lock_guard lock(mutex_);
    owners_[owner].voice = std::move(identifier);
}

void Speaker::start(int owner, Report report) {
    std::lock_guard lock(mutex_);
    Owner& o = owners_[owner];
    o.running = true;
    o.report = std::move(report);
    if (!thread_.joinable()) {
        EnsureEngine();  // here, before the thread owns the synthesiser
        quit_ = false;
        audioReported_ = false;  // told once a run
        thread_ = std::thread(&Speaker::Run, this);
    }
    wake_.notify_all();
}

std::size_t Speaker::stop(int owner) {
    std::unique_lock lock(mutex_);
    const auto it = owners_.find(owner);
    if (it == owners_.end()) return 0;
    // Cleared before the cancel, so that Run does not pick this owner's next text once the current
    // one breaks off.
    it->second.running = false;
    if (speakingOwner_ == owner) {
        // Set before the interrupt: if the worker is just opening the output, which clears the
        // interrupt, the first sample callback still sees the cancel.
        cancel_ = true;
        if (out_) out_->interrupt();
        wake_.wait(lock, [&] { return speakingOwner_ != owner; });
    }
    // The text being spoken is not counted, since Run took it off the queue before speaking.
    const std::size_t dropped = it->second.queue.size();
    it->second.queue.clear();
    if (!AnyRunning() && thread_.joinable()) {
        quit_ = true;
        wake_.notify_all();
        std::thread t = std::move(thread_);
        lock.unlock();
        t.join();
    }
    return dropped;
}

void Speaker::forget(int owner) {
    stop(owner);
    std::lock_guard lock(mutex_);
    owners_.erase(owner);
}

std::size_t Speaker::queued(int owner) const {
    std::lock_guard lock(mutex_);
    const auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : it->second.queue.size();
}

// True while the thread exists, even when it is idle and waiting for a text.
bool Speaker::speaking() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

bool Speaker::AnyRunning() const {
    return std::any_of(owners_.begin(), owners_.end(), [](const auto& o) { return o.second.running; });
}

void Speaker::Run() {
    const std::unique_ptr<AudioOut> out = MakeAudioOut();
    std::unique_lock lock(mutex_);
    out_ = out.get();
    for (;;) {
        Owner* next = nullptr;
        int nextId = 0;
        wake_.wait(lock, [&] {
            // Chosen afresh at each wake-up, because the queues may have changed while the wait
            // had released the lock. The lowest serial wins: with 3 and 5 queued for one owner and
            // 4 for another, the order is 3, 4, 5.
            next = nullptr;
            if (quit_) return true;
            for (auto& [id, o] : owners_)
                if (o.running && !o.queue.empty() && (!next || o.queue.front().serial < next->queue.front().serial)) {
                    next = &o;
                    nextId = id;
                }
            return next != nullptr;
        });
        if (quit_) break;
        // Text, voice and report are copied out under the lock, as the owner's entry may change or
        // be erased while the text is spoken.
        const std::string text = std::move(next->queue.front().text);
        next->queue.erase(next->queue.begin());
        const std::string voice = next->voice;
        const Report report = next->report;
        speakingOwner_ = nextId;
        // Reset together with speakingOwner_ under the lock, so a stop that comes after the unlock
        // is not overwritten.
        cancel_ = false;
        lock.unlock();
        SpeakOne(text, voice, *out, report);
        lock.lock();
        speakingOwner_ = 0;
        wake_.notify_all();
    }
    // Cleared under the lock, which is released before the output is destroyed, so stop cannot
    // interrupt a dead object.
    out_ = nullptr;
}

void Speaker::SpeakOne(const std::string& text, const std::string& voice, AudioOut& out, const Report& report) {
    if (engineRate_ <= 0) {
        if (!audioReported_ && report) report("синтезатор речи espeak-ng не запускается: текст не произнесён");
        audioReported_ = true;
        return;
    }
    if (!out.open(engineRate_)) {
        if (!audioReported_ && report) report(out.error() + ": речь не слышна");
        audioReported_ = true;
        return;
    }
    // The voice asked for, else the default one.
    if (voice.empty() || voice != currentVoice_) {
        bool set = !voice.empty() && espeak_SetVoiceByName(voice.c_str()) == EE_OK;
        for (const char* fallback : kDefaultVoiceLanguages)
            if (!set && espeak_SetVoiceByName(fallback) == EE_OK) set = true;
        // Remembers the name asked for even if a fallback was set, so an unknown voice is not
        // looked up again for each text.
        currentVoice_ = voice;
    }
    Utterance u{&out, &cancel_};
    t_utterance = &u;
    // The size counts the terminating zero. The call returns when the synthesis has ended, so u
    // may live on this stack frame.
    const espeak_ERROR rc = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                         nullptr, nullptr);
    t_utterance = nullptr;
    if (cancel_) {
        espeak_Cancel();
        out.reset();
    } else {
        if (rc != EE_OK && report) report("синтезатор речи не произнёс текст (код " + std::to_string(int(rc)) + ")");
        // A cancel that arrives after the check above still cuts this wait short, through the
        // interrupt.
        out.drain();
    }
    out.close();
}

}  // namespace orv::sound
