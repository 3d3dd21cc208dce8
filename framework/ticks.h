#pragma once
// Tick threads: module-wide tick lists that post a message to component
// windows at a steady pace, so that components can look at the data server or
// at the clock regularly while doing all their work on the window's thread.
//
// - The server poll list posts WM_ORV_TICK (wParam = the receiving window,
//   lParam 0) every 20 ms to every window of its list, on absolute deadlines.
// - The soft-timer thread keeps one software timer per registered window with
//   its own period and posts WM_ORV_SOFT_TIMER (wParam = the entry's toggle,
//   lParam = its accumulated milliseconds) whenever the period has elapsed.
//
// Each component library has one list of each kind, kept for its module state
// (COrvBasicOle::moduleState()), serving only that library's windows. The
// tick lists of every library (and the components' own workers) are served by
// one pacing thread of the process: their deadlines lie on multiples of their
// interval of the tick count, so lists of one interval come due together and
// go to the UI thread as one batch, one wake-up for all of them. A list is
// served from the registration that makes it non-empty until at most one
// pass after it became empty; the library's teardown takes its lists off at
// once, so no list is served after its library is gone. The soft-timer
// thread is one per library and ends the same way.
//
// A component registers in its window-creation handler and, for the tick list,
// leaves in its close handler:
//
//     RegisterTickWindow(moduleState(), handle());    // WM_CREATE
//     UnregisterTickWindow(moduleState(), handle());  // OnClose, after disconnecting
//     AddSoftTimer(moduleState(), handle(), 1000);    // WM_CREATE
//
// A component's own worker (WM_ORV_THREAD_TICK to its own window) is a
// TickThread member: it serves only that component and ends with it.
//
// A window's ticks come every interval unless it asks for fewer: a pace of
// its own (a whole number of intervals, so its deadlines still fall on the
// list's), or none at all while it has nothing to read (a component that
// reads only while the project runs). The pacing thread sleeps until the
// earliest deadline any window of any list has, and without a deadline it
// sleeps until a window asks for ticks again:
//
//     RegisterTickWindow(moduleState(), handle(), orv::ticks::kNoTicks);  // WM_CREATE
//     TickWhileRunning(moduleState(), handle(), running);                 // the run switch
//
// Lists are changed on the window thread; each list has one lock, held by the
// pacing thread while it reads the list. A pass goes to the UI thread as one
// batch (posting never waits for the receiver); the soft-timer thread queues
// its pass before letting go of its lock, so that an entry's new values tell
// that its message is queued. All time differences are unsigned 32-bit
// milliseconds, so the wrap of the tick count after 49.7 days stops nothing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/modulestate.h"
#include "framework/protocol.h"
#include "platform/win/types.h"

namespace orv::ticks {

using orv::win::HWND;
using orv::win::UINT;

// The tick count: milliseconds of the window layer's clock, cut to 32 bits.
std::uint32_t tickCount();

// The pace of a window that wants no ticks for now.
inline constexpr std::uint32_t kNoTicks = 0;

// A list of windows (in registration order, a window may appear more than
// once) that the process's pacing thread serves: it posts `message` with
// wParam = the window and lParam = 0 to each live window of the list, one pass
// on each deadline k × intervalMs of the tick count (a list a whole interval
// late gets one pass and counts on from there). A window with a pace of its
// own gets its message on the deadlines k × its pace only, one with no pace
// (kNoTicks) none. "Running" is being served: the list holds a window.
class TickThread {
public:
    TickThread(UINT message, std::uint32_t intervalMs);
    // Takes the list off the pacing thread.
    ~TickThread();
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    // Appends the window, ticked every interval; the list is served from now on.
    void add(HWND window) { add(window, interval_); }
    // Appends the window with its pace (see pace()).
    void add(HWND window, std::uint32_t paceMs);
    // Every occurrence of the window is ticked every paceMs from now on, on
    // the multiples of paceMs of the tick count; a pace is rounded up to a
    // whole number of intervals. kNoTicks: not ticked until paced again. A
    // window not in the list is left out.
    void pace(HWND window, std::uint32_t paceMs);
    // Every occurrence of the window gets one message, delayMs from now (in
    // the pass of that moment, not on the grid), and then none until asked
    // again: for a window that knows when its next reading falls due.
    void once(HWND window, std::uint32_t delayMs);
    // Removes every occurrence of the window, keeping the order of the others.
    void remove(HWND window);
    // Takes the list off the pacing thread now (no pass of it runs after
    // this returns); the list is emptied and later registrations start
    // nothing. What a library's teardown calls.
    void end();

    std::vector<HWND> windows() const;
    bool running() const;
    UINT message() const { return message_; }
    std::uint32_t interval() const { return interval_; }
    // For tests and measurements: times the list was taken on, passes made
    // and times the pacing thread has woken up while serving it.
    std::uint64_t threadsStarted() const;
    std::uint64_t passes() const;
    std::uint64_t wakeups() const;

private:
    friend class Pacer;

    struct Entry {
        HWND window;
        std::uint32_t pace;  // ms between two messages, a multiple of the interval; kNoTicks: none
        std::uint32_t due;   // the next deadline, while paced
        bool once = false;   // no pace after the message at due
    };
    std::uint32_t paceOf(std::uint32_t paceMs) const;

    const UINT message_;
    const std::uint32_t interval_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    bool running_ = false;  // served, and not yet seen empty by the pacing thread
    bool ended_ = false;
    std::uint64_t started_ = 0, passes_ = 0, wakeups_ = 0;
};

// One software timer. The fields after window and period start as: last =
// the tick count of the registration, accumulated 0, toggle 0.
struct timersInfoS {
    HWND window = 0;               // receives the message; 0 = no window
    std::uint32_t period = 0;      // ms between two messages
    std::uint32_t last = 0;        // tick count of the last message
    std::int32_t accumulated = 0;  // sum of the periods of the messages sent
    std::int32_t toggle = 0;       // flips with every message
};

// The software-timer list and at most one thread that, every sleepMs, posts
// WM_ORV_SOFT_TIMER to each live window whose period has elapsed since its
// last message; it sleeps through the passes in which no period elapses. The message carries the entry's toggle and accumulated time
// from before the update (after it, for a library that asks so).
class SoftTimerThread {
public:
    explicit SoftTimerThread(std::uint32_t sleepMs = 100, bool valuesAfterUpdate = false);
    ~SoftTimerThread();
    SoftTimerThread(const SoftTimerThread&) = delete;
    SoftTimerThread& operator=(const SoftTimerThread&) = delete;

    // Sets the pace and the values the messages carry (the analog indicator's
    // library: 50 ms, values after the update).
    void configure(std::uint32_t sleepMs, bool valuesAfterUpdate);
    // Appends an entry for the window; starts the thread when none runs.
    void add(HWND window, std::uint32_t periodMs);
    // Removes the window's entries (a closed window's entries otherwise stay,
    // skipped while the window does not exist).
    void remove(HWND window);
    void end();

    std::vector<timersInfoS> timers() const;
    bool running() const;
    std::uint64_t threadsStarted() const;
    std::uint64_t passes() const;
    std::uint64_t wakeups() const;

private:
    void run(std::uint32_t startTick);
    std::chrono::milliseconds untilDue(std::uint32_t now) const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<timersInfoS> timers_;
    std::uint64_t changes_ = 0;  // entries added
    std::thread thread_;
    std::uint32_t sleep_;
    bool after_;
    bool running_ = false;
    bool ended_ = false;
    std::uint64_t started_ = 0, passes_ = 0, wakeups_ = 0;
};

// What one library keeps of tick threads.
struct ModuleTicks {
    static constexpr std::uint32_t kServerPollInterval = 20;

    TickThread serverPoll{orv::proto::WM_ORV_TICK, kServerPollInterval};
    SoftTimerThread softTimers;

    void end() {
        serverPoll.end();
        softTimers.end();
    }
};

// The tick threads of a module state (made on first use).
std::shared_ptr<ModuleTicks> ticksOf(ModuleState& module);
// Ends and joins the module's threads and forgets them.
void EndModuleTicks(ModuleState& module);

namespace detail {

void registerTickWindow(ModuleState& module, HWND window, std::uint32_t paceMs);
void addSoftTimer(ModuleState& module, HWND window, std::uint32_t period);

// Ends the tick threads of the module states this library used when the
// library goes (unloaded, or the process ends). Every component library has
// its own: its symbols are its own.
class LibraryTeardown {
public:
    constexpr LibraryTeardown() = default;
    ~LibraryTeardown() {
        for (ModuleState* module : modules_) EndModuleTicks(*module);
    }
    void note(ModuleState& module) {
        std::lock_guard lock(mutex_);
        for (ModuleState* m : modules_)
            if (m == &module) return;
        modules_.push_back(&module);
    }

private:
    std::mutex mutex_;
    std::vector<ModuleState*> modules_;
};
inline LibraryTeardown libraryTeardown;

}  // namespace detail

}  // namespace orv::ticks

// Appends the window to the library's tick list (starting the server poll thread when none runs),
// ticked every 20 ms unless a pace of its own is given (orv::ticks::kNoTicks: none for now).
inline void RegisterTickWindow(ModuleState& module, orv::win::HWND window,
                               unsigned paceMs = orv::ticks::ModuleTicks::kServerPollInterval) {
    orv::ticks::detail::libraryTeardown.note(module);
    orv::ticks::detail::registerTickWindow(module, window, paceMs);
}
// The window's ticks come every paceMs from now on (orv::ticks::kNoTicks: none until paced again).
void PaceTickWindow(ModuleState& module, orv::win::HWND window, unsigned paceMs);
// The window gets one tick delayMs from now, then none until asked again.
void TickWindowOnceAfter(ModuleState& module, orv::win::HWND window, unsigned delayMs);
// Appends the window ticked every 20 ms while the project runs and not at all in design mode
// (TickWhileRunning then follows the run switch).
inline void RegisterTickWindowWhileRunning(ModuleState& module, orv::win::HWND window, bool running) {
    RegisterTickWindow(module, window, running ? orv::ticks::ModuleTicks::kServerPollInterval : orv::ticks::kNoTicks);
}
// The window's ticks come every 20 ms while the project runs and not at all in design mode:
// what a component whose tick reads only in a run calls from its run switch.
inline void TickWhileRunning(ModuleState& module, orv::win::HWND window, bool running) {
    PaceTickWindow(module, window, running ? orv::ticks::ModuleTicks::kServerPollInterval : orv::ticks::kNoTicks);
}
// Removes every occurrence of the window from the library's tick list.
void UnregisterTickWindow(ModuleState& module, orv::win::HWND window);
// Appends a software timer for the window (starting the soft-timer thread when none runs).
inline void AddSoftTimer(ModuleState& module, orv::win::HWND window, unsigned periodMs) {
    orv::ticks::detail::libraryTeardown.note(module);
    orv::ticks::detail::addSoftTimer(module, window, periodMs);
}
// Removes the window's software timers.
void RemoveSoftTimer(ModuleState& module, orv::win::HWND window);
