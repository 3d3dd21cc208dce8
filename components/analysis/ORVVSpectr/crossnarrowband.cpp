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

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал 1", .comment = "Первый измерителный канал", .x = 0, .y = 0.2f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Канал 2", .comment = "Второй измерителный канал", .x = 0, .y = 0.4f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Состояние работы взаимного узкополосного анализа", .x = 0, .y = 0.6f,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 4, .name = "Запись", .comment = "Запись в файл", .x = 0, .y = 0.8f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 5, .name = "{ Спектр }", .comment = "Мгновенный взаимный узкополосный спектр", .x = 1, .y = 0.125f,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "{ Re }", .comment = "Действительная часть сигнала", .x = 1, .y = 0.25f,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "{ Im }", .comment = "Мнимая часть сигнала", .x = 1, .y = 0.375f, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "{ Фаза }", .comment = "Фаза", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_PARRAY,
     .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 9, .name = "{ Коэф. }", .comment = "Коэффициент когерентности", .x = 1, .y = 0.625f,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 10, .name = "{ Перех. }", .comment = "Переходная характеристика", .x = 1, .y = 0.75f,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 11, .name = "{ Ряд }", .comment = "Частотный ряд", .x = 1, .y = 0.875f, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true}};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Взаимный узкополосный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 132,
                                 .version = kSettingsKept,
                                 .pins = kPins,
                                 .serverClient = true};

constexpr const char* kAverageTexts[] = {"Линейное", "Экспоненциальное"};
constexpr Choices kAverage{kAverageTexts, 1};

constexpr CSpectrumFrontEnd::Route kRoutes[] = {{.pin = 11, .name = 7}, {.pin = 5, .name = 1}, {.pin = 6, .name = 2},
                                                 {.pin = 7, .name = 3},  {.pin = 8, .name = 4}, {.pin = 9, .name = 5},
                                                 {.pin = 10, .name = 6}};

}  // namespace

struct CORVVSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVVSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "vspectr",
                            {.capacity = 12500, .buffers = 7, .rangeParam = 2, .fileText = 19,
                             .defaultFile = "vspectr.dtu", .startsOn = false}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) TakeChannel(text, {channel1_, channelName1_}, 0);
        if (pinId == 2) TakeChannel(text, {channel2_, channelName2_}, 1);
        if (pinId == 3) TakeOnOff(AsInt(value, valueType, text) != 0);
        if (pinId == 4) TakeWrite(AsInt(value, valueType, text) != 0);
        return CSpectrumFrontEnd::RefreshData(sender, pinId, text, value, valueType);
    }

    void OnUnitResult() override { PushResult(kRoutes); }

    void SendFields() override {
        Param(12, 0);
        Param(0, channel1_);
        Param(1, channel2_);
        Param(2, m_rangeIndex);
        Param(3, averageTime_);
        Param(4, analysisType_);
        Param(5, functionType_);
        Param(6, calcType_);
        Param(7, averageType_);
        Param(8, 2.0 * resolution_);
        for (int i = 0; i < 5; ++i) Param(14 + i, flag(i));
        SendActivate();
    }

    template <class T>
    void Set(T& field, T value, int param, double sent) {
        field = value;
        if (Running()) Param(param, sent);
        SetModifiedFlag();
    }

    std::int32_t GetFreqResolution() { return resolution_; }
    void SetFreqResolution(std::int32_t v) {
        v = v < 50 ? 50 : v > 12500 ? 12500 : v;
        Set(resolution_, v, 8, 2.0 * v);
    }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) {
        v = !(v >= 0.1f) ? 0.1f : v > 1000.0f ? 1000.0f : v;
        Set(averageTime_, v, 3, v);
    }
    std::string GetAverageType() { return kAverage.Text(averageType_); }
    void SetAverageType(const std::string& t) { Set(averageType_, kAverage.Index(t), 7, kAverage.Index(t)); }
    std::string GetAnalysisType() { return kAnalysis.Text(analysisType_); }
    void SetAnalysisType(const std::string& t) { Set(analysisType_, kAnalysis.Index(t), 4, kAnalysis.Index(t)); }
    std::string GetFunctionType() { return kWindow.Text(functionType_); }
    void SetFunctionType(const std::string& t) { Set(functionType_, kWindow.Index(t), 5, kWindow.Index(t)); }
    std::string GetCalcType() { return kIntDiff.Text(calcType_); }
    void SetCalcType(const std::string& t) { Set(calcType_, kIntDiff.Index(t), 6, kIntDiff.Index(t)); }

    orv::com::VariantBool Flag(int i) { return orv::com::toVariantBool(flag(i) != 0); }
    void SetFlag(int i, orv::com::VariantBool v) {
        const std::int32_t on = orv::com::fromVariantBool(v) ? 1 : 0;
        Set(flag(i), on, 14 + i, on);
    }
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

    std::int32_t channel1_ = 0;
    std::string channelName1_;
    std::int32_t channel2_ = 0;
    std::string channelName2_;
    float averageTime_ = 1.0f;
    std::int32_t averageType_ = 0;
    std::int32_t resolution_ = 1000;
    std::int32_t analysisType_ = 1;
    std::int32_t functionType_ = 1;
    std::int32_t calcType_ = 2;
    std::int32_t calcReal_ = 0, calcImage_ = 0, calcFase_ = 0, calcKoef_ = 0, calcPereh_ = 0;
    // The five flags in their parameters' order (14 to 18).
    std::int32_t& flag(int i) {
        std::int32_t* const flags[] = {&calcReal_, &calcImage_, &calcFase_, &calcKoef_, &calcPereh_};
        return *flags[i];
    }
};

ORV_BEGIN_MEMBERS(CORVVSpectrCtrl, CSpectrumFrontEnd)
ORV_PERSISTED(channel1_, "Канал 1", 0, .since = kSettingsKept)
ORV_PERSISTED(channelName1_, "Имя канала 1", "", .since = kSettingsKept)
ORV_PERSISTED(channel2_, "Канал 2", 0, .since = kSettingsKept)
ORV_PERSISTED(channelName2_, "Имя канала 2", "", .since = kSettingsKept)
ORV_SPECTRUM_RANGE(1)
ORV_PERSISTED(m_rangeIndex, "Частотный диапазон", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(2, "FreqResolution", GetFreqResolution, SetFreqResolution, resolution_, "Частотное разрешение", 1000,
                .since = kSettingsKept)
ORV_PROPERTY_EX(3, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", 1.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(4, "UsredType", GetAverageType, SetAverageType, averageType_, "Тип усреднения", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(5, "AnalysisType", GetAnalysisType, SetAnalysisType, analysisType_, "Тип анализа", 1,
                .since = kSettingsKept)
ORV_PROPERTY_EX(6, "FunctionType", GetFunctionType, SetFunctionType, functionType_, "Тип весовой функции", 1,
                .since = kSettingsKept)
ORV_PROPERTY_EX(7, "CalcType", GetCalcType, SetCalcType, calcType_, "Тип расчета", 2, .since = kSettingsKept)
ORV_PROPERTY_EX(8, "CalcReal", GetCalcReal, SetCalcReal, calcReal_, "Действительная часть", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(9, "CalcImage", GetCalcImage, SetCalcImage, calcImage_, "Мнимая часть", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(10, "CalcFase", GetCalcFase, SetCalcFase, calcFase_, "Фаза", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(11, "CalcKoef", GetCalcKoef, SetCalcKoef, calcKoef_, "Коэффициент когерентности", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(12, "CalcPereh", GetCalcPereh, SetCalcPereh, calcPereh_, "Переходная характеристика", 0,
                .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(13, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(14, "Activate", GetActivate, SetActivate)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVVSpectrCtrl)
