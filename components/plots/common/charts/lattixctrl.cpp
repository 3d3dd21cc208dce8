#include "components/plots/common/charts/lattixctrl.h"

#include <QWidget>

using orv::com::Variant;
namespace lx = orv::charts::lattix;

CLattixctrl1::~CLattixctrl1() {
    if (orv::win::isUiThread()) DestroyWindow();
}

bool CLattixctrl1::Create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, orv::com::Dispatch* sink,
                          bool visible) {
    DestroyWindow();
    orv::com::Ref<orv::charts::Lattix> chart(new orv::charts::Lattix);
    if (sink) chart->SetClientSite(sink, controlId);
    if (!chart->CreateControlWindow(parent, rect, controlId)) return false;
    chart->showWindow(visible);
    chart_ = chart;
    return true;
}

void CLattixctrl1::DestroyWindow() {
    if (!chart_) return;
    auto chart = std::move(chart_);
    chart_ = {};
    if (chart->handle()) chart->Close();
}

bool CLattixctrl1::HasWindow() const { return chart_ && chart_->handle(); }

void CLattixctrl1::MoveWindow(const orv::win::Rect& rect) {
    if (HasWindow()) chart_->moveWindow(rect);
}

void CLattixctrl1::EnableWindow(bool enabled) {
    if (!HasWindow()) return;
    chart_->SetEnabled(enabled);
    if (auto* w = chart_->widget()) w->setEnabled(enabled);
}

void CLattixctrl1::put(orv::com::DispId id, const Variant& v) {
    if (HasWindow()) chart_->putProperty(id, v);
}

std::int32_t CLattixctrl1::getInt(orv::com::DispId id) {
    Variant v;
    if (!HasWindow() || chart_->getProperty(id, v) < 0) return 0;
    return v.to<std::int32_t>().value_or(std::int32_t(v.to<std::int64_t>().value_or(0)));
}

double CLattixctrl1::getDouble(orv::com::DispId id) {
    Variant v;
    if (!HasWindow() || chart_->getProperty(id, v) < 0) return 0;
    return v.to<double>().value_or(0.0);
}

std::int32_t CLattixctrl1::call(orv::com::DispId id, std::span<const Variant> args) {
    if (!HasWindow()) return 0;
    Variant result;
    if (chart_->invoke(id, orv::com::DISPATCH_METHOD, args, &result) < 0) return 0;
    return result.to<std::int32_t>().value_or(0);
}

std::int32_t CLattixctrl1::AddGraph(const float* values, std::int32_t count) {
    const Variant args[2] = {Variant::ref(const_cast<float*>(values)), Variant(count)};
    return call(lx::AddGraph, args);
}

std::int32_t CLattixctrl1::SetXFormat(const std::string& format) {
    const Variant args[1] = {Variant(format)};
    return call(lx::SetXFormat, args);
}

std::int32_t CLattixctrl1::SetGraphLabel(const std::string& format) {
    const Variant args[1] = {Variant(format)};
    return call(lx::SetGraphLabel, args);
}

void CLattixctrl1::CopyPicture() { call(lx::CopyPicture, {}); }
void CLattixctrl1::CopyData() { call(lx::CopyData, {}); }

void CLattixctrl1::SetXValues(const float* values, std::int32_t count) {
    const Variant args[2] = {Variant::ref(const_cast<float*>(values)), Variant(count)};
    call(lx::SetXValues, args);
}

void CLattixctrl1::SetXDates(const double* dates, std::int32_t count) {
    const Variant args[2] = {Variant::ref(const_cast<double*>(dates)), Variant(count)};
    call(lx::SetXDates, args);
}

void CLattixctrl1::GraphsOff() { call(lx::GraphsOff, {}); }
void CLattixctrl1::AutoscaleY() { call(lx::AutoscaleY, {}); }

void CLattixctrl1::SetHeaderLine(std::int32_t line, const std::string& text) {
    put(lx::HeaderLine, line);
    put(lx::HeaderText, text);
}

bool CLattixctrl1::SaveResults(const std::string& path) {
    const Variant args[1] = {Variant(path)};
    return call(lx::SaveResults, args) == 1;
}
