// The earthquake detector: watches the three components X, Y and Z of a
// seismometer among the data server's channels. While the project runs and
// the detector is on, it reads a half-second block of each channel whenever
// the server has one, band-filters the blocks and feeds them to a
// three-channel STA/LTA trigger. When an event ends, its record (with a
// pre-history before the trigger) is cut from the trigger's histories and the
// event calculation runs on the calculation worker; its result puts the event
// type, magnitude, P and S onsets, distance, bearing and the three signals on
// the output pins. Detectors of one library in group work report only when
// every active one of them is in an event.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "components/detectors/common/calc_thread.h"
#include "components/detectors/common/detector.h"
#include "components/detectors/common/event/event_calc.h"
#include "components/detectors/common/event_time.h"
#include "framework/glue/module.h"
#include "framework/orvpath.h"
#include "platform/dsp/iir_filters.h"
#include "platform/dsp/sta_lta.h"
#include "platform/dtu/dtu.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::detectors;
using corvane::dsp::CDetectorShiftSTA_LTA;
using corvane::dsp::CIirFiltrBand;
using corvane::dsp::IirBandPass;
using corvane::dsp::WM_ORV_EVENT_END;
using corvane::dsp::WM_ORV_EVENT_START;
using orv::com::VariantBool;

namespace {

constexpr int kServerId = 1700;
constexpr int kPathId = 1701;
// Timer ids are unique within the window, and OnTimerMessage picks its action by them alone. The
// read timer repeats, while the other two are killed on their first tick and so act as one-shot
// delays.
constexpr std::uintptr_t kReadTimer = 1, kInEventTimer = 2, kRestartTimer = 5;
// The 20 ms timer only polls: with half-second blocks, roughly 25 ticks pass for each block read.
constexpr unsigned kReadMs = 20, kInEventMs = 5000, kRestartMs = 1000;
constexpr int kHistory = 25000;  // the trigger's history at 100 Hz
constexpr const char* kThreadName = "Поток Calc";

constexpr orv::kit::In<std::string> kChannelX{{.id = 1, .name = "Канал X", .comment = "Имя канала компоненты X",
                                               .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelY{{.id = 2, .name = "Канал Y", .comment = "Имя канала компоненты Y",
                                               .y = 0.4f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelZ{{.id = 3, .name = "Канал Z", .comment = "Имя канала компоненты Z",
                                               .y = 0.6f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 4, .name = "Вкл/выкл",
                                             .comment = "Включение/выключение детектора землетрясений", .y = 0.8f,
                                             .multiLink = true}};
// The ten output pins are spread evenly over the side at 1/11 to 10/11 of its height, so adding an
// output means changing the divisor in all of them.
constexpr orv::kit::Out<std::int32_t> kEvent{{.id = 5, .name = "Да/нет", .comment = "Есть или нет событие",
                                              .y = 1.0f / 11, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kType{{.id = 6, .name = "Тип", .comment = "Тип события", .y = 2.0f / 11,
                                      .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMagnitude{{.id = 7, .name = "Магнитуда", .comment = "Магнитуда", .y = 3.0f / 11,
                                           .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kPOnset{{.id = 8, .name = "Р-фаза, tp", .comment = "Время вступления Р-фазы",
                                              .y = 4.0f / 11, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kSOnset{{.id = 9, .name = "S-фаза, ts", .comment = "Время вступления S-фазы",
                                              .y = 5.0f / 11, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDistance{{.id = 10, .name = "Дистанция", .comment = "Расстояние до эпицентра",
                                          .y = 6.0f / 11, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kBearing{{.id = 11, .name = "Пеленг",
                                         .comment = "Пеленг на источник землетрясения, град от 0 до 360",
                                         .y = 7.0f / 11, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataX{{.id = 12, .name = "Данные X",
                                                  .comment = "Данные события по компоненте X", .y = 8.0f / 11,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataY{{.id = 13, .name = "Данные Y",
                                                  .comment = "Данные события по компоненте Y", .y = 9.0f / 11,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataZ{{.id = 14, .name = "Данные Z",
                                                  .comment = "Данные события по компоненте Z", .y = 10.0f / 11,
                                                  .multiLink = true, .hostMark = true}};
// The event's three signals, X, Y and Z; the outputs that read -1 when there is no quake.
constexpr const orv::kit::Out<orv::kit::Floats>* kData[] = {&kDataX, &kDataY, &kDataZ};
constexpr const orv::kit::Out<float>* kQuakeFigures[] = {&kMagnitude, &kDistance, &kBearing};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelX, &kChannelY,  &kChannelZ, &kOnOff,  &kEvent,
                                                &kType,     &kMagnitude, &kPOnset,   &kSOnset, &kDistance,
                                                &kBearing,  &kDataX,     &kDataY,    &kDataZ};

constexpr orv::kit::Shape kShape{.displayName = "Детектор землетрясений",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 180,
                                 .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};

// One live detector of this library: what group work counts.
struct GroupEntry {
    // The window handle is the key by which Entry and OnClose find a detector's own entry.
    orv::win::HWND window = 0;
    // Mirrors m_activate, whether or not the project is running.
    bool active = false;
    // Set when the trigger reports an event and held for 5 s after the calculation finishes, so
    // detectors that finish a little later still count this one.
    bool inEvent = false;
    bool group = true;
};

// The detectors of this library (each library keeps its own list).
std::vector<GroupEntry>& Group() {
    // Built on first use and shared by all instances. Adding or erasing an entry can move the
    // others, so a pointer from Entry must not be kept across such a change.
    static std::vector<GroupEntry> entries;
    return entries;
}

}  // namespace

// Ties the reading timer, the trigger and the calculation worker together. ReadBlock fills the
// trigger, OnEventStart and OnEventEnd bound the record, Calculate hands a snapshot to the worker,
// and OnCalcDone or OnCalcFailed publishes the outcome and calls Finish. One calculation runs at a
// time, with room for one waiting event. The trigger and the worker report through window
// messages, so the members used by these handlers carry no locks.
class CORVEarthQuakeCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVEarthQuakeCtrl() : CDetectorBase(kShape, kServerId) {}
    ~CORVEarthQuakeCtrl() override = default;

    // Runs once the window exists, because the trigger and the group entry both need its handle.
    // Settings made earlier are picked up here from the members.
    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        m_blockLength = m_clock.BlockLength(m_rate);
        for (auto& band : m_bands) {
            // The filter is given the address of m_rate. FollowRate later assigns m_rate and sets
            // the band again without another Create.
            band.Create(&m_rate);
            band.SetBand(IirBandPass, m_fmin, m_fmax);
        }
        for (auto& block : m_blocks) block.assign(static_cast<std::size_t>(m_blockLength), 0.0f);
        m_trigger.SetPoster(WindowPoster());
        // The two lengths are 10 s and 190 s, which is 1000 and 19000 samples at the initial 100
        // Hz. The first has to agree with staLength below.
        m_trigger.Create(m_blockLength, 3, static_cast<int>(m_rate * 10), static_cast<int>(m_rate * 190), handle());
        m_trigger.SetTriggerLevel(3.0f);
        m_params.staLength = 1000;
        // Pre-history and averaging are kept in samples but shown as multiples of the STA length:
        // 2000 / 1000 reads as 2.0, and 200 / 1000 as 0.2.
        m_params.preHistory = 2000;
        m_params.averaging = 200;
        Group().push_back({handle(), m_activate, false, m_groupWork});
        return 0;
    }

    // ---- properties ------------------------------------------------------------------------
    float GetFmin() { return m_fmin; }
    // The edge is limited first, then all three filters are redesigned, so the axes keep the same
    // band.
    void SetFmin(float v) {
        m_fmin = ClampEdge(v);
        Redesign();
        SetModifiedFlag();
    }
    float GetFmax() { return m_fmax; }
    void SetFmax(float v) {
        m_fmax = ClampEdge(v);
        Redesign();
        SetModifiedFlag();
    }
    float GetThresholdSTA() { return m_trigger.TriggerLevel(); }
    void SetThresholdSTA(float v) {
        // A level of 1 or less is ignored and the old one stays. The same level also decides in
        // OnEventEnd where the record is cut.
        if (v > 1.0f) m_trigger.SetTriggerLevel(v);
        SetModifiedFlag();
    }
    float GetThresholdMagnitudo() { return m_params.thresholdMagnitude; }
    void SetThresholdMagnitudo(float v) {
        if (v > 0.0f) m_params.thresholdMagnitude = v;
        SetModifiedFlag();
    }
    std::int32_t GetLevelWavelet() { return m_params.waveletLevel; }
    void SetLevelWavelet(std::int32_t v) {
        // Out-of-range levels are moved to the nearest limit, so 9 becomes 7 and 0 becomes 2.
        m_params.waveletLevel = std::clamp(v, 2, 7);
        SetModifiedFlag();
    }
    float GetTimeSTA() { return static_cast<float>(m_trigger.Sta() / m_rate); }
    // Keeps the pre-history and averaging in proportion to the STA length. At 100 Hz, going from
    // 10 s to 5 s gives length 500 against old 1000, so 2000 becomes 1000 and 200 becomes 100, and
    // both properties still read 2.0 and 0.2.
    void SetTimeSTA(float v) {
        if (v > 0.0f) {
            const int length = static_cast<int>(v * m_rate);
            const int old = m_params.staLength;
            // The calculation's lengths change only if the trigger accepts the new window, which
            // keeps the two from drifting apart on a refusal. The old > 0 test guards the
            // divisions below.
            if (length > 0 && m_trigger.SetSTA(length) && old > 0) {
                m_params.preHistory = static_cast<int>(static_cast<double>(m_params.preHistory) * length / old);
                m_params.averaging = static_cast<int>(static_cast<double>(m_params.averaging) * length / old);
                m_params.staLength = length;
            }
        }
        SetModifiedFlag();
    }
    float GetTimeLTA() { return static_cast<float>(m_trigger.Lta() / m_rate); }
    void SetTimeLTA(float v) {
        // The trigger may refuse the length. GetTimeLTA reads back from the trigger, so it shows
        // what is really in force.
        if (v > 0.0f) m_trigger.SetLTA(static_cast<int>(v * m_rate));
        SetModifiedFlag();
    }
    std::int32_t GetTypeWavelet() { return m_params.waveletType; }
    void SetTypeWavelet(std::int32_t v) {
        m_params.waveletType = v;
        SetModifiedFlag();
    }
    VariantBool GetActivate() { return orv::com::toVariantBool(m_activate); }
    void SetActivateProperty(VariantBool v) {
        // Shares SetActivate with the on/off pin, but also works outside run mode, where it only
        // records the state for the next start.
        SetActivate(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }
    float GetSpeedPhaseP() { return m_params.speedP; }
    void SetSpeedPhaseP(float v) {
        m_params.speedP = v;
        SetModifiedFlag();
    }
    float GetSpeedPhaseS() { return m_params.speedS; }
    void SetSpeedPhaseS(float v) {
        m_params.speedS = v;
        SetModifiedFlag();
    }
    float GetBearingY0() { return m_params.bearingY0; }
    void SetBearingY0(float v) {
        // Values outside 0 to just under 360 are not wrapped but replaced by 0: both 360 and -10
        // give 0. NaN fails the comparisons and gives 0 too.
        m_params.bearingY0 = v >= 0.0f && v < 360.0f ? v : 0.0f;
        SetModifiedFlag();
    }
    VariantBool GetGroupWork() { return orv::com::toVariantBool(m_groupWork); }
    void SetGroupWork(VariantBool v) {
        m_groupWork = orv::com::fromVariantBool(v);
        // Before OnCreateBlock there is no entry yet. The member is then enough, since the entry
        // is created from it.
        if (GroupEntry* e = Entry()) e->group = m_groupWork;
        SetModifiedFlag();
    }
    float GetFminForMag() { return m_params.fminForMag; }
    void SetFminForMag(float v) {
        m_params.fminForMag = v;
        SetModifiedFlag();
    }
    float GetFmaxForMag() { return m_params.fmaxForMag; }
    void SetFmaxForMag(float v) {
        m_params.fmaxForMag = v;
        SetModifiedFlag();
    }
    float GetPreHistory() { return Ratio(m_params.preHistory); }
    void SetPreHistory(float v) {
        // The pre-history is at least two STA lengths: with staLength 1000, a value of 1.5 is
        // raised to 2 and gives 2000 samples. NaN and infinity are dropped because they have no
        // usable integer conversion.
        if (std::isfinite(v)) m_params.preHistory = static_cast<int>(m_params.staLength * std::max(v, 2.0f));
        SetModifiedFlag();
    }
    float GetTimeAverage() { return Ratio(m_params.averaging); }
    void SetTimeAverage(float v) {
        if (std::isfinite(v)) m_params.averaging = static_cast<int>(m_params.staLength * v);
        SetModifiedFlag();
    }
    float GetThresholdZigZag() { return static_cast<float>(m_params.zigZag / m_rate); }
    void SetThresholdZigZag(float v) {
        // Given in seconds and stored in samples, limited to 0.1 to 1 s. At 100 Hz, 0.5 gives 50
        // samples and 2.0 gives 100.
        if (std::isfinite(v)) m_params.zigZag = static_cast<int>(m_rate * std::clamp(v, 0.1f, 1.0f));
        SetModifiedFlag();
    }
    VariantBool GetNeedDTU() { return orv::com::toVariantBool(m_params.needDtu); }
    void SetNeedDTU(VariantBool v) {
        // Read at the end of an event, where it decides whether a result folder is looked up and
        // created.
        m_params.needDtu = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- framework hooks ---------------------------------------------------------------------
    void OnChannelX(const std::string& text) { Choose(0, text); }
    void OnChannelY(const std::string& text) { Choose(1, text); }
    void OnChannelZ(const std::string& text) { Choose(2, text); }
    void Choose(int axis, const std::string& text) {
        m_channels[axis] = BindChannel(text);
        // The restart is delayed by a second and setting the timer again restarts the wait, so
        // three channel names changed in quick succession lead to one Start instead of three.
        if (m_activate && m_run && ChannelsChosen()) orv::win::SetTimer(handle(), kRestartTimer, kRestartMs);
    }
    void OnOnOff(std::int32_t on) {
        // The pin counts only while the project runs. Unlike the property, it does not mark the
        // project as modified.
        if (m_run) SetActivate(on != 0);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        // The base handler goes first, and m_run is read only after it.
        const LRESULT r = CDetectorBase::OnRunModeChanged(wParam, lParam);
        if (GroupEntry* e = Entry()) e->inEvent = false;
        Send(kEvent, 0);
        if (m_run && m_activate) {
            Start();
        } else {
            // Leaving run mode stops reading; a calculation already running still reports.
            orv::win::KillTimer(handle(), kReadTimer);
            m_server.Disconnect();
        }
        return r;
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The entry goes first, so the other detectors of the group stop waiting for this one.
        std::erase_if(Group(), [this](const GroupEntry& e) { return e.window == handle(); });
        // The worker is joined (its cancel flag raised) before its snapshot goes.
        m_calc.reset();
        m_running.reset();
        // An event still waiting for the worker is dropped without being calculated.
        m_pending.reset();
        for (auto id : {kReadTimer, kInEventTimer, kRestartTimer}) orv::win::KillTimer(handle(), id);
        CDetectorBase::OnClose(saveOption);
    }

private:
    // The first filter can answer for all three because they share rate and edges. Until it has a
    // high-pass section the value passes unchanged.
    float ClampEdge(float v) {
        const CIirFiltrBand& band = m_bands[0];
        return band.HighPass() ? band.HighPass()->ClampFrequency(v) : v;
    }
    void Redesign() {
        for (auto& band : m_bands) band.SetBand(IirBandPass, m_fmin, m_fmax);
    }
    // Gives the pre-history and averaging in STA lengths, or 0 if that length is not positive,
    // which avoids a division by zero.
    float Ratio(int samples) const {
        return m_params.staLength > 0 ? static_cast<float>(samples) / static_cast<float>(m_params.staLength) : 0.0f;
    }
    // Returns null before OnCreateBlock has added the entry and after OnClose has removed it, so
    // callers must test the result.
    GroupEntry* Entry() {
        for (auto& e : Group())
            if (e.window == handle()) return &e;
        return nullptr;
    }
    bool ChannelsChosen() const {
        // Index 0 is a real channel; a negative index means that no channel is bound.
        return m_channels[0] >= 0 && m_channels[1] >= 0 && m_channels[2] >= 0;
    }
    void SetInEvent(bool on) {
        if (GroupEntry* e = Entry()) e->inEvent = on;
    }

    void SetActivate(bool on) {
        m_activate = on;
        // The group entry follows at once. A detector switched off is no longer counted by
        // GroupReady, even if its last calculation is still running.
        if (GroupEntry* e = Entry()) e->active = on;
        if (m_run && m_activate) {
            Start();
        } else {
            orv::win::KillTimer(handle(), kReadTimer);
            m_server.Disconnect();
        }
    }

    // Checks the channels, follows their rate and starts reading a block after now.
    void Start() {
        // Reading is stopped before anything is checked. Start can therefore be called while
        // reading is under way, and every early return below leaves the detector idle.
        orv::win::KillTimer(handle(), kReadTimer);
        m_server.Disconnect();
        SetInEvent(false);
        Send(kEvent, 0);
        // The calculation's copy of the channel numbers takes only bound channels, so an unbound
        // axis leaves the earlier number in place.
        for (int c = 0; c < 3; ++c)
            if (m_channels[c] >= 0) m_params.channels[c] = m_channels[c];
        if (!ChannelsChosen()) return;
        // Old samples must not run into the new ones, because the trigger's history is treated as
        // one continuous stretch of time.
        m_trigger.Reset();
        m_server.Connect();
        const float rate = m_server.Frequency(m_channels[0]);
        // All three channels must have exactly the same rate, between 10 and 400 Hz inclusive,
        // since one block length and one time axis serve them all. The negated comparisons also
        // reject NaN.
        if (m_server.Frequency(m_channels[1]) != rate || m_server.Frequency(m_channels[2]) != rate || !(rate >= 10.0f) ||
            !(rate <= 400.0f)) {
            m_server.Disconnect();
            return;
        }
        // Has to come before the first read, because it resizes the blocks that the server writes
        // into.
        if (rate != m_rate) FollowRate(rate);
        if (!m_clock.Start(CurrentTimes(m_channels))) {
            m_server.Disconnect();
            return;
        }
        // An event left open by an earlier run is abandoned. A late end message for it is then
        // ignored by OnEventEnd.
        m_eventOpen = false;
        m_eventStart = 0;
        orv::win::SetTimer(handle(), kReadTimer, kReadMs);
    }

    // The block, the histories, the trigger windows and the zig-zag follow a
    // new rate; the pre-history, averaging and STA length of the calculation
    // keep their sample counts.
    void FollowRate(float rate) {
        // Must be computed before m_rate is overwritten. Going from 100 to 200 Hz gives 2, so a
        // block of 50 samples becomes 100 and an STA of 1000 becomes 2000, covering the same time.
        const double scale = static_cast<double>(rate) / m_rate;
        m_rate = rate;
        m_blockLength = m_clock.BlockLength(m_rate);
        Redesign();
        for (auto& block : m_blocks) block.assign(static_cast<std::size_t>(m_blockLength), 0.0f);
        // All lengths are taken from the trigger before any setter runs, so each one is scaled
        // once from its old value.
        const int total = static_cast<int>(m_trigger.BufferLength() * scale);
        const int sta = static_cast<int>(m_trigger.Sta() * scale), lta = static_cast<int>(m_trigger.Lta() * scale);
        // The windows must fit the history at every step: a longer history
        // first when it grows, the shorter windows first when it shrinks.
        if (scale > 1.0) {
            m_trigger.SetBufferLength(total);
            m_trigger.SetBlock(m_blockLength);
            m_trigger.SetLTA(lta);
            m_trigger.SetSTA(sta);
        } else {
            m_trigger.SetSTA(sta);
            m_trigger.SetLTA(lta);
            m_trigger.SetBlock(m_blockLength);
            m_trigger.SetBufferLength(total);
        }
        m_params.rate = m_rate;
        m_params.period = 1.0 / m_rate;
        m_params.zigZag = static_cast<int>(m_params.zigZag * scale);
    }

    // Handles at most one block per timer tick. The three axes are used together or not at all: if
    // one read fails, nothing reaches the filters or the trigger, and the open event's start stays
    // put because the history has not moved.
    void ReadBlock() {
        if (!m_clock.Due(CurrentTimes(m_channels))) return;
        bool read = true;
        // The loop ends at the first failed read. GetData reports success as 0.
        for (int c = 0; c < 3 && read; ++c)
            read = m_server.GetData(m_channels[c], 0, m_clock.ReadTime(), m_blockLength,
                                    m_blocks[static_cast<std::size_t>(c)].data()) == 0;
        if (read) {
            float* blocks[3];
            for (int c = 0; c < 3; ++c) {
                // Filtering is done in place. Each axis needs its own filter object because an IIR
                // filter carries state from one block to the next.
                m_bands[c].Filter(m_blocks[static_cast<std::size_t>(c)].data(), m_blockLength);
                blocks[c] = m_blocks[static_cast<std::size_t>(c)].data();
            }
            m_trigger.Process(blocks);
            // An open event's first sample moves back with the history; at
            // the history's oldest sample it stays, and the record is cut there.
            if (m_eventOpen) m_eventStart = std::max(m_eventStart - m_blockLength, 0);
        }
        // The clock moves on after a failed read as well, so that block is skipped rather than
        // retried.
        m_clock.Advance();
    }

    LRESULT OnEventStart(WPARAM position, LPARAM) {
        // The position is an index into the trigger's history. With a pre-history of 2000, a
        // trigger at 15000 starts the record at 13000, while one at 1500 starts it at 0 with a
        // shorter pre-history.
        m_eventStart = std::max(static_cast<int>(position) - m_params.preHistory, 0);
        m_eventOpen = true;
        SetInEvent(true);
        // The event pin goes to 1 at once, even in group work. Only the calculated results wait
        // for the group.
        Send(kEvent, 1);
        return 0;
    }

    LRESULT OnEventEnd(WPARAM position, LPARAM) {
        if (!m_eventOpen) return 0;
        m_eventOpen = false;
        const int history = m_trigger.BufferLength();
        // The position is limited to the last valid index, because the summary is read at e on the
        // next step.
        int e = std::min(static_cast<int>(position), history - 1);
        const float* summary = m_trigger.Summary().Data();
        // Walks back over the quiet tail to the last sample at or above the trigger level. With
        // level 3 and values 3.4, 2.8 and 2.1 at 900 to 902, a start at 902 ends at 900. The step
        // count bounds the loop, and index 0 ends it in any case.
        for (int steps = 0; summary && e > 0 && steps < history && summary[e] < m_trigger.TriggerLevel(); ++steps) --e;
        // Sample e itself is not included. A start of 700 and an end of 900 give the 200 samples
        // 700 to 899.
        const int n = e - m_eventStart;
        if (!(n > 0 && n < history)) {
            // No record to calculate: the event is over without a result.
            SetInEvent(false);
            Send(kEvent, 0);
            return 0;
        }
        // The worker gets its own copy, so properties changed during the calculation affect only
        // later events.
        auto snapshot = std::make_unique<EventCalcParams>(m_params);
        EventCalcParams& p = *snapshot;
        p.count = n;
        const double readTime = m_clock.ReadTime();
        // The end of the history corresponds to the clock's read time. With a history of 20000 at
        // 100 Hz, e = 19000 and a start of 15000, the record ends 10 s before the read time and
        // begins 50 s before it, matching its 4000 samples.
        p.rereadTime = readTime - (history - e) / static_cast<double>(m_rate);
        p.recordStartSeconds = readTime - (history - m_eventStart) / static_cast<double>(m_rate);
        // Dates are counted in days, so the seconds since the server's start are divided by 86400;
        // 43200 s adds half a day.
        p.recordStartDate =
            corvane::dsp::LocalDateOfUnixSeconds(m_server.StartTime()) + p.recordStartSeconds / 86400.0;
        p.resultFolder.clear();
        if (p.needDtu) p.resultFolder = ResultFolder();
        for (int c = 0; c < 3; ++c) {
            // The histories hold the filtered signal, since ReadBlock filters before calling
            // Process. The unfiltered one has to be requested from the server again below.
            const float* history0 = m_trigger.Channel(c).History().Data();
            p.signal[c].assign(history0 + m_eventStart, history0 + m_eventStart + n);
        }
        // The raw record is read here, on the page thread, when its time is
        // known; the worker never calls the Server control.
        p.rawRead = true;
        for (int c = 0; c < 3; ++c) {
            p.raw[c].assign(static_cast<std::size_t>(n), 0.0f);
            // After one failed read the remaining axes are not requested and keep their n zeros.
            // The flag tells the calculation that the raw record is incomplete, while the units
            // are still filled in for each axis.
            p.rawRead = p.rawRead && m_server.GetData(m_channels[c], 0, p.rereadTime, n, p.raw[c].data()) == 0;
            p.units[c] = m_server.ChannelUnits(m_channels[c]);
        }
        m_eventStart = 0;
        // A non-null m_calc means that a calculation has not yet been through Finish, even if its
        // worker has already posted its result.
        if (m_calc) {
            m_pending = std::move(snapshot);  // a later event replaces a pending one
        } else {
            Calculate(std::move(snapshot));
        }
        return 0;
    }

    std::string ResultFolder() {
        CDOrvPath path;
        // The path control is a temporary child window, created just for this lookup. If it cannot
        // be created, the folder is returned empty.
        if (!path.Create("", false, {0, 0, 0, 0}, handle(), kPathId)) return {};
        path.AboutText();
        std::string key = "DirResult";
        std::string folder = path.GetPath(key);
        path.DestroyWindow();
        if (!folder.empty()) CreateDirectoryChain(folder);
        return folder;
    }

    void Calculate(std::unique_ptr<EventCalcParams> snapshot) {
        // The snapshot is stored in the member first because the worker receives only a raw
        // pointer to it. It must stay alive until m_calc has been reset.
        m_running = std::move(snapshot);
        m_calc = std::make_unique<CThreadCalc>();
        // The flag belongs to the thread object, so it can be linked only after that object
        // exists, and it must be in place before Start.
        m_running->cancel = &m_calc->CancelFlag();
        if (!m_calc->Create(kThreadName, handle(), &EventCalculation, m_running.get())) {
            m_calc.reset();
            m_running.reset();
            return;
        }
        m_calc->Start();
    }

    // The event output back to 0, the in-event flag cleared 5 s later, the
    // worker gone; then the event that ended meanwhile, if any.
    void Finish() {
        orv::win::SetTimer(handle(), kInEventTimer, kInEventMs);
        Send(kEvent, 0);
        // The worker goes before the snapshot it reads. Clearing m_calc also marks the calculation
        // slot as free, which is needed before the pending event can take it.
        m_calc.reset();
        m_running.reset();
        if (m_pending) Calculate(std::move(m_pending));
    }

    // Only type, figures and onset times are reset. The three signal outputs are not sent, so
    // nothing new appears on them.
    void SendResultFailed() {
        Send(kType, -1.0f);
        for (const auto* pin : kQuakeFigures) Send(*pin, -1.0f);
        Send(kPOnset, std::string());
        Send(kSOnset, std::string());
    }

    LRESULT OnCalcDone(WPARAM, LPARAM) {
        // A message can still arrive when no snapshot is held; there is then nothing to report.
        if (!m_running) return 0;
        const EventCalcParams& p = *m_running;
        // If the group is not complete the result is dropped, not kept for later, but Finish still
        // runs so the next event can be calculated.
        if (!m_groupWork || GroupReady()) {
            Send(kType, static_cast<float>(p.type));
            if (p.type == kEventQuake) {
                Send(kMagnitude, p.magnitude);
                Send(kDistance, p.distance);
                Send(kBearing, p.bearing);
                Send(kPOnset, corvane::dsp::FormatEventTime(p.pDate, p.period));
                Send(kSOnset, corvane::dsp::FormatEventTime(p.sDate, p.period));
                for (int c = 0; c < 3; ++c) {
                    const auto& s = p.signal[c];
                    // The length asked for by the calculation is limited to the samples present:
                    // 5000 with a 4000-sample signal sends 4000, and a negative length sends none.
                    const int count = std::clamp<int>(p.outputLength, 0, static_cast<int>(s.size()));
                    Send(*kData[c], orv::kit::Floats(s.data(), static_cast<std::size_t>(count)));
                }
            } else {
                // For other event types the type is still sent, while the earthquake outputs are
                // set to -1 or empty so that values from an earlier quake do not remain.
                for (const auto* pin : kQuakeFigures) Send(*pin, -1.0f);
                Send(kPOnset, std::string());
                Send(kSOnset, std::string());
            }
        }
        Finish();
        return 0;
    }

    LRESULT OnCalcFailed(WPARAM code, LPARAM) {
        if (!m_running) return 0;
        orv::dtu::Writer out;
        // The folder name comes from the snapshot, so this must happen before Finish releases it.
        // If the file cannot be opened, the failure is still shown on the pins.
        if (out.open(ResultPath(m_running->resultFolder, "error.txt"))) {
            out.line("При выполнении расчётов параметров события произошла ошибка. Код ошибки = " +
                     std::to_string(CalcResult(code)));
            out.close();
        }
        // A failure is reported without asking GroupReady, unlike a successful result.
        SendResultFailed();
        Finish();
        return 0;
    }

    // In group work: every active detector of the library in group work is in an event.
    static bool GroupReady() {
        // Compares two counts. With two active group members and one of them in an event, 2
        // against 1 gives false. If none counts, for example after the only detector was switched
        // off during its calculation, 0 equals 0 gives true.
        int counted = 0, inEvent = 0;
        for (const auto& e : Group()) {
            if (!e.active || !e.group) continue;
            ++counted;
            inEvent += e.inEvent;
        }
        return counted == inEvent;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kReadTimer) {
            ReadBlock();
        } else if (id == kInEventTimer) {
            orv::win::KillTimer(handle(), kInEventTimer);
            SetInEvent(false);
        } else if (id == kRestartTimer) {
            orv::win::KillTimer(handle(), kRestartTimer);
            // The state is checked again because the detector may have been switched off or the
            // project stopped during the delay.
            if (m_activate && m_run) Start();
        }
        // Every timer message is passed on, including the three handled here.
        return COrvBasicOle::OnTimer(id, lParam);
    }

    float m_rate = 100.0f;
    float m_fmin = 0.5f, m_fmax = 10.0f;
    CIirFiltrBand m_bands[3];
    std::vector<float> m_blocks[3];
    // In the order X, Y, Z, like m_bands, m_blocks and kData; -1 means not bound.
    int m_channels[3] = {-1, -1, -1};
    int m_blockLength = 50;
    BlockClock m_clock{0.5};
    CDetectorShiftSTA_LTA m_trigger;
    // An index into the trigger's histories, meaningful only while m_eventOpen is true, and
    // shifted by ReadBlock with every processed block.
    int m_eventStart = 0;
    bool m_eventOpen = false;
    bool m_activate = false;
    bool m_groupWork = true;
    // The live settings, copied whole into a snapshot for each event. The per-event fields are
    // filled only in the copy.
    EventCalcParams m_params;
    // The calculation under way with its snapshot, and the event waiting for it.
    std::unique_ptr<CThreadCalc> m_calc;
    // Members are destroyed in reverse order, which would free this before m_calc. OnClose and
    // Finish therefore reset the thread explicitly first.
    std::unique_ptr<EventCalcParams> m_running;
    std::unique_ptr<EventCalcParams> m_pending;
};

ORV_BEGIN_MESSAGE_MAP(CORVEarthQuakeCtrl, CDetectorBase)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVEarthQuakeCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EVENT_START, &CORVEarthQuakeCtrl::OnEventStart)
ORV_ON_MESSAGE(WM_ORV_EVENT_END, &CORVEarthQuakeCtrl::OnEventEnd)
ORV_ON_MESSAGE(WM_ORV_CALC_DONE, &CORVEarthQuakeCtrl::OnCalcDone)
ORV_ON_MESSAGE(WM_ORV_CALC_FAILED, &CORVEarthQuakeCtrl::OnCalcFailed)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVEarthQuakeCtrl, CDetectorBase)
ORV_ON(kChannelX, OnChannelX)
ORV_ON(kChannelY, OnChannelY)
ORV_ON(kChannelZ, OnChannelZ)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_PROPERTY_EX(3, "Fmin", GetFmin, SetFmin)
ORV_DISP_PROPERTY_EX(4, "Fmax", GetFmax, SetFmax)
ORV_DISP_PROPERTY_EX(6, "ThresholdSTA", GetThresholdSTA, SetThresholdSTA)
ORV_DISP_PROPERTY_EX(7, "ThresholdMagnitudo", GetThresholdMagnitudo, SetThresholdMagnitudo)
ORV_DISP_PROPERTY_EX(8, "LevelWavelet", GetLevelWavelet, SetLevelWavelet)
ORV_DISP_PROPERTY_EX(9, "TimeSTA", GetTimeSTA, SetTimeSTA)
ORV_DISP_PROPERTY_EX(10, "TimeLTA", GetTimeLTA, SetTimeLTA)
ORV_DISP_PROPERTY_EX(11, "TypeWavelet", GetTypeWavelet, SetTypeWavelet)
ORV_DISP_PROPERTY_EX(12, "Activate", GetActivate, SetActivateProperty)
ORV_DISP_PROPERTY_EX(14, "SpeedPhaseP", GetSpeedPhaseP, SetSpeedPhaseP)
ORV_DISP_PROPERTY_EX(15, "SpeedPhaseS", GetSpeedPhaseS, SetSpeedPhaseS)
ORV_DISP_PROPERTY_EX(16, "BearingY0", GetBearingY0, SetBearingY0)
ORV_DISP_PROPERTY_EX(17, "GroupWork", GetGroupWork, SetGroupWork)
ORV_DISP_PROPERTY_EX(18, "FminForMag", GetFminForMag, SetFminForMag)
ORV_DISP_PROPERTY_EX(19, "FmaxForMag", GetFmaxForMag, SetFmaxForMag)
ORV_DISP_PROPERTY_EX(5, "PreHistory", GetPreHistory, SetPreHistory)
ORV_DISP_PROPERTY_EX(13, "TimeAverage", GetTimeAverage, SetTimeAverage)
ORV_DISP_PROPERTY_EX(20, "ThresholdZigZag", GetThresholdZigZag, SetThresholdZigZag)
ORV_DISP_PROPERTY_EX(21, "NeedDTU", GetNeedDTU, SetNeedDTU)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVEarthQuakeCtrl)
