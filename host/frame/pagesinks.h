#pragma once
// The component event sinks of the project's page views. Every page view
// gets its own ComponentEventSink as the client site of the controls it
// creates, as soon as its page exists and before any component is placed on
// it: pin declarations, link starts, watched values and the data-server
// requests of the components reach the project model and the rest of the
// host through it. A page made later (a load, the new-page command) is
// given its sinks as its frame joins the page area. A view that already
// keeps a component event sink of its own keeps it, and that sink is given
// the host.

#include <QObject>

#include <functional>
#include <map>
#include <memory>

#include "host/model/common.h"
#include "host/sink/eventsink.h"

class QMdiArea;

namespace orv::pages {
class CBasic;
class CChildFrame;
}  // namespace orv::pages

namespace orv::frame {

class PageSinks : public QObject {
public:
    // host: the rest of the host the sinks reach (not owned; null: a host that does nothing).
    PageSinks(CCommon& model, orv::sink::SinkHost* host, QObject* parent = nullptr);
    ~PageSinks() override;

    // Watches the page area: each page frame that joins it gets its sinks.
    void WatchArea(QMdiArea* area);
    // Gives every page of the model that has none its sinks.
    void AttachAllPages();
    // Gives both views of the frame their sinks (a view seen before is left as it is).
    void AttachFrame(orv::pages::CChildFrame& frame);
    // Called once for each frame whose views were given their sinks, right after.
    std::function<void(orv::pages::CChildFrame&)> frameAttached;
    // The sink of a view; null when it has none.
    orv::sink::ComponentEventSink* sinkOf(const orv::pages::CBasic* view) const;
    std::size_t count() const { return sinks_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ViewSink;
    // False for a view seen before.
    bool attach(orv::pages::CBasic& view);

    CCommon& model_;
    orv::sink::SinkHost* host_;
    // The views seen, with the sink given to each (none for a view that keeps its own).
    std::map<const orv::pages::CBasic*, std::unique_ptr<ViewSink>> sinks_;
};

}  // namespace orv::frame
