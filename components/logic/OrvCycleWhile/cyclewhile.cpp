// The while loop: a start pulse (the integer 1) on pin 1 sends the first
// next-turn pulse on pin 4; each value the body returns on pin 2 is compared
// with the threshold, and the loop goes on (optionally after a delay) or ends
// with 1 on pin 5. A break pulse on pin 3 stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Импульс", .comment = "Импульс начала цикла", .x = 0, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Значение", .comment = "Выходное значение переменной цикла", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    CLoopBlock::kBreak,
    {.id = 4, .name = "Импульс", .comment = "Импульс начала следующего такта цикла", .x = 1, .y = 1.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true},
    CLoopBlock::kEnd};
constexpr orv::kit::Shape kShape = CLoopBlock::LoopShape("Цикл WHILE", kPins);

class COrvCycleWhileCtrl : public CLoopBlock {
    ORV_DECLARE_MEMBERS()

public:
    // The stop modes by their number.
    static constexpr const char* kStops[] = {"По превышению порога", "По принижению порога"};

    COrvCycleWhileCtrl() : CLoopBlock(kShape) {}

    std::string GetStop() { return kStops[mode_ != 0 ? 1 : 0]; }
    // A text that names no stop mode is refused: the mode stays as it was.
    void SetStop(const std::string& text) {
        const int mode = OptionIndex(kStops, text);
        if (mode < 0) RejectValue("\"" + text + "\" is not a stop mode");
        mode_ = mode;
        SetModifiedFlag();
    }

    void ExchangeOwn(CPropExchange* px) override {
        if (px->IsLoading() && px->GetVersion() >= 0x30000) delay_ = NonNegativeDelay(delay_);
    }

private:
    bool StartsOn(std::int32_t value, std::int32_t valueType) const override {
        return valueType == VALUE_INT && value == 1;
    }
    void Begin(std::int32_t, std::int32_t, const std::string&) override { SendTurn(); }
    // Mode 0 goes on below the threshold, any other mode above it; a NaN
    // never goes on.
    bool TurnEnded(std::int32_t value, std::int32_t valueType, const std::string& text) override {
        value_ = AsFloat(value, valueType, text);
        return mode_ == 0 ? value_ < threshold_ : value_ > threshold_;
    }
    void SendTurn() override { SendInt(kBodyPin, 1); }

    float threshold_ = 0.0f;
    std::int32_t mode_ = 0;  // 0: ends at or above the threshold; otherwise at or below it
};

ORV_BEGIN_MEMBERS(COrvCycleWhileCtrl, CLoopBlock)
ORV_PROPERTY(1, "Value", threshold_, "Порог окончания цикла", 0.0f, .since = 0x30000)
ORV_PROPERTY_EX(2, "Delay", GetDelay, SetDelay, delay_, "Задержка выполнения следующего такта цикла", 0.0f,
                .since = 0x30000)
ORV_PROPERTY_EX(3, "Stop", GetStop, SetStop, mode_, "Остановка цикла", 0, .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCycleWhileCtrl)
