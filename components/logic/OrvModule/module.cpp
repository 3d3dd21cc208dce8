// The module block: the absolute value of its input, recorded for pulls.
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvModuleCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const float v = AsFloat(value, valueType, text);
            RecordFloat(1, v, text);
            result_ = std::fabs(v);
            RecordFloat(2, result_);
            SendFloat(2, result_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Модуль", true, true, false, false, 180, 40) == -1) return -1;
        AddContactPin(1, "Вход", "На вход подается операнд", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Выход", "На выходе модуль числа", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                      true);
        return 0;
    }

    float result_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvModuleCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvModuleCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvModuleCtrl)
