// The RS trigger: S raises Q, R lowers it, both at once change nothing; Q is
// sent only when it changes and is saved with the project.
#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "S", .comment = "Set", .x = 0, .y = 1.0f / 3, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_FLOAT},
    {.id = 2, .name = "R", .comment = "Reset", .x = 0, .y = 2.0f / 3, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Q", .comment = "Выход", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_BOOL,
     .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape = CTriggerBlock::TriggerShape("RS-триггер", kPins);

class COrvRSTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvRSTriggerCtrl() : CTriggerBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? s_ : r_) = IsSet(value, valueType, text);
            RecordInt(pinId, value, text);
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
        if (!Holds(1) || !Holds(2) || !Pin(3)) return 0;
        SendValueToLinks(3, Pin(3)->accompanyingText, q_ ? 1 : 0, VALUE_INT);
        return 0;
    }

private:
    // Any value other than zero sets the input: an integer, a float (1.0 as
    // much as 1) or the number a text starts with.
    static bool IsSet(std::int32_t value, int valueType, const std::string& text) {
        if (isFloatValueType(valueType)) return BitsFloat(value) != 0.0f;
        if (isTextValueType(valueType)) return ParseFloat(text).value_or(0.0f) != 0.0f;
        return value != 0;
    }

    bool s_ = false;
    bool r_ = false;
    bool q_ = false;
};

ORV_BEGIN_MEMBERS(COrvRSTriggerCtrl, CTriggerBlock)
ORV_PERSISTED(q_, ThisClass::kOutputState, false, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvRSTriggerCtrl)
