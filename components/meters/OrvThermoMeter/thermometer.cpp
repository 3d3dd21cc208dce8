// The resistance thermometer: the temperature from a measuring and a
// reference channel ("ThermoMeter"), published as the channel "Темп. ‹channel›".
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал 1", .comment = "Измерительный канал 1", .x = 0, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Канал 2", .comment = "Измерительный канал 2", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Включение термометра", .x = 0, .y = 0.75f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 4, .name = "Число(Т)", .comment = "Выходные значения термометра", .x = 1, .y = 1 / 3.f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 5, .name = "Канал", .comment = "Виртуальный канал значений температуры", .x = 1, .y = 2 / 3.f,
     .direction = PIN_OUTPUT, .type = OUT_POLYSIGNAL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Термометр ТС", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x30000, .pins = kPins, .serverClient = true};

constexpr const char* kTypes[] = {"Pt W = 1.391", "Pt W = 1.385", "Cu W = 1.428", "Cu W = 1.426", "Nc W = 1.617"};
constexpr orv::meters::Choices kType{kTypes, 4};

struct COrvThermoMeterCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvThermoMeterCtrl() : CUnitMeter(kShape, "ThermoMeter", 10, {.value = 4, .onOff = 3}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && TakeChannel(text, {position1_, name1_}, false) != Binding::Empty && Running())
            SetPublishTimer();
        if (pinId == 2) TakeChannel(text, {position2_, name2_}, false);
        return CUnitMeter::RefreshData(sender, pinId, text, value, valueType);
    }
    void OnProgramStarted() override {
        FixPosition({position1_, name1_});
        FixPosition({position2_, name2_});
        CUnitMeter::OnProgramStarted();
        SetPublishTimer();
    }
    void OnPublishTimer() override {
        KillPublishTimer();
        PublishChannel(5, "Темп. ", name1_, VALUE_INT);
    }
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, type_);
        Param(3, correction_);
    }
    bool PassesResult() override { return m_on && Unit().ControlWindowExists(); }

    // The type reaches the program at the next start.
    std::string GetType() { return kType.Text(type_); }
    void SetType(const std::string& t) {
        type_ = kType.Index(t);
        SetModifiedFlag();
    }
    void Changed() { SettingChanged(false); }

    std::int32_t position1_ = 0, position2_ = 0, type_ = 0;
    std::string name1_, name2_;
    float correction_ = 0;
};

ORV_BEGIN_MEMBERS(COrvThermoMeterCtrl, CUnitMeter)
ORV_PERSISTED(position1_, "Порядковый номер канала измерений", 0, .since = 0x10000)
ORV_PERSISTED(name1_, "Имя канала измерений", "", .since = 0x10000)
ORV_PERSISTED(position2_, "Порядковый номер опорного канала", 0, .since = 0x10000)
ORV_PERSISTED(name2_, "Имя опорного канала", "", .since = 0x10000)
ORV_PROPERTY_EX(1, "Type", GetType, SetType, type_, "Тип термометра", 0, .since = 0x10000)
ORV_PROPERTY_NOTIFY(2, "Correction", correction_, "Поправка в градусах", 0.0f, Changed, .since = 0x10000)
ORV_PROPERTY_EX(3, "Activate", GetActivate, SetActivate, m_on, "Состояние", 1, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvThermoMeterCtrl)
