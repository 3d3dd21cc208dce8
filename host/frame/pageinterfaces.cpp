#include "host/frame/pageinterfaces.h"

#include <QAbstractScrollArea>
#include <QMdiArea>

#include <algorithm>
#include <optional>

#include "host/design/designview.h"
#include "host/pages/childframe.h"
#include "host/panes/propertieswnd.h"
#include "host/shell/mainframe.h"
#include "platform/win/window.h"

namespace orv::frame {

using orv::pages::CBasic;
using orv::pages::CChildFrame;
using orv::sink::SwitchFrame;
using orv::sink::SwitchView;

// ---- the page frame and its views as the switch sees them ----------------------------------------

class PageInterfaces::ViewSide : public SwitchView {
public:
    ViewSide(CBasic& view, SwitchFrame* frame, std::vector<std::int32_t>& saved)
        : view_(view), frame_(frame), saved_(saved) {}

    CBasic& view() { return view_; }

    PageView* pageView() override { return &view_; }
    SwitchFrame* frame() override { return frame_; }
    bool isOperatorView() const override { return view_.operatorFlag; }
    std::vector<std::int32_t>& savedSelection() override { return saved_; }
    void ClearKeyFlags() override { view_.ctrlHeld = view_.shiftHeld = false; }
    void EnableComponents(bool enable) override { view_.EnableComponents(enable, view_.handle()); }
    void SetArrowCursor() override { view_.SetViewCursor(Qt::ArrowCursor); }
    void Repaint(bool erase) override {
        // The schematic of a design page is drawn anew from the records.
        if (auto* design = dynamic_cast<orv::design::CCorvane2View*>(&view_)) design->Render(true);
        view_.Invalidate(erase);
    }
    void ResizeToCurrent() override {
        QAbstractScrollArea* area = view_.scrollArea();
        if (!area) return;
        const QSize size = area->viewport()->size();
        view_.OnViewportResized(size.width(), size.height());
    }
    void SelectComponent(int index) override {
        if (view_.handle())
            orv::win::SendMessage(view_.handle(), orv::pages::WM_ORV_SELECT_COMPONENT, orv::win::WPARAM(index), 0);
    }
    void ResetOperatorFlag() override { view_.operatorFlag = !view_.isDesignView(); }

private:
    CBasic& view_;
    SwitchFrame* frame_;
    std::vector<std::int32_t>& saved_;
};

class PageInterfaces::FrameSide : public SwitchFrame {
public:
    explicit FrameSide(CChildFrame& frame) : frame_(frame) {}

    void setViews(ViewSide* design, ViewSide* operate) { design_ = design, operate_ = operate; }

    void* frameHandle() override { return static_cast<void*>(&frame_); }
    std::string kind() const override { return frame_.kind(); }
    void SetKind(const std::string& kind) override { frame_.SetKind(kind); }
    SwitchView* designView() override { return design_; }
    SwitchView* operatorView() override { return operate_; }
    void ShowView(SwitchView& view) override {
        // The frame shows the view and hides the other; the operator view
        // gets its page geometry as at its first showing.
        const bool toOperator = &view == operate_;
        frame_.SetKind(toOperator ? CChildFrame::kOperate : CChildFrame::kDesign);
        if (toOperator && frame_.operateView()) frame_.operateView()->OnInitialUpdate();
        if (QWidget* content = frame_.widget()) content->updateGeometry();
    }

private:
    CChildFrame& frame_;
    ViewSide* design_ = nullptr;
    ViewSide* operate_ = nullptr;
};

// A page frame and both its views, for one call of the switch.
class PageInterfaces::Sides {
public:
    Sides(CChildFrame& frame, std::map<const CBasic*, std::vector<std::int32_t>>& saved) : frame_(frame) {
        if (CBasic* d = frame.designView()) design_.emplace(*d, &frame_, saved[d]);
        if (CBasic* o = frame.operateView()) operate_.emplace(*o, &frame_, saved[o]);
        frame_.setViews(design_ ? &*design_ : nullptr, operate_ ? &*operate_ : nullptr);
    }
    // The side of view; null when it is not one of the frame's.
    ViewSide* of(const CBasic& view) {
        if (design_ && &design_->view() == &view) return &*design_;
        if (operate_ && &operate_->view() == &view) return &*operate_;
        return nullptr;
    }

private:
    FrameSide frame_;
    std::optional<ViewSide> design_;
    std::optional<ViewSide> operate_;
};

// ---- the commands ------------------------------------------------------------------------------------------

PageInterfaces::PageInterfaces(CCommon& model, orv::shell::CMainFrame& frame, PromptService* prompts,
                               QObject* parent)
    : QObject(parent), model_(model), frame_(frame), twins_(model, prompts), switch_(model, twins_) {
    switch_.resetProperties = [this] {
        if (orv::panes::CPropertiesWnd* properties = frame_.propertiesView()) properties->ResetState();
    };
    switch_.postToProperties = [this](orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) {
        orv::panes::CPropertiesWnd* properties = frame_.propertiesView();
        if (properties && properties->handle()) orv::win::PostMessage(properties->handle(), message, w, l);
    };
    switch_.warn = [this, prompts](const std::string& text, const std::string& caption) {
        if (prompts) prompts->show(frame_.handle(), text, caption);
        else frame_.LogMessage(2, 0xC002000C, text);
    };
}

PageInterfaces::~PageInterfaces() = default;

bool PageInterfaces::onPageList(const CChildFrame* frame) const {
    return frame && std::any_of(model_.pages.begin(), model_.pages.end(), [&](const PageRecord& p) {
               return p.childFrame == static_cast<const void*>(frame);
           });
}

CChildFrame* PageInterfaces::activeFrame() const {
    CChildFrame* active = nullptr;
    if (QMdiArea* area = frame_.mdiArea()) active = dynamic_cast<CChildFrame*>(area->currentSubWindow());
    if (!onPageList(active)) active = static_cast<CChildFrame*>(model_.currentFrame);
    return onPageList(active) ? active : nullptr;
}

CBasic* PageInterfaces::shownView(CChildFrame& frame) {
    return frame.kind() == CChildFrame::kOperate ? static_cast<CBasic*>(frame.operateView()) : frame.designView();
}

void PageInterfaces::WatchFrame(CChildFrame& frame) {
    if (!watched_.insert(&frame).second) return;
    const CBasic* views[] = {frame.designView(), frame.operateView()};
    connect(&frame, &QObject::destroyed, this, [this, key = &frame, views] {
        for (const CBasic* v : views) saved_.erase(v);
        watched_.erase(key);
    });
}

std::vector<std::int32_t> PageInterfaces::savedSelection(const CBasic* view) const {
    auto it = saved_.find(view);
    return it == saved_.end() ? std::vector<std::int32_t>{} : it->second;
}

void PageInterfaces::Switch(CBasic& view) {
    CChildFrame* frame = view.parentFrame();
    if (!frame) return;
    WatchFrame(*frame);
    Sides sides(*frame, saved_);
    if (ViewSide* side = sides.of(view)) switch_.Switch(*side);
}

bool PageInterfaces::SwitchInterface() {
    if (model_.running) return false;
    CChildFrame* frame = activeFrame();
    CBasic* view = frame ? shownView(*frame) : nullptr;
    if (!view) return false;
    Switch(*view);
    return true;
}

orv::ribbon::CommandState PageInterfaces::SwitchState() const {
    if (model_.running) return {false, false};
    CChildFrame* frame = activeFrame();
    return {true, frame && frame->kind() == CChildFrame::kOperate};
}

void PageInterfaces::FindTwinView(CBasic& view, int index, bool notify) {
    CChildFrame* frame = view.parentFrame();
    if (!frame) return;
    WatchFrame(*frame);
    Sides sides(*frame, saved_);
    if (ViewSide* side = sides.of(view)) switch_.FindTwinView(*side, index, notify);
}

void PageInterfaces::SyncTwinsOfAllPages() {
    for (int page = 0; page < int(model_.pages.size()); ++page) {
        CChildFrame* frame = orv::pages::PageFrame(model_, page);
        if (!frame) continue;
        const bool design = frame->kind() == CChildFrame::kDesign, operate = frame->kind() == CChildFrame::kOperate;
        CBasic* view = design ? frame->designView() : operate ? static_cast<CBasic*>(frame->operateView()) : nullptr;
        if (!view) continue;
        twins_.Capture(view);
        twins_.Apply(view);
    }
}

void PageInterfaces::Align(int command) {
    CChildFrame* frame = activeFrame();
    CBasic* view = frame ? shownView(*frame) : nullptr;
    if (!view) return;
    WatchFrame(*frame);
    Sides sides(*frame, saved_);
    if (ViewSide* side = sides.of(*view)) switch_.Align(*side, command);
}

}  // namespace orv::frame
