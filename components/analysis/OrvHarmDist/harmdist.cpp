// The harmonic distortion of one measuring channel through the Unit program
// "harmdist": the RMS of the harmonics and the harmonic coefficient on two
// float outputs, and, half a second after each start and after a change of
// channel while running, the data-server channel "КНИ <channel>" that
// carries the coefficient. The on/off state starts on.
#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;
using namespace orv::analysis;

namespace {

// The pin is declared with an integer value, yet its element type is std::string, so OnChannel
// gets the channel as text and leaves it to BindChannel to turn it into channel_ and channelName_.
constexpr orv::kit::In<std::string> kChannel{{.id = 1, .name = "Канал", .comment = "Измерителный канал", .y = 0.25f,
                                              .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 2, .name = "Вкл\\Выкл",
                                             .comment = "Включение анализа нелинейных искажений", .y = 0.5f,
                                             .multiLink = true}};
constexpr orv::kit::Out<float> kHarmonics{{.id = 3, .name = "Знач (Hn)", .comment = "Выходные значения гармоники",
                                           .y = 0.25f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kCoefficient{{.id = 4, .name = "Знач (Сn)",
                                             .comment = "Выходные значения коэффициента гармоники", .y = 0.5f,
                                             .multiLink = true, .hostMark = true}};
// Unlike the two float outputs, this pin is not written with Send. OnPublishTimer passes its id to
// PublishChannel, which announces the channel on it.
constexpr orv::kit::Out<std::int32_t> kDistortionChannel{{.id = 5, .name = "Канал",
                                                          .comment = "Канал нелинейных искажений", .y = 0.75f,
                                                          .type = OUT_POLYSIGNAL, .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 6, .name = "Запись", .comment = "Запись в файл", .y = 0.75f}};
// kShape reaches the pins through this array of addresses. The pins have static storage, which is
// what lets their addresses stand in a constexpr array.
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel,           &kOnOff, &kHarmonics, &kCoefficient,
                                                &kDistortionChannel, &kWrite};
constexpr orv::kit::Shape kShape{.displayName = "Анализ нелинейных искажений",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

}  // namespace

// Settings travel to the Unit program as parameters 0 to 3 through SendFields, and each result
// comes back as two floats that OnUnitResult puts on the outputs. The fields channel_ and
// channelName_ tie the parts together: OnChannel binds them, SendFields sends the number, and the
// publish timer announces the name.
struct COrvHarmDistCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    COrvHarmDistCtrl()
        : CSpectrumFrontEnd(kShape, "harmdist",
                            {.capacity = 2, .buffers = 0, .bufferCapacity = 0, .rangeParam = 2, .fileText = 4,
                             .defaultFile = "harmanaliz.dtu", .startsOn = true, .server = true, .queue = 10,
                             .rangeFirst = 1.0, .activateInEdit = false}) {}

    // Only a channel that is found while running is passed on at once. In the other cases nothing
    // is sent here, and parameter 0 goes out with the next SendFields.
    void OnChannel(const std::string& text) {
        if (BindChannel(text, {channel_, channelName_}) == Binding::Found && Running()) {
            Param(0, channel_);
            SetPublishTimer(500);
        }
    }
    // Any nonzero value counts as on, so 2 and -1 act like 1. The method only sets the flag;
    // OnUnitResult reads it before it fetches a result.
    void OnOnOff(std::int32_t on) { m_activate = on != 0; }

    // The base runs first, so the 1 written below is not overwritten by its handling of the
    // change. The base's own result is dropped and 0 is returned in both run modes.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        CSpectrumFrontEnd::OnRunModeChanged(wParam, lParam);
        // Nobody can switch it off while its value output is not linked.
        if (wParam && !Linked(kHarmonics)) m_activate = 1;
        return 0;
    }

    // The order matters: FixPosition gets the channel fields before they are sent, and the
    // parameters go out before the run mode is set, so the program has its settings by then.
    void OnProgramStarted() override {
        FixPosition({channel_, channelName_});
        SendParams();
        Unit().SetRunMode(0);
        SetPublishTimer(500);
    }

    // The distortion channel; with no channel name and no channel nothing is announced.
    void OnPublishTimer() override {
        // Stopping the timer first makes the announcement happen once for each SetPublishTimer
        // call instead of every half second.
        KillPublishTimer();
        PublishChannel(PinId(kDistortionChannel), "КНИ ", channelName_, VALUE_INT);
    }

    void OnUnitResult() override {
        if (!m_activate || !Unit().ControlWindowExists()) return;
        std::int32_t count = 0, index = -1;
        // An index of -1 marks "no result". If GetResult leaves it untouched, the check below
        // returns and the zeros in values are not sent as a measurement.
        float values[2] = {0, 0};
        Unit().GetResult(&count, values, &index, 2);
        if (index < 0) return;
        Send(kHarmonics, values[0]);
        Send(kCoefficient, values[1]);
    }

    // While no input channel is present, the server is told on each tick that zero files are used,
    // but only once its window exists. The base tick runs in either case.
    void OnTick() override {
        if (m_inChannels.empty() && Server().GetSafeHwnd()) Server().NumFileUsed(0);
        CSpectrumFrontEnd::OnTick();
    }

    // These numbers are shared with the setters: SetCalcType sends 1, SetAverageTime sends 3 and
    // OnChannel sends 0. Parameter 2 matches rangeParam in the constructor. A renumbering has to
    // change both places.
    void SendFields() override {
        Param(0, channel_);
        Param(1, calcType_);
        Param(2, m_rangeIndex);
        Param(3, averageTime_);
    }

    float GetAverageTime() { return averageTime_; }
    // The value is stored before the running check, so one set while stopped is still there for
    // the next SendFields.
    void SetAverageTime(float v) {
        averageTime_ = v;
        if (Running()) Param(3, v);
        SetModifiedFlag();
    }
    std::string GetCalcType() { return kView.Text(calcType_); }
    void SetCalcType(const std::string& t) {
        calcType_ = kView.Index(t);
        if (Running()) Param(1, calcType_);
        SetModifiedFlag();
    }

    float averageTime_ = 1.0f;
    std::int32_t channel_ = 0;
    std::string channelName_;
    std::int32_t calcType_ = 0;
};

// Only the input pins have handler rows, since the outputs are written from code. OnWritePin and
// the FileName accessors are not defined in this struct and come from the base.
ORV_BEGIN_MEMBERS(COrvHarmDistCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel, OnChannel)
ORV_ON(kOnOff, OnOnOff)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(channel_, "Канал", .since = 0x10000)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, averageTime_, "Усреднение", .since = 0x10000)
ORV_KEPT(channelName_, "Имя канала", .since = 0x10000)
ORV_SPECTRUM_RANGE(2)
ORV_DISP_PROPERTY_EX(3, "CalcType", GetCalcType, SetCalcType)
ORV_DISP_PROPERTY_EX(4, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvHarmDistCtrl)
