// The fractional-octave spectrum of one measuring channel through the Unit
// program "dspectr": each result holds five blocks (the spectrum, the band
// centres, the maximum, the minimum and the mean), each pushed on its pin.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using namespace orv::analysis;
using orv::meters::Choices;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .x = 0, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Включение спектра", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT},
    {.id = 3, .name = "Запись", .comment = "Запись в файл", .x = 0, .y = 0.75f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT},
    {.id = 4, .name = "{ Спектр }", .comment = "Текущий мгновенный спектр", .x = 1, .y = 1.0f / 6,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 5, .name = "{ Ряд }", .comment = "Долеоктавный ряд", .x = 1, .y = 5.0f / 6, .direction = PIN_OUTPUT,
     .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "{ Макс. }", .comment = "Текущий максимальный спектр", .x = 1, .y = 1.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "{ Мин. }", .comment = "Текущий минимальный спектр", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "{ Сред. }", .comment = "Текущий средний спектр", .x = 1, .y = 2.0f / 3,
     .direction = PIN_OUTPUT, .type = OUT_PARRAY, .value = VALUE_FLOAT_ARRAY, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Долеоктавный спектр",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 100,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .serverClient = true};

constexpr const char* kCalcTexts[] = {"СКЗ", "Пиковое значение"};
constexpr Choices kCalc{kCalcTexts, 1};

// Blocks of a result: the spectrum, the band centres, the maximum, minimum and mean.
constexpr CSpectrumFrontEnd::Route kBlocks[] = {{.pin = 4, .name = 1, .buffer = 1}, {.pin = 5, .name = 5, .buffer = 0},
                                                 {.pin = 6, .name = 2, .buffer = 2}, {.pin = 7, .name = 3, .buffer = 3},
                                                 {.pin = 8, .name = 4, .buffer = 4}};

}  // namespace

struct COrvSpectrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    // The whole result is fetched, whatever its size, so that every block is
    // found where it starts; each is then cut to its buffer of 408 values.
    COrvSpectrCtrl()
        : CSpectrumFrontEnd(kShape, "dspectr",
                            {.capacity = kMaxArrayCount, .buffers = 5, .bufferCapacity = 408, .rangeParam = 0, .fileText = 13,
                             .defaultFile = "dspectr.dtu", .startsOn = true, .server = false, .queue = 15,
                             .rangeFirst = 0.5, .activateInEdit = false}) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) TakeChannel(text, {channel_, channelName_}, 0);
        if (pinId == 2) TakeOnOff(AsInt(value, valueType, text) != 0);
        if (pinId == 3) TakeWrite(AsInt(value, valueType, text) != 0);
        return CSpectrumFrontEnd::RefreshData(sender, pinId, text, value, valueType);
    }

    void OnUnitResult() override {
        const bool wanted[] = {true, true, calcMax_ != 0, calcMin_ != 0, calcSred_ != 0};
        PushBlocks(kBlocks, wanted);
    }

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
        Param(4, 0);
        Param(14, intDiff_);
        SendActivate();
    }

    static float Clamp(float v, float low, float high) { return !(v >= low) ? low : v > high ? high : v; }

    std::string GetType() { return kOctave.Text(type_); }
    void SetType(const std::string& t) { Setting(type_, kOctave.Index(t), 8); }
    float GetAverageTime() { return averageTime_; }
    void SetAverageTime(float v) { Setting(averageTime_, Clamp(v, 0.1f, 100.0f), 1); }
    std::string GetCalcType() { return kCalc.Text(calcType_); }
    void SetCalcType(const std::string& t) { Setting(calcType_, kCalc.Index(t), 9); }
    std::string GetSpectrView() { return kView.Text(view_); }
    void SetSpectrView(const std::string& t) { Setting(view_, kView.Index(t), 7); }
    orv::com::VariantBool GetCalcMax() { return IsOn(calcMax_); }
    void SetCalcMax(orv::com::VariantBool v) { Setting(calcMax_, On(v), 10); }
    orv::com::VariantBool GetCalcMin() { return IsOn(calcMin_); }
    void SetCalcMin(orv::com::VariantBool v) { Setting(calcMin_, On(v), 11); }
    orv::com::VariantBool GetCalcSred() { return IsOn(calcSred_); }
    void SetCalcSred(orv::com::VariantBool v) { Setting(calcSred_, On(v), 12); }
    float GetCalcTime() { return calcTime_; }
    void SetCalcTime(float v) { Setting(calcTime_, Clamp(v, 10.0f, 100000.0f), 2); }
    std::string GetIntDiff() { return kIntDiff.Text(intDiff_); }
    void SetIntDiff(const std::string& t) { Setting(intDiff_, kIntDiff.Index(t), 14); }

    std::int32_t channel_ = 0;
    std::string channelName_;
    float averageTime_ = 1.0f;
    std::int32_t type_ = 1;
    std::int32_t calcType_ = 0;
    std::int32_t view_ = 1;
    std::int32_t calcMax_ = 0, calcMin_ = 0, calcSred_ = 0;
    float calcTime_ = 100.0f;
    std::int32_t intDiff_ = 2;
};

ORV_BEGIN_MEMBERS(COrvSpectrCtrl, CSpectrumFrontEnd)
ORV_PROPERTY_EX(2, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", 1.0, .since = 0x10000)
ORV_PROPERTY_EX(1, "Type", GetType, SetType, type_, "Тип анализа", 1, .since = 0x10000)
ORV_PERSISTED(channel_, "Канал", 0, .since = 0x10000)
ORV_PERSISTED(channelName_, "Имя канала", "", .since = 0x10000)
ORV_PROPERTY_EX(3, "Activate", GetActivate, SetActivate, m_activate, "Состояние", 1, .since = 0x10000)
ORV_PROPERTY_EX(4, "CalcType", GetCalcType, SetCalcType, calcType_, "Тип представления", 0, .since = 0x10001)
ORV_DISP_PROPERTY_EX(5, "SpectrView", GetSpectrView, SetSpectrView)
ORV_DISP_PROPERTY_EX(6, "CalcMax", GetCalcMax, SetCalcMax)
ORV_DISP_PROPERTY_EX(7, "CalcMin", GetCalcMin, SetCalcMin)
ORV_DISP_PROPERTY_EX(8, "CalcSred", GetCalcSred, SetCalcSred)
ORV_DISP_PROPERTY_EX(9, "CalcTime", GetCalcTime, SetCalcTime)
ORV_DISP_PROPERTY_EX(10, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(11, "IntDiff", GetIntDiff, SetIntDiff)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSpectrCtrl)
