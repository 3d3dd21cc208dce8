#include "host/frame/pagesinks.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QEvent>
#include <QMdiArea>

#include "host/pages/childframe.h"
#include "host/pages/operateview.h"

namespace orv::frame {

using orv::pages::CBasic;
using orv::pages::CChildFrame;

// One view's sink and what the sink asks of the view.
class PageSinks::ViewSink : public orv::sink::SinkView {
public:
    ViewSink(CCommon& model, CBasic& view, orv::sink::SinkHost* host)
        : model_(model),
          view_(view),
          sink_(std::make_unique<orv::sink::ComponentEventSink>(
              model, view.isDesignView() ? orv::sink::ViewKind::Design : orv::sink::ViewKind::Operator, *this,
              host)) {}

    orv::sink::ComponentEventSink& sink() { return *sink_; }

    PageView* pageView() override { return &view_; }

    void PositionChanged(std::int32_t ident, int left, int top, int width, int height) override {
        if (auto* op = dynamic_cast<orv::pages::CCorvane2ViewOperate*>(&view_))
            op->PositionChanged(ident, left, top, width, height);
    }
    void SetGridVisible(bool show) override {
        for (CBasic* v : pageViews()) {
            v->gridSwitch = show;
            v->Invalidate(true);
        }
    }
    void SetGridColor(COLORREF colour) override {
        for (CBasic* v : pageViews()) v->SetGridColor(colour);
    }
    void SetPageBackColor(COLORREF colour) override {
        for (CBasic* v : pageViews()) v->SetBackColor(colour);
    }
    void LinkStarted(int, int) override { view_.Invalidate(); }
    // What the view answers itself.
    void LastRightClick(int& x, int& y) override { view_.LastRightClick(x, y); }
    void MenuScrollPosition(int index, int& x, int& y) override { view_.MenuScrollPosition(index, x, y); }

private:
    // Both views of this view's page (this one alone when the page is not known).
    std::vector<CBasic*> pageViews() {
        for (const PageRecord& p : model_.pages) {
            if (p.designView != &view_ && p.operatorView != &view_) continue;
            std::vector<CBasic*> views;
            for (PageView* v : {p.designView, p.operatorView})
                if (auto* b = dynamic_cast<CBasic*>(v)) views.push_back(b);
            return views;
        }
        return {&view_};
    }

    CCommon& model_;
    CBasic& view_;
    std::unique_ptr<orv::sink::ComponentEventSink> sink_;
};

PageSinks::PageSinks(CCommon& model, orv::sink::SinkHost* host, QObject* parent)
    : QObject(parent), model_(model), host_(host) {}

PageSinks::~PageSinks() {
    // Views that outlive the sinks go back to their own; a view's own sink
    // stops reaching the host through this object's host.
    for (auto& [view, sink] : sinks_) {
        auto* v = const_cast<CBasic*>(view);
        if (sink) {
            v->setEventSink(nullptr);
        } else if (auto* own = dynamic_cast<orv::sink::ComponentEventSink*>(v->eventSink())) {
            own->setHost(nullptr);
        }
    }
}

void PageSinks::WatchArea(QMdiArea* area) {
    if (!area) return;
    // A page frame joins the area's viewport once its views exist and before
    // anything is placed on them.
    area->viewport()->installEventFilter(this);
}

bool PageSinks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (auto* frame = dynamic_cast<CChildFrame*>(static_cast<QChildEvent*>(event)->child())) AttachFrame(*frame);
    }
    return QObject::eventFilter(watched, event);
}

void PageSinks::AttachAllPages() {
    for (int page = 0; page < int(model_.pages.size()); ++page)
        if (CChildFrame* frame = orv::pages::PageFrame(model_, page)) AttachFrame(*frame);
}

void PageSinks::AttachFrame(CChildFrame& frame) {
    bool attached = false;
    if (frame.designView()) attached |= attach(*frame.designView());
    if (frame.operateView()) attached |= attach(*frame.operateView());
    if (attached && frameAttached) frameAttached(frame);
}

bool PageSinks::attach(CBasic& view) {
    if (sinks_.count(&view)) return false;
    std::unique_ptr<ViewSink> sink;
    if (auto* own = dynamic_cast<orv::sink::ComponentEventSink*>(view.eventSink())) {
        // A view that keeps a component sink of its own keeps it; it reaches the host from now on.
        own->setHost(host_);
    } else {
        sink = std::make_unique<ViewSink>(model_, view, host_);
        view.setEventSink(&sink->sink());
    }
    // The sink goes with the view's widgets, after its controls have gone.
    if (QAbstractScrollArea* area = view.scrollArea())
        connect(area, &QObject::destroyed, this, [this, key = &view] { sinks_.erase(key); });
    sinks_.emplace(&view, std::move(sink));
    return true;
}

orv::sink::ComponentEventSink* PageSinks::sinkOf(const CBasic* view) const {
    auto it = sinks_.find(view);
    if (it == sinks_.end()) return nullptr;
    if (it->second) return &it->second->sink();
    return dynamic_cast<orv::sink::ComponentEventSink*>(const_cast<CBasic*>(view)->eventSink());
}

}  // namespace orv::frame
