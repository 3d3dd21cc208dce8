// The channel writer: records channels of the data server through the Unit
// program "writer". It chooses the channels (the channel list, empty for all,
// less those whose names hold an excluded word), sends the choice with the
// duration, the preamble and the endless flag as numbered parameters, and
// starts and stops the recording on its input, at run start (after an
// optional delay in soft-timer ticks) and on the program's requests.
//
//   3  -n for each channel left out, then n for each recorded one
//   1  preamble     2  duration     5  endless
//   255 start       127 stop        6  after the program asked for the set again
//
// The program answers with results: index 1 with value 0 when a recording has
// ended, with value -1 when it failed (the code says why; the component writes
// it to the event log and the run goes on); index 2 with value 0 asks for the
// whole set again.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/dsrv.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/ticks.h"
#include "framework/unit.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kSwitch{{.id = 1,
                                       .name = "Вкл\\выкл",
                                       .comment = "Включение и выключение записи сигналов",
                                       .y = 2.0f / 3,
                                       .type = IN_BOOL,
                                       .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannels{{.id = 2,
                                               .name = "Каналы",
                                               .comment = "Список записываемых каналов",
                                               .y = 1.0f / 3,
                                               .type = IN_POLYSIGNAL,
                                               .value = VALUE_INT}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSwitch, &kChannels};

constexpr std::uint32_t kVersion = 0x30001;
constexpr orv::kit::Shape kShape{.displayName = "Запись каналов",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 52,
                                 .version = kVersion,
                                 .serverClient = true,
                                 .layout = kPins};

// The program's parameters.
constexpr int kParamChannel = 3;
constexpr int kParamPreamble = 1;
constexpr int kParamDuration = 2;
constexpr int kParamEndless = 5;
constexpr int kParamResent = 6;
// The program's results.
constexpr int kResultEnded = 1;
constexpr int kResultAskSet = 2;

// The data server's state is looked at once a second.
constexpr std::uintptr_t kServerTimer = 1;
constexpr unsigned kServerTimerMs = 1000;
constexpr unsigned kSoftTimerMs = 1000;

// Why the program could not record, by its code.
std::string FailureText(std::int32_t code) {
    switch (code) {
        case 1: return "папка сигналов (DirSignal) недоступна для записи";
        case 2: return "не удалось создать файлы записи";
        case 3: return "ошибка записи в файл";
        case 4: return "не выбран ни один канал";
        case 5: return "нет связи с сервером данных";
        default: return "код " + std::to_string(code);
    }
}

}  // namespace

class CORVWriterCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    CORVWriterCtrl() : COrvBasicOle(kShape), m_params([this] { SendFields(); }) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- property notifications ---------------------------------------------------------
    void ParamsChanged() {
        if (Running()) SendWriterParams();
    }
    void ChannelListChanged() {
        if (!Running()) return;
        BuildChannelSelection();
        SendWriterParams();
    }
    void UnitVisibleChanged() {
        if (Running()) m_params.SetRunMode(static_cast<std::int16_t>(m_unitVisible ? 1 : 0));
    }

    // ---- pins -----------------------------------------------------------------------------
    void OnSwitch(float v) {
        if (!Running()) return;
        m_active = v != 0.0f;
        if (m_active) {
            BuildChannelSelection();
            SendWriterParams();
            m_params.Param(UNIT_PARAM_START, 0.0);
        } else {
            m_params.Param(UNIT_PARAM_STOP, 0.0);
        }
    }
    void OnChannels(const std::string& list) {
        m_channelList = list;
        BuildChannelSelection();
        if (Running()) SendWriterParams();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (!wParam) {
            m_params.Param(UNIT_PARAM_STOP, 0.0);
            m_params.StopProgram();
            m_startPending = false;
            return 0;
        }
        if (!m_params.StartProgram()) return 0;
        if (m_active) {
            m_ticks = 0;
            m_startPending = true;
        }
        if (m_reactionTime == 0) SendWriterParams();
        m_params.SetRunMode(static_cast<std::int16_t>(m_unitVisible ? 1 : 0));
        return 0;
    }

    // Persisted and published.
    std::string m_channelList;
    float m_duration = 100.0f;
    float m_preamble = 0.0f;
    std::int32_t m_recordType = 0;
    // Published; the project file holds them through the host.
    std::string m_excludeList;
    bool m_endless = false;
    bool m_unitVisible = false;
    std::int32_t m_reactionTime = 0;
    bool m_active = false;

    // What the last selection chose: 1-based data-server channel numbers.
    std::vector<int> m_recorded, m_skipped;

protected:
    int OnCreateBlock() override {
        CreateServerControl(m_server, this);
        orv::win::SetTimer(handle(), kServerTimer, kServerTimerMs);
        m_params.m_programName = "writer";
        m_params.m_pParent = this;
        m_params.SetResultHandler([this](int) { OnUnitResult(); });
        AddSoftTimer(moduleState(), handle(), kSoftTimerMs);
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        RemoveSoftTimer(moduleState(), handle());
        orv::win::KillTimer(handle(), kServerTimer);
        m_params.StopProgram();
        if (m_server.GetSafeHwnd()) m_server.Disconnect();
        m_server.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    // The set: the channels left out and recorded, then the recording's settings.
    void SendFields() {
        for (int n : m_skipped) m_params.Param(kParamChannel, -n);
        for (int n : m_recorded) m_params.Param(kParamChannel, n);
        m_params.Param(kParamPreamble, m_preamble);
        m_params.Param(kParamDuration, m_duration);
        m_params.Param(kParamEndless, m_endless ? 1.0 : 0.0);
    }

    void SendWriterParams() { m_params.SendParams(); }

    // Which channels of the data server are recorded: those the channel list
    // names (every channel when it is empty) whose names hold no excluded
    // word; every other channel is left out. A name the server lacks is in
    // neither list.
    void BuildChannelSelection() {
        std::vector<std::string> words;
        for (std::size_t at = 0; at < m_excludeList.size();) {
            std::size_t end = m_excludeList.find(';', at);
            if (end == std::string::npos) end = m_excludeList.size();
            if (end > at) words.push_back(m_excludeList.substr(at, end - at));
            at = end + 1;
        }
        ParseChannelNames(m_channelList, 0);
        m_recorded.clear();
        m_skipped.clear();
        const int count = m_server.GetSafeHwnd() ? std::max(0, m_server.QuanChannel()) : 0;
        std::vector<std::string> names(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) names[static_cast<std::size_t>(i)] = m_server.ChannelName(i);
        std::vector<std::string> wanted;
        if (m_channelList.empty())
            wanted = names;
        else
            for (const auto& c : m_tempChannels) wanted.push_back(c.name);
        for (int i = 0; i < count; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            const bool listed = std::find(wanted.begin(), wanted.end(), name) != wanted.end();
            const bool excluded = std::any_of(words.begin(), words.end(),
                                              [&](const std::string& w) { return name.find(w) != std::string::npos; });
            (listed && !excluded ? m_recorded : m_skipped).push_back(i + 1);
        }
    }

    void OnUnitResult() {
        std::int32_t code = 0, index = -1;
        float value = 0;
        m_params.GetResult(&code, &value, &index, 1);
        if (index < 0 || m_startPending) return;
        if (index == kResultEnded && value == 0.0f) {
            m_active = false;
            SetModifiedFlag();
        } else if (index == kResultEnded && value < 0.0f) {
            m_active = false;
            SetModifiedFlag();
            orv::eventlog::reportEvent({orv::eventlog::kSourceOrv, orv::eventlog::EVENTLOG_ERROR_TYPE, 0,
                                        orv::eventlog::kEventIdOrv,
                                        {sHelpString + ": запись каналов не выполнена: " + FailureText(code)}});
        } else if (index == kResultAskSet && value == 0.0f) {
            BuildChannelSelection();
            SendWriterParams();
            m_params.Param(kParamResent, 0.0);
        }
    }

    // About once a second: the delayed start counts down.
    LRESULT OnSoftTimer(WPARAM, LPARAM) {
        if (!Running() || !m_startPending) return 0;
        if (++m_ticks < m_reactionTime) return 0;
        m_startPending = false;
        BuildChannelSelection();
        SendWriterParams();
        m_params.Param(UNIT_PARAM_START, 0.0);
        return 0;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kServerTimer && m_server.GetSafeHwnd()) m_server.NumFileUsed(0);
        return COrvBasicOle::OnTimer(id, lParam);
    }

    CParamSet m_params;
    CDSRV m_server;
    bool m_startPending = false;
    std::int32_t m_ticks = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVWriterCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SOFT_TIMER, &CORVWriterCtrl::OnSoftTimer)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVWriterCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVWriterCtrl, COrvBasicOle)
ORV_ON(kSwitch, OnSwitch)
ORV_ON(kChannels, OnChannels)
ORV_PROP_NOTIFY(2, "ChannelList", m_channelList, "Список записываемых каналов", ChannelListChanged,
                .since = 0x30000)
ORV_PROP_NOTIFY(1, "Duration", m_duration, "Длительность записи", ParamsChanged, .since = 0x30000)
ORV_KEPT(m_recordType, "Тип записи", .since = 0x30000)
ORV_PROP_NOTIFY(9, "Preamble", m_preamble, "Длительность преамбулы", ParamsChanged, .since = kVersion)
ORV_DISP_MEMBER(4, "ExcludeList", m_excludeList, nullptr)
ORV_DISP_MEMBER(5, "Infinite", m_endless, &CORVWriterCtrl::ParamsChanged)
ORV_DISP_MEMBER(6, "UnitVisible", m_unitVisible, &CORVWriterCtrl::UnitVisibleChanged)
ORV_DISP_MEMBER(7, "ReactionTime", m_reactionTime, nullptr)
ORV_DISP_MEMBER(8, "Activate", m_active, nullptr)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVWriterCtrl)
