// The mask block: number AND mask, both inputs truncated to integers; a
// logical output (non-zero or not) and the masked value as a float.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<std::int32_t> kNumber{{.id = 1,
                                              .name = "Число",
                                              .comment = "На вход подается маскируемое число",
                                              .type = IN_SIGNAL,
                                              .value = VALUE_FLOAT,
                                              .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kMask{
    {.id = 2, .name = "Маска", .comment = "На вход подается маска", .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kLogical{
    {.id = 3, .name = "Выход", .comment = "На выходе результат маскирования", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMasked{
    {.id = 4, .name = "Выход", .comment = "На выходе результат маскирования", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber, &kMask, &kLogical, &kMasked};
constexpr orv::kit::Shape kShape{.displayName = "Наложение маски",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .layout = kPins};

class COrvMaskingCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvMaskingCtrl() : CLogicBlock(kShape) {}

    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) { Store(firstReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) { Store(secondReaction_, orv::com::fromVariantBool(v) ? 1 : 0); }

private:
    void OnNumber(std::int32_t v) {
        number_ = v;
        Apply(firstReaction_);
    }
    void OnMask(std::int32_t v) {
        mask_ = v;
        Apply(secondReaction_);
    }
    // Masks, and sends when the input that changed reacts.
    void Apply(std::int32_t reaction) {
        const std::int32_t masked = number_ & mask_;
        logical_ = masked != 0 ? 1 : 0;
        masked_ = static_cast<float>(masked);
        if (reaction == 0) return;
        Send(kLogical, logical_);
        Send(kMasked, masked_);
    }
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
ORV_ON(kNumber, OnNumber)
ORV_ON(kMask, OnMask)
ORV_PROP_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction, firstReaction_,
            "Реакция на изменение первого операнда", .since = 0x10000)
ORV_PROP_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction, secondReaction_,
            "Реакция на изменение второго операнда", .since = 0x10000)
ORV_PROP(3, "Value", number_, "Первый операнд", .since = 0x10000)
ORV_PROP(4, "Mask", mask_, "Второй операнд", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMaskingCtrl)
