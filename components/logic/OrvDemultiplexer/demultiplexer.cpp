// The demultiplexer: passes its data input to one of N outputs, chosen by the
// address (counted from 1). Data arriving while the address selects no output
// is dropped.
#include <string>

#include "components/logic/common/routing.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvDemultiplexerCtrl : public CAddressedBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The host keeps 250 pins of a component: the address, the input and 248 outputs.
    static constexpr std::int32_t kMaxOutputs = 248;

    static constexpr orv::kit::In<orv::kit::Any> kAddress{
        {.id = 1, .name = "Адрес", .comment = "Состояние демультиплексора", .value = VALUE_FLOAT, .multiLink = true}};
    static constexpr orv::kit::In<orv::kit::Any> kInput{
        {.id = 2, .name = "Вход", .comment = "Вход демультиплексора", .multiLink = true}};
    static constexpr orv::kit::OutGroup<orv::kit::Any> kOutputs{
        {.name = "Выход %d", .comment = "Выход демультиплексора", .multiLink = true, .hostMark = true},
        {.countProperty = 1, .pitch = 16, .margin = 20, .least = 52, .shapeCount = 1}};
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kAddress, &kInput, &kOutputs};
    static constexpr orv::kit::Shape kShape{.displayName = "Демультиплексор", .sides = {.left = true, .right = true},
                                            .width = 180, .height = 52, .version = 0x30000, .managerPin = false,
                                            .layout = kLayout};

    COrvDemultiplexerCtrl() : CAddressedBlock(kShape, 1) {}

    void SetState(std::int32_t a) {
        address_ = a;
        SetModifiedFlag();
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kAddress, kInput);
        return 0;
    }

private:
    void OnAddress(const orv::kit::Arrival& a) {
        if (!a.array) TakeAddress(kAddress, a);
    }

    // Only float arrays are passed: an array of another kind read as floats
    // would be garbage. The array goes on during the sender's call, while its
    // buffer is valid; nothing of it is kept.
    void OnInput(const orv::kit::Arrival& a) {
        if (!Selected()) return;
        if (a.array) {
            if (a.valueType != VALUE_FLOAT_ARRAY) return;
            held_ = {a.text(), 0, VALUE_FLOAT_ARRAY, {}};
            SendArrayToLinks(PinId(kOutputs, address_ - 1), sHelpString, a.data, a.count, VALUE_FLOAT_ARRAY);
            return;
        }
        HoldArrival(kInput, 0, a);
        held_ = {a.text(), a.value, a.valueType, {}};
        Forward(kOutputs, address_ - 1, held_);
    }

    RoutedValue held_;  // the last value passed on
};

ORV_BEGIN_MEMBERS(COrvDemultiplexerCtrl, CAddressedBlock)
ORV_ON(kAddress, OnAddress)
ORV_ON(kInput, OnInput)
ORV_PROP(1, "Output", lines_, "Количество выходов", .since = 0x10000, .min = 0, .max = kMaxOutputs)
ORV_PROP_EX(2, "State", GetState, SetState, address_, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDemultiplexerCtrl)
