// The difference block: each value minus the one before it; a run or edit
// switch forgets the previous value, so the first value after it passes unchanged.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvDeltaMeterCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            current_ = AsFloat(value, valueType, text);
            difference_ = current_ - previous_;
            SendFloat(2, difference_);
            previous_ = current_;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        previous_ = current_ = difference_ = 0.0f;
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Разность", true, true, false, false, 180, 40) == -1) return -1;
        AddContactPin(1, "Вход", "Вход", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(2, "Выход", "Выход", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, true);
        return 0;
    }

    float previous_ = 0;
    float current_ = 0;
    float difference_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvDeltaMeterCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvDeltaMeterCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvDeltaMeterCtrl)
