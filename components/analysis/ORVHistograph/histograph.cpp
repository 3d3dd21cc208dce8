// The amplitude histogram of one measuring channel through the Unit program
// "ORVHistograph": the histogram, its abscissa and the fitted normal,
// harmonic and chi-square distributions as arrays, and thirteen statistics
// as values. Its settings are kept with the project from version 1.0.1 on;
// older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал", .comment = "Измерителный канал", .x = 0, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Включение гистограммы", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Запись", .comment = "Запись в файл", .x = 0, .y = 0.75f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 4, .name = "{ Y }", .comment = "Рассчитанные значения по оси ординат", .x = 1, .y = 1.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 5, .name = "{ Норм. }", .comment = "Рассчитанное нормальное распределение", .x = 1, .y = 2.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "{ Гарм. }", .comment = "Рассчитанное гармоническое распределение", .x = 1, .y = 3.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "{ Хи-квад. }", .comment = "Рассчитанное распределение Хи-квадрат", .x = 1, .y = 4.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "{ X }", .comment = "Разметка оси абсцисс", .x = 1, .y = 5.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 9, .name = "Мат. ожид.", .comment = "Математическое ожидание", .x = 1, .y = 6.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 10, .name = "Ст. откл.", .comment = "Стандартное отклонение", .x = 1, .y = 7.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 11, .name = "Дисперсия", .comment = "Дисперсия", .x = 1, .y = 8.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 12, .name = "Ассиметрия", .comment = "Ассиметрия", .x = 1, .y = 9.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 13, .name = "Эксцесс", .comment = "Эксцесс", .x = 1, .y = 10.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 14, .name = "Пик-фактор", .comment = "Пик-фактор", .x = 1, .y = 11.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 15, .name = "Поле рас.", .comment = "Поле рассеяния", .x = 1, .y = 12.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 16, .name = "Ц. рас.", .comment = "Центр рассеяния", .x = 1, .y = 13.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 17, .name = "Откл. 1", .comment = "Отклонение от нормального распределения", .x = 1, .y = 14.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 18, .name = "Откл. 2", .comment = "Отклонение от гармонического распределения", .x = 1, .y = 15.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 19, .name = "Откл. 3", .comment = "Отклонение от распределения Хи-квадрат", .x = 1, .y = 16.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 20, .name = "Энтропия", .comment = "Энтропия", .x = 1, .y = 17.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 21, .name = "Коэфф.", .comment = "Энтропийный коэффициент качества", .x = 1, .y = 18.0f / 19, .direction = PIN_OUTPUT,
     .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Гистограмма",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 324,
                                 .version = kSettingsKept,
                                 .pins = kPins,
                                 .serverClient = true};

constexpr const char* kModeTexts[] = {"По напряжению", "По разрядам"};
constexpr Choices kMode{kModeTexts, 1};
constexpr const char* kKindTexts[] = {"Гистограмма", "Плотность вероятности", "Вероятность"};
constexpr Choices kKind{kKindTexts, 2};

// Array kinds 0 to 4: the abscissa, the histogram, the three fits.
constexpr CSpectrumFrontEnd::Route kRoutes[] = {{.pin = 8, .name = 5, .buffer = 0}, {.pin = 4, .name = 1, .buffer = 1},
                                                 {.pin = 5, .name = 2, .buffer = 2}, {.pin = 6, .name = 3, .buffer = 3},
                                                 {.pin = 7, .name = 4, .buffer = 4}};
// The thirteen statistics: pins 9 to 21.
constexpr int kFirstValuePin = 9;
constexpr std::size_t kValues = 13;

}  // namespace

struct CORVHistographCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVHistographCtrl()
        : CSpectrumFrontEnd(kShape, "ORVHistograph",
                            {.capacity = kMaxArrayCount, .buffers = 5, .bufferCapacity = kMaxArrayCount,
                             .rangeParam = 0, .fileText = 10, .defaultFile = "histogramma.dtu", .startsOn = true,
                             .server = false, .queue = 20, .rangeFirst = 0.5, .activateInEdit = false}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const auto b = BindChannel(text, {position_, name_});
            if (b == Binding::Empty) {
                name_.clear();
                id_ = 0;
            } else if (b == Binding::Found) {
                id_ = m_inChannels[static_cast<std::size_t>(position_)].channelId;
                if (Running()) Param(2, id_);
            }
        }
        if (pinId == 2) TakeOnOff(AsInt(value, valueType, text) != 0);
        if (pinId == 3) TakeWrite(AsInt(value, valueType, text) != 0);
        return CSpectrumFrontEnd::RefreshData(sender, pinId, text, value, valueType);
    }

    void OnUnitResult() override {
        if (!m_activate) return;
        std::int32_t kind = -1;
        const auto values = FetchValues(kind);
        if (kind < 0) return;
        const std::string& help = sHelpString;
        const auto names = orv::analysis::OutputNames(help);
        if (kind < 5) {
            const auto& r = kRoutes[kind];
            Lent().Push(*this, static_cast<std::size_t>(r.buffer), r.pin, orv::analysis::OutputName(names, help, r.name),
                        values);
        } else if (kind == 5) {
            const std::int32_t fitted[] = {normal_, harmonic_, hiSquare_};
            for (std::size_t i = 0; i < std::min(values.size(), kValues); ++i) {
                const int pin = kFirstValuePin + static_cast<int>(i);
                if (pin >= 17 && pin <= 19 && !fitted[pin - 17]) continue;
                SendValueToLinks(pin, orv::analysis::OutputName(names, help, 6 + i), FloatBits(values[i]), VALUE_FLOAT);
            }
        }
    }

    void SendFields() override {
        Param(0, mode_);
        Param(1, columnWidth_);
        Param(2, id_);
        Param(3, kind_);
        Param(4, interval_);
        Param(5, averageTime_);
        Param(6, normal_);
        Param(7, harmonic_);
        Param(8, hiSquare_);
        Param(9, hiSquareNumber_);
        SendActivate();
    }


    std::string GetCalcMode() { return kMode.Text(mode_ ? 1 : 0); }
    void SetCalcMode(const std::string& t) { Setting(mode_, kMode.Index(t), 0); }
    float GetColumnWidth() { return columnWidth_; }
    void SetColumnWidth(float v) { Setting(columnWidth_, v, 1); }
    std::string GetCalcType() { return kKind.Text(kind_ >= 2 ? 2 : kind_); }
    void SetCalcType(const std::string& t) { Setting(kind_, kKind.Index(t), 3); }
    float GetInterval() { return interval_; }
    void SetInterval(float v) { Setting(interval_, v, 4); }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) { Setting(averageTime_, v, 5); }
    orv::com::VariantBool GetCalcNormal() { return IsOn(normal_); }
    void SetCalcNormal(orv::com::VariantBool v) { Setting(normal_, On(v), 6); }
    orv::com::VariantBool GetCalcHarmonic() { return IsOn(harmonic_); }
    void SetCalcHarmonic(orv::com::VariantBool v) { Setting(harmonic_, On(v), 7); }
    // Kept and sent as given (true is -1).
    orv::com::VariantBool GetCalcHiSquare() { return static_cast<orv::com::VariantBool>(hiSquare_); }
    void SetCalcHiSquare(orv::com::VariantBool v) { Setting(hiSquare_, static_cast<std::int32_t>(v), 8); }
    std::int32_t GetHiSquareNumber() { return hiSquareNumber_; }
    void SetHiSquareNumber(std::int32_t v) { Setting(hiSquareNumber_, v, 9); }

    std::int32_t position_ = 0, id_ = 0;
    std::string name_;
    std::int32_t mode_ = 0;
    float columnWidth_ = 1.0f;
    std::int32_t kind_ = 0;
    float interval_ = 1.0f, averageTime_ = 1.0f;
    std::int32_t normal_ = 0, harmonic_ = 0, hiSquare_ = 0, hiSquareNumber_ = 1;
};

ORV_BEGIN_MEMBERS(CORVHistographCtrl, CSpectrumFrontEnd)
ORV_PERSISTED(position_, "Канал", 0, .since = kSettingsKept)
ORV_PERSISTED(name_, "Имя канала", "", .since = kSettingsKept)
ORV_PERSISTED(id_, "ID канала", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(1, "CalcMode", GetCalcMode, SetCalcMode, mode_, "Режим расчета", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(2, "ColumnWidth", GetColumnWidth, SetColumnWidth, columnWidth_, "Ширина столбца", 1.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(3, "CalcType", GetCalcType, SetCalcType, kind_, "Тип расчета", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(4, "Interval", GetInterval, SetInterval, interval_, "Интервал", 1.0, .since = kSettingsKept)
ORV_PROPERTY_EX(5, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", 1.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(6, "CalcNormal", GetCalcNormal, SetCalcNormal, normal_, "Нормальное распределение", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(7, "CalcHarmonic", GetCalcHarmonic, SetCalcHarmonic, harmonic_, "Гармоническое распределение", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(8, "CalcHiSquare", GetCalcHiSquare, SetCalcHiSquare, hiSquare_, "Распределение Хи-квадрат", 0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(9, "HiSquareNumber", GetHiSquareNumber, SetHiSquareNumber, hiSquareNumber_, "Число степеней свободы",
                1, .since = kSettingsKept)
ORV_PROPERTY_EX(10, "Activate", GetActivate, SetActivate, m_activate, "Состояние", 1, .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(11, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVHistographCtrl)
