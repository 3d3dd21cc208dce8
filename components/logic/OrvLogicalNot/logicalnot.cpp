// The NOT gate: 1 for an input of 0, else 0. The input and the result are
// recorded, so a pull of the output resends the last result.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

constexpr orv::kit::In<std::int32_t> kOperand{
    {.id = 1, .name = "Операнд", .comment = "Входное значение", .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kInverse{
    {.id = 2, .name = "! Операнд", .comment = "Логическая инверсия входного значения", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kOperand, &kInverse};
constexpr orv::kit::Shape kShape{.displayName = "Операция Не",
                                 .sides = {.left = true, .right = true},
                                 .width = 75,
                                 .height = 40,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .exchangeBookkeeping = false,
                                 .layout = kPins};

struct COrvLogicalNotCtrl : CLogicBlock {
    ORV_DECLARE_MEMBERS()
    COrvLogicalNotCtrl() : CLogicBlock(kShape) {}

    void OnOperand(std::int32_t v, const orv::kit::Arrival& a) {
        const std::int32_t result = v == 0 ? 1 : 0;
        Record(kOperand, v, a.text());
        Record(kInverse, result, a.text());
        Send(kInverse, result);
    }
};

ORV_BEGIN_MEMBERS(COrvLogicalNotCtrl, CLogicBlock)
ORV_ON(kOperand, OnOperand)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLogicalNotCtrl)
