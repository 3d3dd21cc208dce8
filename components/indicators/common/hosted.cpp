/*
 * Keeps a Qt widget, supplied by MakeWidget, inside a child window of the component. OnCreateBlock
 * builds the pair, and ShowHosted, OnSize and OnRunModeChanged then keep its size and enabled
 * state in step with the component. child_ stays null when creation is skipped or fails, so each
 * later use checks it first.
 */
#include "components/indicators/common/hosted.h"

#include <QWidget>

#include "framework/glue/module.h"

namespace orv::ind {

namespace {
// Posted to the component itself when its own widget does not exist yet during creation.
constexpr orv::win::UINT kShowHosted = orv::win::WM_USER + 0x3C2;
}  // namespace

ORV_BEGIN_MESSAGE_MAP(CHosted, COrvVisualOle)
ORV_ON_MESSAGE(kShowHosted, &CHosted::OnShowHosted)
ORV_END_MESSAGE_MAP()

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
    auto child = std::make_unique<orv::win::Window>();
    if (!child->create(handle(), {0, 0, 0, 0}, 1)) return 0;
    // On the first creation child_ is still null here, so Hosted() returns null while MakeWidget
    // runs.
    QWidget* w = MakeWidget();
    child->attachWidget(w);
    if (options_.enabledWhileRunning) w->setEnabled(m_run);
    child_ = std::move(child);
    if (widget())
        ShowHosted();
    else
        orv::win::PostMessage(handle(), kShowHosted);
    return 0;
}

orv::win::LRESULT CHosted::OnShowHosted(orv::win::WPARAM, orv::win::LPARAM) {
    ShowHosted();
    return 0;
}

void CHosted::ShowHosted() {
    if (!child_) return;
    child_->showWindow(true);
    // The child was created with an empty rectangle, so on the operator page it needs this move to
    // cover the component.
    if (m_viewMode == orv::proto::VIEW_OPERATOR) child_->moveWindow({0, 0, rect().width(), rect().height()});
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
    // Runs even when there is no widget, so overrides must allow for a null Hosted().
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
