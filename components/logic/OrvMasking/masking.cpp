// The mask block: number AND mask, both inputs truncated to integers; a
// logical output (non-zero or not) and the masked value as a float.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Число", .comment = "На вход подается маскируемое число", .x = 0, .y = 1.0f / 3,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Маска", .comment = "На вход подается маска", .x = 0, .y = 2.0f / 3, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 3, .name = "Выход", .comment = "На выходе результат маскирования", .x = 1, .y = 1.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true},
    {.id = 4, .name = "Выход", .comment = "На выходе результат маскирования", .x = 1, .y = 2.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Наложение маски",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .pins = kPins};

class COrvMaskingCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvMaskingCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? number_ : mask_) = AsInt(value, valueType, text);
            const std::int32_t masked = number_ & mask_;
            logical_ = masked != 0 ? 1 : 0;
            masked_ = static_cast<float>(masked);
            if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) {
                SendInt(3, logical_);
                SendFloat(4, masked_);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) { Store(firstReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) { Store(secondReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }

private:
    void Store(std::int32_t& field, std::int32_t v) {
        field = v;
        SetModifiedFlag();
    }

    std::int32_t number_ = 0;
    std::int32_t mask_ = 0;
    std::int32_t logical_ = 0;
    float masked_ = 0;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

ORV_BEGIN_MEMBERS(COrvMaskingCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction, firstReaction_,
                "Реакция на изменение первого операнда", 1, .since = 0x10000)
ORV_PROPERTY_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction, secondReaction_,
                "Реакция на изменение второго операнда", 1, .since = 0x10000)
ORV_PROPERTY(3, "Value", number_, "Первый операнд", 0, .since = 0x10000)
ORV_PROPERTY(4, "Mask", mask_, "Второй операнд", 0, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMaskingCtrl)
