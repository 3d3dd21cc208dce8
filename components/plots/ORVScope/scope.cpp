// The high-frequency oscilloscope: the front-end of the Unit program
// "ORVScope", a two-channel oscilloscope with its own window. The component
// keeps the settings (per channel: on, volts per division, input coupling,
// probe and inversion; the time base, the trigger and five measurements),
// sends the whole set when a run starts and each change during a run, shows or
// hides the program's window, and publishes what the program returns: both
// channels' samples and their time axis as arrays, the five measured values
// as numbers.
//
// The arrays go out from buffers the host lends (each 500000 floats), or from
// the component's own where the host lends none; a result larger than them is
// cut to them.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"
#include "framework/unit.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;

namespace {

// Keeps one oscilloscope record and moves it in two directions. Properties, methods and stored
// settings write into the record, which goes out as index and value pairs: whole when a run
// starts, one setting at a time while the run lasts. Returned results come back through a handler
// into one scratch buffer and are sorted by their index into the time axis, the two channels or
// the measured values, then sent to the pins. Channel settings share their indices between both
// channels, so a channel has to be selected before its settings are sent.
constexpr orv::kit::In<std::int32_t> kOn{{.id = 1, .name = "Вкл\\Выкл", .comment = "Включение осциллографа"}};
constexpr orv::kit::Out<orv::kit::Floats> kY1{
    {.id = 2, .name = "{ Y1 }", .comment = "Выходной массив первого канала", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kY2{
    {.id = 3, .name = "{ Y2 }", .comment = "Выходной массив второго канала", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kX{
    {.id = 4, .name = "{ X }", .comment = "Размерность массива", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasure1{
    {.id = 5, .name = "Измер. 1", .comment = "Значение первого измеренного параметра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasure2{
    {.id = 6, .name = "Измер. 2", .comment = "Значение второго измеренного параметра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasure3{
    {.id = 7, .name = "Измер. 3", .comment = "Значение третьего измеренного параметра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasure4{
    {.id = 8, .name = "Измер. 4", .comment = "Значение четвертого измеренного параметра", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMeasure5{
    {.id = 9, .name = "Измер. 5", .comment = "Значение пятого измеренного параметра", .multiLink = true, .hostMark = true}};
// The position here is the measurement number: measures[m] of the record is published on the m-th
// pin, so the order must match and the count must equal kMeasures, which bounds the loop over it.
constexpr const orv::kit::Out<float>* kMeasurePins[] = {&kMeasure1, &kMeasure2, &kMeasure3, &kMeasure4, &kMeasure5};
constexpr const orv::kit::PinHandle* kPins[] = {&kOn,       &kY1,       &kY2,       &kX,        &kMeasure1,
                                               &kMeasure2, &kMeasure3, &kMeasure4, &kMeasure5};
constexpr orv::kit::Shape kShape{.displayName = "Высокочастотный осциллограф",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 148, .version = 0x30001, .layout = kPins};

constexpr int kMeasures = 5;
// In floats. It is at once the size of the scratch buffer, the limit handed to GetResult and the
// cap on the time axis. One sample result carries both channels, so two equal halves arrive uncut
// only up to 250000 samples each.
constexpr std::int32_t kBuffer = 500000;
// The measurement texts: channel c of kind k at 2k + c.
constexpr const char* kMeasureTexts[] = {
    "Част.1(Гц)",  "Част.2(Гц)",  "Пер.1(с)",      "Пер.2(с)",      "Сред.1(В)",    "Сред.2(В)",
    "Разм.1(В)",   "Разм.2(В)",   "СКЗ1(В)",       "СКЗ2(В)",       "Мин.1(В)",     "Мин.2(В)",
    "Макс.1(В)",   "Макс.2(В)",   "Нараст.1(с)",   "Нараст.2(с)",   "Спад1(с)",     "Спад2(с)",
    "Пол. имп.1(с)", "Пол. имп.2(с)", "Отр. имп.1(с)", "Отр. имп.2(с)"};

// A two-way choice: 0 for exactly the first text, 1 for any other.
struct Pair {
    const char* zero;
    const char* one;
    // The match is exact, case included: for kInputType "DC" gives 0, while "dc" gives 1 and then
    // reads back as "AC".
    std::int32_t Code(const std::string& text) const { return text == zero ? 0 : 1; }
    // Leans the other way from Code: only 1 gives the second text, so a stored code such as 7
    // reads as the first one.
    const char* Text(std::int32_t code) const { return code == 1 ? one : zero; }
};
constexpr Pair kInputType{"DC", "AC"}, kProbe{"1x", "10x"}, kSynchroInput{"Первый", "Второй"},
    kSynchroFront{"Восходящий", "Нисходящий"}, kSynchroMode{"Автоматический", "Обычный"};

}  // namespace

// The oscilloscope's parameter record: the settings in the program's order.
class CScopeParams : public CsetParamS {
public:
    // Both numbers count from 0, and 2 * kind + channel is the place of the measurement's text in
    // kMeasureTexts.
    struct Measure {
        std::int32_t channel = 0, kind = 0;
    };
    // In the two-element arrays below, element 0 is the first channel and element 1 the second;
    // only the selection sent at index 0 counts them from 1.
    std::array<std::int32_t, 2> on{1, 1};
    std::array<float, 2> position{0.0f, 0.0f};
    std::array<std::int32_t, 2> positionMin{-125, -125}, positionMax{125, 125};
    // Divisor that turns the level given to Synchronization into synchroLevel, taken from the
    // channel chosen as trigger source.
    std::array<float, 2> positionScale{200.0f, 200.0f};
    // Volts per division, sent at index 2.
    std::array<float, 2> resolution{5.0f, 5.0f};
    std::array<float, 2> stepPosition{0.0f, 0.0f};
    std::array<std::string, 2> stepText{"5 V", "5 V"};
    std::array<std::int32_t, 2> inputType{0, 0}, probe{0, 0}, inversion{0, 0};
    // Also scales the published time axis: the points cover ten times this value.
    double timeBase = 1.0;
    std::int32_t synchroInput = 0, synchroFront = 0, synchroMode = 0;
    float synchroLevel = 0.0f;
    std::array<Measure, kMeasures> measures{};

    // One channel's settings: index 0 selects it, 1 to 6 follow.
    void SendChannel(int c) {
        // The program counts channels from 1, so c = 0 selects 1 and c = 1 selects 2. This must go
        // first, as indices 1 to 6 carry no channel of their own.
        Send(0, c + 1.0);
        Send(1, on[std::size_t(c)]);
        Send(2, resolution[std::size_t(c)]);
        Send(3, inputType[std::size_t(c)]);
        Send(4, probe[std::size_t(c)]);
        Send(5, inversion[std::size_t(c)]);
        // A constant zero closes the channel's group; no field of the record stands behind it.
        Send(6, 0.0);
    }
    void SendMeasure(int m) {
        // Index 41 selects the measurement, counted from 0 unlike the channel at index 0; 42 and
        // 43 then apply to it. The channel sent at 42 is 0 or 1 too.
        Send(41, m);
        Send(42, measures[std::size_t(m)].channel);
        Send(43, measures[std::size_t(m)].kind);
    }
    // One channel's setting: the channel selected, then the setting.
    void SendSetting(int c, std::int32_t index, double value) {
        // The selection is repeated for every setting because the last one may be the other
        // channel: SendFields, for instance, ends with the second channel selected.
        Send(0, c + 1.0);
        Send(index, value);
    }
    using CsetParamS::Send;

protected:
    // The channel groups and the measurements each begin with their own selection; indices 21 to
    // 25 belong to the whole oscilloscope and need none.
    void SendFields() override {
        SendChannel(0);
        SendChannel(1);
        Send(21, timeBase);
        Send(22, synchroLevel);
        Send(23, synchroInput);
        Send(24, synchroFront);
        Send(25, synchroMode);
        for (int m = 0; m < kMeasures; ++m) SendMeasure(m);
    }
};

// Owns the record and the buffers. The setters store into the record whether or not a run is on,
// so a value set beforehand goes out with the full set at the start of the run.
class CORVScopeCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    // The scratch buffer is allocated once, at full size, and reused for every result; its length
    // must stay equal to the limit OnUnitResult passes to GetResult.
    CORVScopeCtrl() : COrvBasicOle(kShape), result_(std::make_unique<float[]>(kBuffer)) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(180, 148, 0, 0, true);
        unit_.m_programName = "ORVScope";
        unit_.m_pParent = this;
        // The handler's own argument is ignored: the kind of result is learned from the index that
        // GetResult fills in.
        unit_.SetResultHandler([this](int) { OnUnitResult(); });
        // OnUnitResult writes through Data() of these three, so they are acquired here, when the
        // block is created.
        for (SharedFloats* array : {&channel1_, &channel2_, &timeAxis_}) array->Acquire(*this);
        Setqueue(15);
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (m_run) {
            unit_.StartProgram();
            // Starting may not give control of the program, and then neither the settings nor the
            // window state is sent. With control, the settings go first and the window is shown or
            // hidden after them.
            if (unit_.HasControl()) {
                unit_.SendParams();
                unit_.SetRunMode(std::int16_t(shown_));
            }
        } else if (unit_.HasControl()) {
            unit_.StopProgram();
        }
        return 0;
    }

    // Writes the same member as the Activate property, so whichever came last decides; unlike
    // SetActivate, it does not mark the project as modified.
    void OnOn(std::int32_t v) { active_ = v; }

    // A result of the program: the time axis (index 1), both channels'
    // samples (0) or the five measurements (3), each cut to the buffers.
    void OnUnitResult() {
        // While switched off, the result is not even fetched and the pins get nothing new; the
        // program itself is not stopped.
        if (!active_) return;
        std::int32_t code = 0, index = -1;
        const std::int32_t written = unit_.GetResult(&code, result_.get(), &index, kBuffer);
        // index starts at -1, so a call that leaves it untouched ends here.
        if (index < 0) return;
        if (index == 1 && written >= 1) {
            // The first float is the total number of samples for both channels, hence the halving
            // below. A value that is not finite gives no points, and a negative one is clamped to
            // none.
            const float v = result_[0];
            const double half = std::isfinite(v) ? std::trunc(0.5 * double(v)) : 0.0;
            const auto n = std::int32_t(std::clamp(half, 0.0, double(kBuffer)));
            float* axis = timeAxis_.Data();
            // Divides by the full v, not by the half: with timeBase 1 and v = 1000 there are 500
            // points, 0.02 apart, from 0 to 9.98. A v of zero never reaches the division, because
            // n is then 0.
            for (std::int32_t i = 0; i < n; ++i) axis[i] = float(unit_.timeBase) * 20.0f * float(i) / v;
            Send(kX, orv::kit::Floats(axis, std::size_t(n)));
        } else if (index == 0) {
            // Each channel from its own half of what the program announced,
            // as much of it as reached the buffer.
            const std::int32_t h = std::max(code, 0) / 2;
            // With 800000 announced and 500000 written, h is 400000: the first channel gets all
            // 400000 and the second the remaining 100000. With 1000000 announced, the first takes
            // the whole buffer and the second goes out empty.
            const std::int32_t first = std::min(h, written), second = std::clamp(written - h, 0, h);
            std::copy(result_.get(), result_.get() + first, channel1_.Data());
            std::copy(result_.get() + h, result_.get() + h + second, channel2_.Data());
            Send(kY1, orv::kit::Floats(channel1_.Data(), std::size_t(first)));
            Send(kY2, orv::kit::Floats(channel2_.Data(), std::size_t(second)));
        } else if (index == 3) {
            // All five pins are sent each time: if only three values were written, the fourth and
            // fifth pins get 0 and do not keep an older reading.
            for (int m = 0; m < kMeasures; ++m)
                Send(*kMeasurePins[m], m < written ? result_[std::size_t(m)] : 0.0f);
        }
    }

    // ---- members --------------------------------------------------------------------------------
    void Synchronization(std::int32_t channel, std::int32_t front, std::int32_t type, float level) {
        // The channel indexes the position scales: only the two channels are taken.
        if (channel < 0 || channel > 1) return;
        unit_.synchroInput = channel;
        unit_.synchroFront = front;
        unit_.synchroMode = type;
        // With the default scale of 200 a level of 100 is stored as 0.5. A zero scale leaves the
        // previous level in place, avoiding the division.
        if (const float scale = unit_.positionScale[std::size_t(channel)]; scale != 0.0f)
            unit_.synchroLevel = level / scale;
        // Four settings change together, so the whole record is sent in place of single indices.
        unit_.SendParams();
        SetModifiedFlag();
    }

    std::int32_t GetActivate() { return active_; }
    void SetActivate(std::int32_t v) {
        active_ = v;
        SetModifiedFlag();
    }

    // A channel setting: stored, and sent in a run after selecting the channel.
    void ChannelSetting(int c, std::int32_t index, double value) {
        if (Running()) unit_.SendSetting(c, index, value);
        SetModifiedFlag();
    }
    std::int32_t GetFirstInput() { return unit_.on[0]; }
    void SetFirstInput(std::int32_t v) { ChannelSetting(0, 1, unit_.on[0] = v); }
    std::int32_t GetSecondInput() { return unit_.on[1]; }
    void SetSecondInput(std::int32_t v) { ChannelSetting(1, 1, unit_.on[1] = v); }
    std::string Resolution(int c) { return orv::dtu::FormatNumber(unit_.resolution[std::size_t(c)], "%f"); }
    // Reads the number at the start of the text and ignores the rest, so "2.5 V" gives 2.5. Text
    // without a number keeps the old value, which is still sent again in a run.
    void PutResolution(int c, const std::string& text) {
        float v = 0;
        if (std::sscanf(text.c_str(), "%f", &v) == 1) unit_.resolution[std::size_t(c)] = v;
        ChannelSetting(c, 2, unit_.resolution[std::size_t(c)]);
    }
    std::string GetFirstResolution() { return Resolution(0); }
    void SetFirstResolution(const std::string& t) { PutResolution(0, t); }
    std::string GetSecondResolution() { return Resolution(1); }
    void SetSecondResolution(const std::string& t) { PutResolution(1, t); }
    std::string GetFirstInputType() { return kInputType.Text(unit_.inputType[0]); }
    void SetFirstInputType(const std::string& t) { ChannelSetting(0, 3, unit_.inputType[0] = kInputType.Code(t)); }
    std::string GetSecondInputType() { return kInputType.Text(unit_.inputType[1]); }
    void SetSecondInputType(const std::string& t) { ChannelSetting(1, 3, unit_.inputType[1] = kInputType.Code(t)); }
    std::string GetFirstInputProbe() { return kProbe.Text(unit_.probe[0]); }
    void SetFirstInputProbe(const std::string& t) { ChannelSetting(0, 4, unit_.probe[0] = kProbe.Code(t)); }
    std::string GetSecondInputProbe() { return kProbe.Text(unit_.probe[1]); }
    void SetSecondInputProbe(const std::string& t) { ChannelSetting(1, 4, unit_.probe[1] = kProbe.Code(t)); }
    std::int32_t GetFirstInversion() { return unit_.inversion[0]; }
    void SetFirstInversion(std::int32_t v) { ChannelSetting(0, 5, unit_.inversion[0] = v); }
    std::int32_t GetSecondInversion() { return unit_.inversion[1]; }
    void SetSecondInversion(std::int32_t v) { ChannelSetting(1, 5, unit_.inversion[1] = v); }

    // A setting of the whole oscilloscope: stored, and sent in a run.
    void Setting(std::int32_t index, double value) {
        if (Running()) unit_.Send(index, value);
        SetModifiedFlag();
    }
    std::string GetSynchroInput() { return kSynchroInput.Text(unit_.synchroInput); }
    void SetSynchroInput(const std::string& t) { Setting(23, unit_.synchroInput = kSynchroInput.Code(t)); }
    std::string GetSynchroFront() { return kSynchroFront.Text(unit_.synchroFront); }
    void SetSynchroFront(const std::string& t) { Setting(24, unit_.synchroFront = kSynchroFront.Code(t)); }
    std::string GetSynchroMode() { return kSynchroMode.Text(unit_.synchroMode); }
    void SetSynchroMode(const std::string& t) { Setting(25, unit_.synchroMode = kSynchroMode.Code(t)); }
    float GetSynchroLevel() { return unit_.synchroLevel; }
    void SetSynchroLevel(float v) {
        // NaN has to be turned away first: its comparisons are all false, so std::clamp would pass
        // it through to the record.
        if (std::isnan(v)) return;
        Setting(22, unit_.synchroLevel = std::clamp(v, -100.0f, 100.0f));
    }
    // Nine decimals, as a short time base such as 0.0000005 would read as zero with the six of a
    // plain %f.
    std::string GetTimeBase() { return orv::dtu::FormatNumber(unit_.timeBase, "%.9f"); }
    void SetTimeBase(const std::string& t) { Setting(21, unit_.timeBase = std::atof(t.c_str())); }
    // Reports 0 or 1 only, while shown_ keeps the number as it was set and that number is what
    // goes to the program.
    std::int32_t GetShow() { return shown_ != 0; }
    void SetShow(std::int32_t v) {
        shown_ = v;
        if (Running()) unit_.SetRunMode(std::int16_t(v));
        SetModifiedFlag();
    }

    std::string MeasureText(int m) {
        const auto& s = unit_.measures[std::size_t(m)];
        // Kind 4 on the second channel gives 2 * 4 + 1 = 9, "СКЗ2(В)". A pair that falls outside
        // the table reads as the first text.
        const int i = 2 * s.kind + s.channel;
        return i >= 0 && i < int(std::size(kMeasureTexts)) ? kMeasureTexts[i] : kMeasureTexts[0];
    }
    void PutMeasure(int m, const std::string& text) {
        // Stays 0 when no text matches, so an unknown text selects the first entry: channel 0,
        // kind 0.
        int i = 0;
        for (int k = 0; k < int(std::size(kMeasureTexts)); ++k)
            if (text == kMeasureTexts[k]) {
                i = k;
                break;
            }
        // The reverse of MeasureText: the remainder is the channel and the quotient the kind, so
        // entry 9 becomes channel 1, kind 4. This rests on the table alternating the first and
        // second channel.
        unit_.measures[std::size_t(m)] = {i % 2, i / 2};
        if (Running()) unit_.SendMeasure(m);
        SetModifiedFlag();
    }
    std::string GetMeasure1() { return MeasureText(0); }
    void SetMeasure1(const std::string& t) { PutMeasure(0, t); }
    std::string GetMeasure2() { return MeasureText(1); }
    void SetMeasure2(const std::string& t) { PutMeasure(1, t); }
    std::string GetMeasure3() { return MeasureText(2); }
    void SetMeasure3(const std::string& t) { PutMeasure(2, t); }
    std::string GetMeasure4() { return MeasureText(3); }
    void SetMeasure4(const std::string& t) { PutMeasure(3, t); }
    std::string GetMeasure5() { return MeasureText(4); }
    void SetMeasure5(const std::string& t) { PutMeasure(4, t); }

    // Settings of a version below 0x10000 are left alone, and the members keep the values they
    // had.
    void ExchangeSettings(CPropExchange* px) {
        if (px->GetVersion() < 0x10000) return;
        auto& u = unit_;
        // The strings are the keys the values are exchanged under. They must stay letter for
        // letter as they are, odd spellings included, or a project stored with the old key no
        // longer matches.
        px->Exchange("Видимость первого канала", u.on[0]);
        px->Exchange("Видимость второго канала", u.on[1]);
        px->Exchange("Позиция первого канала на экране", u.position[0]);
        px->Exchange("Позиция второго канала на экране", u.position[1]);
        px->Exchange("m_nPositionMin1", u.positionMin[0]);
        px->Exchange("m_nPositionMin2", u.positionMin[1]);
        px->Exchange("m_nPositionMax1", u.positionMax[0]);
        px->Exchange("m_nPositionMax2", u.positionMax[1]);
        px->Exchange("m_nPositionScale1", u.positionScale[0]);
        px->Exchange("m_nPositionScale2", u.positionScale[1]);
        px->Exchange("Вертикальная развертка первого канала", u.resolution[0]);
        px->Exchange("Вертикальная развертка второго экрана", u.resolution[1]);
        px->Exchange("m_nStepPosition1", u.stepPosition[0]);
        px->Exchange("m_nStepPosition2", u.stepPosition[1]);
        px->Exchange("m_sStep1", u.stepText[0]);
        px->Exchange("m_sStep2", u.stepText[1]);
        px->Exchange("Тип входа первого канала", u.inputType[0]);
        px->Exchange("Тип входа второго канала", u.inputType[1]);
        px->Exchange("Коффициент ослабления пробника первого канала", u.probe[0]);
        px->Exchange("Коффициент ослабления пробника второго канала", u.probe[1]);
        px->Exchange("Инверсия сигнала первого канала", u.inversion[0]);
        px->Exchange("Инверсия сигнала второго канала", u.inversion[1]);
        px->Exchange("Канал синхронизации", u.synchroInput);
        px->Exchange("Фронт синхронизации", u.synchroFront);
        px->Exchange("Режим синхронизации", u.synchroMode);
        px->Exchange("Уровень синхронизации", u.synchroLevel);
        // Shown is the default here, the same as the member's initial value.
        px->Exchange("Видимость окна осциллографа", shown_, std::int32_t(1));
    }

    CScopeParams& Unit() { return unit_; }

    // Nonzero shows the program's window; sent after the settings at the start of a run and at
    // each change during it.
    std::int32_t shown_ = 1;
    // Nonzero lets results through to the pins; written both by the input pin and by the Activate
    // property.
    std::int32_t active_ = 1;

private:
    CScopeParams unit_;
    // Holds one raw result of any kind until OnUnitResult has split it, so each GetResult call
    // overwrites the previous one.
    std::unique_ptr<float[]> result_;
    SharedFloats channel1_, channel2_, timeAxis_;
};

// Activate is tied to its member active_ in this table and has a starting version, so
// ExchangeSettings does not list it; shown_ is the opposite case, exchanged there and reached here
// through Show.
ORV_BEGIN_MEMBERS(CORVScopeCtrl, COrvBasicOle)
ORV_ON(kOn, OnOn)
ORV_EXCHANGE(ExchangeSettings)
ORV_DISP_METHOD(1, "Synchronization", Synchronization)
ORV_PROP_EX(2, "Activate", GetActivate, SetActivate, active_, "Состояние работы осциллографа", .since = 0x30001)
ORV_DISP_PROPERTY_EX(3, "FirstInput", GetFirstInput, SetFirstInput)
ORV_DISP_PROPERTY_EX(4, "SecondInput", GetSecondInput, SetSecondInput)
ORV_DISP_PROPERTY_EX(5, "FirstResolution", GetFirstResolution, SetFirstResolution)
ORV_DISP_PROPERTY_EX(6, "SecondResolution", GetSecondResolution, SetSecondResolution)
ORV_DISP_PROPERTY_EX(7, "FirstInputType", GetFirstInputType, SetFirstInputType)
ORV_DISP_PROPERTY_EX(8, "SecondInputType", GetSecondInputType, SetSecondInputType)
ORV_DISP_PROPERTY_EX(9, "FirstInputProbe", GetFirstInputProbe, SetFirstInputProbe)
ORV_DISP_PROPERTY_EX(10, "SecondInputProbe", GetSecondInputProbe, SetSecondInputProbe)
ORV_DISP_PROPERTY_EX(11, "FirstInversion", GetFirstInversion, SetFirstInversion)
ORV_DISP_PROPERTY_EX(12, "SecondInversion", GetSecondInversion, SetSecondInversion)
ORV_DISP_PROPERTY_EX(13, "SynchroInput", GetSynchroInput, SetSynchroInput)
ORV_DISP_PROPERTY_EX(14, "SynchroFront", GetSynchroFront, SetSynchroFront)
ORV_DISP_PROPERTY_EX(15, "SynchroMode", GetSynchroMode, SetSynchroMode)
ORV_DISP_PROPERTY_EX(16, "SynchroLevel", GetSynchroLevel, SetSynchroLevel)
ORV_DISP_PROPERTY_EX(17, "TimeBase", GetTimeBase, SetTimeBase)
ORV_DISP_PROPERTY_EX(18, "Show", GetShow, SetShow)
ORV_DISP_PROPERTY_EX(19, "Measure1", GetMeasure1, SetMeasure1)
ORV_DISP_PROPERTY_EX(20, "Measure2", GetMeasure2, SetMeasure2)
ORV_DISP_PROPERTY_EX(21, "Measure3", GetMeasure3, SetMeasure3)
ORV_DISP_PROPERTY_EX(22, "Measure4", GetMeasure4, SetMeasure4)
ORV_DISP_PROPERTY_EX(23, "Measure5", GetMeasure5, SetMeasure5)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVScopeCtrl)
