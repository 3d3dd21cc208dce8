// The D trigger: latches whatever arrives on D (a number, a text or an
// array) and puts it on Q, with its value type, on a synchronisation pulse of
// the integer 1 or a call of Synchro.
#include <algorithm>
#include <vector>

#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            kind_ = valueType;
            if (valueType == VALUE_INT) {
                int_ = value;
                SetPinValue(0, value, text);
            } else if (isFloatValueType(valueType)) {
                float_ = BitsFloat(value);
                SetPinValue(0, float_, text);
            } else if (valueType == VALUE_TEXT) {
                text_ = text;
            }
            if (m_pins.size() >= 3) m_pins[2].valueType = valueType;
        } else if (pinId == 2 && valueType == VALUE_INT) {
            SetPinValue(1, value, text);
            if (value == 1) Synchro();
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    // Holds a float array that arrives on D; a count of 0 holds an empty one.
    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string&, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId != 1 || valueType != VALUE_FLOAT_ARRAY) return 0;
        const float* p = orv::com::fromIntPtr<const float>(data);
        const std::int32_t n = p ? std::clamp(count, std::int32_t(0), kMaxArray) : 0;
        array_.assign(p, p + n);
        kind_ = VALUE_FLOAT_ARRAY;
        return 0;
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmptyInputs({1, 2});
        if (!Holds(1) || !Holds(2) || m_pins.size() < 3) return 0;
        const contactPinInfoS q = m_pins[2];
        if (q.valueType == VALUE_FLOAT)
            SendValueToLinks(3, q.accompanyingText, FloatBits(q.floatValue), VALUE_FLOAT);
        else if (q.valueType == VALUE_INT)
            SendValueToLinks(3, q.accompanyingText, q.intValue, VALUE_INT);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        bool state = int_ != 0;
        ExchangeOutputState(px, 0x10001, state);
        if (px->IsLoading()) int_ = state ? 1 : 0;
    }

    // Puts the held value on Q. A text goes out as it came.
    void Synchro() {
        if (m_pins.size() < 3) return;
        const int type = m_pins[2].valueType;
        if (kind_ == VALUE_INT) {
            RecordInt(3, int_);
            SendValueToLinks(3, sHelpString, int_, type);
        } else if (isFloatValueType(kind_)) {
            RecordFloat(3, float_);
            SendValueToLinks(3, sHelpString, FloatBits(float_), type);
        } else if (kind_ == VALUE_TEXT) {
            SetPinValue(2, text_, text_);
            SendValueToLinks(3, text_, 0, type);
        } else if (kind_ == VALUE_FLOAT_ARRAY) {
            SendArrayToLinks(3, sHelpString, array_.data(), static_cast<std::int32_t>(array_.size()),
                             VALUE_FLOAT_ARRAY);
        }
    }

private:
    static constexpr std::int32_t kMaxArray = 500000;

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateTrigger(lParam, "D-триггер") == -1) return -1;
        AddContactPin(1, "D", "Информационный вход", 0.0f, 1.0f / 3, PIN_INPUT, IN_ALL, VALUE_FLOAT, false, false);
        AddContactPin(2, "Синхро", "Вход синхронизации", 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(3, "Q", "Выход", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_FLOAT_UNCERTAIN, true, true);
        return 0;
    }

    int kind_ = VALUE_FLOAT;  // the value type of what D held last
    std::int32_t int_ = 0;
    float float_ = 0.0f;
    std::string text_;
    std::vector<float> array_;
};

ORV_BEGIN_MESSAGE_MAP(COrvTriggerCtrl, CTriggerBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvTriggerCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvTriggerCtrl, CTriggerBlock)
ORV_DISP_METHOD(1, "Synchro", Synchro)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvTriggerCtrl)
