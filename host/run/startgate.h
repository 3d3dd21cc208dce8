#pragma once
// The main frame's start gate: a manual-reset event that admits one
// PostRunFromScada call at a time, for the run command and for the end of a
// load alike. It is signalled while nobody is inside.
//
// Entering never blocks without a bound: a caller waits at most until its
// deadline, and a caller on the thread that is already inside (a component
// that starts a pass from inside its own PostRunFromScada) is refused at once
// instead of waiting for itself.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class StartGate {
public:
    enum class Entry {
        Entered,   // the caller is inside and must Set the gate when done
        Reentry,   // this thread is already inside: not entered
        TimedOut,  // another thread stayed inside past the deadline: not entered
    };

    explicit StartGate(bool signalled = true) : signalled_(signalled) {}
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    // Lets the next caller in.
    void Set();
    // Closes the gate on behalf of this thread.
    void Reset();
    bool IsSet() const;

    // Waits until the gate is signalled and closes it behind the caller, or
    // until deadlineMs of the window layer's clock has passed. While a manual
    // clock stands still (the waiting thread is the one that would move it),
    // the wait is bounded by the same span of real time instead.
    Entry Enter(std::int64_t deadlineMs);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
    std::thread::id holder_;
};
