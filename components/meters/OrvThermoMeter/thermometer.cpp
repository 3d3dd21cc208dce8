// The resistance thermometer: the temperature from a measuring and a
// reference channel ("ThermoMeter"), published as the channel "Темп. ‹channel›".
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channels arrive as their names; the virtual channel goes out as its name with its id.
constexpr orv::kit::In<std::string> kMeasuring{
    {.id = 1, .name = "Канал 1", .comment = "Измерительный канал 1", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kReference{
    {.id = 2, .name = "Канал 2", .comment = "Измерительный канал 2", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Включение термометра", .multiLink = true}};
constexpr orv::kit::Out<float> kTemperature{
    {.id = 4, .name = "Число(Т)", .comment = "Выходные значения термометра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kChannel{{.id = 5, .name = "Канал",
                                                .comment = "Виртуальный канал значений температуры",
                                                .type = OUT_POLYSIGNAL, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kMeasuring, &kReference, &kOnOff, &kTemperature, &kChannel};
constexpr orv::kit::Shape kShape{.displayName = "Термометр ТС", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// type_ holds the place in this list and goes out as parameter 2: "Pt W = 1.385" is 1. Saved data
// relies on this order.
constexpr const char* kTypes[] = {"Pt W = 1.391", "Pt W = 1.385", "Cu W = 1.428", "Cu W = 1.426", "Nc W = 1.617"};
// A text outside the list gets index 4, "Nc W = 1.617".
constexpr orv::meters::Choices kType{kTypes, 4};

struct COrvThermoMeterCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvThermoMeterCtrl() : CUnitMeter(kShape, "ThermoMeter", 10, &kTemperature) {}

    void OnMeasuring(const std::string& text) {
        // Each new measuring channel sets the timer again, since OnPublishTimer stops it after one
        // tick. While the program is stopped the name is just kept, and OnProgramStarted publishes
        // it.
        if (TakeChannel(text, {position1_, name1_}, false) != Binding::Empty && Running()) SetPublishTimer();
    }
    // Sets no timer: the published name is built from name1_ alone, so the reference channel does
    // not alter it.
    void OnReference(const std::string& text) { TakeChannel(text, {position2_, name2_}, false); }
    void OnProgramStarted() override {
        // Both channels are put through FixPosition ahead of the base class's start, so that
        // whatever the base does there finds the numbers already settled.
        FixPosition({position1_, name1_});
        FixPosition({position2_, name2_});
        CUnitMeter::OnProgramStarted();
        SetPublishTimer();
    }
    void OnPublishTimer() override {
        // One tick is enough. Without this the same channel would be published again at each tick
        // until something else stopped the timer.
        KillPublishTimer();
        PublishChannel(kChannel, "Темп. ", name1_, VALUE_INT);
    }
    // The slots 0 to 3 are fixed by number. The type goes as its index, the correction as a
    // fraction in degrees.
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, type_);
        Param(3, correction_);
    }
    // Asks for the program's control window as well as the on state, so being switched on is not
    // enough by itself.
    bool PassesResult() override { return m_on && Unit().ControlWindowExists(); }

    // The type reaches the program at the next start.
    std::string GetType() { return kType.Text(type_); }
    void SetType(const std::string& t) {
        // The index is stored at once, so GetType already returns the new text, while the
        // assignment itself sends nothing. SetModifiedFlag marks the control as needing a save.
        type_ = kType.Index(t);
        SetModifiedFlag();
    }
    // Called by the "Correction" row after it has written correction_. The row marks the control
    // as modified, hence the false.
    void Changed() { SettingChanged(false); }

    // A new control starts with type_ 0, "Pt W = 1.391", and a correction of 0 degrees.
    std::int32_t position1_ = 0, position2_ = 0, type_ = 0;
    std::string name1_, name2_;
    float correction_ = 0;
};

// "Activate" is bound to m_on here, so the row itself stores the on/off state and no exchange
// function is needed for it. Numbers and names of both channels are stored, because
// OnProgramStarted needs the pair.
ORV_BEGIN_MEMBERS(COrvThermoMeterCtrl, CUnitMeter)
ORV_ON(kMeasuring, OnMeasuring)
ORV_ON(kReference, OnReference)
ORV_ON(kOnOff, OnOnOff)
ORV_KEPT(position1_, "Порядковый номер канала измерений", .since = 0x10000)
ORV_KEPT(name1_, "Имя канала измерений", .since = 0x10000)
ORV_KEPT(position2_, "Порядковый номер опорного канала", .since = 0x10000)
ORV_KEPT(name2_, "Имя опорного канала", .since = 0x10000)
ORV_PROP_EX(1, "Type", GetType, SetType, type_, "Тип термометра", .since = 0x10000)
ORV_PROP_NOTIFY(2, "Correction", correction_, "Поправка в градусах", Changed, .since = 0x10000)
ORV_PROP_EX(3, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvThermoMeterCtrl)
