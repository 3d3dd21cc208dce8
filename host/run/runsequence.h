#pragma once
// The order in which the components of the open project switch between
// design and run.
//
// Start: the initializer components ("ORV.Initialization.1") first, then the
// others in ascending queue order (each enabled and sent the run-mode
// message), then the PostRunFromScada passes for QueOnRun 3, 2 and 1, then
// the script components ("ORV.Script.1").
// Stop: the script components first, then the others (disabled and sent the
// edit-mode message), the same three passes, and the initializers last.
//
// Every message is sent, so each component has switched before the next one
// hears of it. The run list and the script list are made at each start and
// used again, unchanged, by the following stop; they name windows, which are
// never reused, so an entry whose component has gone is simply skipped.

#include <cstdint>
#include <string>
#include <vector>

#include "host/run/runhost.h"
#include "host/run/startgate.h"
#include "platform/win/types.h"

class CCommon;
class COleControl;

inline constexpr const char* kInitializerComponentProgId = "ORV.Initialization.1";
inline constexpr const char* kScriptProgId = "ORV.Script.1";
inline constexpr const char* kScenarioProgId = "ORV.Assistant.1";
// The scenario component's method that fills its neighbour list.
inline constexpr int kDispFillNeighbourList = 1;

struct RunListEntry {
    orv::win::HWND window = 0;
    std::int32_t queue = 20;
    std::string caption;
};

class RunSequence {
public:
    // How long one PostRunFromScada pass may wait for the start gate.
    static constexpr std::int64_t kDefaultGateWaitMs = 5000;
    static constexpr std::uint32_t kLogEventId = 0xC002000C;
    static constexpr int kLogWarning = 2;

    RunSequence(CCommon& model, StartGate& gate, RunShell& shell, RunPages& pages)
        : model_(model), gate_(gate), shell_(shell), pages_(pages) {}

    // Every page to its operator view, the components switched to run in
    // their start order, every page frame shown.
    void PreparePagesForRun();
    // Every page back to its design view, the components switched to edit in
    // their stop order; the model's running flag is cleared.
    void RestoreDesignPages();

    // The components other than the initializers (lists made anew at a start).
    void SetComponentsRunMode(bool run);
    // Sorts the run list by queue, ascending: equal queues keep the order the
    // table gave them only as far as the gap-halving exchange keeps it.
    void SortRunList();
    void SendRunModeToRunList(bool run);
    void SendRunModeToScripts(bool run);
    // The initializer components get the run-mode or edit-mode message.
    void SendRunModeToInitializers(bool run);
    // Calls PostRunFromScada (0) on every live component whose QueOnRun is
    // pass, one call at a time through the start gate. A pass that cannot
    // enter the gate within its bound (or that started inside another pass
    // on this thread) leaves the rest of its components uncalled and says so
    // in the log.
    void RunStartQueue(int pass);

    void FillScenarioNeighbours();
    void FillScriptNeighbours();

    const std::vector<RunListEntry>& runList() const { return runList_; }
    const std::vector<RunListEntry>& scriptList() const { return scriptList_; }
    // Forgets both lists (the project was cleared).
    void ClearLists();

    void setGateWaitMs(std::int64_t ms) { gateWaitMs_ = ms; }
    // Passes that ended early because the gate was held.
    int abandonedPasses() const { return abandonedPasses_; }

private:
    void sendRunMode(const std::vector<RunListEntry>& list, bool run);

    CCommon& model_;
    StartGate& gate_;
    RunShell& shell_;
    RunPages& pages_;
    std::vector<RunListEntry> runList_;
    std::vector<RunListEntry> scriptList_;
    std::int64_t gateWaitMs_ = kDefaultGateWaitMs;
    int abandonedPasses_ = 0;
};

// The control of a live window, held while it is called; null when the window has gone.
COleControl* ControlOfWindow(orv::win::HWND window);

// One start pass over the model's table through the main frame's gate, for
// every caller of the passes (the run command and the end of a load share
// one gate): PostRunFromScada (0) on each live child component whose
// QueOnRun is pass. The gate is waited for until waitMs from now at most;
// a pass that cannot enter ends there and says why through log (when given).
// False when the pass ended early.
bool RunStartQueue(CCommon& model, StartGate& gate, int pass, std::int64_t waitMs, RunShell* log = nullptr);
