// The selective voltmeter: the RMS of a channel in a band round a set
// frequency or round its strongest line ("VoltmeterSel").
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTime;

// The channel arrives as its name.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Управление состоянием работы селективного вольтметра"}};
constexpr orv::kit::Out<float> kVoltage{
    {.id = 3, .name = "Напр.", .comment = "Измеренные значения напряжения", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kOnOff, &kVoltage};
// The base properties go with every save: the channel's name is stored under
// the same name as one of them and would otherwise be read back as theirs.
constexpr orv::kit::Shape kShape{.displayName = "Селективный вольтметр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30000, .serverClient = true,
                                 .exchangeBookkeeping = false,
                                 .layout = kPins};

struct COrvVoltmeterSelCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvVoltmeterSelCtrl() : CUnitMeter(kShape, "VoltmeterSel", 15, &kVoltage) {}

    void OnChannel(const std::string& text) { TakeChannel(text, {position_, name_}, true); }
    void SendFields() override {
        Param(0, position_);
        Param(1, average_);
        Param(2, auto_);
        Param(3, frequency_);
        Param(4, band_);
    }
    bool PassesResult() override { return m_on && !name_.empty(); }

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    void SetAverageTime(const std::string& t) {
        average_ = kAverageTime.Index(t);
        SettingChanged(false);
    }
    orv::com::VariantBool GetAutoFrequency() { return orv::com::toVariantBool(auto_ != 0); }
    void SetAutoFrequency(orv::com::VariantBool v) {
        auto_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SettingChanged();
    }
    void Changed() { SettingChanged(false); }  // the property row marks the control modified

    std::int32_t position_ = 0;
    std::string name_;
    std::int32_t average_ = 0;
    std::int32_t auto_ = 0;
    float frequency_ = 0;
    float band_ = 0;
};

ORV_BEGIN_MEMBERS(COrvVoltmeterSelCtrl, CUnitMeter)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOff)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_KEPT(position_, "Канал измерений", .since = 0x10000)
ORV_PROP_EX(2, "AutoFrequency", GetAutoFrequency, SetAutoFrequency, auto_,
            "Ручной или автоматический выбор частоты", .since = 0x10000)
ORV_PROP_NOTIFY(3, "Frequency", frequency_, "Частота", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(4, "FrequencyBar", band_, "Полоса", Changed, .since = 0x10000)
ORV_PROP_EX(6, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_KEPT(name_, "Имя канала", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVoltmeterSelCtrl)
