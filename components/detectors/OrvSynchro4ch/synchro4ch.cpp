// The four-channel synchroniser: every block of new samples of four
// data-server channels gives, for each channel, the moment its running sum
// of ten samples first reaches a level.
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "components/detectors/common/detector.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

// The text that arrives here holds the names ParseChannelNames splits; Resolve then looks them up
// in the server's channel list.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Имя канала", .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kLevel{{.id = 2, .name = "Ц.полосы", .comment = "Центральное значение полосы",
                                      .y = 0.4f}};
constexpr orv::kit::In<float> kWidth{{.id = 3, .name = "Ш.полосы", .comment = "Ширина полосы", .y = 0.6f}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 4, .name = "Вкл/выкл", .comment = "Включение компаратора",
                                             .y = 0.8f}};
constexpr orv::kit::Out<std::int32_t> kPulse{{.id = 5, .name = "Импульс",
                                              .comment = "На выходе получаем импульс\nДа - больше.\nНет - меньше.",
                                              .y = 0.125f, .multiLink = true, .hostMark = true}};
// The moment each of the four channels reached the level.
constexpr orv::kit::Pin TimePin(int id, float y) {
    // The four time pins differ only in id and height: channel k sits at y = 0.25 + 0.125 * k, so
    // k = 3 gives 0.625.
    return {.id = id, .name = "Время", .comment = "Время импульса", .y = y, .multiLink = true, .hostMark = true};
}
constexpr orv::kit::Out<float> kTime1{TimePin(6, 0.25f)};
constexpr orv::kit::Out<float> kTime2{TimePin(7, 0.375f)};
constexpr orv::kit::Out<float> kTime3{TimePin(8, 0.5f)};
constexpr orv::kit::Out<float> kTime4{TimePin(9, 0.625f)};
// BlockPass indexes this table with the channel's slot number, so it needs kChannels entries in
// the order of channel_.
constexpr const orv::kit::Out<float>* kTimes[] = {&kTime1, &kTime2, &kTime3, &kTime4};
constexpr orv::kit::Out<orv::kit::Floats> kData{
    {.id = 10, .name = "Данные", .comment = "Массив данных", .y = 0.75f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataTime{
    {.id = 11, .name = "t данных", .comment = "Размерность", .y = 0.875f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kLevel, &kWidth, &kOnOff, &kPulse, &kTime1,
                                                &kTime2,   &kTime3, &kTime4, &kData,  &kDataTime};
constexpr orv::kit::Shape kShape{.displayName = "Синхронизатор 4-х канальный",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 132,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};
constexpr int kServerId = 1701;
// One window carries three timers, told apart by id in OnTimerMessage: finding the channels, the
// 20 ms server notice and the block passes.
constexpr std::uintptr_t kResolveTimer = 1, kStateTimer = 2, kBlockTimer = 3;
constexpr int kChannels = 4;
// Upper bound of one pass and the fixed size of the buffers; at 1000 Hz it spans 500 seconds.
constexpr int kMostSamples = 500000;
constexpr int kSumLength = 10;
constexpr std::int32_t kNoChannelText = 0xFFFF;

}  // namespace

class COrvSynchro4chCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // -1 marks a slot without a channel. The array's own initialiser gives 0, which is a valid
    // index into the channel list, so the fill is needed.
    COrvSynchro4chCtrl() : CDetectorBase(kShape, kServerId) { channel_.fill(-1); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // The state timer starts with the block and runs until OnClose, whether or not the scheme is
    // running.
    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        orv::win::SetTimer(handle(), kStateTimer, 20);
        return 0;
    }

    orv::com::VariantBool GetABSInputData() { return orv::com::toVariantBool(abs_); }
    void SetABSInputData(orv::com::VariantBool on) {
        abs_ = orv::com::fromVariantBool(on);
        SetModifiedFlag();
    }
    orv::com::VariantBool GetJustFirstValue() { return orv::com::toVariantBool(justFirst_); }
    void SetJustFirstValue(orv::com::VariantBool on) {
        justFirst_ = orv::com::fromVariantBool(on);
        SetModifiedFlag();
    }
    std::int32_t GetRequestTime() { return 0; }
    void SetRequestTime(std::int32_t) { SetModifiedFlag(); }

    // Sends a pulse on demand, without testing the level: first the 1, then the present time of
    // the first channel. Nothing goes out while that channel is not found.
    void SynchroImpulse() {
        if (channel_[0] < 0) return;
        Send(kPulse, 1);
        Send(kTime1, static_cast<float>(m_server.CurrentTime(channel_[0])));
    }

    // The value 0xFFFF says "no channel": the channels stay.
    void OnChannel(const std::string& text, const orv::kit::Arrival& a) {
        if (a.value == kNoChannelText) return;
        ParseChannelNames(text, 0);
        // While running, the old indices no longer fit the new names, so they are dropped and the
        // passes halted; Resolve starts them again. When stopped, the names are just stored, and
        // OnRunModeChanged starts the search.
        if (Running()) {
            channel_.fill(-1);
            orv::win::SetTimer(handle(), kResolveTimer, 20);
            orv::win::KillTimer(handle(), kBlockTimer);
        }
    }
    void OnLevel(float v) { level_ = v; }
    // The pin carries the whole width of the band.
    void OnWidth(float v) { width_ = v * 0.5f; }
    void OnOnOff(std::int32_t on) {
        active_ = on;
        // Off stops the passes; on starts them from the channel's present time.
        if (Running()) {
            // Without a first channel there is no clock to start from; Resolve starts the passes
            // later if active_ is still set.
            if (active_ != 0 && channel_[0] >= 0)
                StartPasses(100);
            else
                orv::win::KillTimer(handle(), kBlockTimer);
        }
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Channels found in an earlier run let the passes begin at once with a 200 ms period. When
        // Resolve succeeds it sets the same timer again, now at 100 ms.
        if (Running()) {
            orv::win::SetTimer(handle(), kResolveTimer, 20);
            if (active_ && channel_[0] >= 0) StartPasses(200);
        } else {
            orv::win::KillTimer(handle(), kResolveTimer);
            orv::win::KillTimer(handle(), kBlockTimer);
        }
        return r;
    }

    LRESULT OnRemoveLink(WPARAM peer, LPARAM pin) override {
        const LRESULT r = COrvBasicOle::OnRemoveLink(peer, pin);
        // With no link on the pin, nothing could switch the comparator on again, so it returns to
        // its default of on.
        if (!Linked(kOnOff)) active_ = 1;
        return r;
    }

    float level_ = 0.0f;
    float width_ = 0.05f;
    std::int32_t front_ = 0;
    std::int32_t active_ = 1;
    bool abs_ = false;
    bool justFirst_ = false;

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The timers are stopped before the base closes the block, while handle() still names the
        // window they belong to.
        for (auto id : {kResolveTimer, kStateTimer, kBlockTimer}) orv::win::KillTimer(handle(), id);
        CDetectorBase::OnClose(saveOption);
    }
    void OnDraw(QPainter&) override {}

private:
    void StartPasses(unsigned ms) {
        // Taking the present time as the starting point keeps the samples of an off or stopped
        // period out of the first block.
        previous_ = static_cast<float>(m_server.CurrentTime(channel_[0]));
        orv::win::SetTimer(handle(), kBlockTimer, ms);
    }

    // The names, in their order, against the channel list: each name that is
    // there becomes its channel; once the first one is found the passes start.
    void Resolve() {
        // A search needs both the server's list and the wanted names; with either one empty,
        // repeating it would find nothing.
        if (m_inChannels.empty() || m_tempChannels.empty()) {
            orv::win::KillTimer(handle(), kResolveTimer);
            return;
        }
        // With a list of X, Y, Z and wanted names Z, X, channel_ becomes 2, 0, -1, -1. A name
        // wanted twice fills both slots, a name listed twice gives the later index, and names
        // after the fourth are ignored.
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            for (std::size_t k = 0; k < std::min<std::size_t>(kChannels, m_tempChannels.size()); ++k)
                if (m_inChannels[i].name == m_tempChannels[k].name) channel_[k] = static_cast<int>(i);
        // The first channel supplies the clock and the rate for all the slots, so the timer stays
        // on and the search repeats until that one is found.
        if (channel_[0] < 0) return;
        orv::win::KillTimer(handle(), kResolveTimer);
        if (active_) StartPasses(100);
    }

    void BlockPass() {
        // The index is checked against the list again, since the list may have become shorter
        // after Resolve stored it.
        if (!Running() || channel_[0] < 0 || static_cast<std::size_t>(channel_[0]) >= m_inChannels.size()) return;
        const float now = static_cast<float>(m_server.CurrentTime(channel_[0]));
        // A clock that went back starts again at now, reading nothing of the past.
        if (now < previous_) {
            previous_ = now;
            return;
        }
        // value1 serves as samples per second. The count from the first channel applies to all
        // four: 0.1 s at 1000 Hz asks for 100 samples.
        const double rate = m_inChannels[std::size_t(channel_[0])].value1;
        const double wanted = (static_cast<double>(now) - previous_) * rate;
        previous_ = now;
        // Written as negated comparisons so that a NaN rate also leaves here, before the
        // conversion to int and the division by rate.
        if (!(wanted >= 1.0) || !(rate > 0.0)) return;
        // The limit is applied in double, before the cast, so a long gap cannot overflow the int.
        // The block still ends at now, so the oldest part of such a gap is left out.
        const int n = static_cast<int>(std::min(wanted, double(kMostSamples)));
        // The size is constant, so memory is allocated on the first full pass and reused
        // afterwards.
        for (auto& b : samples_) b.resize(std::size_t(kMostSamples));
        sums_.resize(std::size_t(kMostSamples));
        for (int k = 0; k < kChannels; ++k) {
            if (channel_[std::size_t(k)] < 0) continue;
            float* x = samples_[std::size_t(k)].data();
            // A failed read skips this channel alone; the others are still evaluated.
            if (m_server.GetData(channel_[std::size_t(k)], 0, now, n, x) != 0) continue;
            // The absolute value is taken before summing, so that opposite half-waves add up
            // instead of cancelling.
            if (abs_)
                for (int j = 0; j < n; ++j) x[j] = std::fabs(x[j]);
            // Ten samples from each position on, within the block.
            for (int j = 0; j < n; ++j) {
                // The level is compared with a sum, not a mean: ten samples of 0.5 reach a level
                // of 5. Near the end of the block fewer samples are left, so position n - 3 adds
                // up just three.
                float s = 0.0f;
                for (int m = j; m < std::min(n, j + kSumLength); ++m) s += x[m];
                sums_[std::size_t(j)] = s;
            }
            // The first position that reaches the level ends the search, so a channel sends at
            // most one time per block. Each block is judged by itself, with no memory of the one
            // before.
            for (int j = 0; j < n; ++j)
                if (sums_[std::size_t(j)] >= level_) {
                    // Index n corresponds to now, and earlier positions count back from it: with
                    // now = 10 s, n = 100, j = 40 and 1000 Hz the time sent is 10 - 60 / 1000 =
                    // 9.94 s.
                    Send(*kTimes[k], static_cast<float>(now - (n - j) / rate));
                    break;
                }
        }
    }

    // The ids handled here are passed on to OnTimer as well, so the base sees every tick.
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kResolveTimer) Resolve();
        if (id == kStateTimer && m_server.GetSafeHwnd()) {
            for (int c : channel_)
                if (c >= 0) m_server.NumFileUsed(c);
            m_server.NumFileUsed(0);
        }
        if (id == kBlockTimer) BlockPass();
        return OnTimer(id, lParam);
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) { return 1; }

    // Index into m_inChannels for each wanted name, or -1; slot 0 gates the passes.
    std::array<int, kChannels> channel_{};
    // End of the last block on the first channel's clock, in seconds; the next block starts here.
    float previous_ = 0.0f;
    std::array<std::vector<float>, kChannels> samples_;
    std::vector<float> sums_;
};

ORV_BEGIN_MESSAGE_MAP(COrvSynchro4chCtrl, CDetectorBase)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvSynchro4chCtrl::OnEditSettings)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvSynchro4chCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvSynchro4chCtrl, CDetectorBase)
ORV_ON(kChannel, OnChannel)
ORV_ON(kLevel, OnLevel)
ORV_ON(kWidth, OnWidth)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_METHOD(1, "SynchroImpulse", SynchroImpulse)
ORV_KEPT(level_, "Центральное значение полосы", .since = 0x10000)
ORV_KEPT(width_, "Ширина полосы", .since = 0x10000)
ORV_KEPT(front_, "Тип фронта", .since = 0x10000)
ORV_KEPT(active_, "Состояние", .since = 0x10000)
ORV_PROP_EX(2, "ABSInputData", GetABSInputData, SetABSInputData, abs_, "Брать входные данные по модулю",
                .since = 0x10001)
ORV_PROP_EX(3, "JustFirstValue", GetJustFirstValue, SetJustFirstValue, justFirst_,
                "Брать входные данные по модулю", .since = 0x10001)
ORV_DISP_PROPERTY_EX(4, "RequestTime", GetRequestTime, SetRequestTime)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSynchro4chCtrl)
