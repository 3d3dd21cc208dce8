// The STA/LTA detector: watches one data-server channel (a scalar signal) or
// three (the X, Y and Z components of a vector sensor). It reads the channels
// in half-second blocks, band-filters them in double precision and feeds them
// to the STA/LTA trigger; the amplitude of the filtered signal goes into a
// virtual channel of its own ("<Caption> - Амплитуда"). For every event it
// cuts a window out of the filtered histories, removes the background noise
// on a worker of the event's own, and sends the onset time and the event's
// samples from the onset. Besides: a periodic vitality value, the time skew
// of its channels and an event-present flag.
#include <algorithm>
#include <climits>
#include <cmath>
#include <stop_token>
#include <thread>
#include <vector>

#include "components/detectors/common/calc_thread.h"
#include "components/detectors/common/detector.h"
#include "components/detectors/common/event_time.h"
#include "components/detectors/common/stalta_event.h"
#include "framework/glue/module.h"
#include "platform/dsp/iir_filters_double.h"
#include "platform/dsp/sta_lta.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::detectors;
using corvane::dsp::CDetectorShiftSTA_LTA;
using corvane::dsp::CIirFiltrBandDouble;
using corvane::dsp::EventCalcBlock;
using corvane::dsp::IirBandPass;
using corvane::dsp::kEventHistoryLength;
using corvane::dsp::WM_ORV_EVENT_END;
using corvane::dsp::WM_ORV_EVENT_START;
using orv::com::VariantBool;

namespace {

constexpr int kServerId = 1701;
constexpr std::uintptr_t kBlockTimer = 1, kVitalityTimer = 2;
// The timer only polls. A block lasts half a second, so about 25 ticks pass for each block and the
// clock decides which of them reads.
constexpr unsigned kBlockMs = 20;
constexpr double kMinRate = 100.0;
// In samples, as are the trigger's windows: at 100 Hz the shortest STA is 0.1 s.
constexpr int kMinSta = 10;
constexpr int kMaxWindows = 20000;  // STA + LTA: trunc(0.8 × the history)
// In seconds, the unit of the channel times.
constexpr float kSkewThreshold = 1.0f;
// These texts are also the values of the Signal property. SetSignal compares with this one only,
// so another text selects the vector signal.
constexpr const char* kScalar = "Скалярный";
constexpr const char* kVector = "Векторный 3D";

// Five inputs divide the left side into sixths and eight outputs divide the right side into
// ninths. A further pin on a side changes the y of its neighbours.
constexpr orv::kit::In<std::string> kChannelX{{.id = 1, .name = "Канал X", .comment = "Имя канала компоненты X",
                                               .y = 1.0f / 6, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelY{{.id = 2, .name = "Канал Y", .comment = "Имя канала компоненты Y",
                                               .y = 1.0f / 3, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelZ{{.id = 3, .name = "Канал Z", .comment = "Имя канала компоненты Z",
                                               .y = 0.5f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 4, .name = "Вкл/выкл", .comment = "Включение/выключение компонента",
                                             .y = 2.0f / 3, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kRestart{{.id = 5, .name = "ReStart", .comment = "Перезапуск компонента",
                                               .y = 5.0f / 6, .multiLink = true}};
constexpr orv::kit::Out<float> kVitality{{.id = 6, .name = "Живучесть", .comment = "Сигнал живучести компонента",
                                          .y = 1.0f / 9, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kSynchronisation{{.id = 7, .name = "Синхронизация",
                                                 .comment = "Разница времён по каналам", .y = 2.0f / 9,
                                                 .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kEvent{{.id = 8, .name = "Да/нет", .comment = "Есть или нет событие",
                                              .y = 3.0f / 9, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kTime{{.id = 9, .name = "Time", .comment = "Время первого кадра", .y = 4.0f / 9,
                                            .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataX{{.id = 10, .name = "Данные X",
                                                  .comment = "Данные события по компоненте X", .y = 5.0f / 9,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataY{{.id = 11, .name = "Данные Y",
                                                  .comment = "Данные события по компоненте Y", .y = 6.0f / 9,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataZ{{.id = 12, .name = "Данные Z",
                                                  .comment = "Данные события по компоненте Z", .y = 7.0f / 9,
                                                  .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataAmplitude{{.id = 13, .name = "Данные Ampl",
                                                          .comment = "Данные события по амплитуде", .y = 8.0f / 9,
                                                          .multiLink = true, .hostMark = true}};
// The event's signals by channel, X, Y and Z.
constexpr const orv::kit::Out<orv::kit::Floats>* kData[] = {&kDataX, &kDataY, &kDataZ};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelX, &kChannelY,        &kChannelZ,     &kOnOff, &kRestart,
                                                &kVitality, &kSynchronisation, &kEvent,        &kTime,  &kDataX,
                                                &kDataY,    &kDataZ,           &kDataAmplitude};

constexpr orv::kit::Shape kShape{.displayName = "Детектор STA/LTA",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 148,
                                 .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};

}  // namespace

// Everything but the event calculation runs on the window's messages. The block timer drives
// reading, filtering and the trigger; the trigger's start message prepares m_calc, a later tick
// fills it from the histories, and the worker posts a message when it is through. Three flags
// guard m_calc: m_eventPending from the start of an event to its end, m_calcStarted while the
// block is taken, m_calcFinished once the worker has reported. Changes to filters, windows and
// signal are refused in run mode.
class CORVDetectorSTA_LTACtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVDetectorSTA_LTACtrl() : CDetectorBase(kShape, kServerId) {}
    // The worker reads m_calc through a pointer, so it has to be joined while the members still
    // exist.
    ~CORVDetectorSTA_LTACtrl() override { StopWorker(); }

    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        m_blockLength = m_clock.BlockLength(m_rate);
        for (auto& band : m_bands) {
            // The filter gets the address of m_rate, not its value. m_rate is declared ahead of
            // m_bands and so outlives the filters.
            band.Create(&m_rate);
            band.SetBand(IirBandPass, 0.5, 10.0);
        }
        m_trigger.SetPoster(WindowPoster());
        // At the initial 100 Hz the windows of 10 s and 190 s are 1000 and 19000 samples, together
        // exactly the 20000 that CheckTrigger still admits.
        m_trigger.Create(m_blockLength, m_channelCount, static_cast<int>(10 * m_rate), static_cast<int>(190 * m_rate),
                         handle());
        m_trigger.SetTriggerLevel(3.0f);
        return 0;
    }

    // ---- properties ------------------------------------------------------------------------
    VariantBool GetActivate() { return orv::com::toVariantBool(m_activate); }
    void SetActivateProperty(VariantBool v) { SetActivate(orv::com::fromVariantBool(v)); }
    // The property and the on/off pin both end here. Outside run mode only the flag changes and
    // detection is stopped; in run mode, setting true again starts detection afresh.
    void SetActivate(bool on) {
        m_activate = on;
        if (m_run && m_activate) {
            StartDetection();
        } else {
            StopDetection();
        }
        SetModifiedFlag();
    }
    std::string GetSignal() { return m_channelCount == 1 ? kScalar : kVector; }
    void SetSignal(const std::string& v) {
        // The trigger keeps its old channel count until the next start, when CheckTrigger creates
        // it again for the new one.
        if (!m_run) m_channelCount = v == kScalar ? 1 : 3;
        SetModifiedFlag();
    }
    float GetPeriodVitality() { return m_periodVitality; }
    void SetPeriodVitality(float v) {
        // The test also turns away NaN. The new period applies from the next start, where the
        // timer is set.
        if (v > 0.0f) m_periodVitality = v;
        SetModifiedFlag();
    }
    float GetFmin() { return static_cast<float>(Edge(m_bands[0].HighPass())); }
    // The edge must stay below Fmax, so the order of two changes matters. To go from 0.5-10 Hz to
    // 20-40 Hz, Fmax has to be put first: an Fmin of 20 is ignored while Fmax is 10. A refused
    // value leaves the old one without an error.
    void SetFmin(float v) {
        const double fmax = Edge(m_bands[0].LowPass());
        if (!m_run && v > 0.0f && v < fmax)
            for (auto& band : m_bands) band.SetBand(IirBandPass, v, fmax);
        SetModifiedFlag();
    }
    float GetFmax() { return static_cast<float>(Edge(m_bands[0].LowPass())); }
    void SetFmax(float v) {
        const double fmin = Edge(m_bands[0].HighPass());
        // The upper limit is half of the last accepted rate, 50 Hz before the first start.
        // CheckFilters tests it again when the channels bring another rate.
        if (!m_run && v > fmin && v < m_rate / 2)
            for (auto& band : m_bands) band.SetBand(IirBandPass, fmin, v);
        SetModifiedFlag();
    }
    float GetTimeSTA() { return static_cast<float>(m_trigger.Sta() / m_rate); }
    void SetTimeSTA(float v) {
        // The windows are kept in whole samples with the fraction cut off: 0.155 s at 100 Hz is 15
        // samples and reads back as 0.15 s. When a start brings another rate the samples stay and
        // the seconds change: 1000 samples are 10 s at 100 Hz but 5 s at 200 Hz.
        if (!m_run && v > 0.0f && v < m_trigger.Lta() / m_rate) m_trigger.SetSTA(static_cast<int>(v * m_rate));
        SetModifiedFlag();
    }
    float GetTimeLTA() { return static_cast<float>(m_trigger.Lta() / m_rate); }
    void SetTimeLTA(float v) {
        // The INT_MAX test keeps the cast in range. Whether both windows fit the history is tested
        // only at the start, in CheckTrigger.
        if (!m_run && v > 0.0f && v > m_trigger.Sta() / m_rate && v * m_rate < INT_MAX)
            m_trigger.SetLTA(static_cast<int>(v * m_rate));
        SetModifiedFlag();
    }
    float GetThreshold() { return m_trigger.TriggerLevel(); }
    void SetThreshold(float v) {
        // Unlike the windows, the level may be changed while running.
        if (v > 1.5f) m_trigger.SetTriggerLevel(v);
        SetModifiedFlag();
    }
    float GetTimeBefore() { return m_timeBefore; }
    void SetTimeBefore(float v) {
        // Read when an event starts. An event already under way keeps the copies made in
        // OnEventStart.
        if (v >= 0.0f) m_timeBefore = v;
        SetModifiedFlag();
    }
    float GetTimeAfter() { return m_timeAfter; }
    void SetTimeAfter(float v) {
        if (v >= 0.0f) m_timeAfter = v;
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- framework hooks ---------------------------------------------------------------------
    void OnChannelX(const std::string& text) { Choose(0, text); }
    void OnChannelY(const std::string& text) { Choose(1, text); }
    void OnChannelZ(const std::string& text) { Choose(2, text); }
    // A negative result marks the slot as unset and leaves a running detection alone. In run mode
    // each channel that binds causes a start, so a vector signal bound pin by pin fails with
    // vitality -1 until the third channel is there.
    void Choose(int slot, const std::string& text) {
        const int channel = BindChannel(text);
        m_slots[slot] = channel;
        if (channel >= 0 && m_run && m_activate) StartDetection();
    }
    void OnOnOff(std::int32_t on) {
        if (m_run) SetActivate(on != 0);
    }
    // Any value restarts a running, switched-on detector.
    void OnRestart(std::int32_t) {
        if (!m_run || !m_activate) return;
        // The timers go first, so that a start which then fails leaves no ticks running.
        KillTimers();
        StartDetection();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        // m_run is read only after the base has handled the change of mode.
        const LRESULT r = CDetectorBase::OnRunModeChanged(wParam, lParam);
        if (m_run && m_activate) {
            StartDetection();
        } else {
            StopDetection();
        }
        return r;
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The worker is asked to stop and joined before anything it reads goes.
        StopWorker();
        KillTimers();
        for (auto& b : m_blocks) b = {};
        for (auto& b : m_doubles) b = {};
        m_amplitude = {};
        m_calc.buffers.clear();
        // The virtual channel is deleted while this window and the server connection still exist;
        // the base closes last.
        if (m_server.GetSafeHwnd()) m_server.DeleteVirtualChannel();
        CDetectorBase::OnClose(saveOption);
    }

private:
    static double Edge(const corvane::dsp::CIirFiltrInternalDouble* section) {
        // A filter without sections gives 0, which CheckFilters refuses as a lower edge.
        return section ? section->GetFrequency() : 0.0;
    }
    void KillTimers() {
        orv::win::KillTimer(handle(), kBlockTimer);
        orv::win::KillTimer(handle(), kVitalityTimer);
    }
    // Does nothing when no worker was started or it was joined before. The join lasts until the
    // calculation notices the stop request, so this must not be called from the worker itself.
    void StopWorker() {
        if (m_worker.joinable()) {
            m_worker.request_stop();
            m_worker.join();
        }
    }
    // These outputs go without an accompanying text.
    void SendFloatValue(const orv::kit::Out<float>& pin, float v) { SendAs(pin, 0, "", FloatBits(v), VALUE_FLOAT); }
    void SendFlag(int v) { SendAs(kEvent, 0, "", v, VALUE_INT); }
    // The slot of the channel of the count with that number.
    int Slot(int channel) const { return m_used[static_cast<std::size_t>(channel)]; }
    std::vector<double> ChannelTimes() { return CurrentTimes(m_used); }

    // The channels in use (X, Y, Z in turn, unset ones skipped) must all
    // have one rate of at least 100 Hz, as many as the signal has. The rate
    // becomes the component's only when they do.
    bool CheckRates() {
        double rate = m_rate;
        int examined = 0, succeeded = 0;
        // True while the channels agree so far. The first channel, or one following a failure,
        // sets the rate to compare with; the others must equal it. With 1000, 1000 and 500 Hz only
        // two succeed and the start is refused. So it is when a scalar signal has two channels of
        // equal rate bound, as two succeed where one is wanted.
        bool last = false;
        std::vector<int> used;
        for (int slot : m_slots) {
            if (slot < 0) continue;
            const double f = m_server.Frequency(slot);
            if (examined > 0 && last) {
                last = f == rate;
            } else {
                rate = f;
                last = f >= kMinRate;
            }
            ++examined;
            succeeded += last;
            used.push_back(slot);
        }
        // With no channel bound the flag is still false, so that case is refused too. m_rate and
        // m_used change only past this line, and together.
        if (!last || succeeded != m_channelCount) return false;
        m_rate = rate;
        m_used = std::move(used);
        return true;
    }

    bool CheckFilters() {
        const double fmin = Edge(m_bands[0].HighPass()), fmax = Edge(m_bands[0].LowPass());
        // Written as a negation so that NaN is refused as well. A band up to 60 Hz, accepted at
        // 200 Hz, fails here at 100 Hz because the limit is then 50.
        if (!(fmin > 0.0 && fmin <= fmax && fmax <= m_rate / 2)) return false;
        // The band is set again although its edges have not changed, since the rate behind it may
        // have.
        for (int c = 0; c < m_channelCount; ++c)
            if (!m_bands[c].SetBand(IirBandPass, fmin, fmax)) return false;
        return true;
    }

    // The limits are tested before anything is changed, so a refusal there leaves the trigger as
    // it was. m_blockLength must already belong to the new rate.
    bool CheckTrigger() {
        const int sta = m_trigger.Sta(), lta = m_trigger.Lta();
        if (sta < kMinSta || sta >= lta || sta + lta > kMaxWindows || m_blockLength + sta + lta > kEventHistoryLength)
            return false;
        if (m_trigger.Channels() != m_channelCount) {
            // The level is carried over by hand, because creating the trigger again takes the
            // windows but not the level.
            const float level = m_trigger.TriggerLevel();
            if (!m_trigger.Create(m_blockLength, m_channelCount, sta, lta, handle())) return false;
            m_trigger.SetTriggerLevel(level);
        }
        return m_trigger.SetBlock(m_blockLength);
    }

    void StartFailed() {
        // -1 tells a failed start from the 0 sent when it began. The timers are not touched here:
        // after a failed restart, ticks set earlier go on.
        SendFloatValue(kVitality, -1.0f);
        // The flags are cleared only if the server did delete the channel; otherwise the next
        // start goes on using it.
        if (m_server.DeleteVirtualChannel() == 0) m_virtualCreated = m_virtualDescribed = false;
    }

    // The outputs are reset before anything can fail, so old results do not outlast a restart.
    // After that the order is fixed: the rate gives the block length, and the filter and trigger
    // checks need both.
    void StartDetection() {
        SendFloatValue(kVitality, 0.0f);
        SendFloatValue(kSynchronisation, 0.0f);
        SendFlag(0);
        Send(kTime, std::string());
        if (!m_virtualCreated) {
            // Without a server window or a virtual channel the start ends here quietly, with
            // vitality left at 0 and not -1.
            if (!m_server.GetSafeHwnd() || m_server.CreateVirtualChannel(1) != 0) return;
            m_virtualCreated = true;
        }
        if (!CheckRates()) return StartFailed();
        m_blockLength = m_clock.BlockLength(m_rate);
        if (!CheckFilters() || !CheckTrigger()) return StartFailed();
        if (!m_run || !m_activate) return;
        m_trigger.Reset();
        // The trigger forgot its event: the one this component waited for is over.
        m_eventPending = false;
        // A block whose worker has reported is free again. If the worker is still busy,
        // m_calcStarted stays set and keeps m_calc from being refilled; CalcFinished then finds no
        // pending event and frees it.
        if (m_calcFinished) m_calcStarted = m_calcFinished = false;
        if (!m_clock.Start(ChannelTimes())) return StartFailed();
        // Done once for each created channel; after a failure the next start tries again.
        if (m_virtualCreated && !m_virtualDescribed) DescribeAmplitude();
        orv::win::SetTimer(handle(), kBlockTimer, kBlockMs);
        // Seconds to whole milliseconds: 1.0 becomes 1000, while 0.0004 would become 0 and is
        // raised to 1. Clamping while still in double keeps the cast in range.
        const double vitality = std::trunc(static_cast<double>(m_periodVitality) * 1000.0);
        orv::win::SetTimer(handle(), kVitalityTimer, static_cast<unsigned>(std::clamp(vitality, 1.0, double{INT_MAX})));
    }

    // The amplitude channel takes its unit and levels from slot Z of a vector
    // sensor, from the one channel of a scalar signal.
    void DescribeAmplitude() {
        // In a vector signal all three slots are filled by now, as CheckRates has demanded three
        // channels.
        const int slot = m_channelCount == 3 ? m_slots[2] : Slot(0);
        std::string name = Caption + " - Амплитуда";
        std::string unit = m_server.ChannelUnits(slot);
        if (m_server.SetVirtualChannelInfo(0, &name, &unit, static_cast<float>(m_rate), m_server.MaxLevel(slot),
                                           m_server.MinLevel(slot), m_server.Reference(slot)) == 0)
            m_virtualDescribed = true;
    }

    // A calculation under way is not stopped: its result is still sent when it reports.
    void StopDetection() {
        if (m_virtualCreated && m_server.DeleteVirtualChannel() == 0) m_virtualCreated = m_virtualDescribed = false;
        KillTimers();
    }

    // ---- the block tick ------------------------------------------------------------------------
    void ReadBlock() {
        // Most ticks end here, until the clock finds the next block due from the times of the
        // channels in use.
        if (!m_clock.Due(ChannelTimes())) return;
        const auto n = static_cast<std::size_t>(m_blockLength);
        // The trigger reads its own block length (another one after a failed restart).
        const auto room = std::max(n, static_cast<std::size_t>(m_trigger.Block()));
        // The buffers only grow, and always together, so the size of m_amplitude speaks for all of
        // them.
        if (m_amplitude.size() < room) {
            for (auto& b : m_blocks) b.resize(room);
            for (auto& b : m_doubles) b.resize(room);
            m_amplitude.resize(room);
        }
        // A block that could not be read or filtered goes neither to the trigger nor to the
        // amplitude channel, but the clock still moves on, so it is not tried again.
        if (FilterBlocks()) {
            float* blocks[3] = {m_blocks[0].data(), m_blocks[1].data(), m_blocks[2].data()};
            m_trigger.Process(blocks);
            for (std::size_t i = 0; i < n; ++i) {
                float sum = 0.0f;
                for (int c = 0; c < m_channelCount; ++c) sum += m_blocks[c][i] * m_blocks[c][i];
                // The length of the vector: components 3, 4 and 0 give 5. For a scalar signal it
                // is the absolute value.
                m_amplitude[i] = std::sqrt(sum);
            }
            m_server.PutData(0, m_clock.ReadTime(), m_blockLength, m_amplitude.data());
            // Comes after Process, so the histories already contain this block.
            ExtractEvent();
        }
        m_clock.Advance();
    }

    bool FilterBlocks() {
        for (int c = 0; c < m_channelCount; ++c) {
            float* block = m_blocks[c].data();
            double* filtered = m_doubles[c].data();
            if (m_server.GetData(Slot(c), 0, m_clock.ReadTime(), m_blockLength, block) != 0) return false;
            std::copy(block, block + m_blockLength, filtered);
            if (!m_bands[c].Filter(filtered, m_blockLength)) return false;
            // The result returns to the float block it came from, because the trigger and the
            // amplitude sum read that.
            std::transform(filtered, filtered + m_blockLength, block, [](double x) { return static_cast<float>(x); });
        }
        return true;
    }

    void ExtractEvent() {
        const double t = m_clock.ReadTime();
        // Until the cut, windowComplete is the time the event's tail will have been read; at the
        // cut it becomes the time actually reached. m_calcStarted makes sure that one event is cut
        // only once.
        if (!m_eventPending || m_calcStarted || t < m_calc.windowComplete) return;
        const int length = m_calc.length;
        // A history that is still too short puts the cut off to a later block; the event stays
        // pending.
        if (m_trigger.BufferLength() < length) return;
        m_calc.windowComplete = t;
        // The window reaches back from t: 2500 samples at 100 Hz ending at 100 s begin at 75 s.
        m_calc.windowStart = t - length / m_rate;
        // Only the signal channels are copied. The buffer after them, for the amplitude, is not
        // filled here.
        for (int c = 0; c < m_channelCount; ++c) {
            const auto& history = m_trigger.Channel(c).History();
            const float* last = history.Data() + history.Total() - length;
            std::copy(last, last + length, m_calc.buffers[static_cast<std::size_t>(c)].begin());
        }
        m_calcStarted = true;
        m_calcFinished = false;
        StopWorker();
        // The worker holds a pointer to m_calc and no copy. From here until it is joined the block
        // belongs to it, which is why OnEventStart leaves the block alone while m_calcStarted is
        // set.
        m_worker = std::jthread([block = &m_calc](std::stop_token stop) {
            const int r = corvane::dsp::RunStaLtaEvent(*block, stop);
            // A stopped calculation posts nothing: whoever stopped it is waiting in the join and
            // expects no result.
            if (r == corvane::dsp::kEventStopped) return;
            if (r < 0) {
                // Posting returns at once. Waiting for the window's thread could lock both, since
                // that thread may be in StopWorker. The casts keep the negative code intact on its
                // way through the unsigned parameter.
                orv::win::PostMessage(block->window, WM_ORV_CALC_FAILED, static_cast<std::uintptr_t>(std::intptr_t{r}));
            } else {
                orv::win::PostMessage(block->window, WM_ORV_CALC_DONE, 0, 0);
            }
        });
    }

    // ---- the vitality tick -----------------------------------------------------------------------
    void Vitality() {
        const int block = m_trigger.Block(), total = m_trigger.BufferLength();
        // The value lies one block and one STA before the end of the buffer: with 20050 values, a
        // block of 50 and an STA of 1000 it is number 19000.
        if (total > 0) SendFloatValue(kVitality, m_trigger.Summary().Data()[total - block - m_trigger.Sta()]);
        if (m_channelCount < 2) return;
        // The times are kept in a variable because the iterators below point into them.
        const auto times = ChannelTimes();
        if (times.size() < 2) return;
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        const float skew = static_cast<float>(*high) - static_cast<float>(*low);
        // A skew of up to one second is not reported, and one that stays the same is sent only
        // once.
        if (skew > kSkewThreshold && skew != m_lastSkew) {
            m_lastSkew = skew;
            SendFloatValue(kSynchronisation, skew);
        }
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kBlockTimer) {
            ReadBlock();
        } else if (id == kVitalityTimer) {
            Vitality();
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }

    // ---- events --------------------------------------------------------------------------------
    LRESULT OnEventStart(WPARAM, LPARAM) {
        // The flag is sent even when the event itself will not be calculated.
        SendFlag(1);
        // The calculation under way owns the block: a trigger meanwhile changes nothing.
        if (m_calcStarted) return 0;
        const double sta = m_trigger.Sta() / m_rate;
        // The length is in samples but still a double, so an excessive window can be refused
        // before the cast to int.
        const double length = corvane::dsp::EventWindowLength(m_timeBefore, m_timeAfter, sta, m_rate);
        if (!corvane::dsp::EventWindowFits(length)) {
            SendFlag(0);
            return 0;
        }
        m_calc.window = handle();
        // With 40 s read and 10 s wanted after the event, the window is cut once the read time
        // reaches 50 s.
        m_calc.windowComplete = m_clock.ReadTime() + m_timeAfter;
        m_calc.channels = m_channelCount;
        // The settings are copied, so changing a property later does not disturb this event or its
        // worker.
        m_calc.rate = static_cast<float>(m_rate);
        m_calc.sta = sta;
        m_calc.before = m_timeBefore;
        m_calc.after = m_timeAfter;
        m_calc.length = static_cast<int>(length);
        // One buffer more than there are channels: the last is for the amplitude. All are
        // allocated here, at full length, so that the cut only copies.
        m_calc.buffers.assign(static_cast<std::size_t>(m_channelCount + 1),
                              std::vector<float>(static_cast<std::size_t>(m_calc.length)));
        m_eventPending = true;
        return 0;
    }

    LRESULT OnEventEnd(WPARAM, LPARAM) {
        // An event that ends before its window was cut is no longer cut. If the calculation has
        // already reported, the end frees the block; if not, CalcFinished will do so.
        m_eventPending = false;
        if (m_calcFinished) m_calcStarted = m_calcFinished = false;
        SendFlag(0);
        return 0;
    }

    // The calculation has reported: its worker is joined, and once the event
    // is over as well the next one is taken.
    bool CalcFinished() {
        // A report that belongs to no calculation, or a second one, is ignored.
        if (!m_calcStarted || m_calcFinished) return false;
        StopWorker();
        m_calcFinished = true;
        // While the event lasts the block stays taken, otherwise the next tick would cut the same
        // event again.
        if (!m_eventPending) m_calcStarted = m_calcFinished = false;
        return true;
    }

    LRESULT OnCalcDone(WPARAM, LPARAM) {
        if (!CalcFinished()) return 0;
        const double base = corvane::dsp::LocalDateOfUnixSeconds(m_server.StartTime());
        // Dates count in days, so the onset in seconds is divided by 86400: 43200 s add half a
        // day. The second argument is the length of one sample.
        Send(kTime, corvane::dsp::FormatEventTime(base + m_calc.onsetTime / 86400.0, 1.0 / m_calc.rate));
        // Runs one past the channels: a vector event sends X, Y, Z and then the amplitude, a
        // scalar one X and then the amplitude. The count comes from the event's own block, as
        // m_channelCount may have changed since.
        for (int k = 0; k <= m_calc.channels; ++k) {
            const auto& pin = k < m_calc.channels ? *kData[k] : kDataAmplitude;
            SendArrayToLinks(PinId(pin), sHelpString, m_calc.buffers[static_cast<std::size_t>(k)].data() + m_calc.onset,
                             m_calc.outputCount, VALUE_FLOAT_ARRAY);
        }
        return 0;
    }

    LRESULT OnCalcFailed(WPARAM, LPARAM) {
        // A failure shows only on the time output; the data outputs keep quiet.
        if (CalcFinished()) Send(kTime, sHelpString);
        return 0;
    }

    bool m_activate = true;
    int m_channelCount = 3;
    float m_periodVitality = 1.0f;
    float m_timeBefore = 5.0f, m_timeAfter = 10.0f;
    bool m_virtualCreated = false, m_virtualDescribed = false;
    bool m_eventPending = false, m_calcStarted = false, m_calcFinished = false;
    // Stands at 100 Hz until a start accepts the rate of the channels. Conversions between seconds
    // and samples use it even before that.
    double m_rate = 100.0;
    // Channel numbers at the server by pin, -1 for none; a slot keeps its place when others are
    // unset.
    int m_slots[3] = {-1, -1, -1};
    std::vector<int> m_used;  // the slots of the channels of the count, X first
    // Half a second at the initial 100 Hz; each start works it out again from the accepted rate.
    int m_blockLength = 50;
    BlockClock m_clock{0.5};
    float m_lastSkew = 0.0f;
    EventCalcBlock m_calc;
    std::vector<float> m_blocks[3];
    std::vector<double> m_doubles[3];
    std::vector<float> m_amplitude;
    CIirFiltrBandDouble m_bands[3];
    CDetectorShiftSTA_LTA m_trigger;
    std::jthread m_worker;  // the event's calculation; last, so that it goes first
};

// The trigger and the worker both report through these messages, so the handlers run in the
// window's thread and the event flags need no lock.
ORV_BEGIN_MESSAGE_MAP(CORVDetectorSTA_LTACtrl, CDetectorBase)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVDetectorSTA_LTACtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EVENT_START, &CORVDetectorSTA_LTACtrl::OnEventStart)
ORV_ON_MESSAGE(WM_ORV_EVENT_END, &CORVDetectorSTA_LTACtrl::OnEventEnd)
ORV_ON_MESSAGE(WM_ORV_CALC_DONE, &CORVDetectorSTA_LTACtrl::OnCalcDone)
ORV_ON_MESSAGE(WM_ORV_CALC_FAILED, &CORVDetectorSTA_LTACtrl::OnCalcFailed)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVDetectorSTA_LTACtrl, CDetectorBase)
ORV_ON(kChannelX, OnChannelX)
ORV_ON(kChannelY, OnChannelY)
ORV_ON(kChannelZ, OnChannelZ)
ORV_ON(kOnOff, OnOnOff)
ORV_ON(kRestart, OnRestart)
ORV_DISP_PROPERTY_EX(1, "Activate", GetActivate, SetActivateProperty)
ORV_DISP_PROPERTY_EX(2, "Signal", GetSignal, SetSignal)
ORV_DISP_PROPERTY_EX(3, "PeriodVitality", GetPeriodVitality, SetPeriodVitality)
ORV_DISP_PROPERTY_EX(4, "Fmin", GetFmin, SetFmin)
ORV_DISP_PROPERTY_EX(5, "Fmax", GetFmax, SetFmax)
ORV_DISP_PROPERTY_EX(6, "TimeSTA", GetTimeSTA, SetTimeSTA)
ORV_DISP_PROPERTY_EX(7, "TimeLTA", GetTimeLTA, SetTimeLTA)
ORV_DISP_PROPERTY_EX(8, "Threshold", GetThreshold, SetThreshold)
ORV_DISP_PROPERTY_EX(9, "TimeBefore", GetTimeBefore, SetTimeBefore)
ORV_DISP_PROPERTY_EX(10, "TimeAfter", GetTimeAfter, SetTimeAfter)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDetectorSTA_LTACtrl)
