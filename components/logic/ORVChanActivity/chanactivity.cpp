// Channel activity polling: watches one data-server channel named by the
// channel list on its first input and puts the channel's parameters on its
// outputs, on a pulse or once a tick; a status output tells whether the
// channel's time still advances.
#include <cmath>

#include "components/logic/common/textconv.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

// The library's tick threads, shared by all its instances: a pass every
// second and a pass every 20 ms.
orv::ticks::TickThread& SecondTicks() {
    static orv::ticks::TickThread ticks(WM_ORV_TICK, 1000);
    return ticks;
}
orv::ticks::TickThread& ServerTicks() {
    static orv::ticks::TickThread ticks(WM_ORV_THREAD_TICK, 20);
    return ticks;
}

}  // namespace

class CORVChanActivityCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            workingTime_ = channelTime_ = 0.0f;
            ParseChannelNames(text, 0);
            if (m_tempChannels.empty()) {
                index_ = -1;
                name_.clear();
            } else {
                for (std::size_t i = 0; i < m_inChannels.size(); ++i)
                    if (m_inChannels[i].name == m_tempChannels.front().name) {
                        index_ = static_cast<int>(i);
                        name_ = m_inChannels[i].name;
                    }
            }
        }
        if (pinId == 2 && AsInt(value, valueType, text) == 1 && mode_ == 0) Poll();
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        workingTime_ = channelTime_ = lastPoll_ = accumulated_ = 0.0f;
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        constexpr std::uint32_t kVersion = 0x30000;
        ExchangeBaseProperties(px, kVersion);
        if (textconv::VersionReaches(kVersion, px, 0x10001)) px->Exchange("Тип выдачи информации", mode_, 0);
        if (textconv::VersionReaches(kVersion, px, 0x10002)) px->Exchange("Таймаут", timeout_, 5.0f);
        if (mode_ < 0 || mode_ > 2) mode_ = 2;
        m_basePersist = false;
        SetModifiedFlag();
    }

    float GetWorkingTime() { return workingTime_; }
    void SetWorkingTime(float) { SetModifiedFlag(); }
    float GetChannelTime() { return channelTime_; }
    void SetChannelTime(float) { SetModifiedFlag(); }
    std::string GetSynchroType() { return kModes[mode_]; }
    void SetSynchroType(const std::string& v) {
        mode_ = v == kModes[0] ? 0 : v == kModes[1] ? 1 : 2;
        InvalidateControl();
        SetModifiedFlag();
    }
    float GetTimeout() { return timeout_; }
    void SetTimeout(float v) {
        timeout_ = v;
        SetModifiedFlag();
    }
    void Synchro() {
        if (Running()) Poll();
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        server_.Disconnect();
        SecondTicks().remove(handle());
        ServerTicks().remove(handle());
        COrvBasicOle::OnClose(saveOption);
    }

private:
    static constexpr const char* kModes[3] = {"По запросу", "Авто (1 с)", "Авто (0.1 с)"};

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        EnableServerConnection();
        if (CreateBlock(lParam, "Опрос параметров канала", true, true, false, true, 180, 196) == -1) return -1;
        AddContactPin(1, "Канал", "Измерительный канал", 0.0f, 0.3333f, PIN_INPUT, IN_POLYSIGNAL, VALUE_INT, false,
                      false);
        AddContactPin(2, "Импульс", "Синхронизация", 0.0f, 0.6667f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        struct Out {
            const char* name;
            const char* comment;
            int pinType, valueType;
        };
        const Out outs[] = {
            {"T общее", "Общее время", OUT_SIGNAL, VALUE_FLOAT},
            {"T канала", "Время канала", OUT_SIGNAL, VALUE_FLOAT},
            {"Частота", "Частота дискретизации по каналу", OUT_SIGNAL, VALUE_FLOAT},
            {"Ед. измер.", "Единица измерения канала", OUT_STRING, VALUE_TEXT},
            {"Макс. ур.", "Максимально допустимый уровень по каналу", OUT_SIGNAL, VALUE_FLOAT},
            {"Мин. ур.", "Минимально допустимый уровень по каналу", OUT_SIGNAL, VALUE_FLOAT},
            {"Опора", "Значение опоры для расчета уровней в децибелах для канала", OUT_SIGNAL, VALUE_FLOAT},
            {"Смещ.", "Смещение постоянной составляющей в канале", OUT_SIGNAL, VALUE_FLOAT},
            {"Файл",
             "Имя файла, в котором может храниться пользовательская информация о канале, например, частотно-зависимые "
             "поправки АЧХ тракта",
             OUT_STRING, VALUE_TEXT},
            {"Чувствит.", "Чувствительность преобразования канала", OUT_SIGNAL, VALUE_FLOAT},
            {"Статус", "Работает ли канал", OUT_BOOL, VALUE_INT},
        };
        const float ys[] = {0.0833f, 0.1667f, 0.25f, 0.3333f, 0.4167f, 0.5f, 0.5833f, 0.6667f, 0.75f, 0.8333f, 0.9167f};
        for (int i = 0; i < 11; ++i)
            AddContactPin(3 + i, outs[i].name, outs[i].comment, 1.0f, ys[i], PIN_OUTPUT, outs[i].pinType,
                          outs[i].valueType, true, true);
        AddPropertyManagerPin();
        CreateServerControl(server_, this);
        SecondTicks().add(handle());
        ServerTicks().add(handle());
        return 0;
    }

    // Reads the watched channel's parameters and sends them.
    void Poll() {
        if (index_ < 0 || index_ >= server_.QuanChannel()) return;
        if (mode_ == 0) channelTime_ = static_cast<float>(server_.CurrentTime(index_));
        workingTime_ = static_cast<float>(server_.TotalTime());
        const float frequency = server_.Frequency(index_);
        const std::string units = server_.ChannelUnits(index_);
        const float maxLevel = server_.MaxLevel(index_), minLevel = server_.MinLevel(index_);
        const float reference = server_.Reference(index_), offset = server_.DCOffset(index_);
        const std::string file = server_.ChannelFile(index_);
        const float sensitivity = server_.Sensitivity(index_);
        SendFloat(3, workingTime_);
        SendFloat(4, channelTime_);
        SendFloat(5, frequency);
        SendValueToLinks(6, units + sHelpString, 0, VALUE_TEXT);
        SendFloat(7, maxLevel);
        SendFloat(8, minLevel);
        SendFloat(9, reference);
        SendFloat(10, offset);
        SendValueToLinks(11, file + sHelpString, 0, VALUE_TEXT);
        SendFloat(12, sensitivity);
    }

    LRESULT OnTick(WPARAM window, LPARAM) {
        if (window != handle()) return 0;
        if (!Running()) {
            SendInt(13, 0);
            return 0;
        }
        if (mode_ == 0 || index_ < 0) return 0;
        const float t = static_cast<float>(server_.CurrentTime(index_));
        channelTime_ = t;
        const float period = mode_ == 1 ? 1.0f : 0.1f;
        if (t < lastPoll_) {  // the channel's time went back: a restarted server
            SendInt(13, 1);
            lastPoll_ = t;
            accumulated_ = 0.0f;
        } else if (t - lastPoll_ >= period) {
            lastPoll_ = mode_ == 1 ? std::trunc(t) : std::floor(std::fabs(t) * 10.0f + 0.5f) / 10.0f;
            channelTime_ = lastPoll_;
            Poll();
            accumulated_ = 0.0f;
            SendInt(13, 1);
        } else {
            accumulated_ += period;
            if (accumulated_ >= timeout_) SendInt(13, 0);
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
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) server_.NumFileUsed(static_cast<int>(i));
        return 0;
    }

    int index_ = -1;  // the watched channel in the channel list; -1 none
    std::string name_;
    float workingTime_ = 0.0f, channelTime_ = 0.0f;
    std::int32_t mode_ = 0;
    float timeout_ = 5.0f;
    float lastPoll_ = 0.0f, accumulated_ = 0.0f;
    CDSRV server_;
};

ORV_BEGIN_MESSAGE_MAP(CORVChanActivityCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVChanActivityCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_TICK, &CORVChanActivityCtrl::OnTick)
ORV_ON_MESSAGE(WM_ORV_THREAD_TICK, &CORVChanActivityCtrl::OnThreadTick)
ORV_ON_MESSAGE(orv::win::WM_DESTROY, &CORVChanActivityCtrl::OnDestroyMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVChanActivityCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "WorkingTime", GetWorkingTime, SetWorkingTime)
ORV_DISP_PROPERTY_EX(2, "ChannelTime", GetChannelTime, SetChannelTime)
ORV_DISP_PROPERTY_EX(3, "SynchroType", GetSynchroType, SetSynchroType)
ORV_DISP_PROPERTY_EX(4, "Timeout", GetTimeout, SetTimeout)
ORV_DISP_METHOD(5, "Synchro", Synchro)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVChanActivityCtrl)
