/*
 * Switches the project's components between design and run with sent window messages, and gives
 * scenario and script components their neighbours beforehand. PreparePagesForRun leads to
 * SetComponentsRunMode, which builds runList_ and scriptList_ from the model's table;
 * RestoreDesignPages goes through the same lists again. A call into a component can change the
 * table or destroy a window, so controls are held by a Ref and records are looked up again after
 * such calls. The free RunStartQueue does one PostRunFromScada pass, entering the gate separately
 * for each component.
 */
#include "host/run/runsequence.h"

#include <utility>

#include "host/model/common.h"
#include "platform/ole/controlenabled.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

// Controls are released through their Unknown base; the virtual destructor
// deletes the whole object, which GCC's check cannot see through the inlined release.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

using namespace orv::proto;
using orv::com::Ref;
using orv::com::Variant;

namespace {

// Entries of the neighbour lists that are no components of their own.
bool offeredAsNeighbour(const std::string& progId) {
    return progId != kLinkProgId && progId != "ORV.BlockCtrl.1" && progId != kGroupBoxProgId;
}

}  // namespace

COleControl* ControlOfWindow(orv::win::HWND window) {
    if (!window || !orv::win::IsWindow(window)) return nullptr;
    // A window that belongs to something other than a control also gives null here, so callers
    // need only the one test.
    return dynamic_cast<COleControl*>(orv::win::FromHandle(window));
}

// ---- pages -----------------------------------------------------------------------------------------

void RunSequence::PreparePagesForRun() {
    // What the last run's programs stopped on is forgotten: they start again.
    for (int i = 0; i < model_.RecordCount(); ++i)
        if (ComponentRecord* r = model_.Record(i)) r->programError = false;
    // Both neighbour fills come before any run-mode message, so a component that starts already
    // has its list.
    FillScenarioNeighbours();
    FillScriptNeighbours();
    for (int page = 0; page < int(model_.pages.size()); ++page)
        if (pages_.HasFrame(page)) pages_.ShowOperatorView(page);
    SendRunModeToInitializers(true);
    SetComponentsRunMode(model_.running);
    for (int page = 0; page < int(model_.pages.size()); ++page)
        if (pages_.HasFrame(page)) pages_.ShowFrame(page);
}

void RunSequence::RestoreDesignPages() {
    for (int page = 0; page < int(model_.pages.size()); ++page)
        if (pages_.HasFrame(page)) pages_.ShowDesignView(page);
    // model_.running must already be false here, as OnRunStop leaves it. With true this call would
    // rebuild the lists and start the components instead of stopping them.
    SetComponentsRunMode(model_.running);
    SendRunModeToInitializers(false);
    model_.running = false;
}

// ---- components ------------------------------------------------------------------------------------

void RunSequence::SetComponentsRunMode(bool run) {
    if (!run) {
        SendRunModeToScripts(false);
        SendRunModeToRunList(false);
        return;
    }
    runList_.clear();
    scriptList_.clear();
    for (int i = 0; i < model_.RecordCount(); ++i) {
        ComponentRecord* r = model_.Record(i);
        // Initializers stay out of both lists because SendRunModeToInitializers serves them
        // separately, before the others at a start and after them at a stop.
        if (!r || r->isLink || !CCommon::IsValidWindow(r->control.get()) || r->progId == kInitializerComponentProgId)
            continue;
        // A component placed on both views runs once, as its operator copy:
        // the design copy of a pair stays in edit mode (each copy is linked to
        // both copies of its peers, so two running copies would act twice).
        if (!r->operatorView) {
            const ComponentRecord* twin = model_.Record(model_.FindTwinIndex(i));
            // A design copy whose twin is missing or has no live window goes on and runs itself.
            if (twin && CCommon::IsValidWindow(twin->control.get())) continue;
        }
        Ref<COleControl> control = r->control;  // held while it is asked
        Variant queue;
        const bool read = control->getProperty(DISPID_queue, queue) >= 0;
        r = model_.Record(i);  // the call may have removed it
        if (!r || !control->handle()) continue;
        // If the read fails or the value does not convert to an integer, the record keeps the
        // queue it had, and the entry is sorted by that.
        if (read)
            if (auto q = queue.to<std::int32_t>()) r->queue = *q;
        RunListEntry entry{control->handle(), r->queue, r->caption};
        (r->progId == kScriptProgId ? scriptList_ : runList_).push_back(std::move(entry));
    }
    // Only the run list is sorted; the scripts are sent their message in table order.
    SortRunList();
    SendRunModeToRunList(true);
    SendRunModeToScripts(true);
}

// Exchange sort over shrinking gaps. The last round, with gap 1, is a plain insertion sort and by
// itself guarantees ascending order. Equal queues can change places: for 5a, 5b, 3, 9 the gap 2
// round swaps 5a with 3, giving 3, 5b, 5a, 9, and the gap 1 round leaves that as it is. Lists of
// fewer than two entries start with gap 0 and are not touched.
void RunSequence::SortRunList() {
    const int n = int(runList_.size());
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int k = 0; k + gap <= n - 1; ++k) {
            for (int j = k; j >= 0; --j) {
                if (runList_[std::size_t(j)].queue <= runList_[std::size_t(j + gap)].queue) break;
                std::swap(runList_[std::size_t(j)], runList_[std::size_t(j + gap)]);
            }
        }
    }
}

void RunSequence::sendRunMode(const std::vector<RunListEntry>& list, bool run) {
    // A component may start or stop others while it switches: walk a copy.
    const std::vector<RunListEntry> entries = list;
    const orv::win::WPARAM mode = run ? 1 : 0;
    for (const RunListEntry& e : entries) {
        // Looked up only when its turn comes, since the switch of an earlier entry may have
        // destroyed this window. The Ref keeps the control alive through both calls below.
        Ref<COleControl> control(ControlOfWindow(e.window));
        if (!control) continue;
        // The enabled state is set before the message, so the component's handler already finds
        // the new state.
        orv::ole::SetEnabled(*control, run);
        orv::win::SendMessage(e.window, WM_ORV_RUN_MODE, mode, orv::win::LPARAM(mode));
    }
}

void RunSequence::SendRunModeToRunList(bool run) {
    sendRunMode(runList_, run);
    // The passes walk the model's whole table, not runList_, so scripts and initializers with a
    // matching QueOnRun are called too. They run after the list has been told, for a stop as well
    // as for a start.
    RunStartQueue(3);
    RunStartQueue(2);
    RunStartQueue(1);
}

void RunSequence::SendRunModeToScripts(bool run) { sendRunMode(scriptList_, run); }

void RunSequence::SendRunModeToInitializers(bool run) {
    // The windows are gathered before the first message, because a handler may add or remove
    // records while the table is being walked. Unlike the listed components, initializers get only
    // the message and no call to SetEnabled.
    std::vector<orv::win::HWND> initializers;
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (r && r->progId == kInitializerComponentProgId && CCommon::IsValidWindow(r->control.get()))
            initializers.push_back(r->control->handle());
    }
    const orv::win::WPARAM mode = run ? 1 : 0;
    for (orv::win::HWND w : initializers) {
        Ref<COleControl> control(ControlOfWindow(w));
        if (control) orv::win::SendMessage(w, WM_ORV_RUN_MODE, mode, orv::win::LPARAM(mode));
    }
}

void RunSequence::RunStartQueue(int pass) {
    // The leading :: is needed: without it the name would find this member and not the free
    // function.
    if (!::RunStartQueue(model_, gate_, pass, gateWaitMs_, &shell_)) ++abandonedPasses_;
}

bool RunStartQueue(CCommon& model, StartGate& gate, int pass, std::int64_t waitMs, RunShell* log) {
    // One deadline covers the whole pass, calls included. With a bound of 5000 ms, if the first
    // component takes 4000 ms, the next may wait for the gate for about 1000 ms at most.
    const std::int64_t deadline = orv::win::Clock::nowMs() + waitMs;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord* r = model.Record(i);
        // Besides dead windows, a control whose window has no parent is passed over without
        // entering the gate.
        if (!r || !CCommon::IsValidWindow(r->control.get()) || !orv::win::GetParent(r->control->handle())) continue;
        Ref<COleControl> control = r->control;  // held while it is called
        const StartGate::Entry entry = gate.Enter(deadline);
        if (entry != StartGate::Entry::Entered) {
            if (log)
                log->LogMessage(RunSequence::kLogWarning, RunSequence::kLogEventId,
                                entry == StartGate::Entry::Reentry
                                    ? "Проход запуска " + std::to_string(pass) +
                                          " не выполнен: он начат во время другого прохода"
                                    : "Проход запуска " + std::to_string(pass) +
                                          " прерван: очередь запуска занята дольше " + std::to_string(waitMs) + " мс");
            return false;
        }
        Variant queOnRun;
        // A failed read or a value that is no integer matches no pass. A component with QueOnRun 2
        // is called in pass 2 alone, one with 0 in none of the passes 3, 2 and 1. The handle is
        // tested last because reading the property may have closed the window.
        if (control->getProperty(DISPID_QueOnRun, queOnRun) >= 0 && queOnRun.to<std::int32_t>() == pass &&
            control->handle()) {
            Variant result;
            control->callMethod(DISPID_PostRunFromScada, &result, std::int32_t(0));
        }
        // Pairs with the successful Enter above, also when the component was not called. An early
        // return added between the two would skip it.
        gate.Set();
    }
    return true;
}

// ---- neighbour lists -------------------------------------------------------------------------------

void RunSequence::FillScenarioNeighbours() {
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* s = model_.Record(i);
        if (!s || s->progId != kScenarioProgId || !CCommon::IsValidWindow(s->control.get())) continue;
        Ref<COleControl> scenario = s->control;
        Variant result;
        scenario->callMethod(kDispFillNeighbourList, &result, std::int32_t(0), std::string(),
                             static_cast<orv::com::Dispatch*>(nullptr));
        for (int a = 0; a < model_.RecordCount(); ++a) {
            const ComponentRecord* r = model_.Record(a);
            if (!r || !r->control || !offeredAsNeighbour(r->progId)) continue;
            Ref<COleControl> neighbour = r->control;
            const orv::win::HWND window = neighbour->handle();
            Variant caption, me;
            if (neighbour->getProperty(DISPID_Caption, caption) < 0 || neighbour->getProperty(DISPID_meDispatch, me) < 0)
                continue;
            const std::string text = caption.to<std::string>().value_or("");
            orv::com::Dispatch* object = me.dispatch();
            // A component without a usable caption or without an object to hand over is not
            // offered.
            if (text.empty() || text == "-.-" || !object) continue;
            // The property reads above may have changed the table, so the old record pointer must
            // not be used any further.
            r = model_.Record(a);
            if (!r) continue;
            const int twin = model_.FindTwinIndex(a);
            const ComponentRecord* t = model_.Record(twin);
            const bool twinAlive = t && CCommon::IsValidWindow(t->control.get());
            // The same choice as in SetComponentsRunMode: of a pair only the operator copy is
            // offered, and the design copy only when its twin is not alive.
            if (!r->operatorView && twinAlive) continue;
            // The scenario may lose its window during these calls; the rest of its neighbours are
            // then dropped and the outer loop goes on to the next scenario.
            if (!scenario->handle()) break;
            scenario->callMethod(kDispFillNeighbourList, &result, std::int32_t(window), text, object);
        }
    }
}

void RunSequence::FillScriptNeighbours() {
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        // The neighbours come from the page view, so a script record without one is passed over.
        if (r && r->progId == kScriptProgId && CCommon::IsValidWindow(r->control.get()) && r->view)
            pages_.SendComponentObjects(i);
    }
}

// A stop after this sends no message to listed components, but its three passes still go through
// the model's table.
void RunSequence::ClearLists() {
    runList_.clear();
    scriptList_.clear();
}
