// The thermocouple thermometer: the temperature from a thermocouple's EMF,
// with the cold-junction compensator's channel when flagged ("ThermoPara"),
// published as the channel "Темп. ‹channel›" every 500 ms once started.
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channels arrive as their names; the virtual channel goes out as its name (VALUE_TEXT2).
constexpr orv::kit::In<std::string> kMeasuring{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .type = IN_POLYSIGNAL, .value = VALUE_TEXT2}};
constexpr orv::kit::In<std::string> kCompensator{{.id = 2, .name = "КХС",
                                                  .comment = "Канал компенсатора холодного спая",
                                                  .type = IN_POLYSIGNAL, .value = VALUE_TEXT2}};
// A plain number pin: its value goes to OnOnOff of the base class, named in the member table
// below, and ends in the on/off state that ExchangeOnOff stores.
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Включение термометра термопар"}};
constexpr orv::kit::Out<float> kTemperature{
    {.id = 4, .name = "Число(T)", .comment = "Измеренное значение температуры", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kChannel{{.id = 5, .name = "Канал",
                                               .comment = "Виртуальный канал значений температуры",
                                               .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true,
                                               .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kMeasuring, &kCompensator, &kOnOff, &kTemperature, &kChannel};
// The version is the yardstick for the .since marks in the member table and for the test in
// ExchangeOnOff: 0x30000 is above 0x10000, so data saved with this shape holds the rows marked
// since 0x10000.
constexpr orv::kit::Shape kShape{.displayName = "Термометр ТП", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// The place in this list is the number kept in type_ and sent as parameter 2: "K-ТХА
// (хромель/алюмель)" is 6. Reordering or inserting entries would change the meaning of numbers
// already saved, so a new type belongs at the end.
constexpr const char* kTypes[] = {"R-ТПП (13%родий/платина)",  "R-ТПП (10%родий/платина)", "S-ТПР (платина/родий)",
                                  "J-ТЖК (железо/контантан)",  "T-ТМК (медь/контантан)",   "E-ТХКн (хромель/контантан)",
                                  "K-ТХА (хромель/алюмель)",   "N-ТНН (нихросил/нисил)",   "A-ТВР (вольфрам/рений)",
                                  "L-ТХК (хромель/копель)"};
// The 9 is the index a text outside the list gets, here the last entry, "L-ТХК (хромель/копель)".
// A wrong text therefore still selects a type and gives no error.
constexpr orv::meters::Choices kType{kTypes, 9};

struct COrvTCoupleCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvTCoupleCtrl() : CUnitMeter(kShape, "ThermoPara", 10, &kTemperature) {}

    void OnMeasuring(const std::string& text) {
        // TakeChannel gets position_ and name_ to fill. An empty binding starts no timer, and
        // while the program is not running the start is left to OnProgramStarted.
        if (TakeChannel(text, {position_, name_}, true) != Binding::Empty && Running()) SetPublishTimer();
    }
    void OnCompensator(const std::string& text) {
        std::string unkept;  // the compensator's channel keeps no name
        TakeChannel(text, {compensatorPosition_, unkept}, false);
    }
    void OnProgramStarted() override {
        // Covers a channel bound before the program ran, for which OnMeasuring set no timer.
        SetPublishTimer();
        CUnitMeter::OnProgramStarted();
    }
    // Stays on: the channel text goes every 500 ms until the component goes.
    void OnPublishTimer() override { PublishChannel(kChannel, "Темп. ", name_, VALUE_TEXT2); }
    // Each field goes out under a fixed number, so a field added in the middle must not shift the
    // others. The compensator's flag travels as 1 or 0.
    void SendFields() override {
        Param(0, position_);
        Param(1, compensatorPosition_);
        Param(2, type_);
        Param(3, compensator_ ? 1 : 0);
    }

    std::string GetType() { return kType.Text(type_); }
    // The text is turned into its index first, then SettingChanged makes the new value known.
    // Called without an argument it also marks the control as modified, which the setter needs
    // because no property row does it here.
    void SetType(const std::string& t) {
        type_ = kType.Index(t);
        SettingChanged();
    }
    orv::com::VariantBool GetCompensator() { return orv::com::toVariantBool(compensator_); }
    void SetCompensator(orv::com::VariantBool v) {
        compensator_ = orv::com::fromVariantBool(v);
        SettingChanged();
    }
    // The on/off state is stored as a flag.
    void ExchangeOnOff(CPropExchange* px) {
        // m_on is a number but the stored entry is a flag, so the state passes through this local
        // in both directions: on saving it carries m_on out, on loading Exchange overwrites it.
        bool on = m_on != 0;
        // Data older than 0x10000 has no such entry, so nothing is read and the meter comes up on.
        // From 0x10000 up the flag is read, with true as its default.
        if (px->IsLoading() && px->GetVersion() < 0x10000)
            on = true;
        else
            px->Exchange("Запущено ли устройство", on, true);
        // Runs on saving too, where it leaves the state as it was but reduces a nonzero m_on to 1.
        m_on = on ? 1 : 0;
    }

    // The zeros hold until stored data or a pin replaces them; type_ 0 means "R-ТПП
    // (13%родий/платина)".
    std::int32_t position_ = 0, compensatorPosition_ = 0, type_ = 0;
    bool compensator_ = false;
    // The tail of the published channel's name: OnPublishTimer reads it anew at each tick, so a
    // renamed channel shows up in the next text.
    std::string name_;
};

// Ties pins to handlers and gives the properties their dispatch ids, by which outside callers
// reach them, so the ids must stay. "Activate" names no field because its state is stored by
// ExchangeOnOff; giving it one as well would store the state twice.
ORV_BEGIN_MEMBERS(COrvTCoupleCtrl, CUnitMeter)
ORV_ON(kMeasuring, OnMeasuring)
ORV_ON(kCompensator, OnCompensator)
ORV_ON(kOnOff, OnOnOff)
ORV_KEPT(position_, "Номер измерительного канала", .since = 0x10000)
ORV_KEPT(compensatorPosition_, "Номер канала компенсатора", .since = 0x10000)
ORV_PROP_EX(1, "Type", GetType, SetType, type_, "Тип термопары", .since = 0x10000)
ORV_PROP_EX(2, "Compensator", GetCompensator, SetCompensator, compensator_, "Поправка от ТП ХС",
            .since = 0x10000)
ORV_DISP_PROPERTY_EX(3, "Activate", GetActivate, SetActivate)
ORV_EXCHANGE(ExchangeOnOff)
ORV_KEPT(name_, "Имя измерительного канала", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTCoupleCtrl)
