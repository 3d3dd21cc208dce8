// The rounding block: its input rounded to 0..6 decimals, halves away from zero.
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход", .comment = "На вход подается операнд", .multiLink = true}};
constexpr orv::kit::Out<float> kOut{
    {.id = 2, .name = "Выход", .comment = "На выходе округленное число", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Округление",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .layout = kPins};

class COrvRoundCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    // Outside 0..6 the result would freeze or overflow.
    static constexpr std::int32_t kMaxPrecision = 6;

    COrvRoundCtrl() : CLogicBlock(kShape) {}

private:
    void OnValue(float v) {
        input_ = static_cast<double>(v);
        const double sign = input_ < 0.0 ? -1.0 : 1.0;
        const double p = std::pow(10.0, static_cast<double>(precision_));
        result_ = std::floor(p * std::fabs(input_) + 0.5) * sign / p;
        Send(kOut, static_cast<float>(result_));
    }

    double input_ = 0;
    double result_ = 0;
    std::int32_t precision_ = 0;
};

ORV_BEGIN_MEMBERS(COrvRoundCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_PROP(1, "Precision", precision_, "Колличество знаков после запятой", .since = 0x10000, .min = 0,
         .max = kMaxPrecision)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvRoundCtrl)
