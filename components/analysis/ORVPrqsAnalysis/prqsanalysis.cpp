// The pulses on a reference and a measuring channel through the Unit program
// "PrqsAnaliz": thirty values of the two pulses, and the two channels' data
// with their time axis as arrays. Its settings are kept with the project
// from version 1.0.1 on; older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using orv::meters::Choices;

namespace {

// The reference channel is number 0 in the code, both in TakePrqsChannel and as the program's
// parameter, although its label calls it channel 1.
constexpr orv::kit::In<std::string> kReference{{.id = 1, .name = "Канал 1", .comment = "Опорный канал", .y = 0.2f,
                                                .type = IN_POLYSIGNAL, .value = VALUE_INT}};
// Number 1 in the code and channel 2 on the label.
constexpr orv::kit::In<std::string> kMeasuring{{.id = 2, .name = "Канал 2", .comment = "Измерительный канал", .y = 0.4f,
                                                .type = IN_POLYSIGNAL, .value = VALUE_INT}};
// Bound to this component's own handler, OnOnOff, while the write pin below goes to the base's
// OnWritePin.
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 3, .name = "Вкл\\выкл", .comment = "Включение модального анализа",
                                             .y = 0.6f, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 4, .name = "Запись", .comment = "Запись в файл", .y = 0.8f,
                                             .multiLink = true}};
// The 33 outputs take ids 5 to 37 and stand at (id - 4) / 34 of the height, so id 21 is at 17/34,
// the middle. Up to id 34 they carry single values, and the place of a value in a result is its id
// less 5: the amplitude here is value 0.
constexpr orv::kit::Out<float> kReferenceAmplitude{{.id = 5, .name = "Амп. имп.",
                                                    .comment = "Амплитуда импульса на опорном канале", .y = 1.0f / 34,
                                                    .multiLink = true, .hostMark = true}};
// Most values come in pairs, the reference channel on the odd id and the measuring channel on the
// next even one. Both pins of a pair bear the same label, so the side has to be read from the
// comment or the id.
constexpr orv::kit::Out<float> kMeasuringAmplitude{{.id = 6, .name = "Амп. имп.",
                                                    .comment = "Амплитуда импульса на измерительном канале",
                                                    .y = 2.0f / 34, .multiLink = true, .hostMark = true}};
// Widths are given at three levels. Those at 50 and 10 per cent stand together here, while the
// pair at 0 per cent closes the values as ids 33 and 34.
constexpr orv::kit::Out<float> kReferenceWidth50{{.id = 7, .name = "Шир. (50%)",
                                                  .comment = "Ширина импульса на опорном канале по 50-процентному уровню",
                                                  .y = 3.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringWidth50{{.id = 8, .name = "Шир. (50%)",
                                                  .comment = "Ширина импульса на измерительном канале по 50-процентному уровню",
                                                  .y = 4.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceWidth10{{.id = 9, .name = "Шир. (10%)",
                                                  .comment = "Ширина импульса на опорном канале по 10-процентному уровню",
                                                  .y = 5.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringWidth10{{.id = 10, .name = "Шир. (10%)",
                                                  .comment = "Ширина импульса на измерительном канале по 10-процентному уровню",
                                                  .y = 6.0f / 34, .multiLink = true, .hostMark = true}};
// The noise is the root mean square ahead of the pulse. The adaptive choice in kThresholdTexts
// names the same quantity as the base of the threshold.
constexpr orv::kit::Out<float> kReferenceNoise{{.id = 11, .name = "СКЗ шума",
                                                .comment = "СКЗ шума на опорном канале до импульса", .y = 7.0f / 34,
                                                .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringNoise{{.id = 12, .name = "СКЗ шума",
                                                .comment = "СКЗ шума на измерительном канале до импульса",
                                                .y = 8.0f / 34, .multiLink = true, .hostMark = true}};
// This pin is an output: it reports the threshold in use for the channel. The settings that steer
// it are threshold_, coefficient_ and the two absolute levels.
constexpr orv::kit::Out<float> kReferenceThreshold{{.id = 13, .name = "Порог",
                                                    .comment = "Порог срабатывания на импульс на опорном канале",
                                                    .y = 9.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringThreshold{{.id = 14, .name = "Порог",
                                                    .comment = "Порог срабатывания на импульс на измерительном канале",
                                                    .y = 10.0f / 34, .multiLink = true, .hostMark = true}};
// Integrals of the first order here and of the second order in the next pair; the two pairs differ
// in their labels only by the figure 2.
constexpr orv::kit::Out<float> kReferenceIntegral{{.id = 15, .name = "Интеграл",
                                                   .comment = "Интеграл первого порядка от импульса на опорном канале",
                                                   .y = 11.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringIntegral{{.id = 16, .name = "Интеграл",
                                                   .comment = "Интеграл первого порядка от импульса на измерительном канале",
                                                   .y = 12.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceIntegral2{{.id = 17, .name = "Интеграл 2",
                                                    .comment = "Интеграл второго порядка от импульса на опорном канале",
                                                    .y = 13.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringIntegral2{{.id = 18, .name = "Интеграл 2",
                                                    .comment = "Интеграл второго порядка от импульса на измерительном канале",
                                                    .y = 14.0f / 34, .multiLink = true, .hostMark = true}};
// The integral of force times displacement, values 14 and 15 of a result.
constexpr orv::kit::Out<float> kReferenceWorkIntegral{{.id = 19, .name = "Интег. F*S",
                                                       .comment = "Интеграл произведения силы на перемещение на опорном канале",
                                                       .y = 15.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringWorkIntegral{{.id = 20, .name = "Интег. F*S",
                                                       .comment = "Интеграл произведения силы на перемещения на измерительном канале",
                                                       .y = 16.0f / 34, .multiLink = true, .hostMark = true}};
// The time of the pulse on its own channel. The difference between the two channels has an output
// of its own, kDelay.
constexpr orv::kit::Out<float> kReferenceTime{{.id = 21, .name = "Время",
                                               .comment = "Время прохождения импульса на опорном канале",
                                               .y = 17.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringTime{{.id = 22, .name = "Время",
                                               .comment = "Время прохождения импульса на измерительном канале",
                                               .y = 18.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceSignalNoise{{.id = 23, .name = "S / N",
                                                      .comment = "Соотношение сигнал-шум на опорном канале",
                                                      .y = 19.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringSignalNoise{{.id = 24, .name = "S / N",
                                                      .comment = "Соотношение сигнал-шум на измерительном канале",
                                                      .y = 20.0f / 34, .multiLink = true, .hostMark = true}};
// One of two outputs that compare the channels instead of describing one of them. The label gives
// the direction, measuring over reference: amplitudes of 5 on the reference and 4 on the measuring
// channel make 0.8.
constexpr orv::kit::Out<float> kAmplitudeRatio{{.id = 25, .name = "A2 / A1",
                                                .comment = "Отношение амплитуд импульсов на измерительном и опорном каналах",
                                                .y = 21.0f / 34, .multiLink = true, .hostMark = true}};
// Value 21 of a result. With the amplitude ratio it sits between the pairs; as there are two such
// values, the pairs that follow still have the reference on the odd id.
constexpr orv::kit::Out<float> kDelay{{.id = 26, .name = "dT",
                                       .comment = "Разность времени следования импульсов на измерительном и опорном каналах",
                                       .y = 22.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceRise{{.id = 27, .name = "Нарастание",
                                               .comment = "Время нарастания сигнала на опорном канале", .y = 23.0f / 34,
                                               .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringRise{{.id = 28, .name = "Нарастание",
                                               .comment = "Время нарастания сигнала на измерительном канале",
                                               .y = 24.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceFall{{.id = 29, .name = "Спад",
                                               .comment = "Время спада сигнала на опорном канале", .y = 25.0f / 34,
                                               .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringFall{{.id = 30, .name = "Спад",
                                               .comment = "Время спада сигнала на измерительном канале",
                                               .y = 26.0f / 34, .multiLink = true, .hostMark = true}};
// The lowest point of the signal ahead of the impact, values 26 and 27 of a result.
constexpr orv::kit::Out<float> kReferenceDip{{.id = 31, .name = "Провал",
                                              .comment = "Минимум сигнала перед ударом на опорном канале",
                                              .y = 27.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringDip{{.id = 32, .name = "Провал",
                                              .comment = "Минимум сигнала перед ударом на измерительном канале",
                                              .y = 28.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kReferenceWidth0{{.id = 33, .name = "Шир. (0%)",
                                                 .comment = "Ширина импульса на опорном канале по 0-ому уровню",
                                                 .y = 29.0f / 34, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasuringWidth0{{.id = 34, .name = "Шир. (0%)",
                                                 .comment = "Ширина импульса на измерительном канале по 10-ому уровню",
                                                 .y = 30.0f / 34, .multiLink = true, .hostMark = true}};
// The last three outputs carry arrays. Each comes as a result of its own, kinds 1 to 3, and not as
// part of the thirty values.
constexpr orv::kit::Out<orv::kit::Floats> kReferenceData{{.id = 35, .name = "{Канал 1}",
                                                          .comment = "Данные с опорного канала", .y = 31.0f / 34,
                                                          .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kMeasuringData{{.id = 36, .name = "{Канал 2}",
                                                          .comment = "Данные с измерительного канала", .y = 32.0f / 34,
                                                          .multiLink = true, .hostMark = true}};
// The axis belongs to both data arrays, so a receiver that draws either channel needs this output
// as well. It arrives as kind 3, separately from them.
constexpr orv::kit::Out<orv::kit::Floats> kTimeAxis{{.id = 37, .name = "{Время}", .comment = "Временной ряд",
                                                     .y = 33.0f / 34, .multiLink = true, .hostMark = true}};
// The layout of the component, by id. The order for unpacking a result is held apart in kValueOuts
// and kArrayOuts, so a new output goes into this table and into one of those.
constexpr const orv::kit::PinHandle* kPins[] = {&kReference,
                                                &kMeasuring,
                                                &kOnOff,
                                                &kWrite,
                                                &kReferenceAmplitude,
                                                &kMeasuringAmplitude,
                                                &kReferenceWidth50,
                                                &kMeasuringWidth50,
                                                &kReferenceWidth10,
                                                &kMeasuringWidth10,
                                                &kReferenceNoise,
                                                &kMeasuringNoise,
                                                &kReferenceThreshold,
                                                &kMeasuringThreshold,
                                                &kReferenceIntegral,
                                                &kMeasuringIntegral,
                                                &kReferenceIntegral2,
                                                &kMeasuringIntegral2,
                                                &kReferenceWorkIntegral,
                                                &kMeasuringWorkIntegral,
                                                &kReferenceTime,
                                                &kMeasuringTime,
                                                &kReferenceSignalNoise,
                                                &kMeasuringSignalNoise,
                                                &kAmplitudeRatio,
                                                &kDelay,
                                                &kReferenceRise,
                                                &kMeasuringRise,
                                                &kReferenceFall,
                                                &kMeasuringFall,
                                                &kReferenceDip,
                                                &kMeasuringDip,
                                                &kReferenceWidth0,
                                                &kMeasuringWidth0,
                                                &kReferenceData,
                                                &kMeasuringData,
                                                &kTimeAxis};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
// Carries the kSettingsKept version that the rows of the member table name in .since.
constexpr orv::kit::Shape kShape{.displayName = "Модальный анализ",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 420,
                                 .version = kSettingsKept,
                                 .serverClient = true,
                                 .layout = kPins};

// Adaptive, the noise's root mean square times a factor, or absolute. The place of a text is the
// number stored in threshold_ and sent as parameter 7, so the order must stay. For the adaptive
// choice, noise of 0.2 and the default factor of 10 give a threshold of 2.
constexpr const char* kThresholdTexts[] = {"Адаптивный (СКЗ * К)", "Абсолютный"};
constexpr Choices kThreshold{kThresholdTexts, 1};
// Any front, or a positive one, stored as 0 and 1 in front_ and sent as parameter 11.
constexpr const char* kFrontTexts[] = {"Любой", "Положительный"};
constexpr Choices kFront{kFrontTexts, 1};

// The thirty values of a result of kind 0, in the program's order, and the
// outputs of the arrays of kinds 1 to 3.
constexpr const orv::kit::Out<float>* kValueOuts[] = {&kReferenceAmplitude,    &kMeasuringAmplitude,
                                                      &kReferenceWidth50,      &kMeasuringWidth50,
                                                      &kReferenceWidth10,      &kMeasuringWidth10,
                                                      &kReferenceNoise,        &kMeasuringNoise,
                                                      &kReferenceThreshold,    &kMeasuringThreshold,
                                                      &kReferenceIntegral,     &kMeasuringIntegral,
                                                      &kReferenceIntegral2,    &kMeasuringIntegral2,
                                                      &kReferenceWorkIntegral, &kMeasuringWorkIntegral,
                                                      &kReferenceTime,         &kMeasuringTime,
                                                      &kReferenceSignalNoise,  &kMeasuringSignalNoise,
                                                      &kAmplitudeRatio,        &kDelay,
                                                      &kReferenceRise,         &kMeasuringRise,
                                                      &kReferenceFall,         &kMeasuringFall,
                                                      &kReferenceDip,          &kMeasuringDip,
                                                      &kReferenceWidth0,       &kMeasuringWidth0};
// 30 at present, and it follows the table, so the loop in OnUnitResult needs no change when a
// value is added at the end.
constexpr std::size_t kValues = std::size(kValueOuts);
// Indexed by the kind less 1: kind 1 is the reference data, kind 2 the measuring data, kind 3 the
// time axis. The same index picks the buffer, so .buffers in the constructor has to match the
// length of this table.
constexpr const orv::kit::Out<orv::kit::Floats>* kArrayOuts[] = {&kReferenceData, &kMeasuringData, &kTimeAxis};

}  // namespace

// The two channel pins and the properties fill the fields; a change goes out as one numbered
// parameter, and SendFields sends the whole set with the activation at the end. Results come back
// by kind: 0 is the list of thirty values for the single outputs, 1 to 3 are arrays that pass
// through a buffer each. The frequency range lives in the base as m_rangeIndex, but it is sent and
// kept from here.
struct CORVPrqsAnalysisCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVPrqsAnalysisCtrl()
        : CSpectrumFrontEnd(kShape, "PrqsAnaliz",
                            {.capacity = kMaxArrayCount, .buffers = 3, .bufferCapacity = kMaxArrayCount,
                             .rangeParam = 2, .fileText = 15, .defaultFile = "prqs.dtu", .startsOn = true,
                             .server = true, .queue = 20, .rangeFirst = 1.0, .activateInEdit = false}) {}

    // A channel on the reference (0) or the measuring (1) pin: bound, its
    // position is the program's parameter of that number while running.
    void TakePrqsChannel(int which, const std::string& text) {
        // A reference and not a copy: BindChannel is to write the new position into the field
        // itself, and Param below then reads it from there.
        auto& position = which == 0 ? reference_ : measuring_;
        // The order of the two tests matters. Binding comes first, so a channel chosen while
        // stopped is still stored and goes out later with SendFields; with Running() in front, the
        // short circuit would skip the binding and lose the choice.
        if (BindChannel(text, {position, which == 0 ? referenceName_ : measuringName_}) == Binding::Found &&
            Running())
            Param(which, position);
    }
    // The number passed on selects the pair of fields and is at the same time the parameter to
    // send.
    void OnReference(const std::string& text) { TakePrqsChannel(0, text); }
    void OnMeasuring(const std::string& text) { TakePrqsChannel(1, text); }
    // Any non-zero number counts as on. The handler exists because the base is called with a
    // second argument of its own choice, true.
    void OnOnOff(std::int32_t on) { TakeOnOff(on != 0, true); }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        // The base handles the change first, and the channel inputs are dealt with after it. Its
        // return value is not used; the method answers 0 in any case.
        CSpectrumFrontEnd::OnRunModeChanged(wParam, lParam);
        // The new mode is not looked at, so this happens on every change that reaches the handler,
        // whichever way it goes. Both channel inputs are named because the analysis works on the
        // pair.
        PullEmpty(kReference, kMeasuring);
        return 0;
    }

    // An unknown text is refused and the index kept.
    bool TakeUnknownRange() override { return false; }

    // A result holds either the single values or one array, told apart by its kind. The state of
    // activation is not tested here, so what arrives is passed on to the pins.
    void OnUnitResult() override {
        // Starts outside the known kinds: if the fetch sets none, neither branch below applies and
        // nothing is sent. The same goes for a kind above 3.
        std::int32_t kind = -1;
        const auto values = FetchValues(kind);
        // Kind 0 here is the list of single values, unlike in the histogram component, where kind
        // 0 is an array.
        if (kind == 0) {
            // The smaller of the two counts bounds the loop. A result of 12 values fills the
            // outputs up to the second integral's predecessor, kMeasuringIntegral, and leaves the
            // rest as they were; a result of 40 is cut at 30.
            for (std::size_t i = 0; i < std::min(values.size(), kValues); ++i)
                Send(*kValueOuts[i], values[i]);
        } else if (kind >= 1 && kind <= 3) {
            // The arrays are counted from 1 and the tables from 0: kind 3 uses buffer 2 and
            // kTimeAxis. The test above keeps the index within 0 to 2, so it has to change
            // together with kArrayOuts.
            Lent().Push(*this, static_cast<std::size_t>(kind - 1), PinId(*kArrayOuts[kind - 1]), sHelpString, values);
        }
    }

    // Parameters 0 to 14 without a gap, each under the number its setter or handler uses. The
    // constructor gives 15 as .fileText, so a further setting should not take the next number
    // unchecked.
    void SendFields() override {
        Param(0, reference_);
        Param(1, measuring_);
        // The range has no setter in this class. Its number 2 is also given to the base as
        // .rangeParam in the constructor, and the two must stay equal.
        Param(2, m_rangeIndex);
        // Interval is the one setting whose property, number 11, stands far from its parameter, 3.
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
        // Comes after the settings, so the program is not switched on with part of them still to
        // come.
        SendActivate();
    }


    // Converts the stored integer to COM's boolean, in which true is -1 and false is 0; the setter
    // converts the other way before storing.
    orv::com::VariantBool GetReferenceInversion() { return IsOn(referenceInversion_); }
    // The number at the end is the parameter, not the property: this is property 2 and parameter
    // 4. It must agree with the line in SendFields.
    void SetReferenceInversion(orv::com::VariantBool v) { Setting(referenceInversion_, On(v), 4); }
    orv::com::VariantBool GetMeasuringInversion() { return IsOn(measuringInversion_); }
    void SetMeasuringInversion(orv::com::VariantBool v) { Setting(measuringInversion_, On(v), 5); }
    // One flag for the component: the property is named for the measuring channel, and there is no
    // counterpart for the reference.
    orv::com::VariantBool GetNormalization() { return IsOn(normalization_); }
    void SetNormalization(orv::com::VariantBool v) { Setting(normalization_, On(v), 6); }
    // Any non-zero number reads as the absolute threshold, so an odd number from loaded data still
    // shows one of the two texts. The field is not corrected by reading.
    std::string GetThresholdType() { return kThreshold.Text(threshold_ ? 1 : 0); }
    void SetThresholdType(const std::string& t) { Setting(threshold_, kThreshold.Index(t), 7); }
    float GetCoefficient() { return coefficient_; }
    // The factor of the adaptive threshold, one for both channels. It is stored and sent whichever
    // type is chosen, so switching the type later needs no second entry.
    void SetCoefficient(float v) { Setting(coefficient_, v, 8); }
    float GetAbsoluteReference() { return absoluteReference_; }
    // Absolute levels are held for each channel apart, this one as parameter 9 and the measuring
    // channel's as 10.
    void SetAbsoluteReference(float v) { Setting(absoluteReference_, v, 9); }
    float GetAbsoluteMeasuring() { return absoluteMeasuring_; }
    void SetAbsoluteMeasuring(float v) { Setting(absoluteMeasuring_, v, 10); }
    // Treated like the threshold type: 0 reads as any front, everything else as the positive one.
    std::string GetFrontType() { return kFront.Text(front_ ? 1 : 0); }
    void SetFrontType(const std::string& t) { Setting(front_, kFront.Index(t), 11); }
    float GetQualityInterval() { return qualityInterval_; }
    // Handed on as given; no limits are set here or in the table row.
    void SetQualityInterval(float v) { Setting(qualityInterval_, v, 12); }
    float GetInterval() { return interval_; }
    void SetInterval(float v) { Setting(interval_, v, 3); }
    orv::com::VariantBool GetAuto() { return IsOn(auto_); }
    // Switches the automatic mode, parameter 13. Its time is a separate parameter, 14, so either
    // can be changed without resending the other.
    void SetAuto(orv::com::VariantBool v) { Setting(auto_, On(v), 13); }
    float GetAutoTime() { return autoTime_; }
    void SetAutoTime(float v) { Setting(autoTime_, v, 14); }

    // Places in the channel list, which is also what the program is sent; the histogram component
    // sends an id instead. Both start at 0, the same entry, until the pins bring their texts.
    std::int32_t reference_ = 0, measuring_ = 0;
    // Kept with the project beside the positions and handed to BindChannel with them. The names
    // are not sent to the program.
    std::string referenceName_, measuringName_;
    float interval_ = 1.0f;
    // The first three are switches, but threshold_ is an index into kThresholdTexts, so 0 means
    // adaptive and not off.
    std::int32_t referenceInversion_ = 0, measuringInversion_ = 0, normalization_ = 0, threshold_ = 0;
    // The same figure 10 has two meanings: a factor on the noise for coefficient_, a level of the
    // signal for the two absolute fields.
    float coefficient_ = 10.0f, absoluteReference_ = 10.0f, absoluteMeasuring_ = 10.0f;
    // An index into kFrontTexts; at 0 a pulse of either sign is accepted.
    std::int32_t front_ = 0;
    float qualityInterval_ = 50.0f;
    std::int32_t auto_ = 0;
    float autoTime_ = 10.0f;
};

// Rows are told apart by number, not by place: Interval is property 11 yet stands before 2, and
// number 1 goes to the range macro. The range index has a kept row of its own because it is a
// field of the base. Property numbers differ from parameter numbers, for example Auto with 12 and
// 13, so check both when adding a setting: field, setter, SendFields and a row here.
ORV_BEGIN_MEMBERS(CORVPrqsAnalysisCtrl, CSpectrumFrontEnd)
ORV_ON(kReference, OnReference)
ORV_ON(kMeasuring, OnMeasuring)
ORV_ON(kOnOff, OnOnOff)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(reference_, "Опорный канал", .since = kSettingsKept)
ORV_KEPT(referenceName_, "Имя опорного канала", .since = kSettingsKept)
ORV_KEPT(measuring_, "Измерительный канал", .since = kSettingsKept)
ORV_KEPT(measuringName_, "Имя измерительного канала", .since = kSettingsKept)
ORV_SPECTRUM_RANGE(1)
ORV_KEPT(m_rangeIndex, "Частотный диапазон", .since = kSettingsKept)
ORV_PROP_EX(11, "Interval", GetInterval, SetInterval, interval_, "Интервал", .since = kSettingsKept)
ORV_PROP_EX(2, "ReferenceChanInversion", GetReferenceInversion, SetReferenceInversion, referenceInversion_,
                "Инверсия опорного канала", .since = kSettingsKept)
ORV_PROP_EX(3, "MeasuringChanInversion", GetMeasuringInversion, SetMeasuringInversion, measuringInversion_,
                "Инверсия измерительного канала", .since = kSettingsKept)
ORV_PROP_EX(4, "MeasuringChanNormalization", GetNormalization, SetNormalization, normalization_, "Нормировка",
                .since = kSettingsKept)
ORV_PROP_EX(5, "ThresholdType", GetThresholdType, SetThresholdType, threshold_, "Тип порога",
                .since = kSettingsKept)
ORV_PROP_EX(6, "Coefficient", GetCoefficient, SetCoefficient, coefficient_, "Коэффициент порога",
                .since = kSettingsKept)
ORV_PROP_EX(7, "AbsoluteReferenceChan", GetAbsoluteReference, SetAbsoluteReference, absoluteReference_,
                "Порог опорного канала", .since = kSettingsKept)
ORV_PROP_EX(8, "AbsoluteMeasuringChan", GetAbsoluteMeasuring, SetAbsoluteMeasuring, absoluteMeasuring_,
                "Порог измерительного канала", .since = kSettingsKept)
ORV_PROP_EX(9, "FrontType", GetFrontType, SetFrontType, front_, "Тип фронта", .since = kSettingsKept)
ORV_PROP_EX(10, "QualityInterval", GetQualityInterval, SetQualityInterval, qualityInterval_,
                "Интервал качества", .since = kSettingsKept)
ORV_PROP_EX(12, "Auto", GetAuto, SetAuto, auto_, "Автоматический режим", .since = kSettingsKept)
ORV_PROP_EX(13, "AutoTime", GetAutoTime, SetAutoTime, autoTime_, "Время автоматического режима",
                .since = kSettingsKept)
ORV_PROP_EX(14, "Activate", GetActivate, SetActivate, m_activate, "Состояние", .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(15, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPrqsAnalysisCtrl)
