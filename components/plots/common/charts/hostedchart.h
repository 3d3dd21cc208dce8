#pragma once
// HostedChart: what a plot's wrapper of its chart control holds. Create makes
// the control in-process as a child window of the plot; the wrapper's members
// then call the control's members by dispatch id. Without a control every put
// and call is skipped and every get answers 0, so a plot on the design page
// (where it has no control) runs the same code.

#include <QWidget>

#include <cstdint>
#include <span>

#include "platform/ole/olecontrol.h"

namespace orv::charts {

template <class Chart>
class HostedChart {
public:
    HostedChart() = default;
    ~HostedChart() {
        if (orv::win::isUiThread()) DestroyWindow();
    }
    HostedChart(const HostedChart&) = delete;
    HostedChart& operator=(const HostedChart&) = delete;

    // Closes the control and destroys its window.
    void DestroyWindow() {
        if (!chart_) return;
        auto chart = std::move(chart_);
        chart_ = {};
        if (chart->handle()) chart->Close();
    }
    bool HasWindow() const { return chart_ && chart_->handle(); }
    Chart* Control() const { return HasWindow() ? chart_.get() : nullptr; }
    void MoveWindow(const orv::win::Rect& rect) {
        if (HasWindow()) chart_->moveWindow(rect);
    }
    void EnableWindow(bool enabled) {
        if (!HasWindow()) return;
        chart_->SetEnabled(enabled);
        if (auto* w = chart_->widget()) w->setEnabled(enabled);
    }

protected:
    // Makes the control as a child of parent (shown when visible), its events
    // going to sink, where there is one, under controlId. False when its
    // window cannot be made.
    bool create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, orv::com::Dispatch* sink,
                bool visible) {
        DestroyWindow();
        orv::com::Ref<Chart> chart(new Chart);
        if (sink) chart->SetClientSite(sink, controlId);
        if (!chart->CreateControlWindow(parent, rect, controlId)) return false;
        chart->showWindow(visible);
        chart_ = chart;
        return true;
    }
    void put(orv::com::DispId id, const orv::com::Variant& v) {
        if (HasWindow()) chart_->putProperty(id, v);
    }
    std::int32_t getInt(orv::com::DispId id) {
        orv::com::Variant v;
        if (!HasWindow() || chart_->getProperty(id, v) < 0) return 0;
        return v.to<std::int32_t>().value_or(std::int32_t(v.to<std::int64_t>().value_or(0)));
    }
    template <class T>
    T getNumber(orv::com::DispId id) {
        orv::com::Variant v;
        if (!HasWindow() || chart_->getProperty(id, v) < 0) return 0;
        return v.to<T>().value_or(T(0));
    }
    // A method's result as a whole number; 0 when it failed.
    std::int32_t call(orv::com::DispId id, std::span<const orv::com::Variant> args) {
        if (!HasWindow()) return 0;
        orv::com::Variant result;
        if (chart_->invoke(id, orv::com::DISPATCH_METHOD, args, &result) < 0) return 0;
        return result.to<std::int32_t>().value_or(0);
    }

private:
    orv::com::Ref<Chart> chart_;
};

}  // namespace orv::charts
