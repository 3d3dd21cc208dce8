// The for loop: runs a fixed number of turns. A start value goes into the
// body; every turn-end pulse from the body adds the increment and starts the
// next turn (optionally after a delay) until the turns are done, then the
// end pulse is 1. A break pulse stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kStart{{.id = 1,
                                              .name = "Значение",
                                              .comment = "Начальное значение переменной цикла",
                                              .type = IN_SIGNAL,
                                              .value = VALUE_FLOAT,
                                              .multiLink = true}};
constexpr orv::kit::In<orv::kit::Any> kTurnEnd{
    {.id = 2, .name = "Импульс", .comment = "Импульс окончания такта цикла", .multiLink = true}};
constexpr orv::kit::Out<float> kBody{
    {.id = 4, .name = "Выход", .comment = "Выходная переменная в тело цикла", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kStart, &kTurnEnd, &CLoopBlock::kBreak, &kBody, &CLoopBlock::kEnd};
constexpr orv::kit::Shape kShape = CLoopBlock::LoopShape("Цикл FOR", kPins);

class COrvCycleForCtrl : public CLoopBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvCycleForCtrl() : CLoopBlock(kShape) {}

    std::int32_t GetQuantity() { return quantity_; }
    void SetQuantity(std::int32_t n) {
        quantity_ = n;
        SetModifiedFlag();
    }

private:
    void Begin(const orv::kit::Arrival& a) override {
        value_ = AsFloat(a.value, a.valueType, a.text());
        counter_ = 0;
        // "Running" goes out before the value: a body that answers at once may
        // end the loop inside the send of the value, and the end must be the
        // last word on the end pin.
        Send(kEnd, 0);
        SendTurn();
    }
    bool TurnEnded(const orv::kit::Arrival&) override {
        ++counter_;
        value_ += increment_;
        return counter_ < quantity_;
    }
    void SendTurn() override { Send(kBody, value_); }

    std::int32_t quantity_ = 1;
    float increment_ = 0.0f;
    std::int32_t counter_ = 0;
};

ORV_BEGIN_MEMBERS(COrvCycleForCtrl, CLoopBlock)
ORV_ON(kStart, OnStart)
ORV_ON(kTurnEnd, OnTurnEnded)
ORV_PROP_EX(1, "Quantity", GetQuantity, SetQuantity, quantity_, "Колличество циклов", .since = 0x30000, .min = 1)
ORV_PROP(2, "Increment", increment_, "Инкремент входного значения", .since = 0x30000)
ORV_PROP_EX(3, "Delay", GetDelay, SetDelay, delay_, "Задержка выполнения следующего такта цикла", .since = 0x30000,
            .min = 0)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCycleForCtrl)
