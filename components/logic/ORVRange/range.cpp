// The range block: 1 when the value lies in the closed interval
// [start, end], sent on every arrival.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Значение", .comment = "Значение на проверку попадания в диапазон", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT},
    {.id = 2, .name = "Результат", .comment = "Результат проверки на попадание в диапазон", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Попадание в диапазон",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30002,
                                 .pins = kPins};

class CORVRangeCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVRangeCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            value_ = AsFloat(value, valueType, text);
            SendInt(2, InRange());
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

private:
    std::int32_t InRange() const { return start_ <= value_ && value_ <= end_ ? 1 : 0; }
    void OnBoundSet() {
        if (Running()) SendInt(2, InRange());
    }

    float start_ = 0;
    float end_ = 0;
    float value_ = 0;  // the last value received
};

ORV_BEGIN_MEMBERS(CORVRangeCtrl, CLogicBlock)
ORV_PROPERTY_NOTIFY(1, "fRangeStart", start_, "Начало диапазона", 0.0f, OnBoundSet, .since = 0x30002)
ORV_PROPERTY_NOTIFY(2, "fRangeEnd", end_, "Конец диапазона", 0.0f, OnBoundSet, .since = 0x30002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVRangeCtrl)
