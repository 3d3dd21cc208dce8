#include "components/logic/common/twooperand.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CTwoOperandBlock, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CTwoOperandBlock::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CTwoOperandBlock, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_DISP_PROPERTY_EX(3, "First", GetFirst, SetFirst)
ORV_DISP_PROPERTY_EX(4, "Second", GetSecond, SetSecond)
ORV_END_DISPATCH_MAP()

orv::win::LRESULT CTwoOperandBlock::OnCreate(WPARAM, LPARAM lParam) {
    if (CreateBlock(lParam, spec_.stem, true, true, false, true, 180, 52) == -1) return -1;
    if (spec_.queOnRun != 0) SetQueOnRun(spec_.queOnRun);
    AddContactPin(1, spec_.in1Name, spec_.in1Comment, 0.0f, 1.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
    AddContactPin(2, spec_.in2Name, spec_.in2Comment, 0.0f, 2.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
    AddContactPin(3, "Выход", spec_.outComment, 1.0f, 0.5f, PIN_OUTPUT, spec_.outPinType, spec_.outValueType, true,
                  spec_.outFlagB);
    AddPropertyManagerPin();
    return 0;
}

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

void CTwoOperandBlock::DoPropExchange(CPropExchange* px) {
    ExchangeBaseProperties(px, 0x10000);
    if (px->GetVersion() >= 0x10000) {
        px->Exchange("Реакция на изменение первого операнда", firstReaction_, 1);
        px->Exchange("Реакция на изменение второго операнда", secondReaction_, 1);
        px->Exchange("Первый операнд", first_, 1.0f);
        px->Exchange("Второй операнд", second_, 1.0f);
    }
    m_basePersist = false;
    SetModifiedFlag();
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
