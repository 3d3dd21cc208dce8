// The tachometer: rotation speed in rpm and revolutions since the last reset
// from a pulse channel ("TahoMeter"), through the drive/driven ratio. A
// result's index picks the output: 0 the speed, 1 the revolutions. Its
// settings are kept with the project from version 1.0.1 on; AutoLevel keeps
// the value it is given.
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channel arrives as its name.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kReset{
    {.id = 2, .name = "Сброс", .comment = "Сброс накопленного числа оборотов в ноль"}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 3, .name = "Вкл/выкл", .comment = "Управление состоянием работы тахометра"}};
constexpr orv::kit::Out<float> kSpeed{{.id = 4, .name = "Скорость",
                                       .comment = "Измеренное значение скорости вращения, об./мин.",
                                       .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kRevolutions{{.id = 5, .name = "Обороты",
                                             .comment = "Количество совершенных оборотов с момента последнего сброса",
                                             .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kReset, &kOnOff, &kSpeed, &kRevolutions};
// The version equals the .since of the property entries below; a setting added later needs a
// higher number in both places.
constexpr orv::kit::Shape kShape{.displayName = "Тахометр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x10001, .serverClient = true,
                                 .layout = kPins};

// Settings reach the unit by parameter number: 0 is the channel position, 2 the reset, and 3 to 14
// the fields that Setting looks up. Results come back through OnUnitResult. An empty name_ also
// serves as the sign that no channel is bound, and it holds results back.
struct CORVTahoMeterCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    CORVTahoMeterCtrl() : CUnitMeter(kShape, "TahoMeter", 15, nullptr) {}

    void OnChannel(const std::string& text) {
        const Binding b = BindChannel(text, {position_, name_});
        // With no channel, both outputs are set to zero so that the last reading does not stay on
        // them. Clearing name_ first keeps later results from overwriting those zeros.
        if (b == Binding::Empty) {
            name_.clear();
            Send(kSpeed, 0.0f);
            Send(kRevolutions, 0.0f);
        } else if (b == Binding::Found && Running() && Unit().ControlWindowExists()) {
            Param(0, position_);
        }
    }
    // Any nonzero value resets, so 1 and -5 both do and 0 does nothing. The reset is a write of 0
    // to parameter 2.
    void OnReset(std::int32_t v) {
        if (Running() && v != 0 && Unit().ControlWindowExists()) Param(2, 0);
    }
    // The settings go out before the run mode, so the unit is not started on an older channel or
    // ratio.
    void OnProgramStarted() override {
        SendParams();
        Unit().SetRunMode(1);
    }
    void OnUnitResult() override {
        float v = 0;
        std::int32_t index = -1;
        // FetchResult stands first in the condition, so a result is taken from the unit even when
        // the meter is off or has no channel; it is then dropped. The index starts at -1, which
        // matches neither output if it is not filled in.
        if (!FetchResult(v, nullptr, &index) || !m_on || name_.empty()) return;
        if (index == 0) Send(kSpeed, v);
        if (index == 1) Send(kRevolutions, v);
    }
    void SendFields() override {
        Param(0, position_);
        // The loop starts at 3 and so leaves out parameter 2: sending the settings again must not
        // send a reset. The upper bound has to follow the cases in Setting.
        for (int i = 3; i <= 14; ++i) Param(i, Setting(i));
    }
    // Maps a parameter number to its field. These are not the property ids of the member table:
    // DriveParametr1 is property 1 but parameter 3, and Amplify is property 13 but parameter 12.
    double Setting(int index) const {
        switch (index) {
        case 9: return autoLevel_ ? 1 : 0;
        case 10: return low_;
        case 11: return high_;
        case 12: return amplify_;
        case 13: return rps_;
        case 14: return revs_;
        case 3: return drive1_;
        case 4: return drive2_;
        case 5: return drive3_;
        case 6: return driven1_;
        case 7: return driven2_;
        // Parameter 8 lands here, and so would a number outside 3 to 14, so a new parameter needs
        // its own case.
        default: return driven3_;
        }
    }
    // A setting goes alone while running.
    void Changed(int index) {
        if (Running()) Param(index, Setting(index));
    }
    // These handlers differ only in the number, which must match the case in Setting. Changed
    // reads the field rather than taking a value, so the new value has to be stored before the
    // handler runs.
    void Drive1() { Changed(3); }
    void Drive2() { Changed(4); }
    void Drive3() { Changed(5); }
    void Driven1() { Changed(6); }
    void Driven2() { Changed(7); }
    void Driven3() { Changed(8); }
    void Level() { Changed(9); }
    void Low() { Changed(10); }
    void High() { Changed(11); }
    void Amplify() { Changed(12); }
    void Rps() { Changed(13); }
    void Revs() { Changed(14); }

    std::int32_t position_ = 0;
    std::string name_;
    std::int32_t drive1_ = 1, drive2_ = 1, drive3_ = 1, driven1_ = 1, driven2_ = 1, driven3_ = 1;
    bool autoLevel_ = false;
    float low_ = 0, high_ = 0;
    std::int32_t amplify_ = 1, rps_ = 0, revs_ = 0;
};

// position_ and name_ have no entry here, unlike the settings, so the channel depends on a name
// arriving at kChannel.
ORV_BEGIN_MEMBERS(CORVTahoMeterCtrl, CUnitMeter)
ORV_ON(kChannel, OnChannel)
ORV_ON(kReset, OnReset)
ORV_ON(kOnOff, OnOnOff)
ORV_PROP_NOTIFY(1, "DriveParametr1", drive1_, "Параметр привода 1", Drive1, .since = 0x10001)
ORV_PROP_NOTIFY(2, "DriveParametr2", drive2_, "Параметр привода 2", Drive2, .since = 0x10001)
ORV_PROP_NOTIFY(3, "DriveParametr3", drive3_, "Параметр привода 3", Drive3, .since = 0x10001)
ORV_PROP_NOTIFY(4, "DrivenParametr1", driven1_, "Параметр ведомого 1", Driven1, .since = 0x10001)
ORV_PROP_NOTIFY(5, "DrivenParametr2", driven2_, "Параметр ведомого 2", Driven2, .since = 0x10001)
ORV_PROP_NOTIFY(6, "DrivenParametr3", driven3_, "Параметр ведомого 3", Driven3, .since = 0x10001)
ORV_PROP_NOTIFY(7, "AutoLevel", autoLevel_, "Автоматический уровень", Level, .since = 0x10001)
ORV_PROP_NOTIFY(8, "LowLevel", low_, "Нижний уровень", Low, .since = 0x10001)
ORV_PROP_NOTIFY(9, "HighLevel", high_, "Верхний уровень", High, .since = 0x10001)
ORV_PROP_EX(10, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10001)
ORV_PROP_NOTIFY(11, "RPS", rps_, "Оборотов в секунду", Rps, .since = 0x10001)
ORV_PROP_NOTIFY(12, "VirtChanRevs", revs_, "Оборотов виртуального канала", Revs, .since = 0x10001)
ORV_PROP_NOTIFY(13, "Amplify", amplify_, "Усиление", Amplify, .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTahoMeterCtrl)
