// The synchroniser: a Schmitt trigger on one data-server channel. Whenever
// the signal leaves the band around a level (upwards, downwards or both, on
// its magnitude if asked) it sends a pulse and the moment of the crossing,
// placed inside the block read, in the data server's time; a dead time after
// a pulse may swallow the crossings that follow.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/detectors/common/detector.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kChannel{{.id = 1, .name = "Канал", .comment = "Имя канала", .y = 0.2f,
                                              .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kLevel{{.id = 2, .name = "Ц.полосы", .comment = "Центральное значение полосы",
                                      .y = 0.4f}};
constexpr orv::kit::In<float> kWidth{{.id = 3, .name = "Ш.полосы", .comment = "Ширина полосы", .y = 0.6f}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 4, .name = "Вкл/выкл", .comment = "Включение синхронизатора",
                                             .y = 0.8f, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kSynchro{{.id = 5, .name = "Синхро", .comment = "Импульс синхронизации",
                                                .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kTime{{.id = 6, .name = "Время", .comment = "Время импульса синхронизации, с",
                                      .y = 2.0f / 3, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kLevel, &kWidth, &kOnOff, &kSynchro, &kTime};
constexpr orv::kit::Shape kShape{.displayName = "Синхронизатор",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 80,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};
constexpr int kServerId = 1701;
constexpr std::uintptr_t kDeadTimeTimer = 1;
// The most samples one pass reads; a longer gap is cut to its newest part in BlockPass.
constexpr int kMostSamples = 500000;
// The position in this list is the value of front_. It differs from the number a pulse carries,
// which is 1 for upwards and 0 for downwards.
const char* const kFronts[] = {"Восходящий", "Нисходящий", "Оба"};

}  // namespace

// Each tick of the server leads through OnServerTick to BlockPass, which reads the samples between
// previous_ and the server's current time, moves state_ and sends through Pulse. Whatever switches
// the trigger on during a run calls RestartClock, so the time spent switched off is not read
// afterwards.
class COrvSynchroCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvSynchroCtrl() : CDetectorBase(kShape, kServerId) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        // In design mode the tick only asks the server after the channel: it comes with the run.
        RegisterTickWindowWhileRunning(moduleState(), handle(), Running());
        return 0;
    }

    // ---- properties -------------------------------------------------------------------------
    std::string GetFrontType() { return kFronts[std::clamp(front_, 0, 2)]; }
    void SetFrontType(const std::string& text) {
        // A text that matches neither of the first two names selects both fronts.
        front_ = text == kFronts[0] ? 0 : text == kFronts[1] ? 1 : 2;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetActive() { return orv::com::toVariantBool(active_ != 0); }
    void SetActive(orv::com::VariantBool on) {
        active_ = orv::com::fromVariantBool(on) ? 1 : 0;
        // Without the restart the first pass would reach back to the moment the trigger was last
        // on and send pulses for crossings from the pause.
        if (active_ && Running()) RestartClock();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetModule() { return orv::com::toVariantBool(module_ != 0); }
    void SetModule(orv::com::VariantBool on) {
        module_ = orv::com::fromVariantBool(on) ? 1 : 0;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetUnsensetivity() { return orv::com::toVariantBool(deadTimeOn_ != 0); }
    void SetUnsensetivity(orv::com::VariantBool on) {
        deadTimeOn_ = orv::com::fromVariantBool(on) ? 1 : 0;
        SetModifiedFlag();
    }

    // A pulse on demand, in any mode, at the channel's current time.
    void SynchroImpulse() { Pulse(1, m_server.CurrentTime(channel_)); }

    // ---- pins and modes -------------------------------------------------------------------------
    void OnChannel(const std::string& text) { BindName(text); }
    void OnLevel(float v) { level_ = v; }
    // The pin carries the whole width of the band.
    void OnWidth(float v) { width_ = v * 0.5f; }
    void OnOnOff(std::int32_t on) {
        if (on != active_) active_ = on;
        // Any non-zero value restarts the clock, even when the trigger is already on: samples not
        // yet read are passed over and the state is taken anew from the next block.
        if (Running() && on != 0) RestartClock();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        TickWhileRunning(moduleState(), handle(), Running());
        if (Running() && active_) RestartClock();
        // Done on entering and on leaving a run, so a dead time from one run cannot mute the start
        // of the next.
        EndDeadTime();
        return r;
    }

    LRESULT OnRemoveLink(WPARAM peer, LPARAM pin) override {
        const LRESULT r = COrvBasicOle::OnRemoveLink(peer, pin);
        // With no link left on the pin nothing could switch the trigger on again from there, so it
        // returns to on. While another link remains, the state is kept.
        if (!Linked(kOnOff)) active_ = 1;
        return r;
    }

    float level_ = 0.0f;
    // Half of the band: its edges are level_ - width_ and level_ + width_, here -0.05 and 0.05.
    // The pin's value is halved on the way in, while the LevelWidth property holds this half
    // itself.
    float width_ = 0.05f;
    std::int32_t front_ = 0;
    std::int32_t active_ = 1;
    std::int32_t module_ = 0;
    std::int32_t deadTimeOn_ = 0;
    // In seconds; StartDeadTime turns it into milliseconds.
    float deadTime_ = 0.0f;
    std::int32_t decade_ = 0;

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The timer and the tick registration both go by the window handle, so they are ended
        // before the base closes the block.
        EndDeadTime();
        UnregisterTickWindow(moduleState(), handle());
        CDetectorBase::OnClose(saveOption);
    }
    void OnDraw(QPainter&) override {}

private:
    // The channel is the list's entry of the first name's identifier (the
    // last such entry); an unknown name keeps the channel, no name clears it.
    void BindName(const std::string& text) {
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty()) {
            // Just the name is cleared and channel_ keeps its position; the empty name is what
            // makes OnServerTick skip the pass.
            channelName_.clear();
            return;
        }
        int index = 0;
        bool found = false;
        FindChannelIdByName(m_tempChannels.front().name, index, &found);
        if (!found) return;
        const int id = m_inChannels[std::size_t(index)].channelId;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            if (m_inChannels[i].channelId == id) {
                // The position in the list and not the identifier: the calls to m_server and the
                // lookup in BlockPass both take this index.
                channel_ = static_cast<int>(i);
                channelName_ = m_inChannels[i].name;
            }
    }

    void RestartClock() {
        // Makes the next block set state_ from its first sample, since the state from before the
        // gap says nothing about the signal now.
        firstBlock_ = true;
        previous_ = m_server.CurrentTime(channel_);
    }

    LRESULT OnServerTick(WPARAM window, LPARAM) {
        // The message names the window it is meant for; a tick for another one is ignored.
        if (window != handle()) return 0;
        if (m_server.GetSafeHwnd()) m_server.NumFileUsed(channel_);
        if (Running() && active_ && !channelName_.empty()) BlockPass();
        return 0;
    }

    // The samples that arrived since the last pass, through the trigger.
    void BlockPass() {
        const double now = m_server.CurrentTime(channel_);
        // The clock went back (the server started again): start from now and
        // read nothing this time, rather than the whole buffer since 0.
        if (now < previous_) {
            previous_ = now;
            return;
        }
        if (channel_ < 0 || static_cast<std::size_t>(channel_) >= m_inChannels.size()) {
            previous_ = now;
            return;
        }
        const int decade = std::clamp(decade_, 0, 4);
        // Each decade divides the rate by ten: a channel of 1000 samples a second at decade 2 is
        // read at 10.
        const double rate = m_inChannels[std::size_t(channel_)].value1 / std::pow(10.0, decade);
        const double wanted = (now - previous_) * rate;
        // A rate of 0 ends here, and the negated form catches a NaN as well, before the conversion
        // to int.
        if (!(wanted >= 1.0)) {
            previous_ = now;
            return;
        }
        // The limit is applied while the number is still a double, so the conversion cannot
        // overflow. A fraction is cut off: 250.7 gives 250 samples.
        const int n = static_cast<int>(std::min(wanted, double(kMostSamples)));
        block_.assign(std::size_t(n), 0.0f);
        // A result other than 0 drops the block; previous_ still moves on, so the same stretch is
        // not asked for again.
        if (m_server.GetData(channel_, decade, now, n, block_.data()) != 0) {
            previous_ = now;
            return;
        }
        // More than one read holds: its newest samples, timed where they lie.
        const double from = wanted > double(kMostSamples) ? now - n / rate : previous_;
        if (firstBlock_) {
            const float first = module_ ? std::fabs(block_[0]) : block_[0];
            // A signal that is already above the band starts as 1 and gives no pulse for it; one
            // inside or below the band starts as 0.
            state_ = level_ + width_ < first ? 1 : 0;
            firstBlock_ = false;
        }
        for (int i = 0; i < n; ++i) {
            const float w = module_ ? std::fabs(block_[std::size_t(i)]) : block_[std::size_t(i)];
            int front = -1;
            // The two edges give the hysteresis. With level 1 and half width 0.5 the state rises
            // above 1.5 and falls below 0.5; a sample of 1.2 changes nothing, so noise inside the
            // band sends no pulses.
            if (state_ == 1 && level_ - width_ > w) {
                state_ = 0;
                front = 0;
            } else if (state_ == 0 && level_ + width_ < w) {
                state_ = 1;
                front = 1;
            }
            if (front < 0) continue;
            // Spreads the samples evenly over the stretch: from 10, now 12 and n 200 put sample 50
            // at 10.5. The product with the double comes first, so i / n is not an integer
            // division.
            const double t = from + (now - from) * i / n;
            lastCrossing_ = t;
            const bool wanted = front == 1 ? (front_ == 0 || front_ == 2) : (front_ == 1 || front_ == 2);
            // state_ has already changed by now, so a crossing that is unwanted or falls in the
            // dead time still counts as the side from which the next one is judged.
            if (!wanted || (deadTimeOn_ && inDeadTime_)) continue;
            Pulse(front, t);
            if (deadTimeOn_) StartDeadTime();
        }
        // clear keeps the vector's capacity, so the next pass of similar length needs no new
        // memory.
        block_.clear();
        previous_ = now;
    }

    void Pulse(int front, double t) {
        // The pulse goes out before its time, so a receiver of both gets the front first. It is 1
        // for upwards and 0 for downwards; SynchroImpulse sends 1.
        Send(kSynchro, front);
        Send(kTime, static_cast<float>(t));
    }

    // The dead time runs on a one-shot window timer.
    void StartDeadTime() {
        inDeadTime_ = true;
        // 0.25 s gives 250 ms; a negative time becomes 0 and the longest is 86400000 ms, one day,
        // which fits the unsigned argument.
        const double ms = std::clamp(static_cast<double>(deadTime_) * 1000.0, 0.0, 86400000.0);
        orv::win::SetTimer(handle(), kDeadTimeTimer, static_cast<unsigned>(ms));
    }
    void EndDeadTime() {
        inDeadTime_ = false;
        // Killing the timer is what makes it one-shot, as it would otherwise go on firing.
        orv::win::KillTimer(handle(), kDeadTimeTimer);
    }
    LRESULT OnDeadTimeTimer(WPARAM id, LPARAM lParam) {
        if (id == kDeadTimeTimer) {
            EndDeadTime();
            return 0;
        }
        // This handler receives all timer messages of the window, so those with another identifier
        // have to be passed on to the base.
        return OnTimer(id, lParam);
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        // An empty result leaves the decade as it was; the message is answered with 1 in both
        // cases.
        if (const auto chosen = ChooseDecade(m_server.Frequency(channel_), decade_)) decade_ = *chosen;
        return 1;
    }

    int channel_ = 0;
    std::string channelName_;
    // The side the signal was last on: 1 after rising above the band, 0 after falling below it.
    // Inside the band it keeps its value.
    int state_ = 0;
    bool firstBlock_ = true;
    // The server time up to which the signal has been dealt with. Every way out of BlockPass sets
    // it to now, so no stretch is read twice.
    double previous_ = 0.0;
    double lastCrossing_ = 0.0;
    bool inDeadTime_ = false;
    std::vector<float> block_;
};

ORV_BEGIN_MESSAGE_MAP(COrvSynchroCtrl, CDetectorBase)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvSynchroCtrl::OnEditSettings)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvSynchroCtrl::OnServerTick)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvSynchroCtrl::OnDeadTimeTimer)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvSynchroCtrl, CDetectorBase)
ORV_ON(kChannel, OnChannel)
ORV_ON(kLevel, OnLevel)
ORV_ON(kWidth, OnWidth)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_METHOD(1, "SynchroImpulse", SynchroImpulse)
ORV_PROP(2, "Level", level_, "Центральное значение полосы", .since = 0x10000)
ORV_PROP(3, "LevelWidth", width_, "Ширина полосы", .since = 0x10000)
ORV_PROP_EX(4, "FrontType", GetFrontType, SetFrontType, front_, "Тип фронта", .since = 0x10000)
ORV_PROP_EX(5, "Active", GetActive, SetActive, active_, "Состояние", .since = 0x10000)
ORV_PROP_EX(6, "Module", GetModule, SetModule, module_, "Обработка данных по модулю", .since = 0x10001)
ORV_PROP_EX(7, "Unsensetivity", GetUnsensetivity, SetUnsensetivity, deadTimeOn_,
                "Отсутствие чувствительности в течение определенного времени после срабатывания", .since = 0x10001)
ORV_PROP(8, "UnsensetivityTime", deadTime_, "Время нечувствительности после срабатывания",
             .since = 0x10001)
ORV_KEPT(decade_, "Декада", .since = 0x10002)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSynchroCtrl)
