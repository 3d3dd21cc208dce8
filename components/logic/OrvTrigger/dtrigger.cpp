// The D trigger: latches whatever arrives on D (a number, a text or an
// array) and puts it on Q, with its value type, on a synchronisation pulse of
// the integer 1 or a call of Synchro.
#include <algorithm>
#include <vector>

#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "D", .comment = "Информационный вход", .x = 0, .y = 1.0f / 3, .direction = PIN_INPUT,
     .type = IN_ALL, .value = VALUE_FLOAT},
    {.id = 2, .name = "Синхро", .comment = "Вход синхронизации", .x = 0, .y = 2.0f / 3, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Q", .comment = "Выход", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_ALL,
     .value = VALUE_FLOAT_UNCERTAIN, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape = CTriggerBlock::TriggerShape("D-триггер", kPins);

class COrvTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvTriggerCtrl() : CTriggerBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            kind_ = valueType;
            if (valueType == VALUE_INT) {
                int_ = value;
                RecordInt(1, value, text);
            } else if (isFloatValueType(valueType)) {
                float_ = BitsFloat(value);
                RecordFloat(1, float_, text);
            } else if (valueType == VALUE_TEXT) {
                text_ = text;
            }
            if (m_pins.size() >= 3) m_pins[2].valueType = valueType;
        } else if (pinId == 2 && valueType == VALUE_INT) {
            RecordInt(2, value, text);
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
        if (!Holds(1) || !Holds(2) || !Pin(3)) return 0;
        const contactPinInfoS q = *Pin(3);
        if (q.valueType == VALUE_FLOAT)
            SendValueToLinks(3, q.accompanyingText, FloatBits(q.floatValue), VALUE_FLOAT);
        else if (q.valueType == VALUE_INT)
            SendValueToLinks(3, q.accompanyingText, q.intValue, VALUE_INT);
        return 0;
    }

    // The output state is the held integer, saved as a Boolean from 1.1 on.
    void ExchangeOwn(CPropExchange* px) override {
        bool state = int_ != 0;
        if (px->GetVersion() >= 0x10001) px->Exchange(kOutputState, state, false);
        if (px->IsLoading()) int_ = state ? 1 : 0;
    }

    // Puts the held value on Q. A text goes out as it came.
    void Synchro() {
        if (!Pin(3)) return;
        const int type = Pin(3)->valueType;
        if (kind_ == VALUE_INT) {
            RecordInt(3, int_);
            SendValueToLinks(3, sHelpString, int_, type);
        } else if (isFloatValueType(kind_)) {
            RecordFloat(3, float_);
            SendValueToLinks(3, sHelpString, FloatBits(float_), type);
        } else if (kind_ == VALUE_TEXT) {
            RecordText(3, text_, text_);
            SendValueToLinks(3, text_, 0, type);
        } else if (kind_ == VALUE_FLOAT_ARRAY) {
            SendArrayToLinks(3, sHelpString, array_.data(), static_cast<std::int32_t>(array_.size()),
                             VALUE_FLOAT_ARRAY);
        }
    }

private:
    static constexpr std::int32_t kMaxArray = 500000;

    int kind_ = VALUE_FLOAT;  // the value type of what D held last
    std::int32_t int_ = 0;
    float float_ = 0.0f;
    std::string text_;
    std::vector<float> array_;
};

ORV_BEGIN_MEMBERS(COrvTriggerCtrl, CTriggerBlock)
ORV_DISP_METHOD(1, "Synchro", Synchro)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTriggerCtrl)
