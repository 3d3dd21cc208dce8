#include "host/loading/startqueue.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "host/model/common.h"
#include "host/model/gapsort.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

void StartEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
        holder_ = {};
    }
    cv_.notify_all();
}

void StartEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    holder_ = std::this_thread::get_id();
}

bool StartEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

bool StartEvent::Enter() {
    std::unique_lock lock(mutex_);
    if (!signalled_ && holder_ == std::this_thread::get_id()) return false;
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
    holder_ = std::this_thread::get_id();
    return true;
}

void RunStartQueue(CCommon& model, StartEvent& event, int pass) {
    for (int i = 0; i < model.RecordCount(); ++i) {
        ComponentRecord* r = model.Record(i);
        if (!r || !CCommon::IsValidWindow(r->control.get()) || !orv::win::GetParent(r->control->handle())) continue;
        orv::com::Ref<COleControl> control = r->control;  // held while the component is called
        if (!event.Enter()) continue;
        Variant queue;
        if (control->getProperty(DISPID_QueOnRun, queue) >= 0 && queue.to<std::int32_t>().value_or(-1) == pass &&
            control->handle()) {
            Variant result;
            control->callMethod(DISPID_PostRunFromScada, &result, std::int32_t(0));
        }
        event.Set();
    }
}

void ResetInitializationComponents(CCommon& model) {
    for (int i = 0; i < model.RecordCount(); ++i) {
        ComponentRecord* r = model.Record(i);
        if (!r || r->progId != kInitializerProgId || !CCommon::IsValidWindow(r->control.get())) continue;
        const orv::win::HWND w = r->control->handle();
        orv::win::SendMessage(w, WM_ORV_INITIALIZER_REFRESH, 0, 0);
        orv::win::SendMessage(w, WM_ORV_RUN_MODE, 1, 1);
        orv::win::SendMessage(w, WM_ORV_RUN_MODE, 0, 0);
    }
    // A component may leave the list while it is served.
    const auto subscribers = model.channelSubscribers;
    for (const auto& [window, unused] : subscribers) {
        (void)unused;
        if (!orv::win::IsWindow(window)) continue;
        if (auto* control = dynamic_cast<COleControl*>(orv::win::FromHandle(window))) model.FillChannels(control);
    }
}

void SortComponentWindows(CCommon& model) {
    // Each window's place in the order: the design copies first (their key is
    // 0), then the operator-page copies by their sort index; equal keys keep the
    // records' order. Every key is distinct, so sorting an order renumbered by
    // an earlier sort changes nothing and a project saved, opened and saved
    // again keeps its sort indexes.
    struct Entry {
        orv::com::Ref<COleControl> control;
        std::tuple<bool, std::int32_t, int> key;
        int index = 0;
    };
    std::vector<Entry> order;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord* r = model.Record(i);
        if (r && CCommon::IsValidWindow(r->control.get()))
            order.push_back({r->control, {r->operatorView, r->operatorView ? r->sortIndex : 0, i}, i});
    }
    orv::model::GapHalvingSort(order, [](const Entry& e) { return e.key; });
    std::int32_t position = 0;
    for (const Entry& e : order) {
        // Restacking sends messages to the window: the record is looked up again after it.
        if (CCommon::IsValidWindow(e.control.get())) e.control->bringToTop();
        if (ComponentRecord* r = model.Record(e.index); r && r->control.get() == e.control.get())
            r->sortIndex = position;
        ++position;
    }
}
