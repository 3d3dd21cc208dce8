#include "components/logic/common/gates.h"

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CTwoInputGate, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_END_MEMBERS()

// The gates keep no property of their own and have no property-manager pin.
CTwoInputGate::CTwoInputGate(Texts texts)
    : CLogicBlock(shape_),
      texts_(std::move(texts)),
      pins_{{.id = 1, .name = texts_.in1Name, .comment = texts_.in1Comment, .x = 0, .y = 1.0f / 3,
             .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
            {.id = 2, .name = texts_.in2Name, .comment = texts_.in2Comment, .x = 0, .y = 2.0f / 3,
             .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
            {.id = 3, .name = texts_.outName, .comment = texts_.outComment, .x = 1, .y = 0.5f,
             .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true}},
      shape_{.displayName = texts_.stem,
             .sides = {.left = true, .right = true},
             .width = 75,
             .height = texts_.height,
             .version = 0x30000,
             .pins = pins_,
             .managerPin = false,
             .queOnRun = 2,
             .exchangeBookkeeping = false} {}

void CTwoInputGate::EvaluateIfReady() {
    if (!Holds(1) || !Holds(2)) return;
    result_ = Compute(Pin(1)->intValue, Pin(2)->intValue);
    RecordInt(3, result_);
    SendInt(3, result_);
}

std::int32_t CTwoInputGate::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                        std::int32_t value, std::int32_t valueType) {
    if (pinId == 1 || pinId == 2) {
        const std::int32_t v = AsInt(value, valueType, text);
        if (texts_.echoesInputs && m_watch) fire(EV_EchoIntValue, std::int32_t(m_ownWindow), pinId, v);
        RecordInt(pinId, v, text);
        if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) EvaluateIfReady();
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CTwoInputGate::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownPinId) {
    for (int id : {1, 2})
        if (Linked(id) && !Holds(id)) Pull(id);
    if (Holds(1) && Holds(2)) {
        const contactPinInfoS out = *Pin(3);
        SendValueToLinks(ownPinId, out.accompanyingText, out.intValue, VALUE_INT);
    }
    return 0;
}

void CTwoInputGate::SetReaction(std::int16_t& flag, orv::com::VariantBool v) {
    flag = static_cast<std::int16_t>(v);
    if (flag != 0) EvaluateIfReady();
    SetModifiedFlag();
}
