#include "components/logic/common/gates.h"

using namespace orv::proto;

ORV_BEGIN_MESSAGE_MAP(CTwoInputGate, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CTwoInputGate::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CTwoInputGate, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_END_DISPATCH_MAP()

orv::win::LRESULT CTwoInputGate::OnCreate(WPARAM, LPARAM lParam) {
    if (CreateBlock(lParam, texts_.stem, true, true, false, false, 75, texts_.height) == -1) return -1;
    QueOnRun = 2;
    SetModifiedFlag();
    AddContactPin(1, texts_.in1Name, texts_.in1Comment, 0.0f, 1.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
    AddContactPin(2, texts_.in2Name, texts_.in2Comment, 0.0f, 2.0f / 3, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
    AddContactPin(3, texts_.outName, texts_.outComment, 1.0f, 0.5f, PIN_OUTPUT, OUT_BOOL, VALUE_INT, true, true);
    return 0;
}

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
        SetPinValue(pinId - 1, v, text);
        if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) EvaluateIfReady();
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

std::int32_t CTwoInputGate::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownPinId) {
    for (int id : {1, 2})
        if (Linked(id) && !Holds(id)) PullPin(id - 1);
    if (Holds(1) && Holds(2)) {
        const contactPinInfoS out = *Pin(3);
        SendValueToLinks(ownPinId, out.accompanyingText, out.intValue, VALUE_INT);
    }
    return 0;
}

void CTwoInputGate::DoPropExchange(CPropExchange* px) { ExchangeBaseProperties(px, 0x30000); }

void CTwoInputGate::SetReaction(std::int16_t& flag, orv::com::VariantBool v) {
    flag = static_cast<std::int16_t>(v);
    if (flag != 0) EvaluateIfReady();
    SetModifiedFlag();
}
