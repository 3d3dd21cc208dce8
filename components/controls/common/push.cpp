#include "components/controls/common/push.h"

#include <QWidget>

#include "platform/win/window.h"

namespace orv::controls {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {
template <class F>
std::uint32_t channels(std::uint32_t c, F f) {
    const int r = f(int(c & 0xFF)), g = f(int((c >> 8) & 0xFF)), b = f(int((c >> 16) & 0xFF));
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}
}  // namespace

std::uint32_t LightenColor(std::uint32_t c, int percent) {
    return channels(c, [percent](int x) { return x + (255 - x) * percent / 100; });
}

std::uint32_t DarkenColor(std::uint32_t c) {
    return channels(c, [](int x) { return x - (60 * x) / 100; });
}

std::optional<std::int32_t> SetStatusCommand(const std::string& text, std::int32_t value) {
    if (text != "setStatus") return std::nullopt;
    return value;
}

// ---- the fade --------------------------------------------------------------------------------

void FaceFade::Start(orv::win::HWND window, std::uint32_t base) {
    base_ = base;
    percent_ = steps_.first;
    colour_ = LightenColor(base, steps_.first);
    running_ = true;
    orv::win::SetTimer(window, timerId_, steps_.period);  // re-arming ends the fade before
}

void FaceFade::Stop(orv::win::HWND window) {
    if (running_) orv::win::KillTimer(window, timerId_);
    running_ = false;
}

bool FaceFade::Tick(orv::win::HWND window, std::uintptr_t id) {
    if (id != timerId_) return false;
    if (!running_ || percent_ < steps_.last) {
        Stop(window);
        return false;
    }
    colour_ = LightenColor(base_, percent_);
    --percent_;
    return true;
}

// ---- the button base ---------------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(CPushBase, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CPushBase::OnTimerMessage)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &CPushBase::OnLeave)
ORV_END_MESSAGE_MAP()

int CPushBase::OnCreateBlock() {
    SetQueOnRun(1);
    SetModifiedFlag();
    orv::ole::SetTakesFocus(*this, true);
    return 0;
}

void CPushBase::OnClose(std::uint32_t saveOption) {
    fade_.Stop(handle());  // no fade outlives the control
    COrvVisualOle::OnClose(saveOption);
}

LRESULT CPushBase::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvVisualOle::OnRunModeChanged(wParam, lParam);
    return 0;
}

void CPushBase::FadeOrRedraw(bool animate, std::uint32_t base) {
    if (animate)
        fade_.Start(handle(), base);
    else
        Redraw();
}

void CPushBase::Hovered(bool enabled, bool animate, std::uint32_t base) {
    if (!enabled) {
        orv::ole::SetPointerShape(*this, orv::ole::PointerShape::Arrow);
        return;
    }
    orv::ole::SetPointerShape(*this, orv::ole::PointerShape::Hand);
    if (hover_) return;
    hover_ = true;
    FadeOrRedraw(animate, base);
}

void CPushBase::TakeFocus() {
    if (auto* w = widget()) w->setFocus(Qt::MouseFocusReason);
}

LRESULT CPushBase::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id == fade_.TimerId()) {
        if (fade_.Tick(handle(), id)) Redraw();
        return 0;
    }
    return OnTimer(id, lParam);
}

LRESULT CPushBase::OnLeave(WPARAM, LPARAM) {
    hover_ = false;
    pressed_ = false;
    Redraw();
    return 0;
}

}  // namespace orv::controls
