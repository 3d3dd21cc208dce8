#include "components/logic/common/gates.h"

using namespace orv::proto;

ORV_BEGIN_MEMBERS(CTwoInputGate, CLogicBlock)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_ON_PULL(kResult, OnPullResult)
ORV_DISP_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_END_MEMBERS()

// The gates keep no property of their own and have no property-manager pin.
CTwoInputGate::CTwoInputGate(Texts texts)
    : CLogicBlock(shape_),
      texts_(std::move(texts)),
      shape_{.displayName = texts_.stem,
             .sides = {.left = true, .right = true},
             .width = 75,
             .height = texts_.height,
             .version = 0x30000,
             .managerPin = false,
             .queOnRun = 2,
             .exchangeBookkeeping = false,
             .layout = kLayout} {}

void CTwoInputGate::DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) {
    if (&pin == &kFirst) {
        d.name = texts_.in1Name;
        d.comment = texts_.in1Comment;
    } else if (&pin == &kSecond) {
        d.name = texts_.in2Name;
        d.comment = texts_.in2Comment;
    } else {
        d.name = texts_.outName;
        d.comment = texts_.outComment;
    }
}

void CTwoInputGate::EvaluateIfReady() {
    if (!Holds(kFirst) || !Holds(kSecond)) return;
    result_ = Compute(Pin(kFirst)->intValue, Pin(kSecond)->intValue);
    Record(kResult, result_);
    Send(kResult, result_);
}

void CTwoInputGate::OnInput(const orv::kit::In<std::int32_t>& pin, std::int32_t v, const std::string& text,
                            std::int16_t reaction) {
    if (texts_.echoesInputs && m_watch) fire(EV_EchoIntValue, std::int32_t(m_ownWindow), PinId(pin), v);
    Record(pin, v, text);
    if (reaction != 0) EvaluateIfReady();
}

void CTwoInputGate::OnPullResult() {
    for (const auto* pin : {&kFirst, &kSecond})
        if (Linked(*pin) && !Holds(*pin)) Pull(*pin);
    if (Holds(kFirst) && Holds(kSecond)) {
        const contactPinInfoS out = *Pin(kResult);
        SendValueToLinks(PinId(kResult), out.accompanyingText, out.intValue, VALUE_INT);
    }
}

void CTwoInputGate::SetReaction(std::int16_t& flag, orv::com::VariantBool v) {
    flag = static_cast<std::int16_t>(v);
    if (flag != 0) EvaluateIfReady();
    SetModifiedFlag();
}
