/*
 * Performs a scenario's steps on the window thread and takes the run up again from window
 * messages. AdvanceScenario walks until a step has to wait, keeps its place in position_, arms a
 * timer or notes the peer's window, and returns. HandleMessage brings the walk back when that
 * timer fires or the peer sends WM_ORV_THREAD_TICK. Execute raises generation_, and a walk
 * compares it with its own copy after a step, so a walk whose step restarted the run leaves the
 * new one alone. The nesting count is shared by all scenarios of the thread.
 */
#include "components/scripting/common/scenario/engine.h"

#include <cmath>
#include <cstdlib>

#include "components/scripting/common/catalogue.h"
#include "components/scripting/common/scenario/invoke.h"
#include "framework/eventlog.h"
#include "platform/com/persist.h"
#include "platform/win/window.h"

namespace orv::scripting {

namespace {

constexpr win::UINT kTimerMessage = 0x0113;  // WM_TIMER

// These names only stop the inner loop of AdvanceScenario; whether the step is aimed at this
// scenario is decided after that.
bool isKeyword(const std::string& f) { return f == "Wait" || f == "Execute" || f == "Break"; }

// Milliseconds of a delay text: its leading number, truncated; at most a day.
double delayOf(const std::string& text) {
    // Text with no leading number reads as 0, and the negated test also turns NaN into 0. "1500.7
    // ms" gives 1500.
    const double ms = std::atof(text.c_str());
    if (!(ms > 0)) return 0;
    return std::min(std::trunc(ms), 86400000.0);
}

// The walks under way on this thread, every scenario's.
thread_local int t_nesting = 0;

// Counts by scope, so every return from AdvanceScenario gives its level back. A copy would count
// down twice for one count up, hence no copying.
struct Walk {
    Walk() { ++t_nesting; }
    ~Walk() { --t_nesting; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
};

// With a limit of 32 the 32nd nested walk still starts, and code running inside it gets true here.
bool tooDeep() { return t_nesting >= kMaxScenarioNesting; }

void logTooDeep(const std::string& who, const char* what) {
    eventlog::reportEvent({.source = eventlog::kSourceOrv,
                           .type = eventlog::EVENTLOG_WARNING_TYPE,
                           .category = 0,
                           .eventId = eventlog::kEventIdOrv,
                           .strings = {"scenario" + (who.empty() ? std::string() : " \"" + who + "\"") + ": " + what +
                                       ", scenarios start one another more than " +
                                       std::to_string(kMaxScenarioNesting) + " deep"}});
}

}  // namespace

int ScenarioEngine::nesting() { return t_nesting; }

// A step without a window is never taken as own, even while the scenario itself has no window and
// both handles are 0.
bool ScenarioEngine::isOwn(const ChosenObjectS& step) const {
    return step.hwnd != 0 && step.hwnd == host_.scenarioWindow();
}

void ScenarioEngine::SendInfoText(const std::string& message) { host_.PushInfo(message + host_.helpString()); }

void ScenarioEngine::Execute() {
    // Tested before any state changes, so a refused start leaves a run already under way as it
    // was.
    if (tooDeep()) {
        logTooDeep(host_.helpString(), "a start refused");
        return;
    }
    // Walks of the previous run still on the stack see the new number and leave. The flags are
    // cleared along with the timers because a timer message already queued can still arrive;
    // HandleMessage then drops it.
    ++generation_;
    const win::HWND own = host_.scenarioWindow();
    if (waitArmed_) win::KillTimer(own, kWaitTimerId);
    if (pauseArmed_) win::KillTimer(own, kPauseTimerId);
    waitArmed_ = pauseArmed_ = false;
    SendInfoText(host_.scenarioSettings().ProcessString);
    running_ = true;
    position_ = 0;
    cycle_ = 1;
    waitingForPeer_ = false;
    peerWindow_ = 0;
    AdvanceScenario();
}

// running_ falls before the peers are told, so whatever they call back finds this run ended. State
// 1 stands for success, where Break pushes 0.
void ScenarioEngine::endWithSuccess() {
    running_ = false;
    NotifyPeerScenarios();
    SendInfoText(host_.scenarioSettings().HappyEndString);
    host_.PushState(1);
}

void ScenarioEngine::arm(std::uintptr_t timer, double ms) {
    // A pause of no time, or of a time that is no number, is a pause of 0 ms.
    const auto delay = ms > 0 ? static_cast<win::UINT>(std::min(ms, 86400000.0)) : win::UINT(0);
    (timer == kWaitTimerId ? waitArmed_ : pauseArmed_) = true;
    // HandleMessage compares this stamp with generation_ before it resumes a wait.
    if (timer == kWaitTimerId) waitGeneration_ = generation_;
    win::SetTimer(host_.scenarioWindow(), timer, delay);
}

void ScenarioEngine::AdvanceScenario() {
    Walk walk;
    const ScenarioSettings& s = host_.scenarioSettings();
    const std::uint64_t run = generation_;
    // Every pass through this loop either performs a step and moves on, or
    // leaves: the walk is bounded by the step count. A step may change the
    // list (a property step on the scenario itself): its size is read anew
    // after every step, and each step is performed from a copy.
    const auto count = [this] { return static_cast<int>(steps.size()); };
    for (;;) {
        if (!running_ || run != generation_) return;  // a step ended or restarted the run
        while (position_ < count()) {
            // StopPosition is the index of the first step not performed: with 3, steps 0, 1 and 2
            // run.
            if (isKeyword(steps[position_].function) || position_ == s.StopPosition) break;
            const ChosenObjectS step = steps[position_];
            InvokeStep(step, variables);
            if (!running_ || run != generation_) return;
            ++position_;
        }
        // Ends the whole run as a success, even when cycles remain.
        if (position_ == s.StopPosition) {
            position_ = 0;
            endWithSuccess();
            return;
        }
        if (position_ < count()) {
            const ChosenObjectS step = steps[position_];
            const bool own = isOwn(step);
            if (step.function == "Wait" && own) {
                // Moved on before the timer is armed, so the walk resumes after the "Wait" and
                // does not meet it again.
                ++position_;
                arm(kWaitTimerId, delayOf(SubstituteVariable(step.args, variables)));
                return;
            }
            if (step.function == "Execute") {
                // A scenario that starts itself would begin again without end, so the step
                // interrupts the run instead.
                if (own) {
                    Break();
                } else if (tooDeep()) {
                    logTooDeep(host_.helpString(), "the run is interrupted");
                    Break();
                } else {
                    // Both are set before the call because the peer may finish and report inside
                    // it, in which case OnPeerScenarioDone has already walked on by the time
                    // InvokeStep returns. For that reason position_ is not touched here
                    // afterwards.
                    peerWindow_ = step.hwnd;
                    waitingForPeer_ = true;
                    InvokeStep(step, variables);
                }
                return;
            }
            if (step.function == "Break" && own) {
                InvokeStep(step, variables);
                return;
            }
            // "Wait" or "Break" of another target: an ordinary step.
            InvokeStep(step, variables);
            // After a restart position_ belongs to the new run, so it may only be moved once this
            // test has passed.
            if (!running_ || run != generation_) return;
            ++position_;
            continue;
        }
        position_ = 0;
        // cycle_ starts at 1: with CycleQuantity 3 the first two passes end in a pause and the
        // third in success. Even a pause of 0 goes through the timer, so the stack unwinds between
        // passes.
        if (cycle_ < s.CycleQuantity) {
            arm(kPauseTimerId, static_cast<double>(s.CycleWaitTime) * 1000.0);
            ++cycle_;
            return;
        }
        endWithSuccess();
        return;
    }
}

void ScenarioEngine::Break() {
    if (!running_) return;
    const win::HWND own = host_.scenarioWindow();
    if (pauseArmed_) win::KillTimer(own, kPauseTimerId);
    if (waitArmed_) win::KillTimer(own, kWaitTimerId);
    pauseArmed_ = waitArmed_ = false;
    SendInfoText(host_.scenarioSettings().BadEndString);
    NotifyPeerScenarios();
    host_.PushState(0);
    // Leaves the place and the cycle at their final values; Execute sets both afresh.
    position_ = static_cast<int>(steps.size());
    cycle_ = host_.scenarioSettings().CycleQuantity;
    running_ = false;
    waitingForPeer_ = false;
    peerWindow_ = 0;
}

void ScenarioEngine::NotifyPeerScenarios() {
    const win::HWND own = host_.scenarioWindow();
    const std::vector<naibInfoS> peers = host_.scenarioNeighbours();  // a peer's answer may change the list
    for (const naibInfoS& n : peers) {
        // Checked at each peer's turn, since SendMessage returns only after the peer has answered,
        // and that answer may have closed a later window.
        if (!n.dispatch || !win::IsWindow(n.hwnd)) continue;
        const auto clsid = com::ClassIdOf(n.dispatch);
        if (clsid && *clsid == kScenarioClassId) win::SendMessage(n.hwnd, WM_ORV_THREAD_TICK, own);
    }
}

void ScenarioEngine::OnPeerScenarioDone(win::HWND peer) {
    // Every ending scenario among the neighbours reports here, this one included; only the peer
    // started by the current "Execute" step counts.
    if (!waitingForPeer_ || peer != peerWindow_) return;
    if (tooDeep()) {
        // Too deep to walk on from here: the event loop brings the end back.
        win::PostMessage(host_.scenarioWindow(), WM_ORV_THREAD_TICK, peer, 0);
        return;
    }
    // Passes the "Execute" step, which the walk left as the current one. The flag falls before the
    // walk goes on, since the next step may wait for a peer again.
    ++position_;
    waitingForPeer_ = false;
    AdvanceScenario();
}

bool ScenarioEngine::HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM) {
    if (message == WM_ORV_THREAD_TICK) {
        OnPeerScenarioDone(static_cast<win::HWND>(wParam));
        return true;
    }
    if (message != kTimerMessage || (wParam != kWaitTimerId && wParam != kPauseTimerId)) return false;
    win::KillTimer(host_.scenarioWindow(), wParam);  // one-shot
    bool& armed = wParam == kWaitTimerId ? waitArmed_ : pauseArmed_;
    if (!armed) return true;
    // Cleared before the walk resumes, because AdvanceScenario may arm the same timer again.
    armed = false;
    if (wParam == kWaitTimerId && waitGeneration_ != generation_) return true;
    if (running_) AdvanceScenario();
    return true;
}

}  // namespace orv::scripting
