// The frequency meter: a channel's frequency by its zero crossings ("FreqMeter").
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTime;

// The channel arrives as its name.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 2, .name = "Вкл/выкл", .comment = "Управление состоянием работы частотомера"}};
constexpr orv::kit::Out<float> kFrequency{
    {.id = 3, .name = "Частота", .comment = "Измеренные значения частоты", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kOnOff, &kFrequency};
// The base properties go with every save: the channel's name is stored under
// the same name as one of them and would otherwise be read back as theirs.
constexpr orv::kit::Shape kShape{.displayName = "Частотомер", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30000, .serverClient = true,
                                 .exchangeBookkeeping = false,
                                 .layout = kPins};

struct COrvFreqmetrCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvFreqmetrCtrl() : CUnitMeter(kShape, "FreqMeter", 15, &kFrequency) {}

    void OnChannel(const std::string& text) { TakeChannel(text, {position_, name_}, true); }
    void SendFields() override {
        Param(0, position_);
        Param(1, average_);
    }
    bool PassesResult() override { return m_on && !name_.empty(); }

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    void SetAverageTime(const std::string& t) {
        average_ = kAverageTime.Index(t);
        SettingChanged(false);
    }

    std::int32_t position_ = 0;
    std::string name_;
    std::int32_t average_ = 0;
};

ORV_BEGIN_MEMBERS(COrvFreqmetrCtrl, CUnitMeter)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOff)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_KEPT(position_, "Канал", .since = 0x10000)
ORV_KEPT(name_, "Имя канала", .since = 0x10000)
ORV_PROP_EX(2, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFreqmetrCtrl)
