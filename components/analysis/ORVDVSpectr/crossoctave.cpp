// The cross fractional-octave spectrum of two measuring channels through the
// Unit program "dvspectr": each result holds six blocks (the band centres,
// the cross spectrum, its real and imaginary parts, phase and coherence),
// each pushed on its pin. Its settings are kept with the project from
// version 1.0.1 on; older data loads the defaults.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using namespace orv::analysis;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал 1", .comment = "Первый измерительный канал", .x = 0, .y = 0.2f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Канал 2", .comment = "Второй измерительный канал", .x = 0, .y = 0.4f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Включение спектра", .x = 0, .y = 0.6f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 4, .name = "Запись", .comment = "Запись в файл", .x = 0, .y = 0.8f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 5, .name = "{ Спектр }", .comment = "Текущий мгновенный взаимный спектр", .x = 1, .y = 1.0f / 7,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "{ Re }", .comment = "Действительная часть взаимного спектра", .x = 1, .y = 2.0f / 7,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "{ Im }", .comment = "Мнимая часть взаимного спектра", .x = 1, .y = 3.0f / 7,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "{ Фаза }", .comment = "Фаза взаимного спектра", .x = 1, .y = 4.0f / 7,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 9, .name = "{ Коэф. }", .comment = "Коэффициент когерентности взаимного спектра", .x = 1, .y = 5.0f / 7,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 10, .name = "{ Ряд }", .comment = "Долеоктавный ряд", .x = 1, .y = 6.0f / 7, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true}};
// 1.0.1: the component's own settings are kept.
constexpr std::uint32_t kSettingsKept = 0x10001;
constexpr orv::kit::Shape kShape{.displayName = "Взаимный долеоктавный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 116,
                                 .version = kSettingsKept,
                                 .pins = kPins,
                                 .serverClient = true};

// Blocks of a result: the band centres, the spectrum, Re, Im, phase, coherence.
constexpr CSpectrumFrontEnd::Route kBlocks[] = {{.pin = 10, .name = 6, .buffer = 0}, {.pin = 5, .name = 1, .buffer = 1},
                                                 {.pin = 6, .name = 2, .buffer = 2},  {.pin = 7, .name = 3, .buffer = 3},
                                                 {.pin = 8, .name = 4, .buffer = 4},  {.pin = 9, .name = 5, .buffer = 5}};

}  // namespace

struct CORVDVSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    // The whole result is fetched, whatever its size, so that every block is
    // found where it starts; each is then cut to its buffer of 408 values.
    CORVDVSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "dvspectr",
                            {.capacity = kMaxArrayCount, .buffers = 6, .bufferCapacity = 408, .rangeParam = 0, .fileText = 17,
                             .defaultFile = "dvspectr.dtu", .startsOn = true, .server = false, .queue = 20,
                             .rangeFirst = 0.5, .activateInEdit = true}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) TakeChannel(text, {channel1_, channelName1_}, 0);
        if (pinId == 2) TakeChannel(text, {channel2_, channelName2_}, 1);
        if (pinId == 3) TakeOnOff(AsInt(value, valueType, text) != 0);
        if (pinId == 4) TakeWrite(AsInt(value, valueType, text) != 0);
        return CSpectrumFrontEnd::RefreshData(sender, pinId, text, value, valueType);
    }

    void OnUnitResult() override {
        const bool wanted[] = {true, true, calcRe_ != 0, calcIm_ != 0, calcFase_ != 0, calcKoef_ != 0};
        PushBlocks(kBlocks, wanted);
    }

    void SendFields() override {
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


    std::string GetType() { return kOctave.Text(type_); }
    void SetType(const std::string& t) { Setting(type_, kOctave.Index(t), 11); }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) { Setting(averageTime_, !(v >= 0.1f) ? 0.1f : v > 100.0f ? 100.0f : v, 2); }
    std::string GetSpectrView() { return kView.Text(view_); }
    void SetSpectrView(const std::string& t) { Setting(view_, kView.Index(t), 12); }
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
    std::int32_t calcRe_ = 1, calcIm_ = 1, calcFase_ = 1, calcKoef_ = 1;
};

ORV_BEGIN_MEMBERS(CORVDVSpectrCtrl, CSpectrumFrontEnd)
ORV_PERSISTED(channel1_, "Канал 1", 0, .since = kSettingsKept)
ORV_PERSISTED(channelName1_, "Имя канала 1", "", .since = kSettingsKept)
ORV_PERSISTED(channel2_, "Канал 2", 0, .since = kSettingsKept)
ORV_PERSISTED(channelName2_, "Имя канала 2", "", .since = kSettingsKept)
ORV_PROPERTY_EX(1, "Type", GetType, SetType, type_, "Тип анализа", 1, .since = kSettingsKept)
ORV_PROPERTY_EX(2, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", 1.0,
                .since = kSettingsKept)
ORV_PROPERTY_EX(3, "SpectrView", GetSpectrView, SetSpectrView, view_, "Тип представления", 0, .since = kSettingsKept)
ORV_PROPERTY_EX(4, "Activate", GetActivate, SetActivate, m_activate, "Состояние", 1, .since = kSettingsKept)
ORV_PROPERTY_EX(5, "CalcRe", GetCalcRe, SetCalcRe, calcRe_, "Действительная часть", 1, .since = kSettingsKept)
ORV_PROPERTY_EX(6, "CalcIm", GetCalcIm, SetCalcIm, calcIm_, "Мнимая часть", 1, .since = kSettingsKept)
ORV_PROPERTY_EX(7, "CalcFase", GetCalcFase, SetCalcFase, calcFase_, "Фаза", 1, .since = kSettingsKept)
ORV_PROPERTY_EX(8, "CalcKoef", GetCalcKoef, SetCalcKoef, calcKoef_, "Коэффициент когерентности", 1,
                .since = kSettingsKept)
ORV_DISP_PROPERTY_EX(9, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDVSpectrCtrl)
