// The cross fractional-octave spectrum of two measuring channels through the
// Unit program "dvspectr": each result holds six blocks (the band centres,
// the cross spectrum, its real and imaginary parts, phase and coherence),
// each pushed on its pin. Its settings are kept with the project from
// version 1.0.1 on; older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using namespace orv::analysis;

namespace {

// The pin carries the channel as text, so its handler takes a string although .value declares an
// integer. The four inputs stand at fifths of the height, 0.2 to 0.8; one more input would mean
// spacing them by sixths.
constexpr orv::kit::In<std::string> kChannel1{{.id = 1, .name = "Канал 1", .comment = "Первый измерительный канал",
                                               .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannel2{{.id = 2, .name = "Канал 2", .comment = "Второй измерительный канал",
                                               .y = 0.4f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 3, .name = "Вкл\\Выкл", .comment = "Включение спектра", .y = 0.6f,
                                             .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 4, .name = "Запись", .comment = "Запись в файл", .y = 0.8f,
                                             .multiLink = true}};
// The six outputs take ids 5 to 10, after the inputs, and stand at (id - 4) / 7 of the height: id
// 8 is at 4/7, and neither end of the side is used.
constexpr orv::kit::Out<orv::kit::Floats> kSpectrum{{.id = 5, .name = "{ Спектр }",
                                                     .comment = "Текущий мгновенный взаимный спектр", .y = 1.0f / 7,
                                                     .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kRe{{.id = 6, .name = "{ Re }",
                                               .comment = "Действительная часть взаимного спектра", .y = 2.0f / 7,
                                               .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kIm{{.id = 7, .name = "{ Im }", .comment = "Мнимая часть взаимного спектра",
                                               .y = 3.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kPhase{{.id = 8, .name = "{ Фаза }", .comment = "Фаза взаимного спектра",
                                                  .y = 4.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kCoherence{{.id = 9, .name = "{ Коэф. }",
                                                      .comment = "Коэффициент когерентности взаимного спектра",
                                                      .y = 5.0f / 7, .multiLink = true, .hostMark = true}};
// Last by id, yet the first block of a result. The row in kBlocks ties the two together, not the
// order of the pins.
constexpr orv::kit::Out<orv::kit::Floats> kBands{{.id = 10, .name = "{ Ряд }", .comment = "Долеоктавный ряд",
                                                  .y = 6.0f / 7, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel1, &kChannel2, &kOnOff, &kWrite,     &kSpectrum,
                                                &kRe,       &kIm,       &kPhase, &kCoherence, &kBands};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
// The version is the same constant that the member table gives as .since, so the two cannot drift
// apart.
constexpr orv::kit::Shape kShape{.displayName = "Взаимный долеоктавный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 116,
                                 .version = kSettingsKept,
                                 .serverClient = true,
                                 .layout = kPins};

// Blocks of a result: the band centres, the spectrum, Re, Im, phase, coherence.
constexpr CSpectrumFrontEnd::Route kBlocks[] = {
    {.pin = &kBands, .name = 6, .buffer = 0}, {.pin = &kSpectrum, .name = 1, .buffer = 1},
    {.pin = &kRe, .name = 2, .buffer = 2},    {.pin = &kIm, .name = 3, .buffer = 3},
    {.pin = &kPhase, .name = 4, .buffer = 4}, {.pin = &kCoherence, .name = 5, .buffer = 5}};

}  // namespace

// Channel texts and properties end up in the fields and go to the program as numbered parameters,
// one by one from the setters or as a set from SendFields; OnUnitResult spreads what comes back
// over the pins. A further block needs a row in kBlocks, a flag in OnUnitResult and a higher
// .buffers, now 6 for the buffer numbers 0 to 5.
struct CORVDVSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    // The whole result is fetched, whatever its size, so that every block is
    // found where it starts; each is then cut to its buffer of 408 values.
    CORVDVSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "dvspectr",
                            {.capacity = kMaxArrayCount, .buffers = 6, .bufferCapacity = 408, .rangeParam = 0, .fileText = 17,
                             .defaultFile = "dvspectr.dtu", .startsOn = true, .server = false, .queue = 20,
                             .rangeFirst = 0.5, .activateInEdit = true}) {}

    // The braces hand over the fields for the channel and its name. The last argument is the
    // parameter number, 0 here and 1 for the second channel, as in SendFields.
    void OnChannel1(const std::string& text) { TakeChannel(text, {channel1_, channelName1_}, 0); }
    void OnChannel2(const std::string& text) { TakeChannel(text, {channel2_, channelName2_}, 1); }

    void OnUnitResult() override {
        // In the order of kBlocks: the bands and the spectrum are unconditional, the other four
        // follow their settings. With calcIm_ at 0, entry 3 is false, which is the row of kIm;
        // phase stays at 4, so a flag must not be left out or moved.
        const bool wanted[] = {true, true, calcRe_ != 0, calcIm_ != 0, calcFase_ != 0, calcKoef_ != 0};
        PushBlocks(kBlocks, wanted);
    }

    // The numbers must equal those in the matching setters, or a single change and a full send
    // would reach different parameters. Activation goes last, after the settings it is to run
    // with.
    void SendFields() override {
        // Parameter 5 has no field or property behind it here; it is set to the constant 0.
        Param(5, 0);
        Param(0, channel1_);
        Param(1, channel2_);
        Param(2, averageTime_);
        Param(11, type_);
        Param(12, view_);
        Param(13, calcRe_);
        Param(14, calcIm_);
        Param(15, calcFase_);
        Param(16, calcKoef_);
        SendActivate();
    }


    // The field holds an index while the property shows its text; kOctave converts in both
    // directions, and the index is what is sent as parameter 11.
    std::string GetType() { return kOctave.Text(type_); }
    void SetType(const std::string& t) { Setting(type_, kOctave.Index(t), 11); }
    // The setter below holds its input between 0.1 and 100: 0.05 becomes 0.1 and 250 becomes 100.
    // Its lower test is written as a negation because a NaN fails every comparison and so ends at
    // 0.1 too.
    float GetAverageTime() { return averageTime_; }
    // Held before it is sent; a load is held by the row's limits.
    void SetAverageTime(float v) { Setting(averageTime_, !(v >= 0.1f) ? 0.1f : v > 100.0f ? 100.0f : v, 2); }
    std::string GetSpectrView() { return kView.Text(view_); }
    void SetSpectrView(const std::string& t) { Setting(view_, kView.Index(t), 12); }
    // The property uses COM's boolean, where true is -1; IsOn and On convert between that and the
    // stored integer.
    orv::com::VariantBool GetCalcRe() { return IsOn(calcRe_); }
    void SetCalcRe(orv::com::VariantBool v) { Setting(calcRe_, On(v), 13); }
    orv::com::VariantBool GetCalcIm() { return IsOn(calcIm_); }
    void SetCalcIm(orv::com::VariantBool v) { Setting(calcIm_, On(v), 14); }
    orv::com::VariantBool GetCalcFase() { return IsOn(calcFase_); }
    void SetCalcFase(orv::com::VariantBool v) { Setting(calcFase_, On(v), 15); }
    orv::com::VariantBool GetCalcKoef() { return IsOn(calcKoef_); }
    void SetCalcKoef(orv::com::VariantBool v) { Setting(calcKoef_, On(v), 16); }

    std::int32_t channel1_ = 0;
    std::string channelName1_;
    std::int32_t channel2_ = 0;
    std::string channelName2_;
    float averageTime_ = 1.0f;
    std::int32_t type_ = 1;
    std::int32_t view_ = 0;
    // On from the start, so a new component wants all six blocks on its pins.
    std::int32_t calcRe_ = 1, calcIm_ = 1, calcFase_ = 1, calcKoef_ = 1;
};

// Property numbers are separate from parameter numbers: Type is property 1 but parameter 11. The
// limits in the AverageTime row repeat those in SetAverageTime, so change both together.
ORV_BEGIN_MEMBERS(CORVDVSpectrCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel1, OnChannel1)
ORV_ON(kChannel2, OnChannel2)
ORV_ON(kOnOff, OnOnOffPin)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(channel1_, "Канал 1", .since = kSettingsKept)
ORV_KEPT(channelName1_, "Имя канала 1", .since = kSettingsKept)
ORV_KEPT(channel2_, "Канал 2", .since = kSettingsKept)
ORV_KEPT(channelName2_, "Имя канала 2", .since = kSettingsKept)
ORV_PROP_EX(1, "Type", GetType, SetType, type_, "Тип анализа", .since = kSettingsKept)
ORV_PROP_EX(2, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", .since = kSettingsKept,
            .min = 0.1, .max = 100)
ORV_PROP_EX(3, "SpectrView", GetSpectrView, SetSpectrView, view_, "Тип представления", .since = kSettingsKept)
ORV_PROP_EX(4, "Activate", GetActivate, SetActivate, m_activate, "Состояние", .since = kSettingsKept)
ORV_PROP_EX(5, "CalcRe", GetCalcRe, SetCalcRe, calcRe_, "Действительная часть", .since = kSettingsKept)
ORV_PROP_EX(6, "CalcIm", GetCalcIm, SetCalcIm, calcIm_, "Мнимая часть", .since = kSettingsKept)
ORV_PROP_EX(7, "CalcFase", GetCalcFase, SetCalcFase, calcFase_, "Фаза", .since = kSettingsKept)
ORV_PROP_EX(8, "CalcKoef", GetCalcKoef, SetCalcKoef, calcKoef_, "Коэффициент когерентности",
                .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(9, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDVSpectrCtrl)
