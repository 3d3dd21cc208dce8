// The key: passes values from its input to its output only while it is
// switched on, by an integer or Boolean on its control input or by Status.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVKeyConnectorCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(on_); }
    void SetStatus(orv::com::VariantBool v) {
        on_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && on_) SendValueToLinks(3, text, value, valueType);
        if (pinId == 2 && valueType == VALUE_INT) on_ = value != 0;
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        // The array keeps its own type: a receiver reads it by that type.
        if (pinId == 1 && on_) SendArrayToLinks(3, text, orv::com::fromIntPtr<const void>(data), count, valueType);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Ключ", true, true, false, false, 180, 50) == -1) return -1;
        AddContactPin(1, "Вход", "Входные или выходные данные", 0.0f, 1.0f / 3, PIN_INPUT, IN_ALL, VALUE_INT, false,
                      false);
        AddContactPin(2, "Вкл.\\Выкл", "Управление потоком данных", 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT,
                      false, false);
        AddContactPin(3, "Выход", "Входные или выходные данные", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_INT, true,
                      true);
        return 0;
    }

    bool on_ = false;
};

ORV_BEGIN_MESSAGE_MAP(CORVKeyConnectorCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVKeyConnectorCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVKeyConnectorCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Status", GetStatus, SetStatus)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVKeyConnectorCtrl)
