#include "host/run/startgate.h"

#include <chrono>

#include "platform/win/clock.h"

void StartGate::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        holder_ = {};
    }
    cv_.notify_all();
}

void StartGate::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    holder_ = std::this_thread::get_id();
}

bool StartGate::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

StartGate::Entry StartGate::Enter(std::int64_t deadlineMs) {
    using namespace std::chrono;
    std::unique_lock lock(mutex_);
    if (!signalled_ && holder_ == std::this_thread::get_id()) return Entry::Reentry;
    const std::int64_t startMs = orv::win::Clock::nowMs();
    const auto realStart = steady_clock::now();
    const milliseconds span(deadlineMs > startMs ? deadlineMs - startMs : 0);
    while (!signalled_) {
        const std::int64_t now = orv::win::Clock::nowMs();
        if (now >= deadlineMs) return Entry::TimedOut;
        if (orv::win::Clock::isManual() && steady_clock::now() - realStart >= span) return Entry::TimedOut;
        cv_.wait_for(lock, milliseconds(5));
    }
    signalled_ = false;
    holder_ = std::this_thread::get_id();
    return Entry::Entered;
}
