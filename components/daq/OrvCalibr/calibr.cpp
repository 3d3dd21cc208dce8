// The calibrator: the program "Calibr" corrects the calibration of an ADC
// channel from a reference voltmeter's reading and the channel's own, and of
// a DAC channel from the voltmeter's reading and the generator's level; it
// keeps the corrections in the devices or puts the factory values back. The
// readings and channels are kept in the project.
#include "components/meters/common/frontend.h"

using namespace orv::proto;

namespace {

// Ten inputs down the left side, in elevenths of the height.
constexpr const char* kSet = "Установка откалиброванного значения";
constexpr orv::kit::In<float> kAdcChannelIn{{.id = 1, .name = "Канал АЦП", .comment = "Номер канала АЦП", .multiLink = true}};
constexpr orv::kit::In<float> kAdcReferenceIn{
    {.id = 2, .name = "СКЗ вольт.", .comment = "CКЗ образцового вольтметра", .multiLink = true}};
constexpr orv::kit::In<float> kAdcReadingIn{
    {.id = 3, .name = "СКЗ кан.", .comment = "СКЗ калибруемого канала", .multiLink = true}};
// The four command inputs are integer pins and the six value inputs are float, channel numbers
// included, so a channel has to be cut to an integer on arrival.
constexpr orv::kit::In<std::int32_t> kAdcApplyIn{{.id = 4, .name = "Установка", .comment = kSet, .multiLink = true}};
constexpr orv::kit::In<float> kDacChannelIn{{.id = 5, .name = "Канал ЦАП", .comment = "Номер канала ЦАП", .multiLink = true}};
constexpr orv::kit::In<float> kDacReferenceIn{
    {.id = 6, .name = "СКЗ вольт.", .comment = "СКЗ образцового вольтметра", .multiLink = true}};
// Shares its short name with the ADC reading input, but carries the generator's level; only the
// longer comment tells the two apart.
constexpr orv::kit::In<float> kDacLevelIn{{.id = 7, .name = "СКЗ кан.", .comment = "Уровень генератора", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kDacApplyIn{{.id = 8, .name = "Установка", .comment = kSet, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kSaveIn{
    {.id = 9, .name = "Сохранение", .comment = "Сохранение калибровки", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kResetIn{
    {.id = 10, .name = "Сброс", .comment = "Сброс откалиброванных значений", .multiLink = true}};
// Listed in the order of the ids 1 to 10: four inputs for the ADC, four for the DAC, then the two
// commands that belong to neither side.
constexpr const orv::kit::PinHandle* kPins[] = {&kAdcChannelIn, &kAdcReferenceIn, &kAdcReadingIn, &kAdcApplyIn,
                                                &kDacChannelIn, &kDacReferenceIn, &kDacLevelIn,   &kDacApplyIn,
                                                &kSaveIn,       &kResetIn};

// The readings and channels are kept from this version of the properties on.
constexpr std::uint32_t kSettingsSince = 0x30001;

// The shape's version is the same constant as the kept properties' starting version, so changing
// that constant moves both together.
constexpr orv::kit::Shape kShape{.displayName = "Калибратор", .sides = {.left = true}, .width = 115, .height = 180,
                                 .version = kSettingsSince, .managerPin = false, .layout = kPins};

// Indices under which values and commands go to the program. From 1 to 8 they equal the pin ids,
// but save and reset do not: pin 9 sends 255 and pin 10 sends 127, so a pin id cannot stand in for
// an index.
enum : int {
    kAdcChannel = 1, kAdcReference = 2, kAdcReading = 3, kAdcApply = 4,
    kDacChannel = 5, kDacReference = 6, kDacLevel = 7, kDacApply = 8,
    kSave = 255, kReset = 127
};

}  // namespace

// Pins and automation methods meet in the same public setters, so both routes have the same
// effect. A value is stored, sent and marked as a change to the project; a command is only sent
// and leaves nothing in the fields.
class COrvCalibrCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    COrvCalibrCtrl() : CUnitFrontEnd(kShape, "Calibr", 20) {}

    void SetChannelADC(std::int32_t channel) { Store(m_adcChannel, channel, kAdcChannel); }
    void SetChannelDAC(std::int32_t channel) { Store(m_dacChannel, channel, kDacChannel); }
    void SetExemplaryValueADC(double value) { Store(m_adcReference, value, kAdcReference); }
    void SetExemplaryValueDAC(double value) { Store(m_dacReference, value, kDacReference); }
    void SetRealValueADC(double value) { Store(m_adcReading, value, kAdcReading); }
    void SetRealValueDAC(double value) { Store(m_dacLevel, value, kDacLevel); }
    // For the four commands the index carries the meaning; the value sent with it is a constant 0.
    void SetAdjustmentADC() { Param(kAdcApply, 0); }
    void SetAdjustmentDAC() { Param(kDacApply, 0); }
    void SaveAdjustment() { Param(kSave, 0); }
    void ResetAdjustment() { Param(kReset, 0); }

    // These fields are what the project keeps and what SendFields sends. Writing one directly,
    // past its setter, would neither send it nor mark the project as modified.
    std::int32_t m_adcChannel = 1, m_dacChannel = 1;
    double m_adcReference = 1000, m_adcReading = 1000, m_dacReference = 1000, m_dacLevel = 1000;

protected:
    // Sends the six values and none of the commands, so sending the fields again never repeats an
    // apply, a save or a reset.
    void SendFields() override {
        Param(kAdcChannel, m_adcChannel);
        Param(kAdcReference, m_adcReference);
        Param(kAdcReading, m_adcReading);
        Param(kDacChannel, m_dacChannel);
        Param(kDacReference, m_dacReference);
        Param(kDacLevel, m_dacLevel);
    }

    void OnProgramStarted() override {
        // The parameters go out before the run mode is set, so the kept readings and channels are
        // sent ahead of the switch to run.
        SendParams();
        Unit().SetRunMode(1);
    }

private:
    // The commands take the integer 1 alone.
    static bool One(const orv::kit::Arrival& a) { return a.valueType == VALUE_INT && a.value == 1; }
    // The fraction is dropped, not rounded: an arriving 2.9 selects channel 2.
    void OnAdcChannel(float v) { SetChannelADC(TruncToInt(v)); }
    void OnDacChannel(float v) { SetChannelDAC(TruncToInt(v)); }
    void OnAdcReference(float v) { SetExemplaryValueADC(v); }
    void OnAdcReading(float v) { SetRealValueADC(v); }
    void OnDacReference(float v) { SetExemplaryValueDAC(v); }
    void OnDacLevel(float v) { SetRealValueDAC(v); }
    // The converted integer is ignored and the arrival itself is tested, because the value alone
    // would not show which type was sent. A float 1.0, or an integer 0 or 2, does nothing.
    void OnAdcApply(std::int32_t, const orv::kit::Arrival& a) {
        if (One(a)) SetAdjustmentADC();
    }
    void OnDacApply(std::int32_t, const orv::kit::Arrival& a) {
        if (One(a)) SetAdjustmentDAC();
    }
    void OnSave(std::int32_t, const orv::kit::Arrival& a) {
        if (One(a)) SaveAdjustment();
    }
    void OnReset(std::int32_t, const orv::kit::Arrival& a) {
        if (One(a)) ResetAdjustment();
    }

    template <class T>
    void Store(T& field, T value, int index) {
        // The field is set before sending, so a later SendFields repeats the newest value. There
        // is no comparison with the old one: a repeated equal value is sent again and marks the
        // project again.
        field = value;
        // Parameters travel as double, which holds each 32-bit channel number exactly.
        Param(index, static_cast<double>(value));
        SetModifiedFlag();
    }
};

// The dispatch ids are a numbering of their own, pairing ADC with DAC: SetChannelDAC is method 2
// but sends index 5. The kept entries cover the six values; the commands have no state to keep.
ORV_BEGIN_MEMBERS(COrvCalibrCtrl, CUnitFrontEnd)
ORV_DISP_METHOD(1, "SetChannelADC", SetChannelADC)
ORV_DISP_METHOD(2, "SetChannelDAC", SetChannelDAC)
ORV_DISP_METHOD(3, "SetExemplaryValueADC", SetExemplaryValueADC)
ORV_DISP_METHOD(4, "SetExemplaryValueDAC", SetExemplaryValueDAC)
ORV_DISP_METHOD(5, "SetRealValueADC", SetRealValueADC)
ORV_DISP_METHOD(6, "SetRealValueDAC", SetRealValueDAC)
ORV_DISP_METHOD(7, "SetAdjustmentADC", SetAdjustmentADC)
ORV_DISP_METHOD(8, "SetAdjustmentDAC", SetAdjustmentDAC)
ORV_DISP_METHOD(9, "SaveAdjustment", SaveAdjustment)
ORV_DISP_METHOD(10, "ResetAdjustment", ResetAdjustment)
ORV_ON(kAdcChannelIn, OnAdcChannel)
ORV_ON(kAdcReferenceIn, OnAdcReference)
ORV_ON(kAdcReadingIn, OnAdcReading)
ORV_ON(kAdcApplyIn, OnAdcApply)
ORV_ON(kDacChannelIn, OnDacChannel)
ORV_ON(kDacReferenceIn, OnDacReference)
ORV_ON(kDacLevelIn, OnDacLevel)
ORV_ON(kDacApplyIn, OnDacApply)
ORV_ON(kSaveIn, OnSave)
ORV_ON(kResetIn, OnReset)
ORV_KEPT(m_adcChannel, "Канал АЦП", .since = kSettingsSince)
ORV_KEPT(m_adcReference, "СКЗ образцового вольтметра (АЦП)", .since = kSettingsSince)
ORV_KEPT(m_adcReading, "СКЗ калибруемого канала", .since = kSettingsSince)
ORV_KEPT(m_dacChannel, "Канал ЦАП", .since = kSettingsSince)
ORV_KEPT(m_dacReference, "СКЗ образцового вольтметра (ЦАП)", .since = kSettingsSince)
ORV_KEPT(m_dacLevel, "Уровень генератора", .since = kSettingsSince)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCalibrCtrl)
