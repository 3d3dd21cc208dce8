#include "components/plots/common/xyz/vectrixctrl.h"

#include <QWidget>

using orv::com::Variant;

CVectrixctrl1::~CVectrixctrl1() {
    if (orv::win::isUiThread()) DestroyWindow();
}

bool CVectrixctrl1::Create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, bool visible) {
    DestroyWindow();
    orv::com::Ref<orv::charts::Vectrix> plot(new orv::charts::Vectrix);
    if (!plot->CreateControlWindow(parent, rect, controlId)) return false;
    plot->showWindow(visible);
    plot_ = plot;
    return true;
}

void CVectrixctrl1::DestroyWindow() {
    if (!plot_) return;
    auto plot = std::move(plot_);
    plot_ = {};
    if (plot->handle()) plot->Close();
}

bool CVectrixctrl1::HasWindow() const { return plot_ && plot_->handle(); }

void CVectrixctrl1::MoveWindow(const orv::win::Rect& rect) {
    if (HasWindow()) plot_->moveWindow(rect);
}

void CVectrixctrl1::EnableWindow(bool enabled) {
    if (!HasWindow()) return;
    plot_->SetEnabled(enabled);
    if (auto* w = plot_->widget()) w->setEnabled(enabled);
}

void CVectrixctrl1::Put(orv::com::DispId id, const Variant& v) {
    if (HasWindow()) plot_->putProperty(id, v);
}

std::int32_t CVectrixctrl1::GetInt(orv::com::DispId id) {
    Variant v;
    if (!HasWindow() || plot_->getProperty(id, v) < 0) return 0;
    return v.to<std::int32_t>().value_or(std::int32_t(v.to<std::int64_t>().value_or(0)));
}

float CVectrixctrl1::GetFloat(orv::com::DispId id) {
    Variant v;
    if (!HasWindow() || plot_->getProperty(id, v) < 0) return 0;
    return v.to<float>().value_or(0.0f);
}

std::int32_t CVectrixctrl1::call(orv::com::DispId id, std::span<const Variant> args) {
    if (!HasWindow()) return 0;
    Variant result;
    if (plot_->invoke(id, orv::com::DISPATCH_METHOD, args, &result) < 0) return 0;
    return result.to<std::int32_t>().value_or(0);
}

void CVectrixctrl1::callText(orv::com::DispId id, const std::string& text) {
    const Variant args[1] = {Variant(text)};
    call(id, args);
}

std::int32_t CVectrixctrl1::callData(orv::com::DispId id, const float* values) {
    const Variant args[1] = {Variant::ref(const_cast<float*>(values))};
    return call(id, args);
}

std::int32_t CVectrixctrl1::SetXYZData(const float* x, const float* y, const float* z) {
    const Variant args[3] = {Variant::ref(const_cast<float*>(x)), Variant::ref(const_cast<float*>(y)),
                             Variant::ref(const_cast<float*>(z))};
    return call(orv::charts::vectrix::SetXYZData, args);
}
