// The digital port of a DAQ device through the Server control: one input pin
// per line drives the line, one output pin per line reports it. While the
// project runs a worker polls the port every 500 ms and hands every change
// of an input line to the window's thread as a posted message.
//
// Only the design-page instance reaches the device; its operator-page twin
// has neither Server control nor pins.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/clock.h"

using namespace orv::proto;

namespace {

// One input a line drives it (any non-zero value sets it), one output a line reports it.
constexpr orv::kit::InGroup<orv::kit::Any> kDrive{
    {.name = "Вход %d", .comment = "Управление состоянием %d-го канала цифрового порта.", .type = IN_BOOL,
     .value = VALUE_INT},
    {.pitch = 16, .margin = 20, .least = 40}};
constexpr orv::kit::OutGroup<std::int32_t> kReport{
    {.name = "Выход %d", .comment = "%d канал цифрового порта", .multiLink = true, .hostMark = true},
    {.pitch = 16, .margin = 20, .least = 40}};
constexpr const orv::kit::PinHandle* kPins[] = {&kDrive, &kReport};
constexpr orv::kit::Shape kShape{.displayName = "Цифровой порт",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 40,
                                 .version = 0x30002,
                                 .managerPin = false,
                                 .layout = kPins};

constexpr orv::win::UINT kLineChanged = 0x2B10;  // wParam line from 1, lParam state
constexpr int kServerControlId = 10000;
constexpr std::int64_t kPollMs = 500;
constexpr std::int32_t kUnknownMask = -1;  // take the device's own

}  // namespace

class COrvDigitalIOCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvDigitalIOCtrl() : COrvBasicOle(kShape) {}
    ~COrvDigitalIOCtrl() override { StopPoll(); }

    // ---- members --------------------------------------------------------------------
    void SetInd(std::int32_t num, orv::com::VariantBool status) { WriteLine(num, orv::com::fromVariantBool(status)); }
    void SetAll() {
        const int n = m_server.QuanDigLines(m_device);
        if (n > 0) m_server.SetDigOutput(m_device, static_cast<int>(LowBits(n)));
    }
    void ResetAll() { m_server.SetDigOutput(m_device, 0); }
    void InvertPin(std::int32_t) {}
    std::int32_t GetDevice() { return m_device; }
    void SetDevice(std::int32_t device) {
        m_device = device;
        m_pollDevice = device;
        if (m_viewMode == VIEW_DESIGN && m_server.GetSafeHwnd()) Rebuild(m_server.QuanDigLines(m_device));
        SetModifiedFlag();
    }
    std::int32_t GetOutputMask() { return m_mask; }
    void SetOutputMask(std::int32_t mask) {
        m_mask = mask;
        m_pollMask = mask;
        m_server.SetDigOutEnable(m_device, mask);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        if (m_viewMode != VIEW_DESIGN) return 0;
        m_server.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, this, kServerControlId);
        m_server.Connect();
        // A new component (or one saved before the mask was kept) takes the mask the device has.
        if (m_mask == kUnknownMask && m_server.GetSafeHwnd()) m_mask = m_server.GetDigOutEnable(m_device);
        m_pollMask = m_mask;
        Rebuild(m_server.QuanDigLines(m_device));
        return 0;
    }
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
        if (run)
            StartPoll();
        else
            StopPoll();
        return r;
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        StopPoll();
        m_server.Disconnect();
        m_server.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    static std::uint32_t LowBits(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

    // Sets or clears one output line (from 0), keeping the others as the device has them.
    void WriteLine(int line, bool on) {
        const int n = m_server.QuanDigLines(m_device);
        if (line < 0 || line >= n) return;
        std::uint32_t word = static_cast<std::uint32_t>(m_server.GetDigOutput(m_device)) & LowBits(n);
        word = on ? word | (1u << line) : word & ~(1u << line);
        m_server.SetDigOutput(m_device, static_cast<int>(word));
    }

    int PinCount(const orv::kit::PinHandle&) const override { return m_lines; }
    void OnDrive(int line, const orv::kit::Arrival& a) {
        if (!a.array) WriteLine(line, a.value != 0);
    }
    void Rebuild(int lines);

    // ---- the poll --------------------------------------------------------------------
    void StartPoll() {
        if (m_poll.joinable() || !m_server.GetSafeHwnd()) return;
        m_stop = false;
        m_pollDevice = m_device;
        m_pollMask = m_mask;
        m_lastInput = -1;  // every run starts by reporting the lines that read 0
        m_poll = std::thread([this] { Poll(); });
    }
    void StopPoll() {
        if (!m_poll.joinable()) return;
        {
            std::lock_guard lock(m_pollMutex);
            m_stop = true;
        }
        m_pollWake.notify_all();
        m_poll.join();
    }
    void Poll();
    void PollOnce();
    LRESULT OnLineChanged(WPARAM line, LPARAM state) {
        if (line < 1 || line > static_cast<WPARAM>(m_lines)) return 0;
        SendAs(kReport, static_cast<int>(line) - 1, "", static_cast<std::int32_t>(state), VALUE_INT);
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) { return 0; }

    CDSRV m_server;
    std::int32_t m_device = 0;
    std::int32_t m_mask = kUnknownMask;
    int m_lines = 0;  // the lines the pins were built for
    // What the poll thread reads and writes.
    std::atomic<std::int32_t> m_pollDevice = 0, m_pollMask = kUnknownMask;
    std::atomic<std::int32_t> m_lastInput = -1;
    std::thread m_poll;
    std::mutex m_pollMutex;
    std::condition_variable m_pollWake;
    bool m_stop = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvDigitalIOCtrl, COrvBasicOle)
ORV_ON_MESSAGE(kLineChanged, &COrvDigitalIOCtrl::OnLineChanged)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvDigitalIOCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvDigitalIOCtrl, COrvBasicOle)
ORV_ON(kDrive, OnDrive)
ORV_DISP_METHOD(1, "SetInd", SetInd)
ORV_DISP_METHOD(2, "SetAll", SetAll)
ORV_DISP_METHOD(3, "ResetAll", ResetAll)
ORV_DISP_METHOD(4, "InvertPin", InvertPin)
ORV_DISP_PROPERTY_EX(5, "Device", GetDevice, SetDevice)
ORV_DISP_PROPERTY_EX(6, "OutputMask", GetOutputMask, SetOutputMask)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_KEPT(m_device, "Номер устройства", .since = 0x30002)
ORV_KEPT(m_mask, "Маска выходов", .since = 0x30002)
ORV_END_MEMBERS()

// Pins 1 .. n drive the lines, n + 1 .. 2n report them. A pin whose id now
// has the other direction loses its links, and so does a pin that is gone:
// a link must never join two inputs or two outputs.
void COrvDigitalIOCtrl::Rebuild(int lines) {
    if (lines <= 0 && m_device != 0) {
        m_device = 0;
        m_pollDevice = 0;
        SetModifiedFlag();
        lines = m_server.QuanDigLines(0);
    }
    const std::vector<contactPinInfoS> before = m_pins;
    m_lines = std::clamp(lines, 0, 32);
    RebuildPins();
    for (const contactPinInfoS& old : before) {
        const contactPinInfoS* now = Pin(old.pinId);
        if (!now || now->direction != old.direction) Unlink(old.pinId);
    }
}

void COrvDigitalIOCtrl::Poll() {
    std::int64_t due = orv::win::Clock::nowMs();
    std::unique_lock lock(m_pollMutex);
    while (!m_stop) {
        const std::int64_t until = due - orv::win::Clock::nowMs();
        if (until > 0) {
            // Short waits: a test's clock moves without waking the thread.
            m_pollWake.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(until, 20)),
                                [this] { return m_stop; });
            continue;
        }
        lock.unlock();
        PollOnce();
        lock.lock();
        due = orv::win::Clock::nowMs() + kPollMs;
    }
}

void COrvDigitalIOCtrl::PollOnce() {
    const std::int32_t device = m_pollDevice, mask = m_pollMask;
    if (mask != kUnknownMask && m_server.GetDigOutEnable(device) != mask) m_server.SetDigOutEnable(device, mask);
    const std::int32_t input = m_server.GetDigInput(device);
    const std::int32_t last = m_lastInput;
    if (input == last) return;
    const int n = std::clamp(m_server.QuanDigLines(device), 0, 32);
    const auto changed = static_cast<std::uint32_t>(input ^ last);
    for (int line = 0; line < n; ++line)
        if (changed & (1u << line))
            orv::win::PostMessage(handle(), kLineChanged, static_cast<WPARAM>(line + 1),
                                  static_cast<LPARAM>((static_cast<std::uint32_t>(input) >> line) & 1u));
    m_lastInput = input;
}

ORV_COMPONENT_CLASS(COrvDigitalIOCtrl)
