#include "framework/ticks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>

#include "platform/win/clock.h"
#include "platform/win/postbatch.h"
#include "platform/win/window.h"

namespace orv::ticks {

std::uint32_t tickCount() { return static_cast<std::uint32_t>(orv::win::Clock::nowMs()); }

// ---- the pacing thread ---------------------------------------------------------------------

namespace {

// The first deadline of an interval after the tick count now.
std::uint32_t nextOnGrid(std::uint32_t now, std::uint32_t interval) { return now - now % interval + interval; }

}  // namespace

// Serves every tick list of the process from one thread. Deadlines lie on
// multiples of each list's interval, so the module lists of all libraries
// (20 ms each) come due at the same moment and their windows go to the UI
// thread as one batch. The thread runs while some list is served and is
// joined when the framework goes.
class Pacer {
public:
    static Pacer& instance() {
        // Never destroyed: lists end in their libraries' teardown, which may
        // come after this library's static objects are gone.
        static auto* pacer = new Pacer;
        return *pacer;
    }

    void attach(TickThread* list) {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        {
            std::lock_guard listLock(list->mutex_);
            if (list->ended_ || !list->running_) return;
            list->due_ = nextOnGrid(tickCount(), list->interval_);
        }
        lists_.push_back(list);
        if (!threadRunning_) {
            // A thread that found nothing to serve has decided to end: wait for it.
            if (thread_.joinable()) thread_.join();
            threadRunning_ = true;
            thread_ = std::thread(&Pacer::run, this);
        }
        wake_.notify_all();
    }

    // After this returns no pass of the list runs.
    void detach(TickThread* list) {
        std::lock_guard lock(mutex_);
        std::erase(lists_, list);
        wake_.notify_all();
    }

    // A list has become empty: it is let go at the thread's next look.
    void poke() { wake_.notify_all(); }

    // Ends the thread for good (the framework goes).
    void stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            for (TickThread* list : lists_) {
                std::lock_guard listLock(list->mutex_);
                list->running_ = false;
            }
            lists_.clear();
            thread = std::move(thread_);
            wake_.notify_all();
        }
        if (thread.joinable()) thread.join();
    }

private:
    // Lets go of the lists that are empty or ended; true when one is left.
    bool dropIdleLists() {
        std::erase_if(lists_, [](TickThread* list) {
            std::lock_guard listLock(list->mutex_);
            if (!list->windows_.empty() && !list->ended_) return false;
            list->running_ = false;
            return true;
        });
        return !lists_.empty();
    }

    void run() {
        std::vector<orv::win::PostedItem> batch;
        std::unique_lock lock(mutex_);
        while (!stopped_ && dropIdleLists()) {
            using namespace std::chrono;
            const bool manual = orv::win::Clock::isManual();
            // The tick count of the steady clock, read once with what lies
            // inside its current millisecond.
            const auto real = floor<milliseconds>(steady_clock::now().time_since_epoch());
            const std::uint32_t now = manual ? tickCount() : static_cast<std::uint32_t>(real.count());
            std::int32_t until = INT32_MAX;
            for (const TickThread* list : lists_)
                until = std::min(until, static_cast<std::int32_t>(list->due_ - now));
            if (until > 0) {
                // To the deadline's own millisecond: a wait of whole
                // milliseconds from a moment already inside one would come
                // late by a growing fraction and fall back once a millisecond.
                if (manual) wake_.wait_for(lock, milliseconds(until));
                else wake_.wait_until(lock, steady_clock::time_point(real + milliseconds(until)));
                for (TickThread* list : lists_) {
                    std::lock_guard listLock(list->mutex_);
                    ++list->wakeups_;
                }
                continue;
            }
            // One batch for every list that is due.
            batch.clear();
            std::vector<TickThread*> served;
            for (TickThread* list : lists_) {
                if (static_cast<std::int32_t>(now - list->due_) < 0) continue;
                list->due_ += list->interval_;
                // A whole interval late: one pass, and the deadlines go on from now.
                if (static_cast<std::int32_t>(now - list->due_) >= 0) list->due_ = nextOnGrid(now, list->interval_);
                std::lock_guard listLock(list->mutex_);
                for (const HWND w : list->windows_)
                    if (w) batch.push_back({w, list->message_, static_cast<orv::win::WPARAM>(w), 0});
                served.push_back(list);
            }
            std::erase_if(batch, [](const orv::win::PostedItem& item) { return !orv::win::IsWindow(item.hwnd); });
            if (!batch.empty()) orv::win::PostMessages(batch);
            for (TickThread* list : served) {
                std::lock_guard listLock(list->mutex_);
                ++list->passes_;  // counted once its messages are queued
            }
        }
        threadRunning_ = false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TickThread*> lists_;
    std::thread thread_;
    bool threadRunning_ = false;
    bool stopped_ = false;
};

// ---- TickThread -------------------------------------------------------------------------

TickThread::TickThread(UINT message, std::uint32_t intervalMs) : message_(message), interval_(intervalMs ? intervalMs : 1) {}

TickThread::~TickThread() { end(); }

void TickThread::add(HWND window) {
    {
        std::lock_guard lock(mutex_);
        windows_.push_back(window);
        if (running_ || ended_) return;
        running_ = true;
        ++started_;
    }
    Pacer::instance().attach(this);
}

void TickThread::remove(HWND window) {
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        std::erase(windows_, window);
        empty = windows_.empty();
    }
    if (empty) Pacer::instance().poke();
}

void TickThread::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        windows_.clear();
        running_ = false;
    }
    Pacer::instance().detach(this);
}

std::vector<HWND> TickThread::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}
bool TickThread::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}
std::uint64_t TickThread::threadsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}
std::uint64_t TickThread::passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
}
std::uint64_t TickThread::wakeups() const {
    std::lock_guard lock(mutex_);
    return wakeups_;
}

// ---- SoftTimerThread ---------------------------------------------------------------------

SoftTimerThread::SoftTimerThread(std::uint32_t sleepMs, bool valuesAfterUpdate)
    : sleep_(sleepMs), after_(valuesAfterUpdate) {}

SoftTimerThread::~SoftTimerThread() { end(); }

void SoftTimerThread::configure(std::uint32_t sleepMs, bool valuesAfterUpdate) {
    std::lock_guard lock(mutex_);
    sleep_ = sleepMs;
    after_ = valuesAfterUpdate;
}

void SoftTimerThread::add(HWND window, std::uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    timers_.push_back({window, periodMs, tickCount(), 0, 0});
    if (running_ || ended_) return;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    ++started_;
    thread_ = std::thread(&SoftTimerThread::run, this, tickCount());
}

void SoftTimerThread::remove(HWND window) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [window](const timersInfoS& t) { return t.window == window; });
    if (timers_.empty()) wake_.notify_all();
}

void SoftTimerThread::end() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        timers_.clear();
        thread = std::move(thread_);
        wake_.notify_all();
    }
    if (thread.joinable()) thread.join();
}

void SoftTimerThread::run(std::uint32_t start) {
    std::vector<orv::win::PostedItem> batch;
    std::unique_lock lock(mutex_);
    while (!timers_.empty() && !ended_) {
        wake_.wait_for(lock, std::chrono::milliseconds(sleep_), [this] { return timers_.empty() || ended_; });
        if (timers_.empty() || ended_) break;
        ++wakeups_;
        const std::uint32_t now = tickCount();
        if (now - start <= 5) continue;
        start = now;
        batch.clear();
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            timersInfoS& t = timers_[i];
            if (!t.window || now - t.last < t.period) continue;
            const timersInfoS before = t;
            t.last = now;
            t.accumulated = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.accumulated) + t.period);
            t.toggle ^= 1;
            const timersInfoS& sent = after_ ? t : before;
            batch.push_back({t.window, orv::proto::WM_ORV_SOFT_TIMER, static_cast<orv::win::WPARAM>(sent.toggle),
                             static_cast<orv::win::LPARAM>(sent.accumulated)});
        }
        // Queued before the lock is let go: whoever sees an entry's new
        // values (timers()) may rely on its message being queued already.
        std::erase_if(batch, [](const orv::win::PostedItem& item) { return !orv::win::IsWindow(item.hwnd); });
        if (!batch.empty()) orv::win::PostMessages(batch);
        ++passes_;
    }
    running_ = false;
}

std::vector<timersInfoS> SoftTimerThread::timers() const {
    std::lock_guard lock(mutex_);
    return timers_;
}
bool SoftTimerThread::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}
std::uint64_t SoftTimerThread::threadsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}
std::uint64_t SoftTimerThread::passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
}
std::uint64_t SoftTimerThread::wakeups() const {
    std::lock_guard lock(mutex_);
    return wakeups_;
}

// ---- the libraries' threads ---------------------------------------------------------------

namespace {

struct Registry {
    std::mutex mutex;
    std::map<const ModuleState*, std::shared_ptr<ModuleTicks>> modules;
};

Registry& registry() {
    // Never destroyed: libraries end their threads in their own teardown,
    // which may come after this library's static objects are gone.
    static auto* r = new Registry;
    return *r;
}

// Ends whatever still runs when the framework itself goes. Made with the
// first threads, so it runs before the window layer's objects they post through are gone.
struct FrameworkTeardown {
    ~FrameworkTeardown() {
        std::map<const ModuleState*, std::shared_ptr<ModuleTicks>> all;
        {
            std::lock_guard lock(registry().mutex);
            all.swap(registry().modules);
        }
        for (auto& [module, ticks] : all) ticks->end();
        Pacer::instance().stop();
    }
};

}  // namespace

std::shared_ptr<ModuleTicks> ticksOf(ModuleState& module) {
    static FrameworkTeardown teardown;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.modules[&module];
    if (!slot) slot = std::make_shared<ModuleTicks>();
    return slot;
}

void EndModuleTicks(ModuleState& module) {
    std::shared_ptr<ModuleTicks> ticks;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.modules.find(&module);
        if (it == r.modules.end()) return;
        ticks = std::move(it->second);
        r.modules.erase(it);
    }
    ticks->end();
}

namespace detail {

void registerTickWindow(ModuleState& module, HWND window) { ticksOf(module)->serverPoll.add(window); }

void addSoftTimer(ModuleState& module, HWND window, std::uint32_t period) {
    ticksOf(module)->softTimers.add(window, period);
}

}  // namespace detail

}  // namespace orv::ticks

void UnregisterTickWindow(ModuleState& module, orv::win::HWND window) {
    orv::ticks::ticksOf(module)->serverPoll.remove(window);
}

void RemoveSoftTimer(ModuleState& module, orv::win::HWND window) {
    orv::ticks::ticksOf(module)->softTimers.remove(window);
}
