// The random number source: while switched on in a run, a uniform random
// float in [minimum, maximum) at random moments, each at most 10 s after the
// one before. Its worker sleeps on the program's clock until the next value
// is due and hands the value to the window's thread, which sends it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "components/generators/common/randomsource.h"
#include "framework/glue/module.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 1, .name = "Вкл/выкл", .comment = "Состояние", .multiLink = true}};
constexpr orv::kit::Out<float> kOutput{
    {.id = 2, .name = "Выход", .comment = "На выходе случайное число", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kOnOff, &kOutput};
constexpr orv::kit::Shape kShape{.displayName = "Случайное число",
                                 .sides = {.left = true, .right = true, .top = false, .bottom = false},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .serverClient = false,
                                 .queOnRun = 0,
                                 .exchangeBookkeeping = true,
                                 .layout = kPins};

// A value the worker hands to the window's thread: its bits in wParam.
constexpr orv::win::UINT kValueMessage = orv::win::WM_USER + 0x2A1;
// The longest wait between two values, seconds.
constexpr float kMaxWait = 10.0f;
// How often a worker waiting on a clock that a test moves by hand looks at it again, ms.
constexpr int kManualClockLookMs = 5;

// Draws values at random moments on its own thread until stopped.
class Worker {
public:
    Worker(orv::gen::RandomSource& values, orv::gen::RandomSource& waits, orv::win::HWND window, float wait)
        : values_(values), waits_(waits), window_(window), wait_(wait),
          thread_([this] { Run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    float Wait() const { return wait_.load(); }

private:
    void Run() {
        std::int64_t last = orv::win::Clock::nowMs();
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const std::int64_t now = orv::win::Clock::nowMs();
            const std::int64_t due = last + static_cast<std::int64_t>(wait_.load() * 1000.0f);
            if (now > due) {
                const float v = values_.Draw();
                orv::win::PostMessage(window_, kValueMessage, static_cast<orv::win::WPARAM>(COrvBasicOle::FloatBits(v)) & 0xFFFFFFFFu, 0);
                wait_ = waits_.Draw();
                last = now;
                continue;
            }
            // Until the value is due (a clock moved by hand is looked at again and again).
            const std::int64_t left = orv::win::Clock::isManual() ? kManualClockLookMs : due - now + 1;
            wake_.wait_for(lock, std::chrono::milliseconds(left), [this] { return stop_; });
        }
    }

    orv::gen::RandomSource& values_;
    orv::gen::RandomSource& waits_;
    orv::win::HWND window_;
    std::atomic<float> wait_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

class CORVRandomFloatCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVRandomFloatCtrl() : COrvBasicOle(kShape), m_waits(orv::gen::RandomSource::SystemEngine(), 0.0f, kMaxWait) {}
    ~CORVRandomFloatCtrl() override { m_worker.reset(); }

    void OnClose(std::uint32_t saveOption) override {
        m_worker.reset();
        COrvBasicOle::OnClose(saveOption);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam && m_enabled) Start();
        else if (!wParam) Stop();
        return 0;
    }

    // The switch holds the whole number it came as; out of a run each value
    // on it draws one number at once.
    void OnOnOff(std::int32_t on, const orv::kit::Arrival& a) {
        m_enabled = on != 0;
        Record(kOnOff, on, a.text());
        if (m_run) {
            if (m_enabled) Start();
            else Stop();
        } else {
            const float v = m_values.Draw();
            Send(kOutput, v);
            Record(kOutput, v);
        }
    }

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kOnOff);
        return 0;
    }

    orv::com::VariantBool GetActivate() { return orv::com::toVariantBool(m_enabled); }
    void SetActivate(orv::com::VariantBool v) {
        m_enabled = orv::com::fromVariantBool(v);
        if (m_run && m_enabled) Start();
        else Stop();
        SetModifiedFlag();
    }
    // The ends are kept as given; the draws keep the last range whose minimum
    // lies below its maximum, so either end may be set first.
    float GetMinimum() { return m_minimum; }
    void SetMinimum(float v) {
        m_minimum = v;
        m_values.SetRange(m_minimum, m_maximum);
        SetModifiedFlag();
    }
    float GetMaximum() { return m_maximum; }
    void SetMaximum(float v) {
        m_maximum = v;
        m_values.SetRange(m_minimum, m_maximum);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

private:
    void Start() {
        Stop();
        m_worker = std::make_unique<Worker>(m_values, m_waits, handle(), m_wait);
    }
    void Stop() {
        if (m_worker) m_wait = m_worker->Wait();
        m_worker.reset();
    }
    LRESULT OnValue(WPARAM bits, LPARAM) {
        // A value the worker drew before it was stopped goes nowhere.
        if (m_worker && m_run) Send(kOutput, BitsFloat(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits))));
        return 0;
    }

    bool m_enabled = false;
    float m_minimum = -1.0f, m_maximum = 1.0f;
    float m_wait = 0.0f;
    orv::gen::RandomSource m_values;
    orv::gen::RandomSource m_waits;
    std::unique_ptr<Worker> m_worker;
};

ORV_BEGIN_MESSAGE_MAP(CORVRandomFloatCtrl, COrvBasicOle)
ORV_ON_MESSAGE(kValueMessage, &CORVRandomFloatCtrl::OnValue)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVRandomFloatCtrl, COrvBasicOle)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Activate", GetActivate, SetActivate)
ORV_DISP_PROPERTY_EX(2, "MinimumOfDistribution", GetMinimum, SetMinimum)
ORV_DISP_PROPERTY_EX(3, "MaximumOfDistribution", GetMaximum, SetMaximum)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVRandomFloatCtrl)
