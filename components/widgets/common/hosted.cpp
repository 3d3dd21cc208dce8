/*
 * Ties a plain child window to a Qt widget and builds on it a component whose face is that one
 * widget. Creation stores the factory, opens the window and then makes the widget either at once
 * or when the posted message arrives; in both cases the ready callback runs last. CHosted takes
 * the at-once way and uses the callback to place the child. Its child pointer is null before
 * creation, after close and where no child was made, so the methods test it before use.
 */
#include "components/widgets/common/hosted.h"

#include "framework/glue/module.h"

namespace orv::controls {

bool ChildWidgetWindow::create(orv::win::HWND owner, int id, const std::string& text,
                               std::function<QWidget*()> make, Making making) {
    // Both are kept past this call because the posted message may need them after create() has
    // returned.
    make_ = std::move(make);
    making_ = making;
    if (!Window::create(owner, {0, 0, 0, 0}, id, text)) return false;
    if (making == Making::WithOwnersWidget) {
        showWindow(true);
    } else {
        attachWidget(make_());
        // Shown at once only when the owner is on screen already.
        auto* ownerWindow = orv::win::FromHandle(owner);
        // This path posts no message, so the ready callback runs once, inside create() itself.
        if (ownerWindow && ownerWindow->widget()) {
            showMade();
            return true;
        }
    }
    orv::win::PostMessage(handle(), kMakeWidget);
    return true;
}

orv::win::LRESULT ChildWidgetWindow::defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                                    orv::win::LPARAM lParam) {
    if (message != kMakeWidget) return Window::defaultHandler(message, wParam, lParam);
    if (making_ == Making::AtOnce) {
        showMade();
        return 0;
    }
    auto* owner = orv::win::FromHandle(parent());
    // The test for an existing widget makes a repeated message harmless: neither the factory nor
    // the callback runs again.
    if (!widget() && owner && owner->widget() && make_) {
        attachWidget(make_());
        if (ready_) ready_();
    }
    return 0;
}

void ChildWidgetWindow::showMade() {
    showWindow(true);
    if (ready_) ready_();
}

}  // namespace orv::controls

namespace orv::ind {

ORV_BEGIN_MEMBERS(CHosted, COrvVisualOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CHosted::CHosted(const orv::kit::Shape& shape, Options options) : COrvVisualOle(shape), options_(options) {}

CHosted::~CHosted() = default;

void CHosted::AboutBox() { orv::glue::showAboutBox(); }

QWidget* CHosted::Hosted() const { return child_ ? child_->widget() : nullptr; }

int CHosted::OnCreateBlock() {
    const auto* s = shape();
    SetStandardSize(s->width, s->height, options_.operatorSize.width(), options_.operatorSize.height(), true);
    if (options_.operatorPageOnly && m_viewMode == orv::proto::VIEW_DESIGN) return 0;
    auto child = std::make_unique<orv::controls::ChildWidgetWindow>();
    child->onWidget([this] { PlaceHosted(); });
    // The widget is enabled for the run before the child may show it.
    const auto make = [this] {
        QWidget* w = MakeWidget();
        if (options_.enabledWhileRunning) w->setEnabled(m_run);
        return w;
    };
    // The child is stored before create() because create() may run PlaceHosted at once, and
    // PlaceHosted does nothing while child_ is null.
    auto* made = child.get();
    child_ = std::move(child);
    // A failed child does not fail the component: it goes on without a widget.
    if (!made->create(handle(), 1, {}, make, orv::controls::ChildWidgetWindow::Making::AtOnce)) child_.reset();
    return 0;
}

void CHosted::PlaceHosted() {
    if (child_ && m_viewMode == orv::proto::VIEW_OPERATOR) child_->moveWindow({0, 0, rect().width(), rect().height()});
}

void CHosted::SetChildText(const std::string& text) {
    if (child_) child_->setText(text);
}

void CHosted::OnSize(std::uint32_t type, int cx, int cy) {
    COrvVisualOle::OnSize(type, cx, cy);
    if (child_ && m_viewMode == orv::proto::VIEW_OPERATOR) child_->moveWindow({0, 0, cx, cy});
}

orv::win::LRESULT CHosted::OnRunModeChanged(orv::win::WPARAM wParam, orv::win::LPARAM lParam) {
    COrvVisualOle::OnRunModeChanged(wParam, lParam);
    if (QWidget* w = Hosted(); w && options_.enabledWhileRunning) w->setEnabled(m_run);
    OnRunSwitched();
    return 0;
}

void CHosted::OnClose(std::uint32_t saveOption) {
    // The widget goes with its window, before the component's own.
    if (child_) child_->destroy();
    child_.reset();
    COrvVisualOle::OnClose(saveOption);
}

}  // namespace orv::ind
