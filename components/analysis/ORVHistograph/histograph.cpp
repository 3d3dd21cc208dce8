// The amplitude histogram of one measuring channel through the Unit program
// "ORVHistograph": the histogram, its abscissa and the fitted normal,
// harmonic and chi-square distributions as arrays, and thirteen statistics
// as values. Its settings are kept with the project from version 1.0.1 on;
// older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;

namespace {

// The only channel input. With three inputs the spacing is by quarters of the height, 0.25 to
// 0.75.
constexpr orv::kit::In<std::string> kChannel{{.id = 1, .name = "Канал", .comment = "Измерителный канал", .y = 0.25f,
                                              .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 2, .name = "Вкл\\Выкл", .comment = "Включение гистограммы",
                                             .y = 0.5f, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 3, .name = "Запись", .comment = "Запись в файл", .y = 0.75f,
                                             .multiLink = true}};
// The eighteen outputs take ids 4 to 21 and stand at (id - 3) / 19 of the height, so id 12 is at
// 9/19. Adding an output changes the divisor for the whole side.
constexpr orv::kit::Out<orv::kit::Floats> kHistogram{{.id = 4, .name = "{ Y }",
                                                      .comment = "Рассчитанные значения по оси ординат", .y = 1.0f / 19,
                                                      .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kNormal{{.id = 5, .name = "{ Норм. }",
                                                   .comment = "Рассчитанное нормальное распределение", .y = 2.0f / 19,
                                                   .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kHarmonic{{.id = 6, .name = "{ Гарм. }",
                                                     .comment = "Рассчитанное гармоническое распределение",
                                                     .y = 3.0f / 19, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kHiSquare{{.id = 7, .name = "{ Хи-квад. }",
                                                     .comment = "Рассчитанное распределение Хи-квадрат", .y = 4.0f / 19,
                                                     .multiLink = true, .hostMark = true}};
// Fifth among the outputs, but array kind 0 of a result; kRoutes maps the one order to the other.
constexpr orv::kit::Out<orv::kit::Floats> kAbscissa{{.id = 8, .name = "{ X }", .comment = "Разметка оси абсцисс",
                                                     .y = 5.0f / 19, .multiLink = true, .hostMark = true}};
// From here on the outputs carry single numbers instead of arrays. They are filled from one result
// of kind 5, by their place in kStatistics.
constexpr orv::kit::Out<float> kExpectation{{.id = 9, .name = "Мат. ожид.", .comment = "Математическое ожидание",
                                             .y = 6.0f / 19, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDeviation{{.id = 10, .name = "Ст. откл.", .comment = "Стандартное отклонение",
                                           .y = 7.0f / 19, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kVariance{{.id = 11, .name = "Дисперсия", .comment = "Дисперсия", .y = 8.0f / 19,
                                          .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kSkewness{{.id = 12, .name = "Ассиметрия", .comment = "Ассиметрия", .y = 9.0f / 19,
                                          .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kKurtosis{{.id = 13, .name = "Эксцесс", .comment = "Эксцесс", .y = 10.0f / 19,
                                          .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kCrestFactor{{.id = 14, .name = "Пик-фактор", .comment = "Пик-фактор", .y = 11.0f / 19,
                                             .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kScatter{{.id = 15, .name = "Поле рас.", .comment = "Поле рассеяния", .y = 12.0f / 19,
                                         .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kScatterCentre{{.id = 16, .name = "Ц. рас.", .comment = "Центр рассеяния",
                                               .y = 13.0f / 19, .multiLink = true, .hostMark = true}};
// This output and the next two tell how far the data lies from each fitted distribution. They stay
// silent while the matching fit is switched off, so a receiver keeps whatever it got before.
constexpr orv::kit::Out<float> kNormalMisfit{{.id = 17, .name = "Откл. 1",
                                              .comment = "Отклонение от нормального распределения", .y = 14.0f / 19,
                                              .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kHarmonicMisfit{{.id = 18, .name = "Откл. 2",
                                                .comment = "Отклонение от гармонического распределения",
                                                .y = 15.0f / 19, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kHiSquareMisfit{{.id = 19, .name = "Откл. 3",
                                                .comment = "Отклонение от распределения Хи-квадрат", .y = 16.0f / 19,
                                                .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kEntropy{{.id = 20, .name = "Энтропия", .comment = "Энтропия", .y = 17.0f / 19,
                                         .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kEntropyFactor{{.id = 21, .name = "Коэфф.",
                                               .comment = "Энтропийный коэффициент качества", .y = 18.0f / 19,
                                               .multiLink = true, .hostMark = true}};
// Listed by id, inputs first. A new pin has to be entered here as well as declared, since the
// layout is taken from this table.
constexpr const orv::kit::PinHandle* kPins[] = {
    &kChannel,  &kOnOff,         &kWrite,        &kHistogram,      &kNormal,         &kHarmonic, &kHiSquare,
    &kAbscissa, &kExpectation,   &kDeviation,    &kVariance,       &kSkewness,       &kKurtosis, &kCrestFactor,
    &kScatter,  &kScatterCentre, &kNormalMisfit, &kHarmonicMisfit, &kHiSquareMisfit, &kEntropy,  &kEntropyFactor};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Гистограмма",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 324,
                                 .version = kSettingsKept,
                                 .serverClient = true,
                                 .layout = kPins};

// The place of a text is the number kept in mode_ and sent as parameter 0. Reordering the texts
// would change the meaning of saved projects.
constexpr const char* kModeTexts[] = {"По напряжению", "По разрядам"};
constexpr Choices kMode{kModeTexts, 1};
// Histogram, probability density and probability, kept in kind_ as 0, 1 and 2 and sent as
// parameter 3. This is the kind of calculation, not the kind of result that OnUnitResult receives.
constexpr const char* kKindTexts[] = {"Гистограмма", "Плотность вероятности", "Вероятность"};
constexpr Choices kKind{kKindTexts, 2};

// Array kinds 0 to 4: the abscissa, the histogram, the three fits.
constexpr CSpectrumFrontEnd::Route kRoutes[] = {{.pin = &kAbscissa, .name = 5, .buffer = 0},
                                                {.pin = &kHistogram, .name = 1, .buffer = 1},
                                                {.pin = &kNormal, .name = 2, .buffer = 2},
                                                {.pin = &kHarmonic, .name = 3, .buffer = 3},
                                                {.pin = &kHiSquare, .name = 4, .buffer = 4}};
// The thirteen statistics, in the order of the program's values; the
// misfits of the three distributions (8 to 10) go out only when fitted.
constexpr const orv::kit::Out<float>* kStatistics[] = {
    &kExpectation, &kDeviation,    &kVariance,      &kSkewness,       &kKurtosis,       &kCrestFactor, &kScatter,
    &kScatterCentre,      &kNormalMisfit, &kHarmonicMisfit, &kHiSquareMisfit, &kEntropy,        &kEntropyFactor};
// Taken from the table, 13 now, so the loop over a result cannot run past the last output.
constexpr std::size_t kValues = std::size(kStatistics);
// Counted from zero: entries 0 to 7 run from the expectation to the scatter centre, and entry 8 is
// kNormalMisfit. Putting a statistic in front of it means raising this number.
constexpr std::size_t kFirstMisfit = 8;

}  // namespace

// The channel pin yields an id, the properties yield the rest of the parameters, and SendFields
// sends the whole set. Results come back one kind at a time: kinds 0 to 4 are arrays with a pin
// and a buffer each, kind 5 is the list of statistics. The fit settings act twice, as parameters
// for the program and as filters on the misfit outputs.
struct CORVHistographCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVHistographCtrl()
        : CSpectrumFrontEnd(kShape, "ORVHistograph",
                            {.capacity = kMaxArrayCount, .buffers = 5, .bufferCapacity = kMaxArrayCount,
                             .rangeParam = 0, .fileText = 10, .defaultFile = "histogramma.dtu", .startsOn = true,
                             .server = false, .queue = 20, .rangeFirst = 0.5, .activateInEdit = false}) {}

    // BindChannel works on position_ and name_ and reports what it made of the text. An outcome
    // other than Empty or Found changes nothing further here, so the former id stays in use.
    void OnChannel(const std::string& text) {
        const auto b = BindChannel(text, {position_, name_});
        if (b == Binding::Empty) {
            // An empty text also drops the name and the id, so that neither is kept with the
            // project for a channel that is no longer chosen.
            name_.clear();
            id_ = 0;
        } else if (b == Binding::Found) {
            // The program is given the channel's id, not its place in the list: with position 3
            // and channelId 12 there, 12 is sent. The lookup belongs in the Found branch, where
            // position_ is known to point at an entry.
            id_ = m_inChannels[static_cast<std::size_t>(position_)].channelId;
            // While stopped nothing is sent; the id waits in the field for SendFields, which uses
            // the same parameter 2.
            if (Running()) Param(2, id_);
        }
    }

    // One call handles one kind of result, so the arrays and the statistics of a calculation reach
    // their pins in separate calls.
    void OnUnitResult() override {
        // A result that arrives after switching off is dropped before it is fetched, and the
        // outputs keep their last values.
        if (!m_activate) return;
        // FetchValues reports the kind through this variable. It starts at -1 so that a fetch
        // which sets no kind is told apart from kind 0, the abscissa.
        std::int32_t kind = -1;
        const auto values = FetchValues(kind);
        if (kind < 0) return;
        const std::string& help = sHelpString;
        // The list of names is made once per result and then serves each output, which matters for
        // kind 5 with its thirteen values.
        const auto names = orv::analysis::OutputNames(help);
        // The bound is the number of rows in kRoutes, and negative kinds have already left, so the
        // index below is in range.
        if (kind < 5) {
            const auto& r = kRoutes[kind];
            // Buffer and name number come from the row, as they differ: kind 0 uses buffer 0 but
            // name 5, and kind 2 uses buffer 2, name 2 and the normal distribution's pin.
            Lent().Push(*this, static_cast<std::size_t>(r.buffer), RoutePin(r), orv::analysis::OutputName(names, help, r.name),
                        values);
        } else if (kind == 5) {
            // In the order of entries 8, 9 and 10 of kStatistics: normal, harmonic, chi-square.
            const std::int32_t fitted[] = {normal_, harmonic_, hiSquare_};
            // A short result fills only the outputs it has values for; values beyond the
            // thirteenth are ignored.
            for (std::size_t i = 0; i < std::min(values.size(), kValues); ++i) {
                // With harmonic_ at 0, i = 9 looks at fitted[1] and is skipped. At i = 11 the
                // second test fails, since 8 + 3 is 11, so the entropy goes out whatever the fits
                // are. The range tests must come first, as they keep the index into fitted valid.
                if (i >= kFirstMisfit && i < kFirstMisfit + std::size(fitted) && !fitted[i - kFirstMisfit]) continue;
                // Names 1 to 5 belong to the arrays, so the statistics begin at 6: the expectation
                // has name 6 and the entropy factor, i = 12, has name 18. The float goes out as
                // its bits together with its type.
                SendAs(*kStatistics[i], 0, orv::analysis::OutputName(names, help, 6 + i), FloatBits(values[i]),
                       VALUE_FLOAT);
            }
        }
    }

    // The parameter numbers are those of the setters, and 2 is the one OnChannel uses. The
    // constructor gives 10, the next number, as .fileText, so a new setting should not simply
    // continue the count.
    void SendFields() override {
        Param(0, mode_);
        Param(1, columnWidth_);
        // The id goes out here; position_ is for finding the channel in the list and is not sent.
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


    // A stored number other than 0 and 1 still shows a text: anything non-zero reads as the second
    // one.
    std::string GetCalcMode() { return kMode.Text(mode_ ? 1 : 0); }
    void SetCalcMode(const std::string& t) { Setting(mode_, kMode.Index(t), 0); }
    float GetColumnWidth() { return columnWidth_; }
    // The width is handed on as given; neither this setter nor its table row sets limits.
    void SetColumnWidth(float v) { Setting(columnWidth_, v, 1); }
    // A number above 2 shows the last text, so 7 reads as probability. The field itself is left
    // alone and is sent as it is.
    std::string GetCalcType() { return kKind.Text(kind_ >= 2 ? 2 : kind_); }
    void SetCalcType(const std::string& t) { Setting(kind_, kKind.Index(t), 3); }
    float GetInterval() { return interval_; }
    void SetInterval(float v) { Setting(interval_, v, 4); }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) { Setting(averageTime_, v, 5); }
    orv::com::VariantBool GetCalcNormal() { return IsOn(normal_); }
    // Besides telling the program to fit, this lets entry 8 of the statistics through in
    // OnUnitResult.
    void SetCalcNormal(orv::com::VariantBool v) { Setting(normal_, On(v), 6); }
    orv::com::VariantBool GetCalcHarmonic() { return IsOn(harmonic_); }
    void SetCalcHarmonic(orv::com::VariantBool v) { Setting(harmonic_, On(v), 7); }
    // Kept and sent as given (true is -1).
    orv::com::VariantBool GetCalcHiSquare() { return static_cast<orv::com::VariantBool>(hiSquare_); }
    // The other two fits pass through On(), this one does not, so code that reads hiSquare_ must
    // test for non-zero and not for 1. OnUnitResult does, and -1 counts as on there.
    void SetCalcHiSquare(orv::com::VariantBool v) { Setting(hiSquare_, static_cast<std::int32_t>(v), 8); }
    std::int32_t GetHiSquareNumber() { return hiSquareNumber_; }
    void SetHiSquareNumber(std::int32_t v) { Setting(hiSquareNumber_, v, 9); }

    // Two ways to name one channel: the place in the channel list and the id found at that place.
    // A change of position_ without a new lookup leaves id_ pointing at the former channel.
    std::int32_t position_ = 0, id_ = 0;
    std::string name_;
    std::int32_t mode_ = 0;
    float columnWidth_ = 1.0f;
    std::int32_t kind_ = 0;
    float interval_ = 1.0f, averageTime_ = 1.0f;
    // The fits are off at first, so a new component sends ten of the thirteen statistics until one
    // is switched on.
    std::int32_t normal_ = 0, harmonic_ = 0, hiSquare_ = 0, hiSquareNumber_ = 1;
};

// The id is kept beside the position and the name, so SendFields has one after a load even before
// the pin receives a text. Property and parameter numbers agree from 3 to 9 but not for CalcMode
// (1 and 0) and ColumnWidth (2 and 1).
ORV_BEGIN_MEMBERS(CORVHistographCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOffPin)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(position_, "Канал", .since = kSettingsKept)
ORV_KEPT(name_, "Имя канала", .since = kSettingsKept)
ORV_KEPT(id_, "ID канала", .since = kSettingsKept)
ORV_PROP_EX(1, "CalcMode", GetCalcMode, SetCalcMode, mode_, "Режим расчета", .since = kSettingsKept)
ORV_PROP_EX(2, "ColumnWidth", GetColumnWidth, SetColumnWidth, columnWidth_, "Ширина столбца",
                .since = kSettingsKept)
ORV_PROP_EX(3, "CalcType", GetCalcType, SetCalcType, kind_, "Тип расчета", .since = kSettingsKept)
ORV_PROP_EX(4, "Interval", GetInterval, SetInterval, interval_, "Интервал", .since = kSettingsKept)
ORV_PROP_EX(5, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение",
                .since = kSettingsKept)
ORV_PROP_EX(6, "CalcNormal", GetCalcNormal, SetCalcNormal, normal_, "Нормальное распределение",
                .since = kSettingsKept)
ORV_PROP_EX(7, "CalcHarmonic", GetCalcHarmonic, SetCalcHarmonic, harmonic_, "Гармоническое распределение",
                .since = kSettingsKept)
ORV_PROP_EX(8, "CalcHiSquare", GetCalcHiSquare, SetCalcHiSquare, hiSquare_, "Распределение Хи-квадрат",
                .since = kSettingsKept)
ORV_PROP_EX(9, "HiSquareNumber", GetHiSquareNumber, SetHiSquareNumber, hiSquareNumber_, "Число степеней свободы", .since = kSettingsKept)
ORV_PROP_EX(10, "Activate", GetActivate, SetActivate, m_activate, "Состояние", .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(11, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVHistographCtrl)
