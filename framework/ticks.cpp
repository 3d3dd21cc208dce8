#include "framework/ticks.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/win/clock.h"
#include "platform/win/postbatch.h"
#include "platform/win/window.h"

namespace orv::ticks {

std::uint32_t tickCount() { return static_cast<std::uint32_t>(orv::win::Clock::nowMs()); }

// ---- TickThread -------------------------------------------------------------------------

TickThread::TickThread(UINT message, std::uint32_t intervalMs) : message_(message), interval_(intervalMs) {}

TickThread::~TickThread() { end(); }

void TickThread::add(HWND window) {
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
    if (running_ || ended_) return;
    // A thread that found the list empty has decided to end and takes the
    // lock no more: wait for it, then start the one thread of this list.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    ++started_;
    thread_ = std::thread(&TickThread::run, this, tickCount());
}

void TickThread::remove(HWND window) {
    std::lock_guard lock(mutex_);
    std::erase(windows_, window);
    if (windows_.empty()) wake_.notify_all();
}

void TickThread::end() {
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        windows_.clear();
        thread = std::move(thread_);
        wake_.notify_all();
    }
    if (thread.joinable()) thread.join();
}

// `start` is the tick count at the start, read by the starting registration.
// The passes keep absolute deadlines, start + k × interval, so the pace is the
// interval on average whatever each wait overshoots; a thread that fell a
// whole interval behind (a stopped clock, a suspended machine) makes one pass
// and counts its deadlines from there, never a burst. Each pass goes to the UI
// thread as one batch, posted after the lock is let go.
void TickThread::run(std::uint32_t start) {
    std::vector<orv::win::PostedItem> batch;
    std::uint32_t due = start + interval_;
    std::unique_lock lock(mutex_);
    while (!windows_.empty() && !ended_) {
        const auto until = static_cast<std::int32_t>(due - tickCount());
        if (until > 0) {
            wake_.wait_for(lock, std::chrono::milliseconds(until), [this] { return windows_.empty() || ended_; });
            if (windows_.empty() || ended_) break;
            ++wakeups_;
            continue;
        }
        const std::uint32_t now = tickCount();
        due += interval_;
        if (static_cast<std::int32_t>(now - due) >= 0) due = now + interval_;
        batch.clear();
        for (const HWND w : windows_)
            if (w) batch.push_back({w, message_, static_cast<orv::win::WPARAM>(w), 0});
        lock.unlock();
        std::erase_if(batch, [](const orv::win::PostedItem& item) { return !orv::win::IsWindow(item.hwnd); });
        if (!batch.empty()) orv::win::PostMessages(batch);
        lock.lock();
        ++passes_;  // counted once its messages are queued
    }
    running_ = false;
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
