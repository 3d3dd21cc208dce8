// Ping: checks whether a host answers. A pulse (1) on its input while the
// project runs sends one ICMP echo request to its host on a worker thread;
// when the exchange ends the outcome goes out as a text and as 1 (it
// answered) or 0 (it did not, or something failed on the way). One request
// at a time: a pulse meanwhile only says so, when the message switch is on.
//
// The texts go out on the text output as texts (value type 4), so the
// watch pane and a receiver that reads by value type see them.
//
// Every request has an identifier and a sequence number of its own, so two
// components pinging at once never take each other's reply. Closing the
// component ends its request at once and waits for its worker.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/icmp/probe.h"

using namespace orv::proto;

namespace {

constexpr orv::win::UINT WM_ORV_PING_DONE = 0x4F8;
constexpr std::chrono::milliseconds kWait{2000};
constexpr const char* kBusy = "Внимание, выполняется предыдущий запрос! Ждите...";

// A request's record, shared by the component and its worker (under mutex).
struct PingInfo {
    std::string message;
    std::string host;
    int result = 0;
    orv::win::HWND window = 0;
};

// The records of this library's ping components, one each while it lives.
class PingList {
public:
    void Add(orv::win::HWND window, const std::string& host) {
        std::lock_guard lock(mutex_);
        records_.push_back({std::string(), host, 0, window});
    }
    void Remove(orv::win::HWND window) {
        std::lock_guard lock(mutex_);
        std::erase_if(records_, [&](const PingInfo& r) { return r.window == window; });
    }
    void SetHost(orv::win::HWND window, const std::string& host) {
        std::lock_guard lock(mutex_);
        for (PingInfo& r : records_)
            if (r.window == window) r.host = host;
    }
    // The component's record as it stands.
    PingInfo Get(orv::win::HWND window) const {
        std::lock_guard lock(mutex_);
        for (const PingInfo& r : records_)
            if (r.window == window) return r;
        return {};
    }
    void SetOutcome(orv::win::HWND window, const std::string& message, int result) {
        std::lock_guard lock(mutex_);
        for (PingInfo& r : records_)
            if (r.window == window) {
                r.message = message;
                r.result = result;
            }
    }

private:
    mutable std::mutex mutex_;
    std::vector<PingInfo> records_;
};

PingList& Pings() {
    static PingList list;
    return list;
}

template <class... A>
std::string Format(const char* format, A... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string text(std::size_t(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// One echo exchange with the host: 1 when it answered, 0 otherwise, and the text that says so.
int PingHost(const std::string& host, std::string& message, std::stop_token stop) {
    using namespace orv::icmp;
    Resolved target;
    switch (ResolveIpv4(host, target, stop)) {
    case ResolveStatus::NotFound: message = "Could not get " + host + " IP address."; return 0;
    case ResolveStatus::Stopped: message = "Ping operation for " + host + " was cancelled."; return 0;
    case ResolveStatus::Resolved: break;
    }
    // The request's body: the tick count at the time of sending, little-endian.
    const auto ticks = std::uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    const std::vector<std::uint8_t> body{std::uint8_t(ticks), std::uint8_t(ticks >> 8), std::uint8_t(ticks >> 16),
                                         std::uint8_t(ticks >> 24)};
    const EchoOutcome outcome = Echo(target, EchoOptions{kWait, body}, stop);
    switch (outcome.status) {
    case EchoStatus::Replied:
        message = Format("Round-trip travel time to %s was %d milliseconds.", target.officialName.c_str(),
                         int(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.roundTrip).count()));
        return 1;
    case EchoStatus::NoRights:
    case EchoStatus::NoSocket: message = "Could not create a RAW socket."; return 0;
    case EchoStatus::SendFailed: message = "The sendto() function returned a socket error."; return 0;
    case EchoStatus::ShortSend: message = Format("Wrong number of bytes sent: %d", outcome.error); return 0;
    case EchoStatus::ReceiveFailed: message = Format("Socket Error from recvfrom(): %d", outcome.error); return 0;
    case EchoStatus::Stopped: message = "Ping operation for " + host + " was cancelled."; return 0;
    case EchoStatus::TimedOut:
    case EchoStatus::NotResolved: break;
    }
    message = Format("The waiting time interval is exceeded. Was > %d", int(kWait.count()));
    return 0;
}

}  // namespace

constexpr orv::kit::In<std::int32_t> kSync{{.id = 1, .name = "Синхро", .comment = "Импульс для начала пинга",
                                            .type = IN_BOOL}};
constexpr orv::kit::Out<std::string> kStateText{
    {.id = 2, .name = "Состояние", .comment = "Состояние пинга", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kStateValue{{.id = 3, .name = "Состояние", .comment = "Состояние пинга",
                                                   .type = OUT_BOOL, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSync, &kStateText, &kStateValue};
constexpr orv::kit::Shape kShape{.displayName = "Пинг", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30000, .layout = kPins};

class CORVPingCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()

public:
    CORVPingCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    void OnSync(std::int32_t v) {
        if (v != 1 || !Running()) return;
        if (busy_) {
            if (message_) SendAs(kStateText, 0, kBusy, 0, VALUE_TEXT);
            return;
        }
        busy_ = true;
        if (worker_.joinable()) worker_.join();  // the last request's worker has posted its result
        worker_ = std::jthread([window = handle()](std::stop_token stop) {
            const PingInfo record = Pings().Get(window);
            std::string message;
            const int result = PingHost(record.host, message, stop);
            Pings().SetOutcome(window, message, result);
            orv::win::PostMessage(window, WM_ORV_PING_DONE, 0, orv::win::LPARAM(result));
        });
    }

    void OnHostChanged() { Pings().SetHost(handle(), host_); }

    LRESULT OnPingDone(WPARAM, LPARAM result) {
        busy_ = false;
        if (!Running()) return 0;
        const PingInfo record = Pings().Get(handle());
        SendAs(kStateText, 0, record.message, 0, VALUE_TEXT);
        SendAs(kStateValue, 0, record.message, std::int32_t(result), VALUE_INT);
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM run, LPARAM l) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, l);
        Pings().SetHost(handle(), host_);
        return r;
    }

    int OnCreateBlock() override {
        const int r = COrvBasicOle::OnCreateBlock();
        window_ = handle();
        Pings().Add(window_, host_);
        return r;
    }

    void OnClose(std::uint32_t saveOption) override {
        worker_ = {};  // asks the request to end and waits for it
        Pings().Remove(window_);
        COrvBasicOle::OnClose(saveOption);
    }

    ~CORVPingCtrl() override {
        worker_ = {};
        if (window_) Pings().Remove(window_);
    }

private:
    bool busy_ = false;
    std::jthread worker_;
    bool message_ = true;
    std::string host_ = "127.0.0.1";  // the local machine
    orv::win::HWND window_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVPingCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_PING_DONE, &CORVPingCtrl::OnPingDone)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVPingCtrl, COrvBasicOle)
ORV_ON(kSync, OnSync)
ORV_PROP_NOTIFY(1, "Host", host_, "Имя", OnHostChanged, .since = 0x10001)
ORV_PROP(2, "message", message_, "Сообщение", .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVPingCtrl)
