// The strain meter: strain from a measuring and a reference channel
// ("TenzoMeter"), published as "Тенз. ‹channel›". Channels are looked up by
// name every 500 ms until the list holds them. The calibration file and the
// unit go to the program as 8-bit texts, the file without its folders. It
// starts on, as the other meters do.
#include <algorithm>

#include "components/meters/common/meter.h"
#include "framework/glue/module.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;

// The channels arrive as their names; the virtual channel goes out as its name with its id.
constexpr orv::kit::In<std::string> kMeasuring{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kReference{
    {.id = 2, .name = "Опора", .comment = "Опорный канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kResetValue{
    {.id = 3, .name = "Сброс", .comment = "Значение, в которое сбрасывается текущий показатель"}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 4, .name = "Сброс", .comment = "Сброс значения"}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 5, .name = "Вкл/выкл", .comment = "Включение тензометра", .multiLink = true}};
constexpr orv::kit::Out<float> kValue{
    {.id = 6, .name = "Число(Yn)", .comment = "Выходные значения тензометра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kChannel{
    {.id = 7, .name = "Канал", .comment = "ID канала", .type = OUT_POLYSIGNAL, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kMeasuring, &kReference, &kResetValue, &kReset,
                                                &kOnOff,     &kValue,     &kChannel};
constexpr orv::kit::Shape kShape{.displayName = "Тензометр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 100, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// The index is what is stored and sent: "Абсолютные" is 0, "Относительные" is 1. The same holds
// for the two lists below, so their order must stay.
constexpr const char* kMeasures[] = {"Абсолютные", "Относительные"};
// A text outside the list gets index 1, so it counts as "Относительные".
constexpr orv::meters::Choices kMeasureType{kMeasures, 1};
constexpr const char* kPowers[] = {"Постоянный ток", "Переменный ток"};
constexpr orv::meters::Choices kPowerType{kPowers, 1};
constexpr const char* kModes[] = {"Тензорезистор", "Тензодатчик"};
// Here, too, an unknown text falls to index 1, "Тензодатчик", although a new control starts with
// mode_ 0, "Тензорезистор".
constexpr orv::meters::Choices kMode{kModes, 1};

// Each channel has its own search timer, so one search can end while the other goes on; OnOwnTimer
// tells them apart by the ids 2 and 3.
constexpr std::uintptr_t kFindMeasuring = 2, kFindReference = 3, kPublish = 1;

// The file's name without its folders.
inline std::string FileNameOf(const std::string& path) {
    // Both kinds of slash count and the last one wins: in "D:\cal\s1.clb" it stands at 6, and
    // substr(7) gives "s1.clb". A path without a slash comes back whole, one ending in a slash
    // gives an empty text.
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct COrvTenzoMeterCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvTenzoMeterCtrl() : CUnitMeter(kShape, "TenzoMeter", 10, &kValue) {}

    void OnMeasuring(const std::string& text) { TakeName(0, text); }
    void OnReference(const std::string& text) { TakeName(1, text); }
    // Takes a channel in two stages: here just the name is kept and a search timer started, and
    // OnOwnTimer later turns the name into a number. Slot 0 is the measuring channel, slot 1 the
    // reference.
    void TakeName(int slot, const std::string& text) {
        ParseChannelNames(text, slot);
        // Without a parsed channel or a selected name the earlier name stays, and no new search
        // starts.
        if (!m_tempChannels.empty() && !m_selectedChannelName[slot].empty()) {
            (slot == 0 ? name1_ : name2_) = m_selectedChannelName[slot];
            // The search reads the name from the field at each tick, so a name arriving during a
            // search takes the place of the one looked for.
            SetOwnTimer(slot == 0 ? kFindMeasuring : kFindReference, 500);
        }
    }
    // Sets the target value and sends it with the other parameters, but does not reset; that takes
    // a 1 on the other pin, handled by OnReset.
    void OnResetValue(float v) {
        reset_ = v;
        SendParams();
    }
    // Only a 1 resets.
    void OnReset(std::int32_t v) {
        // Parameter 14 is a command and not a setting. It is kept out of SendFields so that
        // sending the settings again does not repeat the reset.
        if (Running() && v == 1 && Unit().ControlWindowExists()) Param(14, 1.0);
    }
    // Second stage of TakeName: waits until the channel list holds the name, then finds its
    // number, sends it and, for the measuring channel, has the virtual channel published.
    void OnOwnTimer(std::uintptr_t id) override {
        if (id != kFindMeasuring && id != kFindReference) return;
        const std::string& name = id == kFindMeasuring ? name1_ : name2_;
        // The names must match exactly, case included.
        const bool listed = std::any_of(m_inChannels.begin(), m_inChannels.end(),
                                        [&](const chanInfoS& c) { return c.name == name; });
        if (!listed) return;  // looked for again in 500 ms
        // The timer repeats by itself. Left alive after a hit, it would send the parameters again
        // every 500 ms.
        KillOwnTimer(id);
        // With the program stopped the number is not looked up here; OnProgramStarted hands both
        // numbers and names to FixPosition later.
        if (Running()) {
            int index = 0;
            FindChannelIdByName(name, index);
            (id == kFindMeasuring ? position1_ : position2_) = index;
            SendParams();
        }
        // The published name is built from name1_, so a new reference channel calls for no new
        // publishing.
        if (id == kFindMeasuring) SetPublishTimer(100);
    }
    void OnPublishTimer() override {
        // Publishing is done once per request, so the timer is stopped at its first tick. A new
        // request comes from OnOwnTimer or OnProgramStarted.
        KillPublishTimer();
        PublishChannel(kChannel, "Тенз. ", name1_, VALUE_INT);
    }
    void OnProgramStarted() override {
        // Both channels go through FixPosition before SendParams, because the parameters carry the
        // numbers and not the names. In the other order the program would be sent the numbers as
        // they stood before.
        FixPosition({position1_, name1_});
        FixPosition({position2_, name2_});
        SendParams();
        SetPublishTimer(100);
        Unit().SetRunMode(0);
    }
    // The numbers are the program's parameter slots, so they must not be closed up: 11 is not sent
    // here, and 14 belongs to OnReset.
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, useFile_);
        Param(3, mode_);
        Param(4, sensitivity_);
        Param(5, limit_);
        // Texts need SetParameterBuffer, since Param takes numbers. The converted text is a
        // temporary that lives to the end of this statement, so its pointer must not be kept for
        // later use.
        Unit().SetParameterBuffer(6, orv::ansi::ToAnsi(FileNameOf(file_)).c_str());
        Unit().SetParameterBuffer(7, orv::ansi::ToAnsi(unit_).c_str());
        Param(8, measure_);
        Param(9, power_);
        Param(10, inversion_);
        Param(12, reset_);
        Param(13, smooth_);
    }
    // Two conditions must both hold: the meter is on and the program's control window exists.
    bool PassesResult() override { return m_on && Unit().ControlWindowExists(); }

    std::string GetMeasureType() { return kMeasureType.Text(measure_); }
    void SetMeasureType(const std::string& t) { Set(measure_, kMeasureType.Index(t)); }
    std::string GetPowerType() { return kPowerType.Text(power_); }
    void SetPowerType(const std::string& t) { Set(power_, kPowerType.Index(t)); }
    std::string GetMode() { return kMode.Text(mode_); }
    void SetMode(const std::string& t) { Set(mode_, kMode.Index(t)); }
    orv::com::VariantBool GetInversion() { return orv::com::toVariantBool(inversion_ != 0); }
    // A COM "true" is -1. The conversion makes it 1, which is what inversion_ stores and parameter
    // 10 carries.
    void SetInversion(orv::com::VariantBool v) { Set(inversion_, orv::com::fromVariantBool(v) ? 1 : 0); }
    orv::com::VariantBool GetUseClbFile() { return orv::com::toVariantBool(useFile_ != 0); }
    void SetUseClbFile(orv::com::VariantBool v) { Set(useFile_, orv::com::fromVariantBool(v) ? 1 : 0); }
    // Shared by the setters for choices and flags: the field is written before SettingChanged, so
    // that what follows from the change already sees the new value.
    void Set(std::int32_t& field, std::int32_t value) {
        field = value;
        SettingChanged();
    }
    // For the rows with ORV_PROP_NOTIFY, which write the field themselves. The false leaves
    // marking the control as modified to the property row.
    void Changed() { SettingChanged(false); }

    // The flags useFile_ and inversion_ are numbers, 0 or 1, so that they can be stored and sent
    // like the other fields.
    std::int32_t position1_ = 0, position2_ = 0, useFile_ = 0, mode_ = 0, measure_ = 0, power_ = 0, inversion_ = 0;
    std::string name1_, name2_, file_, unit_;
    // reset_ has two writers, the pin through OnResetValue and the property "Value"; the later one
    // counts.
    float sensitivity_ = 1, limit_ = 10, reset_ = 0, smooth_ = 10;
};

// The ids are the dispatch ids and need not follow the order of the rows. "Activate" has no field
// here, so this table stores no on/off state.
ORV_BEGIN_MEMBERS(COrvTenzoMeterCtrl, CUnitMeter)
ORV_ON(kMeasuring, OnMeasuring)
ORV_ON(kReference, OnReference)
ORV_ON(kResetValue, OnResetValue)
ORV_ON(kReset, OnReset)
ORV_ON(kOnOff, OnOnOff)
ORV_KEPT(position1_, "Порядковый номер канала измерений", .since = 0x10000)
ORV_KEPT(name1_, "Имя канала измерений", .since = 0x10000)
ORV_KEPT(position2_, "Порядковый номер опорного канала", .since = 0x10000)
ORV_KEPT(name2_, "Имя опорного канала", .since = 0x10000)
ORV_PROP_EX(9, "UseClbFile", GetUseClbFile, SetUseClbFile, useFile_, "Разрешение использования файла калибровки", .since = 0x10000)
ORV_PROP_EX(6, "Mode", GetMode, SetMode, mode_, "Режим измерения по тензодатчику или тензорезистору",
            .since = 0x10000)
ORV_PROP_NOTIFY(7, "Sensitivity", sensitivity_, "Чувствительность", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(8, "Limit", limit_, "Предел измерений", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(10, "ClbFileName", file_, "Файл калибровки", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(1, "Unit", unit_, "Единица измерения", Changed, .since = 0x10000)
ORV_PROP_EX(2, "MeasureType", GetMeasureType, SetMeasureType, measure_, "Относительные или абсолютные измерения", .since = 0x10000)
ORV_PROP_EX(3, "PowerType", GetPowerType, SetPowerType, power_, "Питание постоянным или переменным током",
            .since = 0x10000)
ORV_PROP_EX(5, "Inversion", GetInversion, SetInversion, inversion_, "Инверсия", .since = 0x10000)
ORV_PROP_NOTIFY(11, "Value", reset_, "Число, в которое сбрасывается текущий показатель", Changed,
                .since = 0x10000)
ORV_PROP_NOTIFY(4, "Smooth", smooth_, "Сглаживание", Changed, .since = 0x10000)
ORV_DISP_PROPERTY_EX(12, "Activate", GetActivate, SetActivate)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTenzoMeterCtrl)
