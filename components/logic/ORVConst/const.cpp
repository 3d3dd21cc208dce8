// The constant: sends its value whenever a link is made, at every run or edit
// switch and whenever the value is set.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVConstCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        SendFloat(1, v);
        SetModifiedFlag();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        SendFloat(1, value_);
        return 0;
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        SendFloat(1, value_);
        return r;
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x10000) px->Exchange("Значение константы", value_, 0.0f);
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Константа", false, true, false, true, 115, 45) == -1) return -1;
        AddContactPin(1, "Конст. {Yn}", "Выход", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
        AddPropertyManagerPin();
        return 0;
    }

    float value_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(CORVConstCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVConstCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVConstCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Value", GetValue, SetValue)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVConstCtrl)
