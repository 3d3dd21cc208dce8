// The PID regulator: one control step against a fixed set point each time a
// measured value arrives. A start pulse enables and restarts it (its low 16
// bits are the run state), a reset pulse clears the integral.
#include <QPainter>

#include "components/logic/common/block.h"
#include "components/logic/common/pid.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVPIDregulatorCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (enabled_) {
            switch (pinId) {
            case 1:
                pid_.integral = 0.0;
                runState_ = PidController::RunState(AsInt(value, valueType, text));
                pid_.previousError = 0.0f;
                Step();
                break;
            case 2:
                measured_ = AsFloat(value, valueType, text);
                Step();
                break;
            case 4:
                if (AsInt(value, valueType, text) != 0) pid_.integral = 0.0;
                break;
            default: break;
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        m_basePersist = false;
        SetModifiedFlag();
    }

    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) override {
        const QRect r(bounds.left, bounds.top, bounds.width(), bounds.height());
        painter->fillRect(r, Qt::white);
        painter->setPen(Qt::black);
        painter->drawEllipse(r.adjusted(0, 0, -1, -1));
    }

    float GetValue() { return setPoint_; }
    void SetValue(float v) { Store(setPoint_, v); }
    orv::com::VariantBool GetRegEnabled() { return orv::com::toVariantBool(enabled_); }
    void SetRegEnabled(orv::com::VariantBool v) { Store(enabled_, orv::com::fromVariantBool(v)); }
    float GetPropKoef() { return pid_.kp; }
    void SetPropKoef(float v) { Store(pid_.kp, v); }
    float GetIntegrKoef() { return pid_.ki; }
    void SetIntegrKoef(float v) { Store(pid_.ki, v); }
    float GetDiffKoef() { return pid_.kd; }
    void SetDiffKoef(float v) { Store(pid_.kd, v); }
    float GetMaxCurrentValue() { return pid_.maximum; }
    void SetMaxCurrentValue(float v) { Store(pid_.maximum, v); }
    float GetMinCurrentValue() { return pid_.minimum; }
    void SetMinCurrentValue(float v) { Store(pid_.minimum, v); }
    // Answers dispatch id 240 in place of the channel push.
    void ResetIntegr(std::int32_t v) {
        if (v == 1) pid_.integral = 0.0;
    }

private:
    static constexpr double kWindupLimit = 1e10;

    template <class T>
    void Store(T& member, T v) {
        if (member == v) return;
        member = v;
        SetModifiedFlag();
    }

    void Step() {
        if (runState_ == 0 || !enabled_) {
            pid_.Clear();
            return;
        }
        SendFloat(3, pid_.Step(setPoint_, measured_, kWindupLimit));
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "ПИД-регулятор", true, true, false, true, 180, 68) == -1) return -1;
        AddContactPin(1, "Импульс", "На вход подается импульс", 0.0f, 0.25f, PIN_INPUT, IN_BOOL, VALUE_INT, true,
                      false);
        AddContactPin(2, "Контроль", "Контроль значения", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(3, "ПИД сигнал", "На выходе отрегулированное значение", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, true);
        AddContactPin(4, "Сброс", "Сброс интегральной составляющей", 0.0f, 0.75f, PIN_INPUT, IN_BOOL, VALUE_INT,
                      true, false);
        AddPropertyManagerPin();
        return 0;
    }

    bool enabled_ = true;
    float setPoint_ = 0.0f;
    float measured_ = 0.0f;
    std::int16_t runState_ = 0;
    PidController pid_;
};

ORV_BEGIN_MESSAGE_MAP(CORVPIDregulatorCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVPIDregulatorCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVPIDregulatorCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_DISP_PROPERTY_EX(2, "Enabled", GetRegEnabled, SetRegEnabled)
ORV_DISP_PROPERTY_EX(3, "PropKoef", GetPropKoef, SetPropKoef)
ORV_DISP_PROPERTY_EX(5, "IntegrKoef", GetIntegrKoef, SetIntegrKoef)
ORV_DISP_PROPERTY_EX(6, "DiffKoef", GetDiffKoef, SetDiffKoef)
ORV_DISP_PROPERTY_EX(7, "MaxCurrentValue", GetMaxCurrentValue, SetMaxCurrentValue)
ORV_DISP_PROPERTY_EX(8, "MinCurrentValue", GetMinCurrentValue, SetMinCurrentValue)
ORV_DISP_METHOD(DISPID_fillChannels, "ResetIntegr", ResetIntegr)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVPIDregulatorCtrl)
