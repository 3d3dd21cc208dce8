// The multiplexer: passes the value of one of N data inputs, chosen by the
// address (counted from 1), to its output. Every input keeps what arrived
// last, so a new address sends the selected input's value at once.
#include <array>
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvMultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The inputs the block can keep.
    static constexpr std::int32_t kMaxInputs = 50;

    static constexpr orv::kit::In<orv::kit::Any> kAddress{
        {.id = 1, .name = "Адрес", .comment = "Состояние мультиплексора", .value = VALUE_FLOAT, .multiLink = true}};
    static constexpr orv::kit::Out<orv::kit::Any> kOutput{
        {.id = 2, .name = "Выход", .comment = "Выход мультиплексора", .multiLink = true, .hostMark = true}};
    static constexpr orv::kit::InGroup<orv::kit::Any> kInputs{
        {.name = "Вход %d", .comment = "Вход мультиплексора"},
        {.countProperty = 1, .pitch = 16, .margin = 36, .least = 40, .shapeCount = 1}};
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kAddress, &kOutput, &kInputs};
    static constexpr orv::kit::Shape kShape{.displayName = "Мультиплексор", .sides = {.left = true, .right = true},
                                            .width = 180, .height = 52, .version = 0x30000, .managerPin = false,
                                            .layout = kLayout};

    COrvMultiplexerCtrl() : CAddressedBlock(kShape, 1) {}

    void SetState(std::int32_t a) {
        if (a != address_) {
            address_ = a;
            ForwardSelected();
        }
        SetModifiedFlag();
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kAddress);
        for (int k = 0; k < GroupSize(kInputs); ++k)
            if (!Holds(kInputs, k)) Pull(kInputs, k);
        return 0;
    }

private:
    void DescribePin(const orv::kit::PinHandle& pin, int, orv::kit::PinDeclaration& d) override {
        if (&pin == &kAddress && DeclaringAtCreation()) d.comment = "Адрес коммутации линии";
    }

    void OnAddress(const orv::kit::Arrival& a) {
        if (a.array) return;
        TakeAddress(kAddress, a);
        ForwardSelected();
    }

    // Only float arrays are taken: an array of another kind read as floats
    // would pass on garbage.
    void OnInput(int index, const orv::kit::Arrival& a) {
        if (index >= kMaxInputs) return;
        auto& held = held_[static_cast<std::size_t>(index)];
        if (!a.array) HoldArrival(kInputs, index, a);
        if (!Keep(held, a)) return;
        if (index + 1 == address_ && Selected()) Forward(kOutput, 0, held);
    }

    void ForwardSelected() {
        if (Selected()) Forward(kOutput, 0, held_[static_cast<std::size_t>(address_ - 1)]);
    }

    std::array<RoutedValue, kMaxInputs> held_{};
};

ORV_BEGIN_MEMBERS(COrvMultiplexerCtrl, CAddressedBlock)
ORV_ON(kAddress, OnAddress)
ORV_ON(kInputs, OnInput)
ORV_PROP(1, "Input", lines_, "Количество входов", .since = 0x10000, .min = 0, .max = kMaxInputs)
ORV_PROP_EX(2, "State", GetState, SetState, address_, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMultiplexerCtrl)
