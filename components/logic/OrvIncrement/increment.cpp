// The increment block: a counter that a pulse of 1 advances by the step and
// a reset of 1 sets to 0; a value on the first input sets it silently.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<float> kValue{{.id = 1, .name = "Вход", .comment = "На вход подается значение", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kPulse{{.id = 2, .name = "Импульс", .comment = "Импульс", .multiLink = true}};
constexpr orv::kit::Out<float> kResult{
    {.id = 3, .name = "Выход", .comment = "На выходе результат инкрементирования", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 4, .name = "Сброс", .comment = "Сброс", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kPulse, &kResult, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "Инкрементирование",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .layout = kPins};

class COrvIncrementCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvIncrementCtrl() : CLogicBlock(kShape) {}

private:
    void OnValue(float v) { value_ = v; }
    void OnPulse(std::int32_t v) {
        if (v != 1) return;
        value_ += step_;
        Send(kResult, value_);
    }
    void OnReset(std::int32_t v) {
        if (v != 1) return;
        value_ = 0.0f;
        Send(kResult, value_);
    }

    float value_ = 0;  // the count; not persisted
    float step_ = 1.0f;
};

ORV_BEGIN_MEMBERS(COrvIncrementCtrl, CLogicBlock)
ORV_ON(kValue, OnValue)
ORV_ON(kPulse, OnPulse)
ORV_ON(kReset, OnReset)
ORV_DISP_MEMBER(1, "Value", value_, nullptr)
ORV_PROP(2, "Step", step_, "Шаг инкрементирования", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvIncrementCtrl)
