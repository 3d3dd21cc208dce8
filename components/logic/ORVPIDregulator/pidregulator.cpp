// The PID regulator: one control step against a fixed set point each time a
// measured value arrives. A start pulse enables and restarts it (its low 16
// bits are the run state), a reset pulse clears the integral.
#include <QPainter>

#include "components/logic/common/pid.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr auto kStart = CPidBlock::StartPin(1);
constexpr auto kMeasured = CPidBlock::MeasuredPin(2);
constexpr auto kOutput = CPidBlock::OutputPin(3);
constexpr auto kReset = CPidBlock::ResetPin(4);
constexpr const orv::kit::PinHandle* kPins[] = {&kStart, &kMeasured, &kOutput, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "ПИД-регулятор",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .layout = kPins};

class CORVPIDregulatorCtrl : public CPidBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVPIDregulatorCtrl() : CPidBlock(kShape, false) {}

    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) override {
        const QRect r(bounds.left, bounds.top, bounds.width(), bounds.height());
        painter->fillRect(r, Qt::white);
        painter->setPen(Qt::black);
        painter->drawEllipse(r.adjusted(0, 0, -1, -1));
    }

    float GetValue() { return setPoint_; }
    void SetValue(float v) { Store(setPoint_, v); }

private:
    static constexpr double kWindupLimit = 1e10;

    void Step() override {
        if (runState_ == 0 || !enabled_) {
            pid_.Clear();
            return;
        }
        Send(kOutput, pid_.Step(setPoint_, measured_, kWindupLimit));
    }

    float setPoint_ = 0.0f;
};

ORV_BEGIN_MEMBERS(CORVPIDregulatorCtrl, CPidBlock)
ORV_ON(kStart, OnStartPulse)
ORV_ON(kMeasured, OnMeasured)
ORV_ON(kReset, OnResetPulse)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_DISP_PROPERTY_EX(2, "Enabled", GetRegEnabled, SetRegEnabled)
ORV_DISP_PROPERTY_EX(3, "PropKoef", GetPropKoef, SetPropKoef)
ORV_DISP_PROPERTY_EX(5, "IntegrKoef", GetIntegrKoef, SetIntegrKoef)
ORV_DISP_PROPERTY_EX(6, "DiffKoef", GetDiffKoef, SetDiffKoef)
ORV_DISP_PROPERTY_EX(7, "MaxCurrentValue", GetMaxCurrentValue, SetMaxCurrentValue)
ORV_DISP_PROPERTY_EX(8, "MinCurrentValue", GetMinCurrentValue, SetMinCurrentValue)
ORV_DISP_METHOD(DISPID_fillChannels, "ResetIntegr", ResetIntegr)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPIDregulatorCtrl)
