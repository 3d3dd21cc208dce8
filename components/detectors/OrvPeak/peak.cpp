// The peak detector: after a trigger time on its pin, the largest and the
// smallest sample of one data-server channel in a window that starts a delay
// after the trigger and lasts an interval, each with its time.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/detectors/common/detector.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"

using namespace orv::proto;

namespace {

// Each trigger time starts one search: the window's samples are read from the server in a single
// block, scanned once for the largest and smallest value, and the results are sent to the output
// pins. The channel, delay and interval handlers only store their values, so these must arrive
// before the trigger they are meant for. The search does not wait for a window that is still
// running; it takes what has been recorded up to the server's current time.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Имя канала", .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kTime{{.id = 2, .name = "Время", .comment = "Время сервера", .y = 0.4f}};
constexpr orv::kit::In<float> kDelay{{.id = 3, .name = "Задержка", .comment = "Задержка поиска пикового значения",
                                      .y = 0.6f}};
constexpr orv::kit::In<float> kInterval{{.id = 4, .name = "Интервал", .comment = "Интервал поиска пикового значения",
                                         .y = 0.8f}};
constexpr orv::kit::Out<float> kMinimum{{.id = 5, .name = "Минимум",
                                         .comment = "На выходе получаем минимальное пиковое значение",
                                         .y = 0.2f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMaximum{{.id = 6, .name = "Максимум",
                                         .comment = "На выходе получаем максимальное пиковое значение",
                                         .y = 0.6f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMinTime{{.id = 7, .name = "t мин.", .comment = "Время минимального пикового значения",
                                         .y = 0.4f,
                                         .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMaxTime{{.id = 8, .name = "t макс.", .comment = "Время максимального пикового значения",
                                         .y = 0.8f,
                                         .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kTime,    &kDelay,   &kInterval,
                                                &kMinimum, &kMaximum, &kMinTime, &kMaxTime};
constexpr orv::kit::Shape kShape{.displayName = "Пиковый обнаружитель",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 80,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};
constexpr int kServerId = 1701;
constexpr std::int32_t kNoChannelText = 0xFFFF;
// The most samples one window reads.
constexpr int kMostSamples = 500000;
// Bits of mode_, so 3 reports both peaks and 0 neither. mode_ is saved with the project, which
// ties these values to existing projects.
constexpr int kReportMaximum = 1, kReportMinimum = 2;

}  // namespace

class COrvPeakCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPeakCtrl() : CDetectorBase(kShape, kServerId) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    orv::com::VariantBool GetMaximum() { return orv::com::toVariantBool((mode_ & kReportMaximum) != 0); }
    void SetMaximum(orv::com::VariantBool on) { SetMode(kReportMaximum, on); }
    orv::com::VariantBool GetMinimum() { return orv::com::toVariantBool((mode_ & kReportMinimum) != 0); }
    void SetMinimum(orv::com::VariantBool on) { SetMode(kReportMinimum, on); }

    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        // The tick only asks the server after the channel: it comes with the run.
        RegisterTickWindowWhileRunning(moduleState(), handle(), Running());
        return 0;
    }

    // The base handles the change first, and only then is Running() asked whether the tick is
    // needed.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = CDetectorBase::OnRunModeChanged(wParam, lParam);
        TickWhileRunning(moduleState(), handle(), Running());
        return r;
    }

    // The value 0xFFFF says "no channel": the channel stays.
    void OnChannel(const std::string& text, const orv::kit::Arrival& a) {
        if (a.value == kNoChannelText) return;
        const int position = BindChannel(text);
        // A negative position means the name was not bound, and the search goes on with the
        // previous channel.
        if (position >= 0) channel_ = position;
    }
    void OnTime(float t0) { Search(t0); }
    void OnDelay(float v) { delay_ = v; }
    void OnInterval(float v) { interval_ = v; }

    // Power of ten by which the channel's frequency is divided; Search limits it to 0 to 4 before
    // each use.
    std::int32_t decade_ = 0;
    std::int32_t mode_ = kReportMaximum | kReportMinimum;
    float delay_ = 0.0f;
    // In the server's unit of time, because the sampling rate times this value gives the number of
    // samples.
    float interval_ = 0.1f;

protected:
    void OnClose(std::uint32_t saveOption) override {
        // The tick is removed before the base begins to close the component, so none is asked for
        // during the closing.
        UnregisterTickWindow(moduleState(), handle());
        CDetectorBase::OnClose(saveOption);
    }
    // It shows nothing of its own.
    void OnDraw(QPainter&) override {}

private:
    void SetMode(int bit, orv::com::VariantBool on) {
        // Only the given bit changes: from 3, switching off the maximum leaves 2, and the minimum
        // is still reported.
        mode_ = orv::com::fromVariantBool(on) ? (mode_ | bit) : (mode_ & ~bit);
        SetModifiedFlag();
    }

    // The window after the trigger t0, read and searched. Nothing goes out
    // when the window is empty, the interval is no length, or the read fails.
    void Search(float t0) {
        // The test is written as a negated comparison so that a NaN interval fails it as well as
        // zero and negative ones; infinity needs its own check.
        if (!m_server.GetSafeHwnd() || !(interval_ > 0.0f) || !std::isfinite(interval_) || !std::isfinite(delay_) ||
            !std::isfinite(t0))
            return;
        const double now = m_server.CurrentTime(channel_);
        // A frequency of 10000 with decade 2 gives a rate of 100. GetData below is passed the same
        // limited decade, so the sample count and the data agree.
        const double rate = static_cast<double>(m_server.Frequency(channel_)) / std::pow(10.0, std::clamp(decade_, 0, 4));
        const double begin = static_cast<double>(delay_) + t0;
        const double whole = begin + interval_;
        double count = 0.0, end = 0.0;
        // Take a trigger at 10, a delay of 0.5, an interval of 2 and a rate of 100. The window
        // runs from 10.5 to 12.5; if the server is past that, 200 samples ending at 12.5 are
        // wanted. If it is only at 11.5, the count is 100 * (11.5 - 10 - 0.5) = 100 and the block
        // ends at 11.5.
        if (whole < now) {
            count = rate * interval_;
            end = whole;
        } else {
            count = rate * (now - t0 - delay_);
            end = now;
        }
        // Covers a window that has not begun, where the count is negative, a rate of zero, and
        // NaN. From here on n is at least 1, so samples_[0] exists.
        if (!(count >= 1.0)) return;
        // The limit is applied while the count is still a double, since converting one too large
        // for an int is undefined.
        const int n = static_cast<int>(std::min(count, double(kMostSamples)));
        samples_.assign(static_cast<std::size_t>(n), 0.0f);
        if (m_server.GetData(channel_, std::clamp(decade_, 0, 4), end, n, samples_.data()) != 0) return;
        // A window longer than one read: its newest samples, timed where they lie.
        const bool cut = count > double(kMostSamples);
        // At a rate of 100000 an interval of 10 asks for 1000000 samples and gets 500000. These
        // span 5, so the times start 5 before the end of the window.
        const float span = cut ? static_cast<float>(n / rate) : interval_;
        const float start = static_cast<float>(cut ? end - n / rate : begin);
        float maximum = samples_[0], minimum = samples_[0];
        float maxTime = start, minTime = start;
        for (int i = 0; i < n; ++i) {
            const float v = samples_[std::size_t(i)];
            // In a full window from 10.5 with an interval of 2 and 200 samples, sample 50 gets
            // 10.5 + 50 * 2 / 200 = 11.0. The last one falls a step before the window's end.
            const float at = start + static_cast<float>(i) * span / static_cast<float>(n);
            // The comparisons are strict, so among equal peaks the earliest keeps its time.
            if (v > maximum) {
                maximum = v;
                maxTime = at;
            }
            if (v < minimum) {
                minimum = v;
                minTime = at;
            }
        }
        if (mode_ & kReportMinimum) {
            Send(kMinimum, minimum);
            Send(kMinTime, minTime);
        }
        if (mode_ & kReportMaximum) {
            Send(kMaximum, maximum);
            Send(kMaxTime, maxTime);
        }
    }

    LRESULT OnServerTick(WPARAM window, LPARAM) {
        // The message carries the window the tick is meant for, and ticks for other windows are
        // ignored. The answer of the call is not used.
        if (window == handle() && m_server.GetSafeHwnd()) m_server.NumFileUsed(channel_);
        return 0;
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        // An empty choice keeps the present decade; a new one takes effect at the next trigger.
        if (const auto chosen = ChooseDecade(m_server.Frequency(channel_), decade_)) decade_ = *chosen;
        return 1;
    }

    // Until a channel name is bound, searches read position 0.
    int channel_ = 0;
    // Kept between searches only to reuse its memory; each search fills it anew.
    std::vector<float> samples_;
};

// The member table below stores decade_, mode_, delay_ and interval_. channel_ is not among them
// and has to come in again through its pin after a load.
ORV_BEGIN_MESSAGE_MAP(COrvPeakCtrl, CDetectorBase)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvPeakCtrl::OnEditSettings)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvPeakCtrl::OnServerTick)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPeakCtrl, CDetectorBase)
ORV_ON(kChannel, OnChannel)
ORV_ON(kTime, OnTime)
ORV_ON(kDelay, OnDelay)
ORV_ON(kInterval, OnInterval)
ORV_DISP_PROPERTY_EX(1, "Maximum", GetMaximum, SetMaximum)
ORV_DISP_PROPERTY_EX(2, "Minimum", GetMinimum, SetMinimum)
ORV_KEPT(decade_, "Декада", .since = 0x10000)
ORV_KEPT(mode_, "Обнаружение", .since = 0x10000)
ORV_PROP(3, "Delay", delay_, "Задержка", .since = 0x10000)
ORV_PROP(4, "Interval", interval_, "Интервал", .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPeakCtrl)
