// The range block: 1 when the value lies in the closed interval
// [start, end], sent on every arrival.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<float> kValue{{.id = 1, .name = "Значение", .comment = "Значение на проверку попадания в диапазон"}};
constexpr orv::kit::Out<std::int32_t> kResult{
    {.id = 2, .name = "Результат", .comment = "Результат проверки на попадание в диапазон", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kResult};
constexpr orv::kit::Shape kShape{.displayName = "Попадание в диапазон",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30002,
                                 .layout = kPins};

class CORVRangeCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVRangeCtrl() : CLogicBlock(kShape) {}

private:
    void OnValue(float v) {
        value_ = v;
        Send(kResult, InRange());
    }
    std::int32_t InRange() const { return start_ <= value_ && value_ <= end_ ? 1 : 0; }
    void OnBoundSet() {
        if (Running()) Send(kResult, InRange());
    }

    float start_ = 0;
    float end_ = 0;
    float value_ = 0;  // the last value received
};

ORV_BEGIN_MEMBERS(CORVRangeCtrl, CLogicBlock)
ORV_ON(kValue, OnValue)
ORV_PROP_NOTIFY(1, "fRangeStart", start_, "Начало диапазона", OnBoundSet, .since = 0x30002)
ORV_PROP_NOTIFY(2, "fRangeEnd", end_, "Конец диапазона", OnBoundSet, .since = 0x30002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVRangeCtrl)
