// The integrator block: a running sum of every value that arrives on its
// input, sent at each arrival; "Сброс" with 1 starts the sum again.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvIntegratorCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            total_ += AsFloat(value, valueType, text);
            SendFloat(3, total_);
        } else if (pinId == 2) {
            if (AsInt(value, valueType, text) == 1) total_ = 0.0f;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        total_ = 0.0f;
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseProperties(px, 0x10000); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Интегратор", true, true, false, false, 180, 52) == -1) return -1;
        AddContactPin(1, "Вход", "На вход подается значение", 0.0f, 1.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Сброс", "Сброс", 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(3, "Выход", "На выходе результат интегрирования", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, false);
        return 0;
    }

    float total_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(COrvIntegratorCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvIntegratorCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvIntegratorCtrl)
