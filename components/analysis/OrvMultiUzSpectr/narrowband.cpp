// The narrow-band spectrum: one measuring channel through the Unit program
// "spectr"; its results arrive one kind at a time (the frequencies of the
// lines, the instantaneous, the maximum and the mean spectrum) and go out as
// float arrays, each on its pin.
#include <cmath>
#include <cstdio>

#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;
using namespace orv::analysis;

namespace {

constexpr orv::kit::In<std::string> kChannel{{.id = 1, .name = "Канал", .comment = "Измерителный канал", .y = 0.25f,
                                              .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 2, .name = "Вкл\\Выкл", .comment = "Включение спектра", .y = 0.5f}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 3, .name = "Запись", .comment = "Запись в файл", .y = 0.75f}};
// The outputs stand at 0.2, 0.4, 0.6 and 0.8 in the order spectrum, maximum, mean, lines. That
// differs from their ids 4, 6, 7, 5, so an id says nothing about where a pin is placed.
constexpr orv::kit::Out<orv::kit::Floats> kSpectrum{{.id = 4, .name = "{ Спектр }",
                                                     .comment = "Текущий мгновенный спектр", .y = 0.2f,
                                                     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kLines{{.id = 5, .name = "{ Ряд }", .comment = "Частотный ряд", .y = 0.8f,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMax{{.id = 6, .name = "{ Макс. }", .comment = "Текущий максимальный спектр",
                                                .y = 0.4f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMean{{.id = 7, .name = "{ Сред. }", .comment = "Текущий средний спектр",
                                                 .y = 0.6f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kOnOff, &kWrite, &kSpectrum, &kLines, &kMax, &kMean};
constexpr orv::kit::Shape kShape{.displayName = "Узкополосный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 84,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

// Lines of the frequency resolution; the program's FFT takes twice as many points.
constexpr float kResolutions[] = {50,    62.5,  100,   125,   200,   250,   400,    500,    625,
                                  1000,  1250,  2000,  2500,  4000,  5000,  6250,   10000,  12500,
                                  20000, 25000, 40000, 50000, 62500, 100000, 125000};

// A text's position is the number that SetCalcType sends as parameter 4, so reordering the texts
// changes what the program is asked for. The 3 in kCalc is the index of the last of the four
// texts, just as kScale holds 1 for its two.
constexpr const char* kCalcTexts[] = {"Спектральная плотность", "Спектральная мощность", "Среднее квадратичное",
                                      "Пиковое значение"};
constexpr Choices kCalc{kCalcTexts, 3};
// Index 0 is linear and 1 is decibels. The field scaleType_ starts at 1, so a new control shows
// levels in dB.
constexpr const char* kScaleTexts[] = {"Линейный", "Логарифмический, дБ"};
constexpr Choices kScale{kScaleTexts, 1};

// Result kind → pin and output name.
constexpr CSpectrumFrontEnd::Route kRoutes[] = {{.pin = &kLines, .name = 4}, {.pin = &kSpectrum, .name = 1},
                                                 {.pin = &kMax, .name = 2}, {.pin = &kMean, .name = 3}};

}  // namespace

// Each property is held in a field and reaches the "spectr" program as a numbered parameter, one
// at a time from its setter or all together from SendFields. Results take the opposite way:
// OnUnitResult hands kRoutes to the base, which uses it to choose the pin. The number a setter
// uses must stay equal to the one in SendFields, or a change made while running would reach a
// different parameter than the same value sent at a start.
struct COrvMultiUzSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    COrvMultiUzSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "spectr",
                            {.capacity = 125000, .buffers = 4, .rangeParam = 1, .fileText = 23,
                             .defaultFile = "spectr.dtu", .startsOn = true}) {}

    // The last argument, 0, is the number under which SendFields sends channel_.
    void OnChannel(const std::string& text) { TakeChannel(text, {channel_, channelName_}, 0); }

    // The position in kRoutes is the result kind: 0 the lines, 1 the spectrum, 2 the maximum, 3
    // the mean. The output names run 4, 1, 2, 3, so the two numberings must not be mixed. The four
    // routes match the four buffers asked for in the constructor.
    void OnUnitResult() override { PushResult(kRoutes); }

    // This sends the complete set of settings, with the activation last so that the program
    // already holds the others when it is switched on or off.
    void SendFields() override {
        Param(0, channel_);
        Param(1, m_rangeIndex);
        Param(3, averageTime_);
        Param(4, calcType_);
        // The program gets a number of points, not the table index. With resolution_ at 9 the
        // table gives 1000 lines and 2000 is sent; the top entry, 125000 lines, gives 250000.
        Param(8, 2.0 * Resolution());
        Param(9, filter_);
        Param(10, analysisType_);
        Param(11, functionType_);
        Param(13, intDiff_);
        Param(14, scaleType_);
        Param(20, calcMax_);
        Param(21, calcSred_);
        Param(22, calcTime_);
        // Parameter 19 is a constant zero; no field or property of this control changes it.
        Param(19, 0);
        SendActivate();
    }

    // The field resolution_ is an index into the 25 entries of kResolutions. An index outside 0 to
    // 24 falls back to entry 0, which is 50 lines, so a bad stored value cannot read past the
    // table.
    double Resolution() const {
        const bool inTable = resolution_ >= 0 && resolution_ < static_cast<std::int32_t>(std::size(kResolutions));
        return kResolutions[inTable ? resolution_ : 0];
    }

    // A setting: stored, its parameter sent while running, the control modified.

    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) { Setting(averageTime_, v, 3); }
    std::string GetCalcType() { return kCalc.Text(calcType_); }
    void SetCalcType(const std::string& t) { Setting(calcType_, kCalc.Index(t), 4); }
    std::string GetAnalysisType() { return kAnalysis.Text(analysisType_); }
    void SetAnalysisType(const std::string& t) { Setting(analysisType_, kAnalysis.Index(t), 10); }
    std::string GetFunctionType() { return kWindow.Text(functionType_); }
    void SetFunctionType(const std::string& t) { Setting(functionType_, kWindow.Index(t), 11); }
    std::string GetScaleType() { return kScale.Text(scaleType_); }
    void SetScaleType(const std::string& t) { Setting(scaleType_, kScale.Index(t), 14); }
    // The text has six decimals, so 62.5 lines read as "62.500000". The longest entry gives
    // "125000.000000", well within the 64 characters.
    std::string GetFreqResolution() {
        char text[64];
        std::snprintf(text, sizeof text, "%f", Resolution());
        return text;
    }
    // Only an exact table value is accepted; there is no rounding to the nearest one. "1000" finds
    // index 9, while "1001" matches nothing and leaves index 0, or 50 lines. Text that does not
    // parse becomes 0 and ends the same way. Comparing floats with == works here because each
    // table entry is exactly representable.
    void SetFreqResolution(const std::string& t) {
        const float v = ParseFloat(t).value_or(0.0f);
        resolution_ = 0;
        for (std::size_t i = 0; i < std::size(kResolutions); ++i)
            if (kResolutions[i] == v) {
                resolution_ = static_cast<std::int32_t>(i);
                break;
            }
        // Setting is not used here because the stored field and the sent value differ: the index
        // is kept, but twice the line count goes out, as in SendFields.
        if (Running()) Param(8, 2.0 * Resolution());
        SetModifiedFlag();
    }
    orv::com::VariantBool GetCalcMax() { return IsOn(calcMax_); }
    void SetCalcMax(orv::com::VariantBool v) { Setting(calcMax_, On(v), 20); }
    orv::com::VariantBool GetCalcSred() { return IsOn(calcSred_); }
    void SetCalcSred(orv::com::VariantBool v) { Setting(calcSred_, On(v), 21); }
    float GetCalcTime() { return calcTime_; }
    // The time is held between 10 and 100000: 5 becomes 10 and 200000 becomes 100000. Writing the
    // test as !(v >= 10) also sends NaN to 10, since a comparison with NaN is false.
    void SetCalcTime(float v) { Setting(calcTime_, !(v >= 10.0f) ? 10.0f : v > 100000.0f ? 100000.0f : v, 22); }
    std::string GetIntDiff() { return kIntDiff.Text(intDiff_); }
    void SetIntDiff(const std::string& t) { Setting(intDiff_, kIntDiff.Index(t), 13); }
    orv::com::VariantBool GetFilter() { return IsOn(filter_); }
    void SetFilter(orv::com::VariantBool v) { Setting(filter_, On(v), 9); }

    std::int32_t channel_ = 0;
    std::string channelName_;
    float averageTime_ = 1.0f;
    // Index 2 of kCalcTexts, the root mean square.
    std::int32_t calcType_ = 2;
    // This is a table index, not a number of lines; 0 stands for 50 lines.
    std::int32_t resolution_ = 0;
    std::int32_t analysisType_ = 1;
    std::int32_t functionType_ = 2;
    std::int32_t scaleType_ = 1;
    // The flags are kept as integers because they go out as parameters 20 and 21; On and IsOn
    // convert them from and to the property's VariantBool.
    std::int32_t calcMax_ = 0, calcSred_ = 0;
    float calcTime_ = 100.0f;
    std::int32_t intDiff_ = 2;
    std::int32_t filter_ = 0;
};

// The FreqResolution row is tied to resolution_, an index, so inserting or reordering entries in
// kResolutions would give an already stored index another meaning. Activate is marked with
// 0x10001, while the other rows that carry a version have 0x10000.
ORV_BEGIN_MEMBERS(COrvMultiUzSpectrCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOffPin)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(m_rangeIndex, "Частотный диапазон", .since = 0x10000)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", .since = 0x10000)
ORV_PROP_EX(2, "CalcType", GetCalcType, SetCalcType, calcType_, "Тип представления расчета", .since = 0x10000)
ORV_PROP_EX(8, "FreqResolution", GetFreqResolution, SetFreqResolution, resolution_, "Частотное разрешение",
                .since = 0x10000)
ORV_PROP_EX(3, "AnalysisType", GetAnalysisType, SetAnalysisType, analysisType_, "Тип анализа", .since = 0x10000)
ORV_PROP_EX(4, "FunctionType", GetFunctionType, SetFunctionType, functionType_, "Тип весовой функции",
                .since = 0x10000)
ORV_PROP_EX(5, "ScaleType", GetScaleType, SetScaleType, scaleType_, "Тип масштаба", .since = 0x10000)
ORV_KEPT(channel_, "Канал", .since = 0x10000)
ORV_KEPT(channelName_, "Имя канала", .since = 0x10000)
ORV_PROP_EX(6, "Activate", GetActivate, SetActivate, m_activate, "Состояние", .since = 0x10001)
ORV_SPECTRUM_RANGE(7)
ORV_DISP_PROPERTY_EX(9, "CalcMax", GetCalcMax, SetCalcMax)
ORV_DISP_PROPERTY_EX(10, "CalcSred", GetCalcSred, SetCalcSred)
ORV_DISP_PROPERTY_EX(11, "CalcTime", GetCalcTime, SetCalcTime)
ORV_DISP_PROPERTY_EX(12, "IntDiff", GetIntDiff, SetIntDiff)
ORV_DISP_PROPERTY_EX(13, "Filter", GetFilter, SetFilter)
ORV_DISP_PROPERTY_EX(14, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMultiUzSpectrCtrl)
