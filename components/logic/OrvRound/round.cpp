// The rounding block: its input rounded to 0..6 decimals, halves away from zero.
#include <algorithm>
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "На вход подается операнд", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Выход", .comment = "На выходе округленное число", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Округление",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .pins = kPins};

class COrvRoundCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kMaxPrecision = 6;

    COrvRoundCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            input_ = static_cast<double>(AsFloat(value, valueType, text));
            const double sign = input_ < 0.0 ? -1.0 : 1.0;
            const double p = std::pow(10.0, static_cast<double>(precision_));
            result_ = std::floor(p * std::fabs(input_) + 0.5) * sign / p;
            SendFloat(2, static_cast<float>(result_));
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    // Stored data outside 0..6 would freeze or overflow the result.
    void ExchangeOwn(CPropExchange*) override { precision_ = Bounded(precision_); }

    std::int32_t GetPrecision() { return precision_; }
    void SetPrecision(std::int32_t v) {
        precision_ = Bounded(v);
        SetModifiedFlag();
    }

private:
    static std::int32_t Bounded(std::int32_t v) { return std::clamp(v, 0, kMaxPrecision); }

    double input_ = 0;
    double result_ = 0;
    std::int32_t precision_ = 0;
};

ORV_BEGIN_MEMBERS(COrvRoundCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "Precision", GetPrecision, SetPrecision, precision_, "Колличество знаков после запятой", 0,
                .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvRoundCtrl)
