// The for loop: runs a fixed number of turns. A start value on pin 1 goes into
// the body on pin 4; every turn-end pulse from the body on pin 2 adds the
// increment and starts the next turn (optionally after a delay) until the
// turns are done, then pin 5 receives 1. A break pulse on pin 3 stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Значение", .comment = "Начальное значение переменной цикла", .x = 0, .y = 0.25f,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "Импульс", .comment = "Импульс окончания такта цикла", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_ALL, .value = VALUE_INT, .multiLink = true},
    CLoopBlock::kBreak,
    {.id = 4, .name = "Выход", .comment = "Выходная переменная в тело цикла", .x = 1, .y = 1.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    CLoopBlock::kEnd};
constexpr orv::kit::Shape kShape = CLoopBlock::LoopShape("Цикл FOR", kPins);

class COrvCycleForCtrl : public CLoopBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvCycleForCtrl() : CLoopBlock(kShape) {}

    std::int32_t GetQuantity() { return quantity_; }
    void SetQuantity(std::int32_t n) {
        quantity_ = n > 0 ? n : 1;
        SetModifiedFlag();
    }

    void ExchangeOwn(CPropExchange* px) override {
        if (!px->IsLoading() || px->GetVersion() < 0x30000) return;
        if (quantity_ < 1) quantity_ = 1;
        delay_ = NonNegativeDelay(delay_);
    }

private:
    void Begin(std::int32_t value, std::int32_t valueType, const std::string& text) override {
        value_ = AsFloat(value, valueType, text);
        counter_ = 0;
        // "Running" goes out before the value: a body that answers at once may
        // end the loop inside the send of the value, and the end must be the
        // last word on pin 5.
        SendInt(kEndPin, 0);
        SendTurn();
    }
    bool TurnEnded(std::int32_t, std::int32_t, const std::string&) override {
        ++counter_;
        value_ += increment_;
        return counter_ < quantity_;
    }
    void SendTurn() override { SendFloat(kBodyPin, value_); }

    std::int32_t quantity_ = 1;
    float increment_ = 0.0f;
    std::int32_t counter_ = 0;
};

ORV_BEGIN_MEMBERS(COrvCycleForCtrl, CLoopBlock)
ORV_PROPERTY_EX(1, "Quantity", GetQuantity, SetQuantity, quantity_, "Колличество циклов", 1, .since = 0x30000)
ORV_PROPERTY(2, "Increment", increment_, "Инкремент входного значения", 0.0f, .since = 0x30000)
ORV_PROPERTY_EX(3, "Delay", GetDelay, SetDelay, delay_, "Задержка выполнения следующего такта цикла", 0.0f,
                .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCycleForCtrl)
