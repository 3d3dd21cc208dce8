#include "components/logic/common/polygates.h"

using namespace orv::proto;

// A stored count is taken as it is (not raised to two), within what the host can show.
ORV_BEGIN_MEMBERS(CMultiInputGate, CLogicBlock)
ORV_ON(kInputs, OnInputValue)
ORV_ON_OTHER_PINS(OnOtherPin)
ORV_ON_PULL(kResult, OnPullResult)
ORV_PROP_EX(1, "Input", GetInput, SetInput, inputs_, "Количество входов", .since = 0x10000, .min = 0,
            .max = kMaxInputs)
ORV_END_MEMBERS()

CMultiInputGate::CMultiInputGate(Texts texts)
    : CLogicBlock(shape_),
      texts_(std::move(texts)),
      shape_{.displayName = texts_.stem,
             .sides = {.left = true, .right = true},
             .width = 75,
             .height = 50,
             .version = 0x30000,
             .managerPin = false,
             .queOnRun = 2,
             .layout = kLayout} {}

void CMultiInputGate::DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) {
    if (&pin == &kResult) d.comment = texts_.outComment;
    else d.multiLink = DeclaringAtCreation();
}

void CMultiInputGate::SetInput(std::int32_t n) {
    n = std::max(n, kMinInputs);
    if (inputs_ > 0 && inputs_ != n) inputs_ = n;
    SetModifiedFlag();
}

std::int32_t CMultiInputGate::Result() const {
    bool any = false, all = true;
    for (int i = 0; i < GroupSize(kInputs); ++i) {
        if (Pin(kInputs, i)->intValue != 0)
            any = true;
        else
            all = false;
    }
    return (texts_.all ? all : any) ? 1 : 0;
}

void CMultiInputGate::SendResult() {
    result_ = Result();
    Record(kResult, result_);
    Send(kResult, result_);
}

void CMultiInputGate::OnInputValue(int index, std::int32_t v, const orv::kit::Arrival& a) {
    Record(kInputs, index, v, a.text());
    SendResult();
}

void CMultiInputGate::OnPullResult() {
    for (int i = 0; i < GroupSize(kInputs); ++i)
        if (!Holds(kInputs, i)) Pull(kInputs, i);
    bool any = false, all = true;
    for (int i = 0; i < GroupSize(kInputs); ++i) {
        if (Holds(kInputs, i))
            any = true;
        else
            all = false;
    }
    if (texts_.all ? !all : !any) return;
    Send(kResult, Result());
}
