/*
 * Turns property puts and gets, addressed by dispatch id, into operations on a serial Port, and
 * tells the host of arriving bytes through an event. invoke hands known ids to Put and Get and
 * leaves the others to the base class. Received bytes come in on the port's thread through
 * OnBytes, wait in waiting_ under mutex_, and are announced by a message posted to the control's
 * window, so that onReceived fires the event from the window's message handling. Each opening has
 * its own generation number, which its messages carry, so that those of an earlier opening are
 * dropped.
 */
#include "platform/serial/commcontrol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/serial/portmap.h"

namespace orv::serial {

namespace {

using com::Variant;

// What the port's thread posts to the control's window; wParam the port's
// opening it belongs to.
constexpr win::UINT kMsgReceived = win::WM_USER + 0x101;
constexpr win::UINT kMsgGone = win::WM_USER + 0x102;

// Writes waiting for the line before Output is refused.
constexpr std::size_t kMaxQueuedWrites = 256;

// The puts taken and kept as given.
constexpr com::DispId kKeptIds[] = {9, 10, 11, 16, 17, 22, 24, 28, 29};

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// Takes plain decimal digits only, and the whole string must be used up: "9600x" stops at the x
// and fails, and a sign or an overflowing number fails too. After a failure out may still hold the
// digits read so far, so look at the result first.
bool ReadUnsigned(const std::string& s, unsigned& out) {
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// Works on a copy and writes out only when all four parts have been read, so a refused text
// changes nothing. The text has no part for the flow, so the caller's s.flow stays as it was.
bool ParseCommSettings(const std::string& text, Settings& out) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    // The piece after the last comma is pushed too, even when empty: "9600,N,8," gives four parts
    // and then fails on the empty stop bits, while "9600,N,8" gives three and fails on the count.
    for (;;) {
        const std::size_t comma = text.find(',', at);
        parts.push_back(Trimmed(std::string_view(text).substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (parts.size() != 4) return false;
    Settings s = out;
    unsigned rate = 0, bits = 0;
    if (!ReadUnsigned(parts[0], rate) || !IsSupportedBaudRate(static_cast<long>(rate))) return false;
    s.baudRate = rate;
    if (parts[1] == "N" || parts[1] == "n") s.parity = Parity::None;
    else if (parts[1] == "E" || parts[1] == "e") s.parity = Parity::Even;
    else if (parts[1] == "O" || parts[1] == "o") s.parity = Parity::Odd;
    else return false;
    if (!ReadUnsigned(parts[2], bits) || bits < 5 || bits > 8) return false;
    s.characterSize = bits;
    if (parts[3] == "1") s.stopBits = StopBits::One;
    else if (parts[3] == "1.5") s.stopBits = StopBits::OnePointFive;
    else if (parts[3] == "2") s.stopBits = StopBits::Two;
    else return false;
    out = s;
    return true;
}

ORV_BEGIN_MESSAGE_MAP(CommControl, COleControl)
ORV_ON_MESSAGE(kMsgReceived, &CommControl::onReceived)
ORV_ON_MESSAGE(kMsgGone, &CommControl::onGone)
ORV_ON_MESSAGE(win::WM_DESTROY, &CommControl::onDestroy)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_EVENT_MAP(CommControl, COleControl)
ORV_EVENT(DISPID_OnComm, "OnComm")
ORV_END_EVENT_MAP()

CommControl::CommControl() { ParseCommSettings(settingsText_, settings_); }

CommControl::~CommControl() {
    port_.close();
    if (handle() && win::isUiThread()) destroy();
}

// DISP_E_MEMBERNOTFOUND from Put or Get is the signal to try the base class; any other result is
// final. A call flagged as a method on a property id is answered like a get.
com::HRESULT CommControl::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                                 unsigned* argError) {
    if (id == DISPID_ClearCallLog && (kind & com::DISPATCH_METHOD)) {
        calls_.clear();
        if (result) *result = Variant();
        return com::S_OK;
    }
    if (kind & com::DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
        const com::HRESULT h = Put(id, args[0]);
        if (h != com::DISP_E_MEMBERNOTFOUND) return h;
    } else if (kind & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)) {
        Variant out;
        const com::HRESULT h = Get(id, out);
        if (h != com::DISP_E_MEMBERNOTFOUND) {
            if (result) *result = std::move(out);
            return h;
        }
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

void CommControl::Log(std::string line) {
    // A project that sends for days keeps the newest calls only.
    if (calls_.size() >= 100000) calls_.erase(calls_.begin(), calls_.begin() + 50000);
    calls_.push_back(std::move(line));
}

com::HRESULT CommControl::Refuse(const std::string& why, bool say) {
    lastError_ = why;
    if (say) std::fprintf(stderr, "MSComm: %s\n", why.c_str());
    return com::DISP_E_EXCEPTION;
}

com::HRESULT CommControl::Put(com::DispId id, const Variant& value) {
    const bool known = id == DISPID_CommPort || id == DISPID_Settings || id == DISPID_PortOpen ||
                       id == DISPID_Output || id == DISPID_InputLen || id == DISPID_RThreshold ||
                       std::find(std::begin(kKeptIds), std::end(kKeptIds), id) != std::end(kKeptIds);
    // Unknown ids leave before the log line, so the log holds only calls meant for this control. A
    // known put is logged before it is checked, so refused ones show up as well.
    if (!known) return com::DISP_E_MEMBERNOTFOUND;
    Log("put " + std::to_string(id) + " " + value.toDebugString());
    switch (id) {
    case DISPID_CommPort: {
        const auto n = value.to<std::int16_t>();
        if (!n) return com::DISP_E_TYPEMISMATCH;
        if (*n < 1) return Refuse("invalid port number " + std::to_string(*n));
        // Messages about the open port are built from commPort_, so the number has to go on naming
        // the device that is open.
        if (port_.isOpen()) return Refuse("COM" + std::to_string(commPort_) + " is open: its number stays");
        commPort_ = *n;
        return com::S_OK;
    }
    case DISPID_Settings: {
        const auto text = value.to<std::string>();
        if (!text) return com::DISP_E_TYPEMISMATCH;
        Settings wanted = settings_;
        if (!ParseCommSettings(*text, wanted)) return Refuse("the settings \"" + *text + "\" do not read");
        if (port_.isOpen()) {
            // The port sets its options one by one, so a failure can leave the line half changed:
            // "4800,E,7,1.5" may have set rate, parity and size before the stop bits are refused.
            // Applying settings_ again puts the old values back, and settings_ itself changes only
            // after success.
            if (const std::error_code ec = port_.apply(wanted)) {
                port_.apply(settings_);
                return Refuse("COM" + std::to_string(commPort_) + " does not take \"" + *text + "\": " + ec.message());
            }
        }
        settings_ = wanted;
        settingsText_ = *text;
        return com::S_OK;
    }
    case DISPID_PortOpen: {
        const auto open = value.to<bool>();
        if (!open) return com::DISP_E_TYPEMISMATCH;
        if (*open) return Open();
        ClosePort();
        return com::S_OK;
    }
    case DISPID_Output: {
        const auto bytes = value.to<std::string>();
        if (!bytes) return com::DISP_E_TYPEMISMATCH;
        // Hosts send whatever arrives, the port open or not: that is no news.
        if (!port_.isOpen()) return Refuse("output to COM" + std::to_string(commPort_) + ", which is not open", false);
        // S_OK means queued, not sent: the port's thread does the writing later, and no completion
        // handler is given.
        if (port_.write(*bytes, {}, kMaxQueuedWrites))
            return Refuse("COM" + std::to_string(commPort_) + ": the line does not take more output");
        return com::S_OK;
    }
    case DISPID_InputLen:
    case DISPID_RThreshold: {
        const auto n = value.to<std::int16_t>();
        if (!n) return com::DISP_E_TYPEMISMATCH;
        if (*n < 0) return Refuse("a negative count " + std::to_string(*n));
        (id == DISPID_InputLen ? inputLen_ : rThreshold_) = *n;
        return com::S_OK;
    }
    default:
        kept_[id] = value.value();
        return com::S_OK;
    }
}

// The members for the log, the last error and the waiting count return at once, so reading them
// adds no line to the call log. The others break out of the switch to be logged at the end.
com::HRESULT CommControl::Get(com::DispId id, Variant& out) {
    switch (id) {
    case DISPID_CallLog: {
        std::string text;
        for (const std::string& line : calls_) text += line + "\n";
        out = Variant(std::move(text));
        return com::S_OK;
    }
    case DISPID_LastError: out = Variant(lastError_); return com::S_OK;
    case DISPID_Waiting: {
        std::lock_guard lock(mutex_);
        out = Variant(static_cast<std::int32_t>(waiting_.size()));
        return com::S_OK;
    }
    case DISPID_CommPort: out = Variant(commPort_); break;
    case DISPID_Settings: out = Variant(settingsText_); break;
    case DISPID_PortOpen: out = Variant(port_.isOpen()); break;
    case DISPID_InputLen: out = Variant(inputLen_); break;
    case DISPID_RThreshold: out = Variant(rThreshold_); break;
    case DISPID_CommEvent: out = Variant(commEvent_); break;
    case DISPID_Input: {
        if (!port_.isOpen()) {
            Log("get " + std::to_string(id));
            return Refuse("input from COM" + std::to_string(commPort_) + ", which is not open", false);
        }
        std::string bytes;
        {
            std::lock_guard lock(mutex_);
            // With inputLen_ 4 and 10 bytes waiting, 4 are taken and 6 stay; with inputLen_ 0 all
            // 10 go.
            const std::size_t n = inputLen_ > 0 ? std::min<std::size_t>(std::size_t(inputLen_), waiting_.size())
                                                : waiting_.size();
            bytes = waiting_.substr(0, n);
            waiting_.erase(0, n);
            // Checked under the same lock as the pause in OnBytes, so the paused state always fits
            // the size of waiting_. resumeReading locks the port's control_ while mutex_ is held
            // here, so code holding control_ must not take mutex_.
            if (waiting_.size() < kMaxWaiting) port_.resumeReading();
        }
        out = Variant(std::move(bytes));
        break;
    }
    default:
        if (std::find(std::begin(kKeptIds), std::end(kKeptIds), id) == std::end(kKeptIds))
            return com::DISP_E_MEMBERNOTFOUND;
        // An id that was never put answers S_OK with an empty value.
        if (const auto it = kept_.find(id); it != kept_.end()) out = it->second;
        break;
    }
    Log("get " + std::to_string(id));
    return com::S_OK;
}

com::HRESULT CommControl::Open() {
    const std::string name = "COM" + std::to_string(commPort_);
    if (port_.isOpen()) return Refuse(name + " is open already");
    const std::string device = SerialPortMap().Device(commPort_);
    if (device.empty()) return Refuse(name + " names no device");
    if (const std::error_code ec = port_.open(device)) {
        if (ec == std::error_code(ENOTTY, std::system_category()))
            return Refuse(name + ": \"" + device + "\" is not a terminal");
        return Refuse(name + ": \"" + device + "\" cannot be opened: " + ec.message());
    }
    // The line is set before the flush, so bytes received under the old settings are thrown away,
    // and reading has not started yet. If any step fails the port is closed again, never left open
    // half set up.
    std::error_code ec = port_.apply(settings_);
    if (!ec) ec = port_.setReadOneByte();
    if (!ec) ec = port_.flushInput();
    if (ec) {
        port_.close();
        return Refuse(name + ": \"" + device + "\" does not take \"" + settingsText_ + "\": " + ec.message());
    }
    win::WPARAM generation = 0;
    const win::HWND window = handle();
    {
        // Reset before the reader starts. receivedPosted_ must be false here: a message of the
        // last opening may still be queued and will be dropped for its generation, so a flag left
        // true would keep new bytes from being announced.
        std::lock_guard lock(mutex_);
        waiting_.clear();
        receivedPosted_ = false;
        window_ = window;
        generation = ++generation_;
    }
    port_.startReading([this](const std::uint8_t* data, std::size_t size) { OnBytes(data, size); },
                       [window, generation](std::error_code) { win::PostMessage(window, kMsgGone, generation, 0); });
    return com::S_OK;
}

void CommControl::ClosePort() {
    // Close before locking: close() waits for the port's thread, which may itself be waiting for
    // mutex_ in OnBytes, so holding the mutex here would deadlock. Once it returns, nothing can
    // append to waiting_ any more.
    port_.close();
    std::lock_guard lock(mutex_);
    waiting_.clear();
    receivedPosted_ = false;
}

void CommControl::OnBytes(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    waiting_.append(reinterpret_cast<const char*>(data), size);
    // This runs inside the port's data handler, before the next read is started, so the limit is
    // passed by less than one chunk: 65535 waiting plus a full 4096 gives 69631 at most.
    if (waiting_.size() >= kMaxWaiting) port_.pauseReading();
    // One message stands for all chunks until it is handled. The flag takes the result of the
    // post, so a failed post is tried again with the next chunk.
    if (!receivedPosted_ && window_) receivedPosted_ = win::PostMessage(window_, kMsgReceived, generation_, 0);
}

win::LRESULT CommControl::onReceived(win::WPARAM generation, win::LPARAM) {
    bool arrived = false;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return 0;
        // Cleared before the event fires, so bytes that arrive while the host handles it post a
        // new message. The lock is released first as well, because the host may call Input from
        // its handler and that takes mutex_.
        receivedPosted_ = false;
        arrived = !waiting_.empty();
    }
    // rThreshold_ is only compared with zero: 1 and 100 act alike. Input may already have taken
    // the bytes, and then no event fires.
    if (!arrived || rThreshold_ <= 0 || !port_.isOpen()) return 0;
    commEvent_ = kEventReceive;
    fire(DISPID_OnComm);
    return 0;
}

win::LRESULT CommControl::onGone(win::WPARAM generation, win::LPARAM) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return 0;
    }
    // ClosePort leaves generation_ alone, so a message with the current number can still arrive
    // after the host has closed the port.
    if (!port_.isOpen()) return 0;
    const std::string device = port_.device();
    ClosePort();
    lastError_ = "COM" + std::to_string(commPort_) + ": \"" + device + "\" has gone";
    std::fprintf(stderr, "MSComm: %s\n", lastError_.c_str());
    // The port is closed and the error and event code are set before firing, so a handler that
    // asks for them sees the final state.
    commEvent_ = kEventPortGone;
    fire(DISPID_OnComm);
    return 0;
}

win::LRESULT CommControl::onDestroy(win::WPARAM, win::LPARAM) {
    // Ends the port's thread while the window goes, so it posts nothing more to it.
    ClosePort();
    return 0;
}

}  // namespace orv::serial
