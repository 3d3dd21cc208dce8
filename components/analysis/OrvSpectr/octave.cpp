// The fractional-octave spectrum of one measuring channel through the Unit
// program "dspectr": each result holds five blocks (the spectrum, the band
// centres, the maximum, the minimum and the mean), each pushed on its pin.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using namespace orv::analysis;
using orv::meters::Choices;

namespace {

constexpr orv::kit::In<std::string> kChannel{{.id = 1, .name = "Канал", .comment = "Измерительный канал", .y = 0.25f,
                                              .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 2, .name = "Вкл\\Выкл", .comment = "Включение спектра", .y = 0.5f}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 3, .name = "Запись", .comment = "Запись в файл", .y = 0.75f}};
// The five outputs are spaced by sixths: spectrum 1/6, maximum 2/6, minimum 3/6, mean 4/6, bands
// 5/6. The f suffix is needed, since 1 / 6 in integers would be 0.
constexpr orv::kit::Out<orv::kit::Floats> kSpectrum{{.id = 4, .name = "{ Спектр }",
                                                     .comment = "Текущий мгновенный спектр", .y = 1.0f / 6,
                                                     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kBands{{.id = 5, .name = "{ Ряд }", .comment = "Долеоктавный ряд",
                                                  .y = 5.0f / 6, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMax{{.id = 6, .name = "{ Макс. }", .comment = "Текущий максимальный спектр",
                                                .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMin{{.id = 7, .name = "{ Мин. }", .comment = "Текущий минимальный спектр",
                                                .y = 0.5f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMean{{.id = 8, .name = "{ Сред. }", .comment = "Текущий средний спектр",
                                                 .y = 2.0f / 3, .multiLink = true, .hostMark = true}};
// The pins are listed in the order of their ids, 1 to 8, not in the order of their heights.
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kOnOff, &kWrite, &kSpectrum, &kBands, &kMax, &kMin, &kMean};
constexpr orv::kit::Shape kShape{.displayName = "Долеоктавный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

// The index is the value sent as parameter 9: 0 for RMS, 1 for peak. The 1 in kCalc is the index
// of the last text.
constexpr const char* kCalcTexts[] = {"СКЗ", "Пиковое значение"};
constexpr Choices kCalc{kCalcTexts, 1};

// Blocks of a result: the spectrum, the band centres, the maximum, minimum and mean.
constexpr CSpectrumFrontEnd::Route kBlocks[] = {{.pin = &kSpectrum, .name = 1, .buffer = 1},
                                                 {.pin = &kBands, .name = 5, .buffer = 0},
                                                 {.pin = &kMax, .name = 2, .buffer = 2},
                                                 {.pin = &kMin, .name = 3, .buffer = 3},
                                                 {.pin = &kMean, .name = 4, .buffer = 4}};

}  // namespace

// A setter stores its value and passes it on under a parameter number, and SendFields sends the
// whole set under the same numbers. Each result is fetched in one piece, and OnUnitResult has the
// base split it by kBlocks. The flags calcMax_, calcMin_ and calcSred_ work on both sides: they
// are sent to the program as parameters and also decide which blocks are pushed to the pins.
struct COrvSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    // The whole result is fetched, whatever its size, so that every block is
    // found where it starts; each is then cut to its buffer of 408 values.
    COrvSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "dspectr",
                            {.capacity = kMaxArrayCount, .buffers = 5, .bufferCapacity = 408, .rangeParam = 0, .fileText = 13,
                             .defaultFile = "dspectr.dtu", .startsOn = true, .server = false, .queue = 15,
                             .rangeFirst = 0.5, .activateInEdit = false}) {}

    // The closing 0 is the same number that SendFields uses for channel_.
    void OnChannel(const std::string& text) { TakeChannel(text, {channel_, channelName_}, 0); }

    void OnUnitResult() override {
        // The entries follow the order of kBlocks, so a block added or moved there needs the same
        // change here. With only calcMax_ set the array is true, true, true, false, false. The
        // spectrum and the band centres have no switch and are wanted each time; as both are true,
        // it makes no difference here that their buffers are 1 and 0.
        const bool wanted[] = {true, true, calcMax_ != 0, calcMin_ != 0, calcSred_ != 0};
        PushBlocks(kBlocks, wanted);
    }

    // The calls are not in numeric order, so match them to the setters by number: 8 is the octave
    // type, 9 the representation, 7 the view. SendActivate comes last, after the settings it puts
    // to use.
    void SendFields() override {
        Param(0, channel_);
        Param(1, averageTime_);
        Param(7, view_);
        Param(9, calcType_);
        Param(8, type_);
        Param(10, calcMax_);
        Param(11, calcMin_);
        Param(12, calcSred_);
        Param(2, calcTime_);
        // Parameter 4 is a fixed zero with no field behind it.
        Param(4, 0);
        Param(14, intDiff_);
        SendActivate();
    }

    // The setters hold a value before they send it; a load is held by the rows' limits.
    static float Clamp(float v, float low, float high) { return !(v >= low) ? low : v > high ? high : v; }

    std::string GetType() { return kOctave.Text(type_); }
    // The text is turned into an index of kOctave before it is stored, and GetType turns it back.
    // Callers of the property see text; the field and parameter 8 hold the number.
    void SetType(const std::string& t) { Setting(type_, kOctave.Index(t), 8); }
    float GetAverageTime() { return averageTime_; }
    // Clamp gives 0.1 for 0.05 and 100 for 250. NaN fails its first test and becomes 0.1. The
    // AverageTime row repeats the limits 0.1 and 100 for loading, so both places have to change
    // together.
    void SetAverageTime(float v) { Setting(averageTime_, Clamp(v, 0.1f, 100.0f), 1); }
    std::string GetCalcType() { return kCalc.Text(calcType_); }
    void SetCalcType(const std::string& t) { Setting(calcType_, kCalc.Index(t), 9); }
    std::string GetSpectrView() { return kView.Text(view_); }
    void SetSpectrView(const std::string& t) { Setting(view_, kView.Index(t), 7); }
    orv::com::VariantBool GetCalcMax() { return IsOn(calcMax_); }
    void SetCalcMax(orv::com::VariantBool v) { Setting(calcMax_, On(v), 10); }
    orv::com::VariantBool GetCalcMin() { return IsOn(calcMin_); }
    // Besides sending parameter 11, the flag takes effect in OnUnitResult, where the minimum block
    // is wanted only while it is nonzero.
    void SetCalcMin(orv::com::VariantBool v) { Setting(calcMin_, On(v), 11); }
    orv::com::VariantBool GetCalcSred() { return IsOn(calcSred_); }
    void SetCalcSred(orv::com::VariantBool v) { Setting(calcSred_, On(v), 12); }
    float GetCalcTime() { return calcTime_; }
    // The time is held to 10 through 100000: 3 becomes 10 and NaN does too. Its default of 100
    // lies inside that range.
    void SetCalcTime(float v) { Setting(calcTime_, Clamp(v, 10.0f, 100000.0f), 2); }
    std::string GetIntDiff() { return kIntDiff.Text(intDiff_); }
    void SetIntDiff(const std::string& t) { Setting(intDiff_, kIntDiff.Index(t), 14); }

    std::int32_t channel_ = 0;
    std::string channelName_;
    float averageTime_ = 1.0f;
    std::int32_t type_ = 1;
    std::int32_t calcType_ = 0;
    std::int32_t view_ = 1;
    // All three start at zero, so a new control pushes only the spectrum and the band centres
    // until one of them is switched on.
    std::int32_t calcMax_ = 0, calcMin_ = 0, calcSred_ = 0;
    float calcTime_ = 100.0f;
    std::int32_t intDiff_ = 2;
};

// The number in a row is independent of its place: AverageTime is listed before Type but has
// number 2, and Type has 1. CalcType carries version 0x10001, and the other versioned rows
// 0x10000.
ORV_BEGIN_MEMBERS(COrvSpectrCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOffPin)
ORV_ON(kWrite, OnWritePin)
ORV_PROP_EX(2, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", .since = 0x10000,
            .min = 0.1, .max = 100)
ORV_PROP_EX(1, "Type", GetType, SetType, type_, "Тип анализа", .since = 0x10000)
ORV_KEPT(channel_, "Канал", .since = 0x10000)
ORV_KEPT(channelName_, "Имя канала", .since = 0x10000)
ORV_PROP_EX(3, "Activate", GetActivate, SetActivate, m_activate, "Состояние", .since = 0x10000)
ORV_PROP_EX(4, "CalcType", GetCalcType, SetCalcType, calcType_, "Тип представления", .since = 0x10001)
ORV_DISP_PROPERTY_EX(5, "SpectrView", GetSpectrView, SetSpectrView)
ORV_DISP_PROPERTY_EX(6, "CalcMax", GetCalcMax, SetCalcMax)
ORV_DISP_PROPERTY_EX(7, "CalcMin", GetCalcMin, SetCalcMin)
ORV_DISP_PROPERTY_EX(8, "CalcSred", GetCalcSred, SetCalcSred)
ORV_DISP_PROPERTY_EX(9, "CalcTime", GetCalcTime, SetCalcTime)
ORV_DISP_PROPERTY_EX(10, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(11, "IntDiff", GetIntDiff, SetIntDiff)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSpectrCtrl)
