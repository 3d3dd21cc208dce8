// The imbalance of a rotating machine: over an averaging time the revolutions
// are found in a once-per-revolution tachometer channel, the vibration of an
// accelerometer channel is integrated twice and averaged over the
// revolutions, and its once-per-revolution component gives the imbalance and
// the angles of the heavy and the light spot; the rotational speed goes out too.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "components/detectors/common/detector.h"
#include "framework/glue/module.h"
#include "platform/dsp/iir_filters.h"
#include "platform/dsp/shift_buffer.h"
#include "platform/win/window.h"

using namespace orv::proto;
using corvane::dsp::CShiftBuffer;

namespace {

// Reads two server channels block by block on a window timer and, once per averaging time, turns
// the collected window into four output values. Start() checks the channels, sizes buffers and
// tables and arms the timer; ReadTick() adds one block to each history and calls Compute() when
// enough have come. Compute() finds the revolutions, sums them through Resample() and lets
// Harmonic() take amplitude and angles from their average. The sizes are fixed in Start(), so a
// new averaging time takes effect at the next start. Stop() and Fail() end a reading, and server
// events can stop it or move readTime_.
constexpr orv::kit::In<std::string> kTachometer{{.id = 1, .name = "Канал ДО", .comment = "Имя канала датчика оборотов",
                                                 .y = 0.25f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kAccelerometer{{.id = 2, .name = "Канал А1",
                                                    .comment = "Имя канала акселерометра №1",
                                                    .y = 0.5f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{
    {.id = 3, .name = "Вкл/выкл", .comment = "Включение/выключение", .y = 0.75f, .multiLink = true}};
constexpr orv::kit::Pin Output(int id, std::string_view name, std::string_view comment, float y) {
    return {.id = id, .name = name, .comment = comment, .y = y, .multiLink = true, .hostMark = true};
}
constexpr orv::kit::Out<float> kSpeed{Output(4, "Скорость", "Скорость вращения, об/мин", 0.2f)};
constexpr orv::kit::Out<float> kImbalance{Output(5, "Дисбаланс", "Величина дисбаланса, г*см", 0.4f)};
constexpr orv::kit::Out<float> kAngleMax{Output(6, "Угол Max", "Угол максимума, град. от 0 до 360", 0.6f)};
constexpr orv::kit::Out<float> kAngleMin{Output(7, "Угол Min", "Угол минимума, град. от 0 до 360", 0.8f)};
constexpr const orv::kit::PinHandle* kPins[] = {&kTachometer, &kAccelerometer, &kOnOff,   &kSpeed,
                                                &kImbalance,  &kAngleMax,      &kAngleMin};
constexpr orv::kit::Shape kShape{.displayName = "Параметры дисбаланса",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 84,
                                 .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};
constexpr int kServerId = 1700;
constexpr std::uintptr_t kReadTimer = 1;
constexpr int kChannels = 2;  // the tachometer, then the accelerometer
// Length of one read. averaging_ is held in whole multiples of it, so the window is not shorter
// than a block.
constexpr double kBlockSeconds = 0.1;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

struct Result {
    float amplitude = 0, angleMax = 0, angleMin = 0;
};

// One revolution src[0 .. length] into `points` points added to `sum`.
void Resample(const float* src, int length, std::vector<float>& sum) {
    // src[length] must be readable too: the last point ends where the revolution ends, and h can
    // reach length there.
    const int points = static_cast<int>(sum.size());
    // At the set speed a revolution has as many samples as points, for example 25000 Hz / 200 Hz =
    // 125, and is added one to one.
    if (length == points) {
        for (int j = 0; j < points; ++j) sum[std::size_t(j)] += src[j];
        return;
    }
    // The revolution is scaled to 1, with e the width of a sample and m that of a point. Point j
    // ends at g, in sample h, frac past its start. For 250 samples and 125 points e = 0.004 and m
    // = 0.008, so point 1 ends at h = 2 with frac = 0.
    const float e = 1.0f / static_cast<float>(length), m = 1.0f / static_cast<float>(points);
    int previous = 0;
    float previousFrac = 0.0f;
    for (int j = 1; j <= points; ++j) {
        const float g = static_cast<float>(j) * m;
        int h = static_cast<int>(g / e);
        h = std::clamp(h, 0, length);
        const float frac = g - e * static_cast<float>(h);
        float point = 0.0f;
        // The point ends in the sample where the previous one ended, as when a short revolution is
        // stretched: from 100 samples to 200 points, point 1 ends at g / e = 0.5, h stays 0 and
        // src[0] is taken.
        if (h == previous) {
            point = src[h];
        } else {
            float weighted = 0.0f;
            for (int k = previous; k < h; ++k) weighted += e * src[k];
            weighted += (e - previousFrac) * src[previous] + frac * src[h];
            // The sum of the factors applied above, so a constant signal keeps its value whatever
            // the fractions are.
            const float weights = static_cast<float>(h - previous + 1) * e - previousFrac + frac;
            point = weights != 0.0f ? weighted / weights : src[h];
        }
        sum[std::size_t(j - 1)] += point;
        previous = h;
        previousFrac = frac;
    }
}

}  // namespace

class CORVImBalanceCtrl : public CDetectorBase {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVImBalanceCtrl() : CDetectorBase(kShape, kServerId), events_(*this) {
        // -1 stands for no channel; a zero would pass the test in Start() as a chosen one.
        chosen_.fill(-1);
        MakeTables();
    }

    int OnCreateBlock() override {
        CDetectorBase::OnCreateBlock();
        // The server gets the address of a member, so OnClose() has to end the connection before
        // this object goes.
        if (COleControl* server = m_server.GetControl()) server->advise(&events_, kServerId);
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- properties -------------------------------------------------------------------------
    std::string GetTimeAverage() {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", averaging_);
        return text;
    }
    // Whole tenths of a second, at least one.
    void SetTimeAverage(const std::string& text) {
        const double x = COrvBasicOle::ParseFloat(text).value_or(0.0f);
        // As a float 0.7 lies just under 7 tenths and would be cut to 6; the 1e-6 prevents that.
        // 0.35 becomes 0.3, and unreadable, infinite or smaller input becomes 0.1.
        averaging_ = x > 0.1 && std::isfinite(x) ? static_cast<int>(x / 0.1 + 1e-6) * 0.1 : 0.1;
        SetModifiedFlag();
    }
    float GetFreqBalance() { return rotation_ * 60.0f; }
    void SetFreqBalance(float rpm) {
        // Kept in Hz: 12000 rpm is stored as 200. Zero, negative or non-finite input leaves the
        // old value, as Start() divides by rotation_. During a reading the next Compute() already
        // scales with the new value, while the points per revolution change only at the next
        // Start().
        if (rpm > 0 && std::isfinite(rpm)) rotation_ = rpm / 60.0f;
        SetModifiedFlag();
    }
    std::int32_t GetActivate() { return activate_; }
    void SetActivate(std::int32_t on) {
        // Looked at only when the run mode changes; setting it neither starts nor stops a reading.
        activate_ = on != 0;
        SetModifiedFlag();
    }

    // ---- pins and modes ---------------------------------------------------------------------
    void OnTachometer(const std::string& text) { Choose(0, text); }
    void OnAccelerometer(const std::string& text) { Choose(1, text); }
    void Choose(std::size_t channel, const std::string& text) {
        // During a reading the change acts at once: Start() checks both channels again and counts
        // blocks from zero. If the new channel does not fit, the reading stays off.
        chosen_[channel] = BindChannel(text);
        if (reading_) Start();
    }
    void OnOnOff(std::int32_t on) {
        if (!Running()) return;
        if (on == 1)
            Start();
        else
            Stop();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // activate_ decides only here; afterwards the on/off pin can start or stop the reading
        // whatever activate_ holds.
        if (Running() && activate_)
            Start();
        else
            Stop();
        return r;
    }

    // The imbalance is amplitude * 1000 * multiFactor_ * rotation_ ^ degreFactor_. At 200 Hz the
    // power is about 1.13e8, so an amplitude of 1e-6 gives about 14.7.
    float multiFactor_ = 0.00013f;
    float degreFactor_ = 3.5f;

protected:
    void OnClose(std::uint32_t saveOption) override {
        Stop();
        if (COleControl* server = m_server.GetControl()) server->unadvise();
        CDetectorBase::OnClose(saveOption);
    }

private:
    // The Server control's events: 1 the channel list changed (reading
    // stops; a start binds the chosen channels again), 2 and 3 the read time
    // starts from 0, 4 the read time given.
    class ServerEvents : public orv::com::Dispatch {
    public:
        explicit ServerEvents(CORVImBalanceCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                                 orv::com::Variant*, unsigned*) override {
            // A missing or unconvertible second argument counts as 0: event 3 then changes nothing
            // and event 4 sets the read time to 0.
            const double value = args.size() > 1 ? args[1].to<double>().value_or(0.0) : 0.0;
            if (id == 1) owner_.Stop();
            if (id == 2 || (id == 3 && value != 0.0)) owner_.readTime_ = 0.0;
            if (id == 4) owner_.readTime_ = value;
            return orv::com::S_OK;
        }

    private:
        CORVImBalanceCtrl& owner_;
    };

    void MakeTables() {
        // One turn of sine and cosine in points_ steps. Harmonic() indexes both tables by the size
        // of average_, so all three must have points_ entries when it runs.
        const int n = points_;
        sin_.assign(std::size_t(n), 0.0f);
        cos_.assign(std::size_t(n), 0.0f);
        const float step = kTwoPi / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            sin_[std::size_t(i)] = std::sin(static_cast<float>(i) * step);
            cos_[std::size_t(i)] = std::cos(static_cast<float>(i) * step);
        }
    }

    void Stop() {
        orv::win::KillTimer(handle(), kReadTimer);
        reading_ = false;
    }

    void Start() {
        orv::win::KillTimer(handle(), kReadTimer);
        // Reset before the checks, so that each early return below leaves the control idle with
        // its timer off.
        blocks_ = 0;
        reading_ = false;
        if (chosen_[0] < 0 || chosen_[1] < 0 || !m_server.GetSafeHwnd()) return;
        const float rate = m_server.Frequency(chosen_[0]);
        // One window length and one set of marks serve both channels, so the rates must be exactly
        // equal. The negated comparison turns away NaN as well.
        if (!(rate > 0) || m_server.Frequency(chosen_[1]) != rate) return;
        rate_ = rate;
        // The 1e-3 keeps a product a hair under a whole number from losing a sample. At 25000 Hz
        // and 1 s the window is 25000 samples and a block 2500.
        const int length = static_cast<int>(rate * averaging_ + 1e-3);
        const int block = static_cast<int>(rate * kBlockSeconds + 1e-3);
        if (length <= 0 || block <= 0) return;
        for (auto& h : history_) {
            if (!h) h = std::make_unique<CShiftBuffer<float>>(length);
            if (h->Total() != length) h->Allocate(length);
            h->SetBlock(block);
        }
        const int points = std::max(1, static_cast<int>(rate / rotation_));
        if (points != points_) {
            points_ = points;
            MakeTables();
        }
        average_.assign(std::size_t(points_), 0.0f);
        blocksPerAverage_ = std::max(1, static_cast<int>(averaging_ / kBlockSeconds + 1e-6));
        // Rounded to the nearest tenth, then one block ahead: a current time of 12.34 s gives a
        // first read time of 12.4 s.
        readTime_ = std::floor(m_server.CurrentTime(chosen_[0]) * 10.0 + 0.5) * 0.1 + kBlockSeconds;
        failed_ = false;
        reading_ = true;
        // A tick comes every 20 ms for blocks of 100 ms and takes at most one block, so a reading
        // that lags can catch up over the following ticks.
        orv::win::SetTimer(handle(), kReadTimer, 20);
    }

    // A read that fails, or a server that has gone, ends the reading: once,
    // into the event log, the window staying with the page.
    void Fail(const std::string& why) {
        Stop();
        if (failed_) return;
        failed_ = true;
        m_server.ReportToEventLog(why);
    }

    void ReadTick() {
        if (!reading_) return;
        bool ready = true, gone = true;
        for (int c : chosen_) {
            // The server counts as gone only when both channels report -1, while a block is read
            // only when both channels have passed readTime_.
            if (m_server.NumFileUsed(c) != -1) gone = false;
            if (!(m_server.CurrentTime(c) > readTime_)) ready = false;
        }
        if (gone) return Fail(": сервер данных остановлен");
        if (!ready) return;
        for (std::size_t c = 0; c < kChannels; ++c) {
            auto& h = *history_[c];
            h.Shift();
            // Both channels are read at the same readTime_, so equal indexes mean equal times.
            // Compute() depends on this when it applies the tachometer's marks to the
            // acceleration.
            const int code = m_server.GetData(chosen_[c], 0, readTime_, h.Block(), h.LastBlock());
            if (code != 0 && code != -14) return Fail(": ошибка чтения данных");
        }
        if (++blocks_ >= blocksPerAverage_) {
            // Compute() overwrites the acceleration in place, so it must wait for a full set of
            // new blocks: ten of 2500 replace all 25000 samples. The windows therefore do not
            // overlap.
            Compute();
            blocks_ = 0;
        }
        readTime_ += kBlockSeconds;
    }

    void Compute() {
        const int length = history_[0]->Total();
        float* t = history_[0]->Data();
        float* a = history_[1]->Data();
        auto removeMean = [&](float* x) {
            const double mean = std::accumulate(x, x + length, 0.0) / length;
            for (int i = 0; i < length; ++i) x[i] -= static_cast<float>(mean);
        };
        std::fill(average_.begin(), average_.end(), 0.0f);
        integrator_.SetRate(&rate_);
        integrator_.SetType(4, 0.0f);
        // The mean goes before each integration, since a constant would integrate to a growing
        // ramp. Reset() keeps the filter state of the first pass out of the second.
        removeMean(a);
        for (int pass = 0; pass < 2; ++pass) {
            integrator_.Reset();
            integrator_.FilterInPlace(a, length);
            removeMean(a);
        }
        const auto [lo, hi] = std::minmax_element(t, t + length);
        const double mean = std::accumulate(t, t + length, 0.0) / length;
        // The side of the mean tells whether pulses point up or down, and the threshold moves
        // towards their tips. For levels 0 and 5 base is 3: with a mean of 0.5 the threshold is
        // 3.83 and a rising edge is awaited first, with a mean of 4.5 it is 2.17 and a falling
        // one.
        const float base = static_cast<float>(0.6 * (*lo + *hi));
        const int sign = base < mean ? -1 : 1;
        const float threshold = base + static_cast<float>(sign) * (*hi - *lo) / 6.0f;
        bool rising = sign > 0, second = false;
        int first = 0, firstMark = -1, previousMark = -1, revolutions = 0;
        for (int i = 1; i < length; ++i) {
            const bool crossed = rising ? (t[i - 1] < threshold && threshold <= t[i])
                                        : (t[i - 1] > threshold && threshold >= t[i]);
            if (!crossed) continue;
            rising = !rising;
            if (!second) {
                first = i;
                second = true;
                continue;
            }
            second = false;
            // The middle between the two edges of a pulse, so its width does not matter: edges at
            // 1000 and 1010 give mark 1005, and a next mark at 1130 makes a revolution of 125
            // samples.
            const int mark = (first + i) / 2;
            // A revolution: from the sample before the previous mark, as long as the two marks are apart.
            if (previousMark >= 0 && mark > previousMark) {
                Resample(a + std::max(previousMark - 1, 0), mark - previousMark, average_);
                ++revolutions;
            }
            if (firstMark < 0) firstMark = mark;
            previousMark = mark;
        }
        const int span = previousMark - firstMark;
        Result result;
        speed_ = 0.0f;
        // Fewer than two marks make no revolution, and zeros go out on all four pins. Otherwise
        // 198 revolutions over 24750 samples at 25000 Hz give 12000 rpm.
        if (revolutions > 0 && span > 0) {
            speed_ = rate_ * 60.0f * static_cast<float>(revolutions) / static_cast<float>(span);
            for (float& v : average_) v /= static_cast<float>(revolutions);
            result = Harmonic();
        }
        Send(kSpeed, speed_);
        float imbalance = result.amplitude * 1000.0f * multiFactor_ * std::pow(rotation_, degreFactor_);
        // The steps before are linear in the acceleration, so the change from g to m/s² can wait
        // until here.
        if (m_server.ChannelUnits(chosen_[1]) == "g") imbalance *= 9.807f;
        Send(kImbalance, imbalance);
        Send(kAngleMax, result.angleMax);
        Send(kAngleMin, result.angleMin);
    }

    Result Harmonic() const {
        const int n = static_cast<int>(average_.size());
        float p = 0, q = 0;
        for (int k = 0; k < n; ++k) {
            // Over a full turn a constant and the higher harmonics sum to about zero, which leaves
            // the once-per-revolution part.
            p += average_[std::size_t(k)] * cos_[std::size_t(k)];
            q += average_[std::size_t(k)] * sin_[std::size_t(k)];
        }
        float phi = p == 0.0f ? kPi : std::atan(-q / p);
        float amplitude = (std::cos(phi) * p - std::sin(phi) * q) * 2.0f / static_cast<float>(n);
        // atan covers only half a turn, so a negative amplitude means the opposite direction. For
        // a peak at 135 degrees p < 0 and q = -p: phi is 45 degrees and the amplitude negative,
        // phi becomes 225, angleMax 135 and angleMin 315.
        if (amplitude < 0) {
            amplitude = -amplitude;
            phi += kPi;
        }
        // The component has the form A * cos(angle + phi), so its peak lies at -phi, here brought
        // into one turn.
        const float turned = phi < 0 ? -phi : kTwoPi - phi;
        float angle = turned * 57.29578f;
        if (angle < 0) angle += 360.0f;
        return {amplitude, angle, angle < 180.0f ? angle + 180.0f : angle - 180.0f};
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kReadTimer) ReadTick();
        return OnTimer(id, lParam);
    }

    bool activate_ = true;
    float rotation_ = 200.0f;  // Hz
    double averaging_ = 1.0;   // s
    std::array<int, kChannels> chosen_{};
    // Empty until Start() has passed its checks; ReadTick() dereferences the buffers only while
    // reading_ is set.
    std::array<std::unique_ptr<CShiftBuffer<float>>, kChannels> history_;
    std::vector<float> average_;
    std::vector<float> sin_, cos_;
    int points_ = 125;
    int blocks_ = 0, blocksPerAverage_ = 10;
    float rate_ = 25000.0f;
    double readTime_ = 0.0;
    bool reading_ = false;
    bool failed_ = false;
    float speed_ = 0.0f;
    corvane::dsp::CIirFiltrSimple integrator_;
    ServerEvents events_;
};

ORV_BEGIN_MESSAGE_MAP(CORVImBalanceCtrl, CDetectorBase)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVImBalanceCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVImBalanceCtrl, CDetectorBase)
ORV_ON(kTachometer, OnTachometer)
ORV_ON(kAccelerometer, OnAccelerometer)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_PROPERTY_EX(1, "TimeAverage", GetTimeAverage, SetTimeAverage)
ORV_DISP_PROPERTY_EX(2, "FreqBalance", GetFreqBalance, SetFreqBalance)
ORV_DISP_PROPERTY_EX(3, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY(4, "MultiFactor", multiFactor_)
ORV_DISP_PROPERTY(5, "DegreFactor", degreFactor_)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVImBalanceCtrl)
