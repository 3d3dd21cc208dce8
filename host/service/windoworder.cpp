#include "host/service/windoworder.h"

#include <QMetaObject>

#include <vector>

#include "host/model/common.h"
#include "host/service/gapsort.h"
#include "platform/win/window.h"

// Controls are released through their Unknown base; the virtual destructor
// deletes the whole object, which GCC's check cannot see through the inlined release.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

namespace orv::service {

namespace {

struct OrderEntry {
    orv::com::Ref<COleControl> control;
    std::int32_t key = 0;
    int index = 0;
};

}  // namespace

bool ReorderComponentWindows(CCommon& model) {
    if (!orv::win::isUiThread()) return false;
    std::vector<OrderEntry> entries;
    for (int i = 0; i < model.RecordCount(); ++i) {
        const ComponentRecord* r = model.Record(i);
        if (!r || !CCommon::IsValidWindow(r->control.get())) continue;
        entries.push_back({r->control, r->operatorView ? r->sortIndex : 0, i});
    }
    GapHalvingSort(entries, [](const OrderEntry& e) { return e.key; });
    std::int32_t position = 0;
    for (const OrderEntry& e : entries) {
        // Restacking sends messages to the window: the record is looked up again after it.
        if (CCommon::IsValidWindow(e.control.get())) e.control->bringToTop();
        if (ComponentRecord* r = model.Record(e.index); r && r->control.get() == e.control.get())
            r->sortIndex = position;
        ++position;
    }
    return true;
}

CWindowOrderTask::CWindowOrderTask(CCommon& model, QObject* parent) : QObject(parent), model_(model) {}

CWindowOrderTask::~CWindowOrderTask() = default;

void CWindowOrderTask::Request() {
    if (pending_.exchange(true)) return;
    // Queued to this object's thread; dropped if the object is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { runPass(); }, Qt::QueuedConnection);
}

void CWindowOrderTask::runPass() {
    pending_.store(false);
    if (ReorderComponentWindows(model_)) passes_.fetch_add(1);
}

}  // namespace orv::service
