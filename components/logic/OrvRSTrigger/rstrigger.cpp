// The RS trigger: S raises Q, R lowers it, both at once change nothing; Q is
// sent only when it changes and is saved with the project.
#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvRSTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MESSAGE_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? s_ : r_) = IsSet(value, valueType, text);
            SetPinValue(pinId - 1, value, text);
            bool q = q_;
            if (s_ && !r_) q = true;
            if (r_ && !s_) q = false;
            if (q != q_) {
                q_ = q;
                RecordInt(3, q_ ? 1 : 0);
                SendInt(3, q_ ? 1 : 0);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmptyInputs({1, 2});
        if (!Holds(1) || !Holds(2) || m_pins.size() < 3) return 0;
        SendValueToLinks(3, m_pins[2].accompanyingText, q_ ? 1 : 0, VALUE_INT);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeOutputState(px, 0x10000, q_); }

private:
    // Any value other than zero sets the input: an integer, a float (1.0 as
    // much as 1) or the number a text starts with.
    static bool IsSet(std::int32_t value, int valueType, const std::string& text) {
        if (isFloatValueType(valueType)) return BitsFloat(value) != 0.0f;
        if (isTextValueType(valueType)) return ParseFloat(text).value_or(0.0f) != 0.0f;
        return value != 0;
    }

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateTrigger(lParam, "RS-триггер") == -1) return -1;
        AddContactPin(1, "S", "Set", 0.0f, 1.0f / 3, PIN_INPUT, IN_BOOL, VALUE_FLOAT, false, false);
        AddContactPin(2, "R", "Reset", 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(3, "Q", "Выход", 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL, VALUE_FLOAT, true, true);
        return 0;
    }

    bool s_ = false;
    bool r_ = false;
    bool q_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvRSTriggerCtrl, CTriggerBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvRSTriggerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_COMPONENT_CLASS(COrvRSTriggerCtrl)
