// The PID regulator from a table: a start pulse starts a set-point profile
// given by two arrays (values, and times in seconds); each measured value is
// one PID step against the set point interpolated at the current profile time.
// The profile time is read from the clock; a worker ticks the window while a
// profile runs, to end it once past its last time and to move the plot on.
// Only the instance on the operator page runs, computes and sends.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <limits>

#include "components/logic/ORVPIDRegulatorFromTable/profileplot.h"
#include "components/logic/ORVPIDRegulatorFromTable/profiletable.h"
#include "components/logic/common/pid.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"
#include "platform/win/clock.h"

using namespace orv::proto;

constexpr auto kStart = CPidBlock::StartPin(1);
constexpr orv::kit::In<orv::kit::Floats> kValues{{.id = 2, .name = "Значения", .comment = "На входе массив значений"}};
constexpr orv::kit::In<orv::kit::Floats> kTimes{{.id = 3, .name = "Время", .comment = "На входе массив времени, с"}};
constexpr auto kMeasured = CPidBlock::MeasuredPin(4);
constexpr auto kOutput = CPidBlock::OutputPin(5);
constexpr auto kReset = CPidBlock::ResetPin(6);
constexpr const orv::kit::PinHandle* kPins[] = {&kStart, &kValues, &kTimes, &kMeasured, &kOutput, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "ПИД-регулятор из таблицы",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .layout = kPins};

class CORVPIDRegulatorFromTableCtrl : public CPidBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::uint32_t kWorkerIntervalMs = 20;
    static constexpr double kWindupLimit = 1e8;

    CORVPIDRegulatorFromTableCtrl() : CPidBlock(kShape, true) {}

    // On the operator page the plot has a size of its own.
    int OnCreateBlock() override {
        if (m_viewMode == VIEW_OPERATOR) SetStandardSize(kShape.width, kShape.height, 130, 70, true);
        return 0;
    }

    // An empty array changes nothing.
    void OnValues(orv::kit::Floats values) {
        if (values.empty()) return;
        table_.SetValues(values.data(), static_cast<std::int32_t>(values.size()));
        if (table_.HasValues() && table_.HasTimes()) Repaint(true);
    }
    void OnTimes(orv::kit::Floats times) {
        if (times.empty()) return;
        table_.SetTimes(times.data(), static_cast<std::int32_t>(times.size()));
        if (table_.HasValues() && table_.HasTimes()) Repaint(true);
    }

    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvBasicOle::OnSize(type, cx, cy);
        Repaint(true);
    }

    void OnClose(std::uint32_t saveOption) override {
        worker_.end();
        COrvBasicOle::OnClose(saveOption);
    }

    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) override {
        const int w = bounds.width(), h = bounds.height();
        if (w <= 0 || h <= 0) return;
        const QColor back(m_backColor & 0xFF, (m_backColor >> 8) & 0xFF, (m_backColor >> 16) & 0xFF);
        if (!plotShown_) {
            painter->fillRect(bounds.left, bounds.top, w, h, back);
            painter->setPen(QPen(back, 1));
            painter->drawRect(bounds.left, bounds.top, w - 1, h - 1);
            return;
        }
        // While a profile runs the panel is kept, so the measured values of
        // successive repaints stay on it as a trace.
        if (runState_ == 0) canvas_ = QImage();
        if (canvas_.isNull() || canvas_.width() != w || canvas_.height() != h) {
            canvas_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&canvas_);
            p.setRenderHint(QPainter::Antialiasing);
            PaintPlotBackground(p, w, h, back);
        }
        {
            QPainter p(&canvas_);
            p.setRenderHint(QPainter::Antialiasing);
            PaintPlot(p, w, h, table_, profileMs_, measured_);
        }
        painter->drawImage(bounds.left, bounds.top, canvas_);
    }

    orv::com::VariantBool GetProcessVisible() { return orv::com::toVariantBool(plotShown_); }
    void SetProcessVisible(orv::com::VariantBool v) {
        const bool on = orv::com::fromVariantBool(v);
        if (on != plotShown_) {
            canvas_ = QImage();
            plotShown_ = on;
            InvalidateControl();
        }
        SetModifiedFlag();
    }

private:
    void OnStart() override {
        firstStep_ = true;
        profileStarted_ = false;
        if (table_.HasValues() && table_.HasTimes()) {
            StartProfile();
            Step();
        }
    }

    void OnEnabledChanged() override { canvas_ = QImage(); }

    bool OnOperatorPage() const { return m_viewMode == VIEW_OPERATOR; }

    void Repaint(bool dropPanel) {
        if (dropPanel) canvas_ = QImage();
        InvalidateControl();
    }

    // Milliseconds since the profile started, by the clock.
    void UpdateProfileTime() {
        const std::int64_t ms = orv::win::Clock::nowMs() - profileStartMs_;
        profileMs_ = std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max());
    }

    void StartProfile() {
        if (!OnOperatorPage()) return;
        worker_.remove(handle());
        profileStartMs_ = orv::win::Clock::nowMs();
        profileMs_ = 0;
        if (!table_.Ready() || runState_ == 0) return;
        profileStarted_ = true;
        segment_ = table_.Segment(0.0f);
        if (segment_ < 0) {
            EndProfile();
            return;
        }
        worker_.add(handle());
    }

    void EndProfile() {
        runState_ = 0;
        profileStarted_ = false;
        segment_ = 1;
        worker_.remove(handle());
    }

    // The worker's tick: the profile ends once its whole seconds pass the
    // last time of the table (the next measurement would end it the same way).
    LRESULT OnWorkerTick(WPARAM, LPARAM) {
        if (runState_ == 0 || !enabled_ || !OnOperatorPage()) {
            worker_.remove(handle());
            return 0;
        }
        UpdateProfileTime();
        if (table_.Ready() && static_cast<float>(profileMs_ / 1000) > table_.LastTime()) EndProfile();
        if (plotShown_) InvalidateControl();
        return 0;
    }

    void Step() override {
        if (!OnOperatorPage()) return;
        // A start pulse that found no table started nothing: its run waits
        // for the next start pulse.
        if (runState_ == 0 || !enabled_ || !table_.Ready() || !profileStarted_) {
            pid_.Clear();
            return;
        }
        if (firstStep_) {
            firstStep_ = false;
            Send(kOutput, pid_.Limit(table_.Value(0)));
            return;
        }
        UpdateProfileTime();
        const auto t = static_cast<float>(profileMs_ / 1000);
        if (segment_ >= table_.Size() || t > table_.Time(segment_)) {
            segment_ = table_.Segment(t);
            if (segment_ < 0) EndProfile();
        }
        // The set point of the segment just entered, not the one left.
        if (runState_ != 0) setPoint_ = table_.Interpolate(segment_, t);
        const float u = pid_.Step(setPoint_, measured_, kWindupLimit);
        if (runState_ != 0) Send(kOutput, u);
        if (plotShown_) InvalidateControl();
    }

    LRESULT OnCloseMessage(WPARAM, LPARAM) {
        worker_.remove(handle());
        return 0;
    }

    LRESULT OnMove(WPARAM, LPARAM) {
        Repaint(true);
        return 0;
    }

    bool plotShown_ = false;
    float setPoint_ = 0.0f;
    bool firstStep_ = true;
    bool profileStarted_ = false;  // a start pulse started the profile on a table
    ProfileTable table_;
    std::int64_t profileStartMs_ = 0;
    std::int64_t profileMs_ = 0;
    int segment_ = 1;
    QImage canvas_;  // the plot's panel, kept while a profile runs
    orv::ticks::TickThread worker_{WM_ORV_THREAD_TICK, kWorkerIntervalMs};
};

ORV_BEGIN_MESSAGE_MAP(CORVPIDRegulatorFromTableCtrl, CPidBlock)
ORV_ON_MESSAGE(orv::win::WM_CLOSE, &CORVPIDRegulatorFromTableCtrl::OnCloseMessage)
ORV_ON_MESSAGE(orv::win::WM_MOVE, &CORVPIDRegulatorFromTableCtrl::OnMove)
ORV_ON_MESSAGE(WM_ORV_THREAD_TICK, &CORVPIDRegulatorFromTableCtrl::OnWorkerTick)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVPIDRegulatorFromTableCtrl, CPidBlock)
ORV_ON(kStart, OnStartPulse)
ORV_ON(kValues, OnValues)
ORV_ON(kTimes, OnTimes)
ORV_ON(kMeasured, OnMeasured)
ORV_ON(kReset, OnResetPulse)
ORV_DISP_PROPERTY_EX(1, "Enabled", GetRegEnabled, SetRegEnabled)
ORV_DISP_PROPERTY_EX(2, "PropKoef", GetPropKoef, SetPropKoef)
ORV_DISP_PROPERTY_EX(3, "IntegrKoef", GetIntegrKoef, SetIntegrKoef)
ORV_DISP_PROPERTY_EX(4, "DiffKoef", GetDiffKoef, SetDiffKoef)
ORV_DISP_PROPERTY_EX(5, "MaxCurrentValue", GetMaxCurrentValue, SetMaxCurrentValue)
ORV_DISP_PROPERTY_EX(6, "MinCurrentValue", GetMinCurrentValue, SetMinCurrentValue)
ORV_DISP_PROPERTY_EX(7, "ProcessVisible", GetProcessVisible, SetProcessVisible)
ORV_DISP_METHOD(DISPID_fillChannels, "ResetIntegr", ResetIntegr)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPIDRegulatorFromTableCtrl)
