// The cross narrow-band spectrum of two measuring channels through the Unit
// program "vspectr": the frequencies of the lines, the cross spectrum, its
// real and imaginary parts, phase, coherence and transfer characteristic,
// each kind on its pin. A new component starts off. Its settings are kept
// with the project from version 1.0.1 on; older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;
using namespace orv::analysis;

namespace {

// The pin is declared VALUE_INT, yet its handler gets text: OnChannel1 hands the string on unread,
// and TakeChannel makes a channel of it.
constexpr orv::kit::In<std::string> kChannel1{{.id = 1, .name = "Канал 1", .comment = "Первый измерителный канал",
                                               .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannel2{{.id = 2, .name = "Канал 2", .comment = "Второй измерителный канал",
                                               .y = 0.4f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 3, .name = "Вкл\\Выкл",
                                             .comment = "Состояние работы взаимного узкополосного анализа", .y = 0.6f,
                                             .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 4, .name = "Запись", .comment = "Запись в файл", .y = 0.8f,
                                             .multiLink = true}};
// The seven output pins step by an eighth in y, from 0.125 here to 0.875 at kLines, while the four
// inputs step by a fifth. Another output means spacing them anew.
constexpr orv::kit::Out<orv::kit::Floats> kSpectrum{{.id = 5, .name = "{ Спектр }",
                                                     .comment = "Мгновенный взаимный узкополосный спектр", .y = 0.125f,
                                                     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kRe{{.id = 6, .name = "{ Re }", .comment = "Действительная часть сигнала",
                                               .y = 0.25f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kIm{{.id = 7, .name = "{ Im }", .comment = "Мнимая часть сигнала",
                                               .y = 0.375f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kPhase{{.id = 8, .name = "{ Фаза }", .comment = "Фаза", .y = 0.5f,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kCoherence{{.id = 9, .name = "{ Коэф. }",
                                                      .comment = "Коэффициент когерентности", .y = 0.625f,
                                                      .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kTransfer{{.id = 10, .name = "{ Перех. }",
                                                     .comment = "Переходная характеристика", .y = 0.75f,
                                                     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kLines{{.id = 11, .name = "{ Ряд }", .comment = "Частотный ряд", .y = 0.875f,
                                                  .multiLink = true, .hostMark = true}};
// The list runs in the order of the pin ids, 1 to 11, and reaches the component as the layout of
// kShape; a new pin has to be entered here as well as declared.
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel1, &kChannel2, &kOnOff,     &kWrite,    &kSpectrum, &kRe,
                                                &kIm,       &kPhase,    &kCoherence, &kTransfer, &kLines};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
// The version is the same constant that the kept rows of the member table give as their .since, so
// data written by this version counts as having those rows.
constexpr orv::kit::Shape kShape{.displayName = "Взаимный узкополосный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 132,
                                 .version = kSettingsKept,
                                 .serverClient = true,
                                 .layout = kPins};

// A text's place in this array is the number that averageType_ holds, that the project keeps and
// that goes out as parameter 7. Reordering the texts would give saved projects another averaging.
constexpr const char* kAverageTexts[] = {"Линейное", "Экспоненциальное"};
constexpr Choices kAverage{kAverageTexts, 1};

// The .name numbers are the program's own numbering of its curves and differ from the pin ids: the
// spectrum is curve 1 on pin 5, the frequencies are curve 7 on pin 11. Each number from 1 to 7
// occurs once, and the constructor asks for as many buffers as there are routes.
constexpr CSpectrumFrontEnd::Route kRoutes[] = {{.pin = &kLines, .name = 7},   {.pin = &kSpectrum, .name = 1},
                                                {.pin = &kRe, .name = 2},      {.pin = &kIm, .name = 3},
                                                {.pin = &kPhase, .name = 4},   {.pin = &kCoherence, .name = 5},
                                                {.pin = &kTransfer, .name = 6}};

}  // namespace

// Pins and properties both end in the fields at the bottom of the struct, and the program is told
// from there in two ways: SendFields gives it the whole set, Set a single changed parameter. A
// parameter number therefore stands in both places and has to agree. Results take the opposite
// way, from OnUnitResult over kRoutes to the output pins.
struct CORVVSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVVSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "vspectr",
                            {.capacity = 12500, .buffers = 7, .rangeParam = 2, .fileText = 19,
                             .defaultFile = "vspectr.dtu", .startsOn = false}) {}

    // The last argument, 0 here and 1 for the second channel, is the number under which SendFields
    // sends that channel's field.
    void OnChannel1(const std::string& text) { TakeChannel(text, {channel1_, channelName1_}, 0); }
    void OnChannel2(const std::string& text) { TakeChannel(text, {channel2_, channelName2_}, 1); }

    void OnUnitResult() override { PushResult(kRoutes); }

    // Reads nothing but the fields, so whatever was set while the program was not running reaches
    // it here. The activation goes last, so that the program has its settings before it is told
    // whether to work.
    void SendFields() override {
        Param(12, 0);
        Param(0, channel1_);
        Param(1, channel2_);
        // The range index lives in the base class; its number 2 has to stay equal to .rangeParam
        // in the constructor.
        Param(2, m_rangeIndex);
        Param(3, averageTime_);
        Param(4, analysisType_);
        Param(5, functionType_);
        Param(6, calcType_);
        Param(7, averageType_);
        // The program gets twice the number of lines: the default 1000 goes out as 2000, the upper
        // limit 12500 as 25000. SetFreqResolution doubles in the same way, and the two must change
        // together.
        Param(8, 2.0 * resolution_);
        // Parameters 14 to 18 are the five switches in the order of flag(), so flag(3), the
        // coherence, is parameter 17.
        for (int i = 0; i < 5; ++i) Param(14 + i, flag(i));
        SendActivate();
    }

    // The field's value and the number sent are separate arguments because they can differ, as the
    // doubled resolution does. Both value arguments deduce T, so the caller must pass exactly the
    // field's type.
    template <class T>
    void Set(T& field, T value, int param, double sent) {
        field = value;
        // Without a running program the value just waits in its field for SendFields.
        if (Running()) Param(param, sent);
        SetModifiedFlag();
    }

    // The setters hold a value before they send it; a load is held by the rows' limits.
    std::int32_t GetFreqResolution() { return resolution_; }
    void SetFreqResolution(std::int32_t v) {
        // The limits apply before storing and sending: 20 becomes 50 and goes out as 100, 20000
        // becomes 12500 and goes out as 25000. The upper limit equals the .capacity given to the
        // base.
        v = v < 50 ? 50 : v > 12500 ? 12500 : v;
        Set(resolution_, v, 8, 2.0 * v);
    }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) {
        // The negated comparison also catches NaN, which fails every comparison and so becomes
        // 0.1; a plain v < 0.1f would let it through to the field.
        v = !(v >= 0.1f) ? 0.1f : v > 1000.0f ? 1000.0f : v;
        Set(averageTime_, v, 3, v);
    }
    std::string GetAverageType() { return kAverage.Text(averageType_); }
    // The text is turned into its index twice, once for the field and once for the parameter; the
    // text itself is not stored. The three setters below work alike.
    void SetAverageType(const std::string& t) { Set(averageType_, kAverage.Index(t), 7, kAverage.Index(t)); }
    std::string GetAnalysisType() { return kAnalysis.Text(analysisType_); }
    void SetAnalysisType(const std::string& t) { Set(analysisType_, kAnalysis.Index(t), 4, kAnalysis.Index(t)); }
    std::string GetFunctionType() { return kWindow.Text(functionType_); }
    void SetFunctionType(const std::string& t) { Set(functionType_, kWindow.Index(t), 5, kWindow.Index(t)); }
    std::string GetCalcType() { return kIntDiff.Text(calcType_); }
    void SetCalcType(const std::string& t) { Set(calcType_, kIntDiff.Index(t), 6, kIntDiff.Index(t)); }

    orv::com::VariantBool Flag(int i) { return orv::com::toVariantBool(flag(i) != 0); }
    void SetFlag(int i, orv::com::VariantBool v) {
        // The variant's truth value is brought down to 0 or 1, so that the field, the project and
        // the program hold the same plain number.
        const std::int32_t on = orv::com::fromVariantBool(v) ? 1 : 0;
        Set(flag(i), on, 14 + i, on);
    }
    // These accessors only fix the index into flag(). SetCalcFase, for one, goes through
    // SetFlag(2, v), writes calcFase_ and sends parameter 16.
    orv::com::VariantBool GetCalcReal() { return Flag(0); }
    void SetCalcReal(orv::com::VariantBool v) { SetFlag(0, v); }
    orv::com::VariantBool GetCalcImage() { return Flag(1); }
    void SetCalcImage(orv::com::VariantBool v) { SetFlag(1, v); }
    orv::com::VariantBool GetCalcFase() { return Flag(2); }
    void SetCalcFase(orv::com::VariantBool v) { SetFlag(2, v); }
    orv::com::VariantBool GetCalcKoef() { return Flag(3); }
    void SetCalcKoef(orv::com::VariantBool v) { SetFlag(3, v); }
    orv::com::VariantBool GetCalcPereh() { return Flag(4); }
    void SetCalcPereh(orv::com::VariantBool v) { SetFlag(4, v); }

    // Until a channel is bound or loaded this is 0, and SendFields sends it as it stands.
    std::int32_t channel1_ = 0;
    std::string channelName1_;
    std::int32_t channel2_ = 0;
    std::string channelName2_;
    float averageTime_ = 1.0f;
    std::int32_t averageType_ = 0;
    // Counts lines, 50 to 12500, and is half of what the program receives.
    std::int32_t resolution_ = 1000;
    std::int32_t analysisType_ = 1;
    std::int32_t functionType_ = 1;
    std::int32_t calcType_ = 2;
    std::int32_t calcReal_ = 0, calcImage_ = 0, calcFase_ = 0, calcKoef_ = 0, calcPereh_ = 0;
    // The five flags in their parameters' order (14 to 18).
    std::int32_t& flag(int i) {
        // Yields a reference so that Set can write through it. The index has to lie between 0 and
        // 4; callers use constants or the loop in SendFields.
        std::int32_t* const flags[] = {&calcReal_, &calcImage_, &calcFase_, &calcKoef_, &calcPereh_};
        return *flags[i];
    }
};

// The limits in the rows for FreqResolution and AverageTime repeat those of the setters, 50 to
// 12500 and 0.1 to 1000; a change to one belongs in the other. Channels and their names are kept
// without being properties.
ORV_BEGIN_MEMBERS(CORVVSpectrCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel1, OnChannel1)
ORV_ON(kChannel2, OnChannel2)
ORV_ON(kOnOff, OnOnOffPin)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(channel1_, "Канал 1", .since = kSettingsKept)
ORV_KEPT(channelName1_, "Имя канала 1", .since = kSettingsKept)
ORV_KEPT(channel2_, "Канал 2", .since = kSettingsKept)
ORV_KEPT(channelName2_, "Имя канала 2", .since = kSettingsKept)
ORV_SPECTRUM_RANGE(1)
ORV_KEPT(m_rangeIndex, "Частотный диапазон", .since = kSettingsKept)
ORV_PROP_EX(2, "FreqResolution", GetFreqResolution, SetFreqResolution, resolution_, "Частотное разрешение",
            .since = kSettingsKept, .min = 50, .max = 12500)
ORV_PROP_EX(3, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", .since = kSettingsKept,
            .min = 0.1, .max = 1000)
ORV_PROP_EX(4, "UsredType", GetAverageType, SetAverageType, averageType_, "Тип усреднения",
                .since = kSettingsKept)
ORV_PROP_EX(5, "AnalysisType", GetAnalysisType, SetAnalysisType, analysisType_, "Тип анализа",
                .since = kSettingsKept)
ORV_PROP_EX(6, "FunctionType", GetFunctionType, SetFunctionType, functionType_, "Тип весовой функции",
                .since = kSettingsKept)
ORV_PROP_EX(7, "CalcType", GetCalcType, SetCalcType, calcType_, "Тип расчета", .since = kSettingsKept)
ORV_PROP_EX(8, "CalcReal", GetCalcReal, SetCalcReal, calcReal_, "Действительная часть", .since = kSettingsKept)
ORV_PROP_EX(9, "CalcImage", GetCalcImage, SetCalcImage, calcImage_, "Мнимая часть", .since = kSettingsKept)
ORV_PROP_EX(10, "CalcFase", GetCalcFase, SetCalcFase, calcFase_, "Фаза", .since = kSettingsKept)
ORV_PROP_EX(11, "CalcKoef", GetCalcKoef, SetCalcKoef, calcKoef_, "Коэффициент когерентности",
                .since = kSettingsKept)
ORV_PROP_EX(12, "CalcPereh", GetCalcPereh, SetCalcPereh, calcPereh_, "Переходная характеристика",
                .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(13, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(14, "Activate", GetActivate, SetActivate)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVVSpectrCtrl)
