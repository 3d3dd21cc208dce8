// The vibrometer: one row of the host's "Vibrometer" program; acceleration,
// velocity and displacement come back together through MultiVibrometerData
// once it has settled. A text its settings do not know leaves them as they are.
#include "components/meters/common/hostmeter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTexts;

// Handled by OnOnOff of the base class; the property "Activate" takes another way, through
// SetActivateOnChange.
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Включение виброметра", .multiLink = true}};
constexpr orv::kit::Out<float> kAcceleration{
    {.id = 3, .name = "Ускор(a)", .comment = "Ускорение", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kVelocity{
    {.id = 4, .name = "Скор(v)", .comment = "Скорость", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDisplacement{
    {.id = 5, .name = "Перем(s)", .comment = "Перемещение", .multiLink = true, .hostMark = true}};
// The channel pin is declared in CHostMeter and shared, so it is listed here by its address and
// not declared again.
constexpr const orv::kit::PinHandle* kPins[] = {&CHostMeter::kChannel, &kOnOff, &kAcceleration, &kVelocity,
                                                &kDisplacement};
// The base properties go with every save: the channel's name is stored under
// the same name as one of them and would otherwise be read back as theirs.
constexpr orv::kit::Shape kShape{.displayName = "Виброметр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x30003, .serverClient = true,
                                 .exchangeBookkeeping = false, .layout = kPins};
// The order must match the values MultiVibrometerData passes on: acceleration, velocity,
// displacement. Swapping two entries would put readings on the wrong pins without an error.
constexpr const orv::kit::Out<float>* kOutputs[] = {&kAcceleration, &kVelocity, &kDisplacement};
constexpr CHostMeter::Kind kKind{"Vibrometer", EV_NewVibrometer, EV_VibrometerSRVChanNum, 10, true, kOutputs};

// With -1 an unknown text can be told from a real choice, whose index starts at 0. Set relies on
// this for all three lists of this meter.
constexpr orv::meters::Choices kAverageTime{kAverageTexts, -1};
// The index is stored and reported to the host: "Пик" is 0, "СКЗ" 1, "Амплитуда" 2.
constexpr const char* kMeasures[] = {"Пик", "СКЗ", "Амплитуда"};
constexpr orv::meters::Choices kMeasureType{kMeasures, -1};
// The bands are not sorted by frequency, and sorting them would change the meaning of saved
// numbers: "2 - 10 Гц" is 3 because it stands last.
constexpr const char* kBands[] = {"2 - 200 Гц", "10 - 1000 Гц", "3 - 10000 Гц", "2 - 10 Гц"};
constexpr orv::meters::Choices kBand{kBands, -1};

struct COrvVibroMetrCtrl : CHostMeter {
    ORV_DECLARE_MEMBERS()
    COrvVibroMetrCtrl() : CHostMeter(kShape, kKind) {}

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    // Each setter pairs its field with the event that tells the host of it; a wrong pairing would
    // store one setting and report another.
    void SetAverageTime(const std::string& t) { Set(average_, kAverageTime.Index(t), EV_VibrometerAverageTime); }
    std::string GetMeasureType() { return kMeasureType.Text(measure_); }
    void SetMeasureType(const std::string& t) { Set(measure_, kMeasureType.Index(t), EV_VibormeterAverageType); }
    std::string GetFIR() { return kBand.Text(band_); }
    // For "3 - 10000 Гц" Index gives 2, so band_ becomes 2 and the host is sent
    // EV_VibormeterFilter with 2.
    void SetFIR(const std::string& t) { Set(band_, kBand.Index(t), EV_VibormeterFilter); }
    // Unknown texts (-1) change nothing.
    void Set(std::int32_t& field, std::int32_t value, orv::com::DispId event) {
        // The test comes before the assignment, so an unknown text neither overwrites the field
        // nor reaches the host, and the control is not marked as modified.
        if (value < 0) return;
        field = value;
        Report(event, value);
        SetModifiedFlag();
    }
    // Settling starts again only when the state changes.
    void SetActivateOnChange(orv::com::VariantBool v) {
        // A COM "true" is -1 while m_on is compared as 1 or 0, so the value is converted first.
        // With the meter on, writing true gives 1 == 1: the control is marked as modified and
        // SetActivate is not called.
        if ((orv::com::fromVariantBool(v) ? 1 : 0) == m_on) {
            SetModifiedFlag();
            return;
        }
        SetActivate(v);
    }
    // The host calls this by dispatch id 6 with all three readings at once; the list handed to
    // PassOn follows the order of kOutputs.
    std::int32_t MultiVibrometerData(float a, float v, float s) {
        PassOn({a, v, s});
        return 0;
    }
    // Written as 0, ignored when read.
    void ExchangeOldReaction(CPropExchange* px) {
        // Data up to and including 0x10000 has no such entry, so it is skipped there; from 0x10001
        // on it is read into a local and dropped. The live reaction time is m_reaction, stored by
        // its own row.
        if (px->GetVersion() <= 0x10000) return;
        float unused = 0;
        px->Exchange("Минимальное время сервера в секундах для работы вольтметра", unused, 0.0f);
    }

    // The zeros select the first entry of each list, for band_ "2 - 200 Гц". Set never writes a
    // negative index here.
    std::int32_t average_ = 0, measure_ = 0, band_ = 0;
};

// Rows marked with a later .since are absent from older data: a save of version 0x10002 has "FIR"
// but not "ReactionTime". The latter's 0x30003 equals the version in kShape, so a further stored
// property needs a higher version there and the same number in its .since.
ORV_BEGIN_MEMBERS(COrvVibroMetrCtrl, CHostMeter)
ORV_ON(kOnOff, OnOnOff)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_KEPT(m_position, "Канал", .since = 0x10000)
ORV_PROP_EX(2, "MeasureType", GetMeasureType, SetMeasureType, measure_, "СКЗ - пик - амплитуда",
            .since = 0x10000)
ORV_PROP_EX(4, "Activate", GetActivate, SetActivateOnChange, m_on, "Состояние", .since = 0x10000)
ORV_KEPT(m_channelName, "Имя канала", .since = 0x10000)
ORV_EXCHANGE(ExchangeOldReaction)
ORV_PROP_EX(5, "FIR", GetFIR, SetFIR, band_, "Фильтрация:2 - 200 Гц; 10 - 1000 Гц; 3 - 10000 Гц; 2 - 10 Гц;",
            .since = 0x10002)
ORV_PROP_EX(3, "ReactionTime", GetReactionTime, SetReactionTime, m_reaction,
            "Минимальное время сервера для работы", .since = 0x30003)
ORV_DISP_METHOD(6, "MultiVibrometerData", MultiVibrometerData)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVibroMetrCtrl)
