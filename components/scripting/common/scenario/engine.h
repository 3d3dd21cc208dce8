#pragma once
// The scenario's run engine: walks the steps from the first, performing
// ordinary steps at once on the window thread; "Wait" pauses the walk on a
// one-shot window timer, "Execute" on another scenario hands the walk over
// until that one reports its end, "Break" ends the run. The list runs
// CycleQuantity times with CycleWaitTime seconds between passes;
// StopPosition ends a pass early. Start, success and interruption go out as
// text on "Инфо" and as a state on "Состояние".
//
// Each run has a generation: a wait of an earlier run never resumes a later one.
//
// Scenarios that start each other nest their walks on the window thread; past
// kMaxScenarioNesting nested walks an "Execute" step ends its own run as
// interrupted instead of starting its target, a start from elsewhere is
// refused, and a peer's end that arrives that deep is taken up from the
// event loop. A step may change the step list under way: the walk looks at
// the list as it is after every step.

#include <cstdint>
#include <string>
#include <vector>

#include "components/scripting/common/scenario/steps.h"
#include "framework/protocol.h"
#include "platform/win/types.h"

namespace orv::scripting {

// Between scenario components: a peer's run has ended (wParam: its window).
using proto::WM_ORV_THREAD_TICK;
// The engine's timers on its component's window.
inline constexpr std::uintptr_t kWaitTimerId = 0x7E8;
inline constexpr std::uintptr_t kPauseTimerId = 0x7EA;
// Walks of scenarios nested in one another on one thread.
inline constexpr int kMaxScenarioNesting = 32;

struct ScenarioSettings {
    std::int32_t CycleQuantity = 1;
    float CycleWaitTime = 0;  // seconds
    std::int32_t StopPosition = 500;
    std::string HappyEndString = "Сценарий успешно выполнен!";
    std::string BadEndString = "Выполнение сценария прервано!";
    std::string ProcessString = "Сценарий выполняется...";
};

// What the engine needs of its component.
class ScenarioHost {
public:
    virtual ~ScenarioHost() = default;
    virtual win::HWND scenarioWindow() const = 0;
    // The neighbours in the host's order, the component itself ("This") among them.
    virtual const std::vector<naibInfoS>& scenarioNeighbours() const = 0;
    // Pin 2 "Инфо": the text (value 0, value type 4).
    virtual void PushInfo(const std::string& text) = 0;
    // Pin 6 "Состояние": the state (value type 0, empty text).
    virtual void PushState(std::int32_t state) = 0;
    virtual std::string helpString() const { return {}; }
    virtual const ScenarioSettings& scenarioSettings() const = 0;
};

class ScenarioEngine {
public:
    explicit ScenarioEngine(ScenarioHost& host) : host_(host) {}

    std::vector<ChosenObjectS> steps;
    std::vector<varInfoS> variables;

    // Starts a run from the first step (over again when one is under way).
    void Execute();
    // Interrupts a run; nothing when none is under way.
    void Break();
    // Continues the walk from the current position.
    void AdvanceScenario();
    // Pin 2 text followed by the component's help string.
    void SendInfoText(const std::string& message);
    // Tells every scenario among the neighbours (itself too) that this run ended.
    void NotifyPeerScenarios();
    // A peer reported its end.
    void OnPeerScenarioDone(win::HWND peer);
    // The component's window messages the engine answers (its timers and
    // WM_ORV_THREAD_TICK); true when handled.
    bool HandleMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    bool running() const { return running_; }
    int position() const { return position_; }
    int cycle() const { return cycle_; }
    bool waitingForPeer() const { return waitingForPeer_; }
    // Walks under way on this thread, nested in one another (all scenarios).
    static int nesting();

private:
    bool isOwn(const ChosenObjectS& step) const;
    void endWithSuccess();
    void arm(std::uintptr_t timer, double ms);
    void performInline();

    ScenarioHost& host_;
    int position_ = 0;
    int cycle_ = 0;
    bool running_ = false;
    bool waitingForPeer_ = false;
    win::HWND peerWindow_ = 0;
    std::uint64_t generation_ = 0;      // of the current run
    std::uint64_t waitGeneration_ = 0;  // of the run whose wait is armed
    bool waitArmed_ = false;
    bool pauseArmed_ = false;
};

}  // namespace orv::scripting
