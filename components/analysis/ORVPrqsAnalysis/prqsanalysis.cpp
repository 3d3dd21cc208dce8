// The pulses on a reference and a measuring channel through the Unit program
// "PrqsAnaliz": thirty values of the two pulses, and the two channels' data
// with their time axis as arrays. Its settings are kept with the project
// from version 1.0.1 on; older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал 1", .comment = "Опорный канал", .x = 0, .y = 0.2f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Канал 2", .comment = "Измерительный канал", .x = 0, .y = 0.4f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 3, .name = "Вкл\\выкл", .comment = "Включение модального анализа", .x = 0, .y = 0.6f,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 4, .name = "Запись", .comment = "Запись в файл", .x = 0, .y = 0.8f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 5, .name = "Амп. имп.", .comment = "Амплитуда импульса на опорном канале", .x = 1, .y = 1.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "Амп. имп.", .comment = "Амплитуда импульса на измерительном канале", .x = 1, .y = 2.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "Шир. (50%)", .comment = "Ширина импульса на опорном канале по 50-процентному уровню", .x = 1, .y = 3.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "Шир. (50%)", .comment = "Ширина импульса на измерительном канале по 50-процентному уровню", .x = 1, .y = 4.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 9, .name = "Шир. (10%)", .comment = "Ширина импульса на опорном канале по 10-процентному уровню", .x = 1, .y = 5.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 10, .name = "Шир. (10%)", .comment = "Ширина импульса на измерительном канале по 10-процентному уровню", .x = 1, .y = 6.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 11, .name = "СКЗ шума", .comment = "СКЗ шума на опорном канале до импульса", .x = 1, .y = 7.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 12, .name = "СКЗ шума", .comment = "СКЗ шума на измерительном канале до импульса", .x = 1, .y = 8.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 13, .name = "Порог", .comment = "Порог срабатывания на импульс на опорном канале", .x = 1, .y = 9.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 14, .name = "Порог", .comment = "Порог срабатывания на импульс на измерительном канале", .x = 1, .y = 10.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 15, .name = "Интеграл", .comment = "Интеграл первого порядка от импульса на опорном канале", .x = 1, .y = 11.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 16, .name = "Интеграл", .comment = "Интеграл первого порядка от импульса на измерительном канале", .x = 1, .y = 12.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 17, .name = "Интеграл 2", .comment = "Интеграл второго порядка от импульса на опорном канале", .x = 1, .y = 13.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 18, .name = "Интеграл 2", .comment = "Интеграл второго порядка от импульса на измерительном канале", .x = 1, .y = 14.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 19, .name = "Интег. F*S", .comment = "Интеграл произведения силы на перемещение на опорном канале", .x = 1, .y = 15.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 20, .name = "Интег. F*S", .comment = "Интеграл произведения силы на перемещения на измерительном канале", .x = 1, .y = 16.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 21, .name = "Время", .comment = "Время прохождения импульса на опорном канале", .x = 1, .y = 17.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 22, .name = "Время", .comment = "Время прохождения импульса на измерительном канале", .x = 1, .y = 18.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 23, .name = "S / N", .comment = "Соотношение сигнал-шум на опорном канале", .x = 1, .y = 19.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 24, .name = "S / N", .comment = "Соотношение сигнал-шум на измерительном канале", .x = 1, .y = 20.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 25, .name = "A2 / A1", .comment = "Отношение амплитуд импульсов на измерительном и опорном каналах", .x = 1, .y = 21.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 26, .name = "dT", .comment = "Разность времени следования импульсов на измерительном и опорном каналах", .x = 1, .y = 22.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 27, .name = "Нарастание", .comment = "Время нарастания сигнала на опорном канале", .x = 1, .y = 23.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 28, .name = "Нарастание", .comment = "Время нарастания сигнала на измерительном канале", .x = 1, .y = 24.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 29, .name = "Спад", .comment = "Время спада сигнала на опорном канале", .x = 1, .y = 25.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 30, .name = "Спад", .comment = "Время спада сигнала на измерительном канале", .x = 1, .y = 26.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 31, .name = "Провал", .comment = "Минимум сигнала перед ударом на опорном канале", .x = 1, .y = 27.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 32, .name = "Провал", .comment = "Минимум сигнала перед ударом на измерительном канале", .x = 1, .y = 28.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 33, .name = "Шир. (0%)", .comment = "Ширина импульса на опорном канале по 0-ому уровню", .x = 1, .y = 29.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 34, .name = "Шир. (0%)", .comment = "Ширина импульса на измерительном канале по 10-ому уровню", .x = 1, .y = 30.0f / 34,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 35, .name = "{Канал 1}", .comment = "Данные с опорного канала", .x = 1, .y = 31.0f / 34, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 36, .name = "{Канал 2}", .comment = "Данные с измерительного канала", .x = 1, .y = 32.0f / 34, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 37, .name = "{Время}", .comment = "Временной ряд", .x = 1, .y = 33.0f / 34, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Модальный анализ",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 420,
                                 .version = kSettingsKept,
                                 .pins = kPins,
                                 .serverClient = true};

constexpr const char* kThresholdTexts[] = {"Адаптивный (СКЗ * К)", "Абсолютный"};
constexpr Choices kThreshold{kThresholdTexts, 1};
constexpr const char* kFrontTexts[] = {"Любой", "Положительный"};
constexpr Choices kFront{kFrontTexts, 1};

constexpr int kFirstValuePin = 5;
constexpr std::size_t kValues = 30;
constexpr int kFirstArrayPin = 35;

}  // namespace

struct CORVPrqsAnalysisCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVPrqsAnalysisCtrl()
        : CSpectrumFrontEnd(kShape, "PrqsAnaliz",
                            {.capacity = kMaxArrayCount, .buffers = 3, .bufferCapacity = kMaxArrayCount,
                             .rangeParam = 2, .fileText = 15, .defaultFile = "prqs.dtu", .startsOn = true,
                             .server = true, .queue = 20, .rangeFirst = 1.0, .activateInEdit = false}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            auto& position = pinId == 1 ? reference_ : measuring_;
            if (BindChannel(text, {position, pinId == 1 ? referenceName_ : measuringName_}) == Binding::Found &&
                Running())
                Param(pinId - 1, position);
        }
        if (pinId == 3) TakeOnOff(AsInt(value, valueType, text) != 0, true);
        if (pinId == 4) TakeWrite(AsInt(value, valueType, text) != 0);
        return CSpectrumFrontEnd::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        CSpectrumFrontEnd::OnRunModeChanged(wParam, lParam);
        PullEmptyInputs({1, 2});
        return 0;
    }

    // An unknown text is refused and the index kept.
    bool TakeUnknownRange() override { return false; }

    void OnUnitResult() override {
        std::int32_t kind = -1;
        const auto values = FetchValues(kind);
        if (kind == 0) {
            for (std::size_t i = 0; i < std::min(values.size(), kValues); ++i)
                SendValueToLinks(kFirstValuePin + static_cast<int>(i), sHelpString, FloatBits(values[i]), VALUE_FLOAT);
        } else if (kind >= 1 && kind <= 3) {
            Lent().Push(*this, static_cast<std::size_t>(kind - 1), kFirstArrayPin + kind - 1, sHelpString, values);
        }
    }

    void SendFields() override {
        Param(0, reference_);
        Param(1, measuring_);
        Param(2, m_rangeIndex);
        Param(3, interval_);
        Param(4, referenceInversion_);
        Param(5, measuringInversion_);
        Param(6, normalization_);
        Param(7, threshold_);
        Param(8, coefficient_);
        Param(9, absoluteReference_);
        Param(10, absoluteMeasuring_);
        Param(11, front_);
        Param(12, qualityInterval_);
        Param(13, auto_);
        Param(14, autoTime_);
        SendActivate();
    }


    orv::com::VariantBool GetReferenceInversion() { return IsOn(referenceInversion_); }
    void SetReferenceInversion(orv::com::VariantBool v) { Setting(referenceInversion_, On(v), 4); }
    orv::com::VariantBool GetMeasuringInversion() { return IsOn(measuringInversion_); }
    void SetMeasuringInversion(orv::com::VariantBool v) { Setting(measuringInversion_, On(v), 5); }
    orv::com::VariantBool GetNormalization() { return IsOn(normalization_); }
    void SetNormalization(orv::com::VariantBool v) { Setting(normalization_, On(v), 6); }
    std::string GetThresholdType() { return kThreshold.Text(threshold_ ? 1 : 0); }
    void SetThresholdType(const std::string& t) { Setting(threshold_, kThreshold.Index(t), 7); }
    float GetCoefficient() { return coefficient_; }
    void SetCoefficient(float v) { Setting(coefficient_, v, 8); }
    float GetAbsoluteReference() { return absoluteReference_; }
    void SetAbsoluteReference(float v) { Setting(absoluteReference_, v, 9); }
    float GetAbsoluteMeasuring() { return absoluteMeasuring_; }
    void SetAbsoluteMeasuring(float v) { Setting(absoluteMeasuring_, v, 10); }
    std::string GetFrontType() { return kFront.Text(front_ ? 1 : 0); }
    void SetFrontType(const std::string& t) { Setting(front_, kFront.Index(t), 11); }
    float GetQualityInterval() { return qualityInterval_; }
    void SetQualityInterval(float v) { Setting(qualityInterval_, v, 12); }
    float GetInterval() { return interval_; }
    void SetInterval(float v) { Setting(interval_, v, 3); }
    orv::com::VariantBool GetAuto() { return IsOn(auto_); }
    void SetAuto(orv::com::VariantBool v) { Setting(auto_, On(v), 13); }
    float GetAutoTime() { return autoTime_; }
    void SetAutoTime(float v) { Setting(autoTime_, v, 14); }

    std::int32_t reference_ = 0, measuring_ = 0;
    std::string referenceName_, measuringName_;
    float interval_ = 1.0f;
    std::int32_t referenceInversion_ = 0, measuringInversion_ = 0, normalization_ = 0, threshold_ = 0;
    float coefficient_ = 10.0f, absoluteReference_ = 10.0f, absoluteMeasuring_ = 10.0f;
    std::int32_t front_ = 0;
    float qualityInterval_ = 50.0f;
    std::int32_t auto_ = 0;
    float autoTime_ = 10.0f;
};

ORV_BEGIN_MEMBERS(CORVPrqsAnalysisCtrl, CSpectrumFrontEnd)
ORV_PERSISTED(reference_, "Опорный канал", 0, .since = kSettingsKept)
ORV_PERSISTED(referenceName_, "Имя опорного канала", "", .since = kSettingsKept)
ORV_PERSISTED(measuring_, "Измерительный канал", 0, .since = kSettingsKept)
ORV_PERSISTED(measuringName_, "Имя измерительного канала", "", .since = kSettingsKept)
ORV_SPECTRUM_RANGE(1)
ORV_PERSISTED(m_rangeIndex, "Частотный диапазон", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(11, "Interval", GetInterval, SetInterval, interval_, "Интервал", 1.0, .since = kSettingsKept)
ORV_PROPERTY_EX(2, "ReferenceChanInversion", GetReferenceInversion, SetReferenceInversion, referenceInversion_,
                "Инверсия опорного канала", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(3, "MeasuringChanInversion", GetMeasuringInversion, SetMeasuringInversion, measuringInversion_,
                "Инверсия измерительного канала", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(4, "MeasuringChanNormalization", GetNormalization, SetNormalization, normalization_, "Нормировка", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(5, "ThresholdType", GetThresholdType, SetThresholdType, threshold_, "Тип порога", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(6, "Coefficient", GetCoefficient, SetCoefficient, coefficient_, "Коэффициент порога", 10.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(7, "AbsoluteReferenceChan", GetAbsoluteReference, SetAbsoluteReference, absoluteReference_,
                "Порог опорного канала", 10.0, .since = kSettingsKept)
ORV_PROPERTY_EX(8, "AbsoluteMeasuringChan", GetAbsoluteMeasuring, SetAbsoluteMeasuring, absoluteMeasuring_,
                "Порог измерительного канала", 10.0, .since = kSettingsKept)
ORV_PROPERTY_EX(9, "FrontType", GetFrontType, SetFrontType, front_, "Тип фронта", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(10, "QualityInterval", GetQualityInterval, SetQualityInterval, qualityInterval_,
                "Интервал качества", 50.0, .since = kSettingsKept)
ORV_PROPERTY_EX(12, "Auto", GetAuto, SetAuto, auto_, "Автоматический режим", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(13, "AutoTime", GetAutoTime, SetAutoTime, autoTime_, "Время автоматического режима", 10.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(14, "Activate", GetActivate, SetActivate, m_activate, "Состояние", 1, .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(15, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPrqsAnalysisCtrl)
