// The XYZ oscilloscope: three data-server channels against each other (a
// trajectory in XY, XZ, YZ or XYZ) or against time, on the XYZ plot control.
// A reader thread waits until the three channels hold data up to a common
// time, reads one block of each ending there into the component's buffers and
// posts it to the page; the block time then moves on by the update period
// (0.1 s or 1 s of channel time). The write pin writes the block shown into a
// results file ("xyzosc.dtu").
//
// The channels are bound by names arriving on the three channel pins, looked up in the
// channel list the host pushes; a channel number is a position in that list.
// It reads through a Server control of its own (child 1000). Only the page
// thread touches the plot control (child 1001, operator page only); the reader
// and the page share the block time, the reading parameters and the three
// buffers under one lock.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "components/plots/common/rates/decaderates.h"
#include "components/plots/common/results/resultspath.h"
#include "components/plots/common/xyz/xyzsettings.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
namespace vx = orv::charts::vectrix;

namespace {

constexpr const char* kDisplayName = "XYZ осциллограф";
// A channel's name arrives as the text of a channel pin's value.
constexpr orv::kit::In<std::string> kChannelX{
    {.id = 1, .name = "Канал X", .comment = "Имя канала X", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelY{
    {.id = 2, .name = "Канал Y", .comment = "Имя канала Y", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelZ{
    {.id = 3, .name = "Канал Z", .comment = "Имя канала Z", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOn{{.id = 4, .name = "Вкл\\Выкл", .comment = "Включение осциллографа"}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 5, .name = "Запись", .comment = "Сохранить запись в файл"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelX, &kChannelY, &kChannelZ, &kOn, &kWrite};
constexpr orv::kit::Shape kShape{.displayName = kDisplayName, .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 100, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

constexpr int kServerId = 1000;
constexpr std::uintptr_t kPollTimer = 1;
constexpr unsigned kPollMs = 100;
constexpr std::uint32_t kTickMs = 1000;
// The most samples of a channel a block holds.
constexpr std::int32_t kBufferSamples = 100000;
constexpr int kDecades = 5;
constexpr auto kReaderPause = std::chrono::milliseconds(20);
// From the reader to the page: a block of wParam samples is in the buffers.
constexpr orv::win::UINT WM_XYZ_BLOCK = orv::win::WM_USER + 0x1F2;
constexpr const char* kFastUpdate = "0.1 с";  // Cyrillic с
constexpr const char* kSlowUpdate = "1 c";    // Latin c

// 0.1^k in single precision, the power by repeated squaring.
float TenthPower(std::int32_t k) {
    float base = 0.1f, result = 1.0f;
    for (std::int64_t e = std::llabs(k); e > 0; e >>= 1) {
        if (e & 1) result *= base;
        base *= base;
    }
    return k < 0 ? 1.0f / result : result;
}

}  // namespace

class COrvXYControlCtrl : public CXyzPlotSettings {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvXYControlCtrl() : CXyzPlotSettings(kShape), events_(*this) {
        buffers_ = std::make_unique<float[]>(3 * std::size_t(kBufferSamples));
    }
    ~COrvXYControlCtrl() override { StopReader(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- creation and close -----------------------------------------------------------------
    int OnCreateBlock() override {
        SetStandardSize(115, 100, 160, 140, true);
        if (CreateServerControl(server_, this))
            if (COleControl* control = server_.GetControl()) control->advise(&events_, kServerId);
        orv::win::SetTimer(handle(), kPollTimer, kPollMs);
        tick_.add(handle());
        CreatePlot();
        return 0;
    }

    void OnPlotCreated() override {
        m_plot.Put(vx::CoordinateSystem, system_);
        m_plot.Put(vx::CoordinateGrid, grid_);
        m_plot.Put(vx::Switch33, true);
        m_plot.SetFloat(vx::Xmin, -1000000.0f);
        m_plot.SetFloat(vx::Ymin, -1000000.0f);
        m_plot.SetFloat(vx::Tmin, 0.0f);
        m_plot.SetFloat(vx::Zmin, -1000000.0f);
        m_plot.SetFloat(vx::Xmax, 1000000.0f);
        m_plot.SetFloat(vx::Ymax, 1000000.0f);
        m_plot.SetFloat(vx::Tmax, interval_);
        m_plot.SetFloat(vx::Zmax, 1000000.0f);
        m_plot.SetFloat(vx::Setting42, 1e-6f);
        m_plot.SetFloat(vx::Xstart, xStart_);
        m_plot.SetFloat(vx::Ystart, yStart_);
        m_plot.SetFloat(vx::Tstart, tStart_);
        m_plot.SetFloat(vx::Zstart, zStart_);
        m_plot.SetFloat(vx::Xinterval, xEnd_ - xStart_);
        m_plot.SetFloat(vx::Yinterval, yEnd_ - yStart_);
        m_plot.SetFloat(vx::Tinterval, tInterval_);
        m_plot.SetFloat(vx::Zinterval, zEnd_ - zStart_);
    }

    void OnClose(std::uint32_t saveOption) override {
        StopReader();
        tick_.end();
        orv::win::KillTimer(handle(), kPollTimer);
        server_.Disconnect();
        m_plot.DestroyWindow();
        server_.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

    // ---- pins -----------------------------------------------------------------------------------
    void OnChannelX(const std::string& name) { Bind(0, name); }
    void OnChannelY(const std::string& name) { Bind(1, name); }
    void OnChannelZ(const std::string& name) { Bind(2, name); }
    void OnOn(std::int32_t v) {
        std::lock_guard lock(mutex_);
        active_ = v;
    }
    void OnWrite(std::int32_t v) {
        if (!Running() || m_viewMode != VIEW_OPERATOR || v == 0) return;
        const std::string path = orv::plots::PulseResultsPath(fileName_, "xyzosc.dtu", Caption);
        if (!path.empty()) WriteResults(path);
    }

    // The first name of the text against the channel list: every position
    // holding that channel binds the axis (the last one wins). A name the
    // list does not have leaves the axis as it was.
    void Bind(int axis, const std::string& text) {
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty() || m_inChannels.empty()) return;
        int index = 0;
        bool found = false;
        const int id = FindChannelIdByName(m_tempChannels.front().name, index, &found);
        if (!found) return;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            if (m_inChannels[i].channelId == id) channels_[axis] = std::int32_t(i);
        ClampInterval();
    }

    // ---- the reading parameters (under the lock) -------------------------------------------------
    // The interval within what the buffers and the server hold: at most the
    // smaller of half the server's buffer and 100000 samples, at least ten
    // samples and 1 ms. The channels' frequencies are compared afresh.
    void ClampInterval() {
        const float fX = server_.Frequency(channels_[0]), fY = server_.Frequency(channels_[1]),
                    fZ = server_.Frequency(channels_[2]);
        mismatch_ = fY != fX || fZ != fY;
        const std::int32_t half = server_.BufferSize() / 2;
        const std::int32_t most = half < kBufferSamples + 1 ? half : kBufferSamples;
        const float rate = fX * TenthPower(decimation_);
        // Without a server (or a rate) there is nothing to keep the interval within.
        if (!(rate > 0) || most <= 0) return;
        const float longest = float(most) / rate;
        const float shortest = std::max(10.0f / rate, 0.001f);
        if (shortest > interval_) interval_ = shortest;
        if (longest < interval_) interval_ = longest;
    }

    // Samples in a block at the X channel's rate, within the buffers.
    std::int32_t BlockSamples(float frequency) const {
        const float n = TenthPower(decimation_) * frequency * interval_;
        if (!(n > 0)) return 0;
        return n >= float(kBufferSamples) ? kBufferSamples : std::int32_t(n);
    }

    // ---- the reader ----------------------------------------------------------------------------
    void StartReader() {
        StopReader();
        float frequency = 0;
        {
            std::lock_guard lock(mutex_);
            ClampInterval();
            blockTime_ = server_.CurrentTime(channels_[0]);
            frequency = server_.Frequency(channels_[0]);
            m_plot.SetPointCount(std::int32_t(TenthPower(decimation_) * frequency * interval_));
            m_plot.SetFloat(vx::Tstep, 1.0f / TenthPower(decimation_) / frequency);
            for (std::int32_t c : channels_)
                if (c < 0 || std::size_t(c) >= m_inChannels.size()) return;  // nothing is shown in this run
        }
        for (int a = 0; a < 3; ++a) {
            const chanInfoS& channel = m_inChannels[std::size_t(channels_[a])];
            const std::string format = channel.name + " = %f " + channel.text2;
            if (a == 0) m_plot.SetXFormat(format);
            else if (a == 1) m_plot.SetYFormat(format);
            else m_plot.SetZFormat(format);
        }
        m_plot.SetTFormat("Время = %.6f с");
        reading_ = true;
        reader_ = std::jthread([this](std::stop_token stop) { ReadLoop(stop); });
    }

    void StopReader() {
        reading_ = false;
        if (!reader_.joinable()) return;
        reader_.request_stop();
        reader_.join();
    }

    void ReadLoop(std::stop_token stop) {
        std::mutex pauseMutex;
        std::condition_variable_any pause;
        while (reading_ && !stop.stop_requested()) {
            {
                std::lock_guard lock(mutex_);
                bool due = true;
                for (std::int32_t c : channels_) {
                    if (server_.GetSafeHwnd()) server_.NumFileUsed(c);
                    if (server_.CurrentTime(c) < blockTime_) due = false;
                }
                if (due) {
                    if (!mismatch_ && active_ == 1) {
                        const std::int32_t n = BlockSamples(server_.Frequency(channels_[0]));
                        for (int a = 0; a < 3; ++a)
                            server_.GetData(channels_[a], decimation_, blockTime_, n, Buffer(a));
                        orv::win::PostMessage(handle(), WM_XYZ_BLOCK, WPARAM(n), 0);
                    }
                    blockTime_ += updateMode_ == 1 ? 1.0 : double(0.1f);
                }
            }
            std::unique_lock lock(pauseMutex);
            pause.wait_for(lock, stop, kReaderPause, [] { return false; });
        }
    }

    // A block the reader filled, shown on the page's thread.
    LRESULT OnBlock(WPARAM count, LPARAM) {
        // A block the reader posted before the edit switch is not shown after it.
        if (!m_plot.HasWindow() || !Running()) return 0;
        const auto n = std::int32_t(std::min<WPARAM>(count, WPARAM(kBufferSamples)));
        std::lock_guard lock(mutex_);
        if (m_plot.GetPointCount() != n) m_plot.SetPointCount(n);
        m_plot.SetXYZData(Buffer(0), Buffer(1), Buffer(2));
        return 0;
    }

    float* Buffer(int axis) const { return buffers_.get() + std::size_t(axis) * kBufferSamples; }

    // ---- the results file -----------------------------------------------------------------------
    void WriteResults(const std::string& path) {
        // One block, copied under the lock: the reader may refill the buffers meanwhile.
        std::vector<float> block[3];
        float rate = 0;
        std::int32_t n = 0;
        {
            std::lock_guard lock(mutex_);
            const float fX = server_.Frequency(channels_[0]);
            rate = fX * TenthPower(decimation_);
            n = BlockSamples(fX);
            for (int a = 0; a < 3; ++a) block[a].assign(Buffer(a), Buffer(a) + n);
        }
        std::string names[3], units[3];
        for (int a = 0; a < 3; ++a) {
            names[a] = server_.ChannelName(channels_[a]);
            units[a] = server_.ChannelUnits(channels_[a]);
        }
        orv::dtu::Writer file;
        if (!file.open(path)) return;
        const auto now = orv::dtu::LocalTimeNow();
        file.line("Временная реализация сигнала");
        file.line(names[0] + "+" + names[1] + "+" + names[2]);
        file.line(orv::dtu::FrequencyRangeLine(0.5 * double(rate)));
        file.line(orv::dtu::DateLine(now));
        file.line(orv::dtu::TimeLine(now));
        file.line("Время\t" + names[0] + "\t" + names[1] + "\t" + names[2]);
        file.line("с\t" + units[0] + "\t" + units[1] + "\t" + units[2]);
        for (std::int32_t i = 0; i < n; ++i) {
            const double row[4] = {double(i) / double(rate), block[0][std::size_t(i)], block[1][std::size_t(i)],
                                   block[2][std::size_t(i)]};
            file.numbers(row);
        }
        file.close();
    }

    // ---- messages -------------------------------------------------------------------------------
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (m_run) {
            OnRunSwitch();
            orv::win::KillTimer(handle(), kPollTimer);
            if (m_viewMode == VIEW_OPERATOR) StartReader();
        } else {
            StopReader();
            orv::win::SetTimer(handle(), kPollTimer, kPollMs);
            if (OnOperatorPage()) {
                tStart_ = m_plot.GetFloat(vx::Tstart);
                tInterval_ = m_plot.GetFloat(vx::Tinterval);
            }
            OnRunSwitch();
        }
        return 0;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kPollTimer && server_.GetSafeHwnd()) server_.NumFileUsed(0);
        return COrvBasicOle::OnTimer(id, lParam);
    }

    LRESULT OnServerTick(WPARAM, LPARAM) {
        std::lock_guard lock(mutex_);
        for (std::int32_t c : channels_)
            if (server_.GetSafeHwnd()) server_.NumFileUsed(c);
        return 0;
    }

    void OnServerEvent() {
        std::lock_guard lock(mutex_);
        blockTime_ = server_.CurrentTime(channels_[0]);
        ClampInterval();
    }

    // ---- properties -----------------------------------------------------------------------------
    std::string GetFreqRange() {
        return orv::plots::DecadeRateText(server_.Frequency(0), std::clamp(decimation_, 0, kDecades - 1));
    }
    void SetFreqRange(const std::string& text) {
        const std::int32_t k = orv::plots::DecadeOfRateText(server_.Frequency(0), text, kDecades);
        std::lock_guard lock(mutex_);
        decimation_ = k;
        ClampInterval();
        SetModifiedFlag();
    }
    std::string GetUpdate() { return updateMode_ == 0 ? kFastUpdate : kSlowUpdate; }
    void SetUpdate(const std::string& text) {
        std::lock_guard lock(mutex_);
        updateMode_ = text == kFastUpdate ? 0 : 1;
        SetModifiedFlag();
    }
    float GetInterval() { return interval_; }
    void SetInterval(float v) {
        if (!std::isfinite(v)) return;  // a block needs a length
        {
            std::lock_guard lock(mutex_);
            interval_ = v;
            ClampInterval();
        }
        if (OnOperatorPage()) {
            m_plot.SetFloat(vx::Tmin, 0.0f);
            m_plot.SetFloat(vx::Tmax, interval_);
        }
        SetModifiedFlag();
    }
    float GetTStart() {
        if (OnOperatorPage()) tStart_ = m_plot.GetFloat(vx::Tstart);
        return tStart_;
    }
    void SetTStart(float v) {
        tStart_ = v;
        if (tIntervalSet_) {
            if (interval_ < v + tInterval_) tStart_ = interval_ - tInterval_;
            if (tStart_ < 0) tStart_ = 0;
            PushTime();
        }
        tStartSet_ = true;
        SetModifiedFlag();
    }
    float GetTInterval() {
        if (OnOperatorPage()) tInterval_ = m_plot.GetFloat(vx::Tinterval);
        return tInterval_;
    }
    void SetTInterval(float v) {
        tInterval_ = v;
        if (tStartSet_) {
            if (interval_ < v + tStart_) tInterval_ = interval_ - tStart_;
            if (tInterval_ < 0.001f) tInterval_ = 0.001f;
            PushTime();
        }
        tIntervalSet_ = true;
        SetModifiedFlag();
    }
    void CopyPicture() {
        if (OnOperatorPage()) m_plot.CopyPicture();
    }
    std::int32_t GetActivate() {
        std::lock_guard lock(mutex_);
        return active_;
    }
    void SetActivate(std::int32_t on) {
        std::lock_guard lock(mutex_);
        active_ = on;
        SetModifiedFlag();
    }
    std::string GetFileName() { return fileName_; }
    void SetFileName(const std::string& name) {
        fileName_ = name;
        SetModifiedFlag();
    }

public:
    // Members by their places in the project's order.
    std::int32_t updateMode_ = 1;
    std::int32_t decimation_ = 0;
    float interval_ = 1.0f;
    std::int32_t channels_[3] = {0, 0, 0};
    std::int32_t active_ = 1;
    float tStart_ = 0.0f, tInterval_ = 1.0f;
    std::string fileName_;

    void ExchangeChannels(CPropExchange* px) {
        px->Exchange("Первый канал", channels_[0], channels_[0]);
        px->Exchange("Второй канал", channels_[1], channels_[1]);
        px->Exchange("Третий канал", channels_[2], channels_[2]);
    }

private:
    void PushTime() {
        if (!OnOperatorPage()) return;
        m_plot.SetFloat(vx::Tinterval, tInterval_);
        m_plot.SetFloat(vx::Tstart, tStart_);
    }

    // Events of the Server control: 1 to 4 all mean the server's state changed.
    class ServerEvents : public orv::com::Dispatch {
    public:
        explicit ServerEvents(COrvXYControlCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                                 orv::com::Variant*, unsigned*) override {
            const auto from = args.empty() ? std::nullopt : args[0].to<std::int32_t>();
            if (from == kServerId && id >= 1 && id <= 4) owner_.OnServerEvent();
            return orv::com::S_OK;
        }

    private:
        COrvXYControlCtrl& owner_;
    };

    ServerEvents events_;
    CDSRV server_;
    orv::ticks::TickThread tick_{WM_ORV_TICK, kTickMs};
    bool tStartSet_ = false, tIntervalSet_ = false;
    // Shared with the reader, under mutex_: the block time, the reading
    // parameters above, the mismatch flag and the buffers.
    std::mutex mutex_;
    double blockTime_ = 0;
    bool mismatch_ = false;
    std::unique_ptr<float[]> buffers_;
    std::atomic<bool> reading_ = false;
    std::jthread reader_;
};

ORV_BEGIN_MESSAGE_MAP(COrvXYControlCtrl, CXyzPlotSettings)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvXYControlCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvXYControlCtrl::OnServerTick)
ORV_ON_MESSAGE(WM_XYZ_BLOCK, &COrvXYControlCtrl::OnBlock)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvXYControlCtrl, CXyzPlotSettings)
ORV_ON(kChannelX, OnChannelX)
ORV_ON(kChannelY, OnChannelY)
ORV_ON(kChannelZ, OnChannelZ)
ORV_ON(kOn, OnOn)
ORV_ON(kWrite, OnWrite)
ORV_PROP_EX(1, "GridColor", GetGridColor, SetGridColor, gridColor_, "Цвет координатной сетки")
ORV_PROP_EX(2, "CursorColor", GetCursorColor, SetCursorColor, cursorColor_, "Цвет курсора")
ORV_PROP_EX(3, "BackColor", GetBackColor, SetBackColor, backColor_, "Цвет фона")
ORV_PROP_EX(6, "DigitsColor", GetDigitsColor, SetDigitsColor, digitsColor_, "Цвет надписи на осях")
ORV_PROP_EX(4, "StartGraphColor", GetStartGraphColor, SetStartGraphColor, startColor_, "Начальный цвет графика")
ORV_PROP_EX(5, "EndGraphColor", GetEndGraphColor, SetEndGraphColor, endColor_, "Конечный цвет графика")
ORV_PROP_EX(7, "LegendColor", GetLegendColor, SetLegendColor, legendColor_, "Цвет шапки")
ORV_PROP_EX(9, "CoordinateSystem", GetCoordinateSystem, SetCoordinateSystem, system_, "Тип координат")
ORV_PROP_EX(10, "CoordinateGrid", GetCoordinateGrid, SetCoordinateGrid, grid_, "Вид координатной сетки")
ORV_PROP_EX(11, "Update", GetUpdate, SetUpdate, updateMode_, "Обновление графика")
ORV_PROP_EX(8, "FreqRange", GetFreqRange, SetFreqRange, decimation_, "Частотный диапазон")
ORV_PROP_EX(12, "Interval", GetInterval, SetInterval, interval_, "Интервал")
ORV_EXCHANGE(ExchangeChannels)
ORV_PROP_EX(24, "Activate", GetActivate, SetActivate, active_, "Состояние работы")
ORV_PROP_EX(15, "Xstart", GetXstart, SetXstart, xStart_, "Начало отображения по оси абсцисс")
ORV_PROP_EX(16, "Xend", GetXend, SetXend, xEnd_, "Конец отображения по оси абсцисс")
ORV_PROP_EX(17, "Ystart", GetYstart, SetYstart, yStart_, "Начало отображения по оси ординат")
ORV_PROP_EX(18, "Yend", GetYend, SetYend, yEnd_, "Конец отображения по оси ординат")
ORV_PROP_EX(19, "Zstart", GetZstart, SetZstart, zStart_, "Начало отображения по оси аппликат")
ORV_PROP_EX(20, "Zend", GetZend, SetZend, zEnd_, "Конец отображения по оси аппликат")
ORV_PROP_EX(13, "Tstart", GetTStart, SetTStart, tStart_, "Начало отображения по оси времени")
ORV_PROP_EX(14, "Tinterval", GetTInterval, SetTInterval, tInterval_, "Интервал отображения по оси времени")
ORV_PROP_EX(23, "FileName", GetFileName, SetFileName, fileName_, "Имя файла для сохранения результатов")
ORV_DISP_METHOD(21, "CopyPicture", CopyPicture)
ORV_DISP_METHOD(22, "CopyData", CopyData)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvXYControlCtrl)
