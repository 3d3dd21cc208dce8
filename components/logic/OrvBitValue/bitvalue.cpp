// The bit splitter ("Двоичное число"): an arriving number, truncated to a
// 32-bit integer, goes out bit by bit, one logical output per bit. The bit
// count is a property: changing it rebuilds the pins.
#include <algorithm>

#include "components/logic/common/bits.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// A rebuilt input takes more than one link.
constexpr orv::kit::In<std::int32_t> kNumber{{.id = 1,
                                              .name = "Число",
                                              .comment = "Число, двоичное представление которого надо найти",
                                              .type = IN_SIGNAL,
                                              .value = VALUE_FLOAT}};
constexpr orv::kit::OutGroup<std::int32_t> kBits{
    {.name = "Бит %d", .comment = "%d бит числа", .multiLink = true, .hostMark = true},
    {.countProperty = 1, .pitch = 15, .margin = 20, .least = 50, .shapeCount = 1}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber, &kBits};
constexpr orv::kit::Shape kShape{.displayName = "Двоичное число",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

class COrvBitValueCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvBitValueCtrl() : CLogicBlock(kShape) {}

    std::int32_t GetBitQuantity() { return count_; }
    void SetBitQuantity(std::int32_t n) {
        count_ = n;
        SetModifiedFlag();
    }

private:
    void DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) override {
        if (&pin == &kNumber) d.multiLink = !DeclaringAtCreation();
    }
    // The host is told of the bits that went from the highest down.
    void ForgetPins(int first, int last) override {
        for (int id = last; id >= first; --id) ForgetPin(id);
    }
    void OnNumber(std::int32_t v) {
        const auto n = static_cast<std::uint32_t>(v);
        for (int i = 0; i < GroupSize(kBits); ++i) Send(kBits, i, bits::Bit(n, i));
    }

    std::int32_t count_ = 1;  // N
};

ORV_BEGIN_MEMBERS(COrvBitValueCtrl, CLogicBlock)
ORV_ON(kNumber, OnNumber)
ORV_PROP_EX(1, "BitQuantity", GetBitQuantity, SetBitQuantity, count_, "Колличество бит", .since = 0x30000, .min = 1,
            .max = bits::kMaxBits)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBitValueCtrl)
