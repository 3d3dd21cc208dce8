#pragma once
// The stacking order of the component windows after a load and after a
// component was brought to the front or sent to the back: the operator-page
// copies lie in the order of their sort indices, the design copies (key 0)
// below them, and the sort indices are numbered again from 0.
//
// The pass reads and changes the component table and restacks windows of
// the user-interface thread, so it runs there and nowhere else: a request
// from any thread (the page views' WM_ORV_SORT_COMPONENTS, the end of a
// load) is queued to the user-interface thread and the pass runs when that
// thread next handles its queue, on the table as it stands then. Requests
// that arrive before the queued pass has run share it.

#include <QObject>

#include <atomic>
#include <cstdint>

class CCommon;

namespace orv::service {

// One pass, at once. On the user-interface thread only; false (and nothing done) elsewhere.
bool ReorderComponentWindows(CCommon& model);

class CWindowOrderTask : public QObject {
public:
    // Made on the user-interface thread; its passes run there.
    explicit CWindowOrderTask(CCommon& model, QObject* parent = nullptr);
    ~CWindowOrderTask() override;

    // Queues one pass (or joins the one queued); safe from any thread. The
    // WM_ORV_SORT_COMPONENTS handler calls it and returns 0.
    void Request();
    bool pending() const { return pending_.load(); }
    // Passes run so far.
    int passes() const { return passes_.load(); }

private:
    void runPass();

    CCommon& model_;
    std::atomic<bool> pending_{false};
    std::atomic<int> passes_{0};
};

}  // namespace orv::service
