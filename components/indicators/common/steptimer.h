#pragma once
// The one animation a control runs at a time, in steps of 5 ms of the
// program's clock. A window timer wakes the control to take the steps that
// fell due (the platform's timers tick no faster than every 10 ms, so a tick
// may bring two); the picture takes them too before it is painted, so what
// shows is always the run as of the clock. Starting again restarts the
// count; stopping kills the timer, so nothing of a run outlives the control
// that closes it. Everything happens on the user-interface thread.

#include <cstdint>

#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace orv::ind {

class StepTimer {
public:
    static constexpr int kStepMs = 5;
    static constexpr std::uintptr_t kId = 0x5A1;  // clear of the framework's own timers

    void Start(orv::win::HWND window) {
        window_ = window;
        startMs_ = orv::win::Clock::nowMs();
        steps_ = 0;
        running_ = orv::win::SetTimer(window, kId, kStepMs);
    }
    void Stop() {
        if (running_) orv::win::KillTimer(window_, kId);
        running_ = false;
    }
    bool Running() const { return running_; }
    // The next step that fell due: the time the run has taken with it, in ms;
    // 0 when none is due (or the run stopped).
    int NextDue() {
        if (!running_) return 0;
        const std::int64_t due = (orv::win::Clock::nowMs() - startMs_) / kStepMs;
        if (steps_ >= due) return 0;
        return ++steps_ * kStepMs;
    }

private:
    orv::win::HWND window_{};
    std::int64_t startMs_ = 0;
    std::int64_t steps_ = 0;
    bool running_ = false;
};

}  // namespace orv::ind
