#include "components/logic/common/twooperand.h"

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CTwoOperandBlock, CLogicBlock)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_PROP_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction, firstReaction_,
            "Реакция на изменение первого операнда", .since = 0x10000)
ORV_PROP_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction, secondReaction_,
            "Реакция на изменение второго операнда", .since = 0x10000)
ORV_PROP_EX(3, "First", GetFirst, SetFirst, first_, "Первый операнд", .since = 0x10000)
ORV_PROP_EX(4, "Second", GetSecond, SetSecond, second_, "Второй операнд", .since = 0x10000)
ORV_END_MEMBERS()

CTwoOperandBlock::CTwoOperandBlock(Spec spec)
    : CLogicBlock(shape_),
      spec_(std::move(spec)),
      layout_{&kFirst, &kSecond, SendsTruth() ? static_cast<const orv::kit::PinHandle*>(&kTruth) : &kResult},
      shape_{.displayName = spec_.stem,
             .sides = {.left = true, .right = true, .bottom = true},
             .width = 180,
             .height = 52,
             .queOnRun = spec_.queOnRun,
             .layout = layout_} {}

CTwoOperandBlock::~CTwoOperandBlock() = default;

void CTwoOperandBlock::DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) {
    if (&pin == &kFirst) {
        d.name = spec_.in1Name;
        d.comment = spec_.in1Comment;
    } else if (&pin == &kSecond) {
        d.name = spec_.in2Name;
        d.comment = spec_.in2Comment;
    } else {
        d.comment = spec_.outComment;
        d.type = static_cast<PinType>(spec_.outPinType);
        d.hostMark = spec_.outFlagB;
    }
}

void CTwoOperandBlock::Evaluate() {
    result_ = Compute(first_, second_);
    if (spec_.recordsResult) Record(kTruth, static_cast<std::int32_t>(result_));
}

void CTwoOperandBlock::SendResult() {
    if (SendsTruth())
        Send(kTruth, static_cast<std::int32_t>(result_));
    else
        Send(kResult, result_);
}

void CTwoOperandBlock::OnOperand(const orv::kit::In<float>& pin, float v, const std::string& text) {
    Operand(pin) = v;
    if (spec_.recordsArrivals) Record(pin, v, spec_.recordsArrivingText ? text : sHelpString);
    Evaluate();
    if (Reacts(pin)) SendResult();
}

std::int32_t CTwoOperandBlock::GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId,
                                                std::int32_t ownPinId) {
    switch (spec_.pull) {
    case PullAnswer::WhenInputsReady:
        PullEmpty(kFirst, kSecond);
        if (Ready(kFirst, kSecond)) SendResult();
        return 0;
    case PullAnswer::WhenFirstHolds:
        PullEmpty(kFirst, kSecond);
        if (Holds(kFirst)) SendResult();
        return 0;
    case PullAnswer::WhenBothHold:
        PullEmpty(kFirst, kSecond);
        if (Holds(kFirst) && Holds(kSecond)) {
            const contactPinInfoS out = *Pin(kTruth);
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

void CTwoOperandBlock::SetOperand(const orv::kit::In<float>& pin, float v) {
    Operand(pin) = v;
    if (spec_.setterRecords) Record(pin, v);
    if (spec_.setterSends && Running()) {
        Evaluate();
        if (Reacts(pin)) SendResult();
    }
    SetModifiedFlag();
}
