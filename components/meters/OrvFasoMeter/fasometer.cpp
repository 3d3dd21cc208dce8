// The phase meter: the phase of a second channel against a first at the
// first's strongest line ("PhaseMeter"), published as "Фаза ‹channel 1›".
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTime;

// The channels arrive as their names; the virtual channel goes out as its name with its id.
constexpr orv::kit::In<std::string> kFirst{
    {.id = 1, .name = "Канал 1", .comment = "Измерительный канал 1", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kSecond{
    {.id = 2, .name = "Канал 2", .comment = "Измерительный канал 2", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 3, .name = "Вкл/выкл", .comment = "Управление состоянием работы фазометра", .multiLink = true}};
constexpr orv::kit::Out<float> kPhase{
    {.id = 4, .name = "Фаза", .comment = "Измеренные значения разности фаз", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kChannel{{.id = 5, .name = "Канал",
                                                .comment = "Виртуальный канал измеренных значений разности фаз",
                                                .type = OUT_POLYSIGNAL, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kOnOff, &kPhase, &kChannel};
constexpr orv::kit::Shape kShape{.displayName = "Фазометр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 65, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// The index is what is kept and sent as parameter 3: 0 for degrees, 1 for radians. The order is
// therefore fixed by saved projects.
constexpr const char* kMeasures[] = {"Градусы", "Радианы"};
constexpr orv::meters::Choices kMeasureType{kMeasures, 1};

// Two outputs are fed by separate routes. Phase values go through the base class, which is given
// kPhase and asks PassesResult; the virtual channel is announced by Publish, whenever its name may
// have changed.
struct COrvFasoMeterCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvFasoMeterCtrl() : CUnitMeter(kShape, "PhaseMeter", 10, &kPhase) {}

    // The virtual channel is named after channel 1, so it is published again when that channel
    // changes during a run. An empty name publishes nothing.
    void OnFirst(const std::string& text) {
        if (TakeChannel(text, {position1_, name1_}, false) != Binding::Empty && Running()) Publish();
    }
    // A change of the second channel leaves the virtual channel's name as it was, so there is no
    // Publish here.
    void OnSecond(const std::string& text) { TakeChannel(text, {position2_, name2_}, false); }
    // The order matters: positions are settled first because SendFields reads them, then the
    // parameters go out, and the run mode is set last, once the unit has its channels.
    void OnProgramStarted() override {
        FixPosition({position1_, name1_});
        FixPosition({position2_, name2_});
        SendParams();
        Publish();
        Unit().SetRunMode(0);
    }
    // For a first channel named "X" the published name is "Фаза X".
    void Publish() { PublishChannel(kChannel, "Фаза ", name1_, VALUE_INT); }
    // The first argument is the unit's parameter number, not the property id: the averaging is
    // property 1 but parameter 2, and the measure is property 2 but parameter 3.
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, average_);
        Param(3, measure_);
    }
    // A phase value is let through only while the meter is on and the unit's window exists.
    bool PassesResult() override { return m_on && Unit().ControlWindowExists(); }

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    void SetAverageTime(const std::string& t) {
        // The property is a text outside and an index inside. The index is stored before
        // SettingChanged, so that a sending of the fields finds the new value.
        average_ = kAverageTime.Index(t);
        SettingChanged();
    }
    std::string GetMeasureType() { return kMeasureType.Text(measure_); }
    void SetMeasureType(const std::string& t) {
        measure_ = kMeasureType.Index(t);
        SettingChanged();
    }

    // average_ and measure_ are indexes into kAverageTime and kMeasureType; 0 in measure_ means
    // degrees.
    std::int32_t position1_ = 0, position2_ = 0, average_ = 0, measure_ = 0;
    std::string name1_, name2_;
};

// Position and name are kept together for both channels, so a start has name1_ to publish from and
// both pairs for FixPosition, even before a name arrives.
ORV_BEGIN_MEMBERS(COrvFasoMeterCtrl, CUnitMeter)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_ON(kOnOff, OnOnOff)
ORV_KEPT(position1_, "Порядковый номер первого канала", .since = 0x10000)
ORV_KEPT(name1_, "Имя первого канала", .since = 0x10000)
ORV_KEPT(position2_, "Порядковый номер второго канала", .since = 0x10000)
ORV_KEPT(name2_, "Имя второго канала", .since = 0x10000)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_PROP_EX(2, "MeasureType", GetMeasureType, SetMeasureType, measure_,
            "Режим считывания данных в градусах или радианах", .since = 0x10000)
ORV_PROP_EX(3, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFasoMeterCtrl)
