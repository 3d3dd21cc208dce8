// The while loop: a start pulse (the integer 1) sends the first next-turn
// pulse into the body; each value the body returns is compared with the
// threshold, and the loop goes on (optionally after a delay) or ends with 1 on
// the end pulse. A break pulse stops it.
#include <string>

#include "components/logic/common/loop.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kStart{
    {.id = 1, .name = "Импульс", .comment = "Импульс начала цикла", .type = IN_BOOL, .multiLink = true}};
constexpr orv::kit::In<orv::kit::Any> kTurnEnd{{.id = 2,
                                                .name = "Значение",
                                                .comment = "Выходное значение переменной цикла",
                                                .type = IN_SIGNAL,
                                                .value = VALUE_FLOAT,
                                                .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kBody{{.id = 4,
                                             .name = "Импульс",
                                             .comment = "Импульс начала следующего такта цикла",
                                             .multiLink = true,
                                             .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kStart, &kTurnEnd, &CLoopBlock::kBreak, &kBody, &CLoopBlock::kEnd};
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

private:
    bool StartsOn(const orv::kit::Arrival& a) const override {
        return !a.array && a.valueType == VALUE_INT && a.value == 1;
    }
    void Begin(const orv::kit::Arrival&) override { SendTurn(); }
    // Mode 0 goes on below the threshold, any other mode above it; a NaN
    // never goes on.
    bool TurnEnded(const orv::kit::Arrival& a) override {
        value_ = AsFloat(a.value, a.valueType, a.text());
        return mode_ == 0 ? value_ < threshold_ : value_ > threshold_;
    }
    void SendTurn() override { Send(kBody, 1); }

    float threshold_ = 0.0f;
    std::int32_t mode_ = 0;  // 0: ends at or above the threshold; otherwise at or below it
};

ORV_BEGIN_MEMBERS(COrvCycleWhileCtrl, CLoopBlock)
ORV_ON(kStart, OnStart)
ORV_ON(kTurnEnd, OnTurnEnded)
ORV_PROP(1, "Value", threshold_, "Порог окончания цикла", .since = 0x30000)
ORV_PROP_EX(2, "Delay", GetDelay, SetDelay, delay_, "Задержка выполнения следующего такта цикла", .since = 0x30000,
            .min = 0)
ORV_PROP_EX(3, "Stop", GetStop, SetStop, mode_, "Остановка цикла", .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCycleWhileCtrl)
