// The variable: keeps the last float that arrived (or was set), passes it on
// at once and answers pulls with it.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVVariableCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        RecordFloat(1, v);
        SendFloat(2, v);
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            value_ = AsFloat(value, valueType, text);
            RecordFloat(1, value_, text);
            SendFloat(2, value_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        if (!Holds(1)) PullPin(0);
        if (Holds(1)) SendFloat(2, Pin(1)->floatValue);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Переменная", true, true, false, false, 75, 45) == -1) return -1;
        AddContactPin(1, "Знач. {Yn}", "Вход", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(2, "Знач. {Yn}", "Выход", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
        AddPropertyManagerPin();
        return 0;
    }

    float value_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(CORVVariableCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVVariableCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVVariableCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVVariableCtrl)
