/*
 * Restacks the component windows in one pass on the user-interface thread and queues that pass for
 * callers on other threads.
 */
#include "host/service/windoworder.h"

#include <QMetaObject>

#include <vector>

#include "host/model/common.h"
#include "host/loading/startqueue.h"
#include "platform/win/window.h"

namespace orv::service {

bool ReorderComponentWindows(CCommon& model) {
    if (!orv::win::isUiThread()) return false;
    SortComponentWindows(model);
    return true;
}

CWindowOrderTask::CWindowOrderTask(CCommon& model, QObject* parent) : QObject(parent), model_(model) {}

CWindowOrderTask::~CWindowOrderTask() = default;

void CWindowOrderTask::Request() {
    // The exchange tests and sets in one step, so of two requesting threads one queues.
    if (pending_.exchange(true)) return;
    // Queued to this object's thread; dropped if the object is gone by then.
    QMetaObject::invokeMethod(
        this, [this] { runPass(); }, Qt::QueuedConnection);
}

void CWindowOrderTask::runPass() {
    // Cleared before the pass, so a request made during it queues another.
    pending_.store(false);
    if (ReorderComponentWindows(model_)) passes_.fetch_add(1);
}

}  // namespace orv::service
