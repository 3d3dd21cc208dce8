// The NOT gate: 1 for an input of 0, else 0. The input and the result are
// recorded, so a pull of the output resends the last result.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvLogicalNotCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const std::int32_t v = AsInt(value, valueType, text);
            const std::int32_t result = v == 0 ? 1 : 0;
            SetPinValue(0, v, text);
            SetPinValue(1, result, text);
            SendInt(2, result);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseProperties(px, 0x30000); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Операция Не", true, true, false, false, 75, 40) == -1) return -1;
        AddContactPin(1, "Операнд", "Входное значение", 0.0f, 0.5f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(2, "! Операнд", "Логическая инверсия входного значения", 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL,
                      VALUE_INT, true, true);
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(COrvLogicalNotCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvLogicalNotCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvLogicalNotCtrl)
