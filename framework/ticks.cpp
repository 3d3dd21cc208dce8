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

    // A window's deadline was set: a thread asleep past it wakes up to look
    // at the deadlines again. Under the thread's lock, which it holds from
    // reading the lists until it sleeps, so no deadline set meanwhile is missed.
    void dueAt(std::uint32_t due) {
        std::lock_guard lock(mutex_);
        if (sleeping_ && (forever_ || static_cast<std::int32_t>(due - wakeAt_) < 0)) wake_.notify_all();
    }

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
            if (!list->entries_.empty() && !list->ended_) return false;
            list->running_ = false;
            return true;
        });
        return !lists_.empty();
    }

    void run() {
        std::vector<orv::win::PostedItem> batch;
        std::vector<TickThread*> served;
        std::unique_lock lock(mutex_);
        while (!stopped_ && dropIdleLists()) {
            using namespace std::chrono;
            const bool manual = orv::win::Clock::isManual();
            // The tick count of the steady clock, read once with what lies
            // inside its current millisecond.
            const auto real = floor<milliseconds>(steady_clock::now().time_since_epoch());
            const std::uint32_t now = manual ? tickCount() : static_cast<std::uint32_t>(real.count());
            // The earliest deadline of a window that wants ticks.
            bool paced = false;
            std::int32_t until = INT32_MAX;
            for (TickThread* list : lists_) {
                std::lock_guard listLock(list->mutex_);
                for (const TickThread::Entry& e : list->entries_) {
                    if (e.pace == kNoTicks) continue;
                    paced = true;
                    until = std::min(until, static_cast<std::int32_t>(e.due - now));
                }
            }
            if (!paced || until > 0) {
                // To the deadline's own millisecond: a wait of whole
                // milliseconds from a moment already inside one would come
                // late by a growing fraction and fall back once a millisecond.
                // No deadline: asleep until a window asks for ticks again.
                sleeping_ = true;
                forever_ = !paced;
                wakeAt_ = now + static_cast<std::uint32_t>(until);
                if (!paced) wake_.wait(lock);
                // The manual clock moves without telling: it is looked at
                // again after 20 ms of real time, whatever its deadline says
                // (a deadline in its milliseconds says nothing of real time).
                else if (manual) wake_.wait_for(lock, milliseconds(ModuleTicks::kServerPollInterval));
                else wake_.wait_until(lock, steady_clock::time_point(real + milliseconds(until)));
                sleeping_ = false;
                for (TickThread* list : lists_) {
                    std::lock_guard listLock(list->mutex_);
                    ++list->wakeups_;
                }
                continue;
            }
            // One batch for every window that is due, list by list in order.
            batch.clear();
            served.clear();
            for (TickThread* list : lists_) {
                std::lock_guard listLock(list->mutex_);
                bool due = false;
                for (TickThread::Entry& e : list->entries_) {
                    if (e.pace == kNoTicks || static_cast<std::int32_t>(now - e.due) < 0) continue;
                    e.due += e.pace;
                    // A whole pace late: one message, and the deadlines go on from now.
                    if (static_cast<std::int32_t>(now - e.due) >= 0) e.due = nextOnGrid(now, e.pace);
                    if (e.once) e.pace = kNoTicks;
                    if (e.window) batch.push_back({e.window, list->message_, static_cast<orv::win::WPARAM>(e.window), 0});
                    due = true;
                }
                if (due) served.push_back(list);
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
    // While the thread sleeps: until the tick count wakeAt_, or until woken.
    bool sleeping_ = false, forever_ = false;
    std::uint32_t wakeAt_ = 0;
};

// ---- TickThread -------------------------------------------------------------------------

TickThread::TickThread(UINT message, std::uint32_t intervalMs) : message_(message), interval_(intervalMs ? intervalMs : 1) {}

TickThread::~TickThread() { end(); }

std::uint32_t TickThread::paceOf(std::uint32_t paceMs) const {
    if (paceMs == kNoTicks) return kNoTicks;
    return (paceMs + interval_ - 1) / interval_ * interval_;
}

void TickThread::add(HWND window, std::uint32_t paceMs) {
    const std::uint32_t pace = paceOf(paceMs);
    const std::uint32_t due = pace == kNoTicks ? 0 : nextOnGrid(tickCount(), pace);
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({window, pace, due});
        if (ended_) return;
        start = !running_;
        if (start) {
            running_ = true;
            ++started_;
        }
    }
    if (start) Pacer::instance().attach(this);
    else if (pace != kNoTicks) Pacer::instance().dueAt(due);
}

void TickThread::pace(HWND window, std::uint32_t paceMs) {
    const std::uint32_t pace = paceOf(paceMs);
    const std::uint32_t due = pace == kNoTicks ? 0 : nextOnGrid(tickCount(), pace);
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_) {
            if (e.window != window || (e.pace == pace && !e.once)) continue;
            e.pace = pace;
            e.due = due;
            e.once = false;
            changed = true;
        }
    }
    if (changed && pace != kNoTicks) Pacer::instance().dueAt(due);
}

void TickThread::once(HWND window, std::uint32_t delayMs) {
    // The moment asked for itself: a window that knows its deadline is not
    // made to wait for the grid.
    const std::uint32_t due = tickCount() + delayMs;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        for (Entry& e : entries_) {
            if (e.window != window) continue;
            e.pace = interval_;
            e.due = due;
            e.once = true;
            found = true;
        }
    }
    if (found) Pacer::instance().dueAt(due);
}

void TickThread::remove(HWND window) {
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [window](const Entry& e) { return e.window == window; });
        empty = entries_.empty();
    }
    if (empty) Pacer::instance().poke();
}

void TickThread::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        entries_.clear();
        running_ = false;
    }
    Pacer::instance().detach(this);
}

std::vector<HWND> TickThread::windows() const {
    std::lock_guard lock(mutex_);
    std::vector<HWND> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.window);
    return out;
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
    ++changes_;
    wake_.notify_all();  // a sleeping thread looks at the new entry's deadline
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

// The thread's passes lie a whole number of sleeps apart, and a pass in
// which no entry's period has elapsed is slept through: the wait runs to the
// pass in which the soonest entry comes due. Under the manual clock every
// pass is made, as the clock moves by itself.
std::chrono::milliseconds SoftTimerThread::untilDue(std::uint32_t now) const {
    const std::int64_t sleep = std::max<std::uint32_t>(sleep_, 1);
    if (orv::win::Clock::isManual()) return std::chrono::milliseconds(sleep);
    std::int64_t soonest = INT64_MAX;
    for (const timersInfoS& t : timers_)
        if (t.window) soonest = std::min(soonest, std::int64_t(t.period) - std::int64_t(std::uint32_t(now - t.last)));
    if (soonest == INT64_MAX) return std::chrono::milliseconds::max();  // nothing can come due
    const std::int64_t sleeps = std::max<std::int64_t>(1, (soonest + sleep - 1) / sleep);
    return std::chrono::milliseconds(sleeps * sleep);
}

void SoftTimerThread::run(std::uint32_t start) {
    std::vector<orv::win::PostedItem> batch;
    std::unique_lock lock(mutex_);
    while (!timers_.empty() && !ended_) {
        const std::uint64_t seen = changes_;
        const auto wait = untilDue(tickCount());
        const auto changed = [this, seen] { return timers_.empty() || ended_ || changes_ != seen; };
        if (wait == std::chrono::milliseconds::max()) wake_.wait(lock, changed);
        else wake_.wait_for(lock, wait, changed);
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

void registerTickWindow(ModuleState& module, HWND window, std::uint32_t paceMs) {
    ticksOf(module)->serverPoll.add(window, paceMs);
}

void addSoftTimer(ModuleState& module, HWND window, std::uint32_t period) {
    ticksOf(module)->softTimers.add(window, period);
}

}  // namespace detail

}  // namespace orv::ticks

void PaceTickWindow(ModuleState& module, orv::win::HWND window, unsigned paceMs) {
    orv::ticks::ticksOf(module)->serverPoll.pace(window, paceMs);
}

void TickWindowOnceAfter(ModuleState& module, orv::win::HWND window, unsigned delayMs) {
    orv::ticks::ticksOf(module)->serverPoll.once(window, delayMs);
}

void UnregisterTickWindow(ModuleState& module, orv::win::HWND window) {
    orv::ticks::ticksOf(module)->serverPoll.remove(window);
}

void RemoveSoftTimer(ModuleState& module, orv::win::HWND window) {
    orv::ticks::ticksOf(module)->softTimers.remove(window);
}
