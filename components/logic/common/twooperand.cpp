#include "components/logic/common/twooperand.h"

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CTwoOperandBlock, CLogicBlock)
ORV_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction, firstReaction_,
                "Реакция на изменение первого операнда", 1, .since = 0x10000)
ORV_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction, secondReaction_,
                "Реакция на изменение второго операнда", 1, .since = 0x10000)
ORV_PROPERTY_EX(3, "First", GetFirst, SetFirst, first_, "Первый операнд", 1.0f, .since = 0x10000)
ORV_PROPERTY_EX(4, "Second", GetSecond, SetSecond, second_, "Второй операнд", 1.0f, .since = 0x10000)
ORV_END_MEMBERS()

CTwoOperandBlock::CTwoOperandBlock(Spec spec)
    : CLogicBlock(shape_),
      spec_(std::move(spec)),
      pins_{{.id = 1, .name = spec_.in1Name, .comment = spec_.in1Comment, .x = 0, .y = 1.0f / 3,
             .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
            {.id = 2, .name = spec_.in2Name, .comment = spec_.in2Comment, .x = 0, .y = 2.0f / 3,
             .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
            {.id = 3, .name = "Выход", .comment = spec_.outComment, .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
             .type = static_cast<PinType>(spec_.outPinType), .value = static_cast<ValueType>(spec_.outValueType),
             .multiLink = true, .hostMark = spec_.outFlagB}},
      shape_{.displayName = spec_.stem,
             .sides = {.left = true, .right = true, .bottom = true},
             .width = 180,
             .height = 52,
             .pins = pins_,
             .queOnRun = spec_.queOnRun} {}

CTwoOperandBlock::~CTwoOperandBlock() = default;

void CTwoOperandBlock::Evaluate() {
    result_ = Compute(first_, second_);
    if (spec_.recordsResult) RecordInt(3, static_cast<std::int32_t>(result_));
}

void CTwoOperandBlock::SendResult() {
    if (spec_.outValueType == VALUE_INT)
        SendInt(3, static_cast<std::int32_t>(result_));
    else
        SendFloat(3, result_);
}

std::int32_t CTwoOperandBlock::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                           std::int32_t value, std::int32_t valueType) {
    if (pinId == 1 || pinId == 2) {
        const float v = AsFloat(value, valueType, text);
        (pinId == 1 ? first_ : second_) = v;
        if (spec_.recordsArrivals) RecordFloat(pinId, v, spec_.recordsArrivingText ? text : sHelpString);
        Evaluate();
        if (Reacts(pinId)) SendResult();
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CTwoOperandBlock::GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId,
                                                std::int32_t ownPinId) {
    switch (spec_.pull) {
    case PullAnswer::WhenInputsReady:
        PullEmptyInputs({1, 2});
        if (InputsReady({1, 2})) SendResult();
        return 0;
    case PullAnswer::WhenFirstHolds:
        PullEmptyInputs({1, 2});
        if (Holds(1)) SendResult();
        return 0;
    case PullAnswer::WhenBothHold:
        PullEmptyInputs({1, 2});
        if (Holds(1) && Holds(2)) {
            const contactPinInfoS out = *Pin(3);
            SendValueToLinks(ownPinId, out.accompanyingText, out.intValue, VALUE_INT);
        }
        return 0;
    case PullAnswer::None: break;
    }
    return COrvBasicOle::GetUncertainData(callerWindow, callerPinId, ownPinId);
}

void CTwoOperandBlock::SetFirstReaction(orv::com::VariantBool v) {
    firstReaction_ = orv::com::fromVariantBool(v) ? 1 : 0;
    SetModifiedFlag();
}
void CTwoOperandBlock::SetSecondReaction(orv::com::VariantBool v) {
    secondReaction_ = orv::com::fromVariantBool(v) ? 1 : 0;
    SetModifiedFlag();
}

void CTwoOperandBlock::SetOperand(int pin, float v) {
    (pin == 1 ? first_ : second_) = v;
    if (spec_.setterRecords) RecordFloat(pin, v);
    if (spec_.setterSends && Running()) {
        Evaluate();
        if (Reacts(pin)) SendResult();
    }
    SetModifiedFlag();
}
