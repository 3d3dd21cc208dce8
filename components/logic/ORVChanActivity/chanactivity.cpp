// Channel activity polling: watches one data-server channel named by the
// channel list on its first input and puts the channel's parameters on its
// outputs, on a pulse or once a tick; a status output tells whether the
// channel's time still advances.
#include <cmath>

#include "components/logic/common/block.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

// The library's tick threads, shared by all its instances: a pass every
// second and a pass every 20 ms.
orv::ticks::TickThread& SecondTicks() {
    // Made at the first call, when the first block is created, and kept until the library's
    // statics are destroyed; blocks join and leave it by window handle.
    static orv::ticks::TickThread ticks(WM_ORV_TICK, 1000);
    return ticks;
}
orv::ticks::TickThread& ServerTicks() {
    static orv::ticks::TickThread ticks(WM_ORV_THREAD_TICK, 20);
    return ticks;
}

// Gives the outputs their common flags, so a pin states only what differs. The y values of the
// eleven outputs step by twelfths, from 1/12 (0.0833) to 11/12 (0.9167); another output means
// spacing them again.
template <class T>
constexpr orv::kit::Out<T> Output(int id, std::string_view name, std::string_view comment, float y) {
    return orv::kit::Out<T>{{.id = id, .name = name, .comment = comment, .y = y, .multiLink = true, .hostMark = true}};
}

constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Измерительный канал", .y = 0.3333f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kSync{{.id = 2, .name = "Импульс", .comment = "Синхронизация", .y = 0.6667f, .multiLink = true}};
constexpr auto kTotalTime = Output<float>(3, "T общее", "Общее время", 0.0833f);
constexpr auto kChannelTime = Output<float>(4, "T канала", "Время канала", 0.1667f);
constexpr auto kFrequency = Output<float>(5, "Частота", "Частота дискретизации по каналу", 0.25f);
constexpr auto kUnits = Output<std::string>(6, "Ед. измер.", "Единица измерения канала", 0.3333f);
constexpr auto kMaxLevel = Output<float>(7, "Макс. ур.", "Максимально допустимый уровень по каналу", 0.4167f);
constexpr auto kMinLevel = Output<float>(8, "Мин. ур.", "Минимально допустимый уровень по каналу", 0.5f);
constexpr auto kReference = Output<float>(9, "Опора", "Значение опоры для расчета уровней в децибелах для канала", 0.5833f);
constexpr auto kOffset = Output<float>(10, "Смещ.", "Смещение постоянной составляющей в канале", 0.6667f);
constexpr auto kFile = Output<std::string>(11,
                                           "Файл",
                                           "Имя файла, в котором может храниться пользовательская информация о канале, "
                                           "например, частотно-зависимые поправки АЧХ тракта",
                                           0.75f);
constexpr auto kSensitivity = Output<float>(12, "Чувствит.", "Чувствительность преобразования канала", 0.8333f);
constexpr auto kStatus = Output<std::int32_t>(13, "Статус", "Работает ли канал", 0.9167f);
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel,   &kSync,     &kTotalTime, &kChannelTime, &kFrequency,
                                                &kUnits,     &kMaxLevel, &kMinLevel,  &kReference,   &kOffset,
                                                &kFile,      &kSensitivity, &kStatus};
constexpr orv::kit::Shape kShape{.displayName = "Опрос параметров канала",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 196,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

}  // namespace

class CORVChanActivityCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVChanActivityCtrl() : CLogicBlock(kShape) {}

    // The server control comes before the tick lists because both tick handlers call into server_.
    // Whatever is added here must be removed in OnClose and in OnDestroyMessage.
    int OnCreateBlock() override {
        CreateServerControl(server_, this);
        SecondTicks().add(handle());
        ServerTicks().add(handle());
        return 0;
    }

    // Both a start and a stop clear the times, while the watched channel stays. With lastPoll_ at
    // 0, a channel already at 57.3 s is a full period ahead and is polled on the first tick of an
    // automatic mode.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        workingTime_ = channelTime_ = lastPoll_ = accumulated_ = 0.0f;
        return 0;
    }

    // A stored mode the block does not know is the fastest.
    void OnSettingsApplied() override {
        // GetSynchroType indexes kModes with mode_ unchecked, so a stored value outside 0 to 2
        // must not get past this point.
        if (mode_ < 0 || mode_ > 2) mode_ = 2;
    }

    float GetWorkingTime() { return workingTime_; }
    // The value passed in is dropped: the times come from the server, and a write only marks the
    // block as modified.
    void SetWorkingTime(float) { SetModifiedFlag(); }
    float GetChannelTime() { return channelTime_; }
    void SetChannelTime(float) { SetModifiedFlag(); }
    std::string GetSynchroType() { return kModes[mode_]; }
    // A text that names no mode is refused: the mode stays as it was.
    void SetSynchroType(const std::string& v) {
        const int mode = OptionIndex(kModes, v);
        // The assignment below relies on RejectValue leaving the function; otherwise -1 would
        // reach mode_ and then the index into kModes.
        if (mode < 0) RejectValue("\"" + v + "\" is not a polling mode");
        mode_ = mode;
        InvalidateControl();
        SetModifiedFlag();
    }
    // Polls in any mode while running, whereas a pulse on the pin counts only in the on-request
    // mode.
    void Synchro() {
        if (Running()) Poll();
    }

protected:
    // Watches only the first name of the incoming list, looked up in m_inChannels. The loop does
    // not stop at a match, so of several entries with the same name the last is taken.
    void OnChannel(const std::string& text) {
        workingTime_ = channelTime_ = 0.0f;
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty()) {
            // With -1 Poll returns at once, and a running OnTick stops before it asks the server
            // for a time.
            index_ = -1;
            name_.clear();
            return;
        }
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            if (m_inChannels[i].name == m_tempChannels.front().name) {
                index_ = static_cast<int>(i);
                name_ = m_inChannels[i].name;
            }
    }
    void OnSync(std::int32_t v) {
        if (v == 1 && mode_ == 0) Poll();
    }

    // The block leaves both tick lists before the base class closes it, while handle() still names
    // the window. The destroy handler repeats the removal for a window that goes without this
    // call.
    void OnClose(std::uint32_t saveOption) override {
        server_.Disconnect();
        SecondTicks().remove(handle());
        ServerTicks().remove(handle());
        COrvBasicOle::OnClose(saveOption);
    }

private:
    static constexpr const char* kModes[3] = {"По запросу", "Авто (1 с)", "Авто (0.1 с)"};

    // Reads the watched channel's parameters and sends them.
    void Poll() {
        // The index comes from the channel list, but the server's own count may be smaller; then
        // nothing is sent and the outputs keep their last values.
        if (index_ < 0 || index_ >= server_.QuanChannel()) return;
        // No tick refreshes the time in the on-request mode, so it is read here. In the automatic
        // modes OnTick has already set it, rounded, and reading it again would undo the rounding.
        if (mode_ == 0) channelTime_ = static_cast<float>(server_.CurrentTime(index_));
        workingTime_ = static_cast<float>(server_.TotalTime());
        const float frequency = server_.Frequency(index_);
        const std::string units = server_.ChannelUnits(index_);
        const float maxLevel = server_.MaxLevel(index_), minLevel = server_.MinLevel(index_);
        const float reference = server_.Reference(index_), offset = server_.DCOffset(index_);
        const std::string file = server_.ChannelFile(index_);
        const float sensitivity = server_.Sensitivity(index_);
        Send(kTotalTime, workingTime_);
        Send(kChannelTime, channelTime_);
        Send(kFrequency, frequency);
        // The help text follows only the two text outputs, the units and the file name.
        Send(kUnits, units + sHelpString);
        Send(kMaxLevel, maxLevel);
        Send(kMinLevel, minLevel);
        Send(kReference, reference);
        Send(kOffset, offset);
        Send(kFile, file + sHelpString);
        Send(kSensitivity, sensitivity);
    }

    LRESULT OnTick(WPARAM window, LPARAM) {
        if (window != handle()) return 0;
        // In edit mode the status goes out as 0 on each tick, whatever the polling mode. During a
        // run in the on-request mode, or with no channel, no status is sent.
        if (!Running()) {
            Send(kStatus, 0);
            return 0;
        }
        if (mode_ == 0 || index_ < 0) return 0;
        const float t = static_cast<float>(server_.CurrentTime(index_));
        channelTime_ = t;
        const float period = mode_ == 1 ? 1.0f : 0.1f;
        // Only the reference point moves here, with no poll. If lastPoll_ was 120 and the channel
        // now reads 3.4, the status is 1 and in the one-second mode the next poll waits for 4.4.
        if (t < lastPoll_) {  // the channel's time went back: a restarted server
            Send(kStatus, 1);
            lastPoll_ = t;
            accumulated_ = 0.0f;
        } else if (t - lastPoll_ >= period) {
            // Rounding to the grid of the period keeps late ticks from adding up: in the
            // one-second mode a poll at 12.7 is booked as 12, so the next is due from 13.0 and not
            // 13.7. In the other mode 3.42 becomes 3.4.
            lastPoll_ = mode_ == 1 ? std::trunc(t) : std::floor(std::fabs(t) * 10.0f + 0.5f) / 10.0f;
            // Has to precede Poll, which sends channelTime_ as it stands.
            channelTime_ = lastPoll_;
            Poll();
            accumulated_ = 0.0f;
            Send(kStatus, 1);
        } else {
            // Counts ticks on which the channel advanced by less than a period. In the one-second
            // mode with the default timeout of 5, the fifth such tick in a row sends 0, and so
            // does each one after it until a poll resets the sum.
            accumulated_ += period;
            if (accumulated_ >= timeout_) Send(kStatus, 0);
        }
        return 0;
    }

    // A window that goes without a close leaves the tick lists too.
    LRESULT OnDestroyMessage(WPARAM, LPARAM) {
        SecondTicks().remove(handle());
        ServerTicks().remove(handle());
        return 0;
    }

    LRESULT OnThreadTick(WPARAM window, LPARAM) {
        if (window != handle()) return 0;
        // Runs for every channel of the list, not just the watched one, in edit mode as well as in
        // a run, and sends nothing to the pins.
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) server_.NumFileUsed(static_cast<int>(i));
        return 0;
    }

    // Also passed to the server as its channel number, so the channel list and the server must
    // number the channels alike.
    int index_ = -1;  // the watched channel in the channel list; -1 none
    std::string name_;
    float workingTime_ = 0.0f, channelTime_ = 0.0f;
    // Index into kModes: 0 on request, 1 every second, 2 every tenth of a second.
    std::int32_t mode_ = 0;
    float timeout_ = 5.0f;
    // The channel time booked for the last poll, and the time added up since the channel last
    // advanced by a full period.
    float lastPoll_ = 0.0f, accumulated_ = 0.0f;
    CDSRV server_;
};

ORV_BEGIN_MESSAGE_MAP(CORVChanActivityCtrl, CLogicBlock)
ORV_ON_MESSAGE(WM_ORV_TICK, &CORVChanActivityCtrl::OnTick)
ORV_ON_MESSAGE(WM_ORV_THREAD_TICK, &CORVChanActivityCtrl::OnThreadTick)
ORV_ON_MESSAGE(orv::win::WM_DESTROY, &CORVChanActivityCtrl::OnDestroyMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVChanActivityCtrl, CLogicBlock)
ORV_ON(kChannel, OnChannel)
ORV_ON(kSync, OnSync)
ORV_DISP_PROPERTY_EX(1, "WorkingTime", GetWorkingTime, SetWorkingTime)
ORV_DISP_PROPERTY_EX(2, "ChannelTime", GetChannelTime, SetChannelTime)
ORV_PROP_EX(3, "SynchroType", GetSynchroType, SetSynchroType, mode_, "Тип выдачи информации", .since = 0x10001)
ORV_PROP(4, "Timeout", timeout_, "Таймаут", .since = 0x10002)
ORV_DISP_METHOD(5, "Synchro", Synchro)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVChanActivityCtrl)
