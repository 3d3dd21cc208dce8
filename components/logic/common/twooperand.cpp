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
    if (CreateBlock(lParam, texts_.stem, true, true, false, true, 180, 52) == -1) return -1;
    AddContactPin(1, texts_.in1Name, texts_.in1Comment, 0.0f, 1.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
    AddContactPin(2, texts_.in2Name, texts_.in2Comment, 0.0f, 2.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
    AddContactPin(3, "Выход", texts_.outComment, 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                  texts_.outFlagB);
    AddPropertyManagerPin();
    return 0;
}

void CTwoOperandBlock::Operand(int pin, float v) {
    (pin == 1 ? first_ : second_) = v;
    if (records_) RecordFloat(pin, v);
}

std::int32_t CTwoOperandBlock::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                           std::int32_t value, std::int32_t valueType) {
    if (pinId == 1 || pinId == 2) {
        Operand(pinId, AsFloat(value, valueType, text));
        result_ = Compute(first_, second_);
        if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) SendFloat(3, result_);
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CTwoOperandBlock::GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId,
                                                std::int32_t ownPinId) {
    switch (pull_) {
    case PullAnswer::WhenInputsReady:
        PullEmptyInputs({1, 2});
        if (InputsReady({1, 2})) SendFloat(3, result_);
        return 0;
    case PullAnswer::WhenFirstHolds:
        PullEmptyInputs({1, 2});
        if (Holds(1)) SendFloat(3, result_);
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
void CTwoOperandBlock::SetFirst(float v) {
    first_ = v;
    if (records_) RecordFloat(1, v);
    SetModifiedFlag();
}
void CTwoOperandBlock::SetSecond(float v) {
    second_ = v;
    if (records_) RecordFloat(2, v);
    SetModifiedFlag();
}
