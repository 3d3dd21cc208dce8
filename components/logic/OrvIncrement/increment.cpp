// The increment block: a counter that a pulse of 1 advances by the step and
// a reset of 1 sets to 0; a value on the first input sets it silently.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvIncrementCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        switch (pinId) {
        case 1: value_ = AsFloat(value, valueType, text); break;
        case 2:
            if (AsInt(value, valueType, text) == 1) {
                value_ += step_;
                SendFloat(3, value_);
            }
            break;
        case 4:
            if (AsInt(value, valueType, text) == 1) {
                value_ = 0.0f;
                SendFloat(3, value_);
            }
            break;
        default: break;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x10000);
        if (px->GetVersion() >= 0x10000) px->Exchange("Шаг инкрементирования", step_, 1.0f);
        m_basePersist = false;
        SetModifiedFlag();
    }

    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        SetModifiedFlag();
    }
    float GetStep() { return step_; }
    void SetStep(float v) {
        step_ = v;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Инкрементирование", true, true, false, true, 180, 68) == -1) return -1;
        AddContactPin(1, "Вход", "На вход подается значение", 0.0f, 0.25f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Импульс", "Импульс", 0.0f, 0.5f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(3, "Выход", "На выходе результат инкрементирования", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, false);
        AddContactPin(4, "Сброс", "Сброс", 0.0f, 0.75f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddPropertyManagerPin();
        return 0;
    }

    float value_ = 0;  // the count; not persisted
    float step_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvIncrementCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvIncrementCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvIncrementCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_DISP_PROPERTY_EX(2, "Step", GetStep, SetStep)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvIncrementCtrl)
