/*
 * Fetches signals and signal lists from archive servers, directly or through a relay, and keeps
 * the list of those servers. A request runs on the caller's thread: it copies the server's entry,
 * connects, sends a packet and, for a list, waits for the reply. A receiver thread polls the
 * sockets and feeds the parser, whose results arrive in OnSignalHeader, OnSignalData and
 * OnListReply and go on to the progress callback or into the server list. The two threads meet
 * through two events, the stop flags and the state under listMutex_. The callback has to be set
 * before a request, or its values are dropped.
 */
#include "components/network/archive_client/datamodule.h"

#include <algorithm>
#include <exception>

#include "components/network/archive_client/wsaerror.h"
#include "platform/registry/store.h"

namespace orv::archive {

namespace {

using Clock = std::chrono::steady_clock;

constexpr IPv4Address kNoRelay{0, 0, 0, 0};

std::string ValuesBeyondBound(std::uint64_t count, std::uint32_t bound) {
    return "Сигнал длиннее допустимого: " + std::to_string(count) + " значений, не более " + std::to_string(bound);
}

}  // namespace

// ---- the event -------------------------------------------------------------------------------

void ArchiveAutoEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
}

// Clears a signal left by an earlier operation. It has to come before the step that can raise the
// event, or a quick answer would be wiped out.
void ArchiveAutoEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

std::string ServerListSection(const std::string& prefix) { return prefix + "\\Network"; }

// ---- the module ------------------------------------------------------------------------------

NetworkDataModule::NetworkDataModule(const ArchiveClientSettings& settings) : settings_(settings), sockets_(settings.port) {
    // The receiver looks at the clock at least four times within the reply
    // wait, so a silent server is noticed in time.
    const auto cycle = std::clamp<std::chrono::milliseconds>(settings_.replyWait / 4, std::chrono::milliseconds(10),
                                                             ArchiveSocketSet::kDefaultWaitTimeout);
    // A reply wait of 2 s gives a cycle of 500 ms, unless the default timeout is shorter. Below 40
    // ms the floor of 10 ms holds, which keeps the receiver from spinning.
    sockets_.SetWaitTimeout(cycle);
}

// The flag goes up first so that a receiver started late begins already stopped. The thread is
// joined before the callback is released, since the loop uses both the callback and the sockets.
NetworkDataModule::~NetworkDataModule() {
    shutdown_ = true;
    StopReceiver();
    CloseSockets();
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_.reset();
}

// Ends a running request from another thread without joining the receiver, so it does not block on
// that thread. No method here lowers shutdown_ again: after this, Connect opens no new connection.
void NetworkDataModule::Abort() {
    shutdown_ = true;
    stop_ = true;
    // Wakes a waiter: the predicate reads shutdown_ under the event's lock.
    connected_.Notify();
    listReply_.Notify();
    CloseSockets();
}

// Hands out a shared copy, so the callback stays alive while it is being used even if another one
// replaces it meanwhile, and its methods run without the lock.
std::shared_ptr<ProgressCallback> NetworkDataModule::Current() {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    return callback_;
}

// Setting the same callback again leaves it untouched; a different one, or null, first ends an
// unfinished predecessor with an error and 100 percent.
void NetworkDataModule::SetProgressCallback(std::shared_ptr<ProgressCallback> callback) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    if (callback_ && callback_ != callback && !callback_->IsFinished()) {
        // Both calls run with callbackMutex_ held, so a callback must not call back from them into
        // a method that takes this lock.
        callback_->ReportError("Отменено следующей операцией");
        callback_->SetProgress(100);
    }
    callback_ = std::move(callback);
}

// A name's position is the index that the request methods take. Entries are only appended in this
// code, so an index stays valid.
std::vector<std::string> NetworkDataModule::GetServerNames() {
    std::lock_guard<std::mutex> lock(listMutex_);
    std::vector<std::string> names;
    names.reserve(servers_.size());
    for (const ArchiveServerEntry& e : servers_) names.push_back(e.name);
    return names;
}

std::vector<ArchiveServerEntry> NetworkDataModule::Servers() {
    std::lock_guard<std::mutex> lock(listMutex_);
    return servers_;
}

int NetworkDataModule::AddServer(const std::string& name, const std::string& address) {
    std::size_t separator = address.find('<');
    if (separator == std::string::npos) separator = address.find('>');
    std::optional<IPv4Address> server;
    std::optional<IPv4Address> relay = kNoRelay;
    if (separator == std::string::npos) {
        server = ParseIPv4(address);
    } else {
        const std::string first = address.substr(0, separator);
        const std::string second = address.substr(separator + 1);
        if (first.size() < 7 || second.size() < 7) return -1;
        server = ParseIPv4(first);
        relay = ParseIPv4(second);
    }
    if (!server || !relay) return -1;
    std::lock_guard<std::mutex> lock(listMutex_);
    for (std::size_t i = 0; i < servers_.size(); ++i)
        if (servers_[i].server == *server && servers_[i].relay == *relay) return int(i);
    servers_.push_back({name, *server, *relay, {}});
    return int(servers_.size() - 1);
}

// The entries are copied under the lock and written after it is released, so slow storage does not
// hold up the receiver. Keys count from 1: Name1, IP1, Proxy1.
void NetworkDataModule::SaveServerList(const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        count = std::min(servers_.size(), kMaxSavedServers);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string n = std::to_string(i + 1);
            entries.emplace_back("Name" + n, servers_[i].name);
            entries.emplace_back("IP" + n, FormatIPv4(servers_[i].server));
            entries.emplace_back("Proxy" + n, FormatIPv4(servers_[i].relay));
        }
    }
    orv::registry::Profile profile;
    const std::string section = ServerListSection(prefix);
    try {
        // The strings go before Count: if writing them throws, the old Count stays. When the list
        // shrinks, leftover keys with higher numbers are not read, because Count bounds the
        // loading.
        if (!entries.empty()) profile.writeStrings(section, entries);
        profile.writeInt(section, "Count", std::uint32_t(count));
    } catch (const std::exception&) {
        // A store that cannot be written keeps what it had.
    }
}

void NetworkDataModule::LoadServerList(const std::string& prefix) {
    orv::registry::Profile profile;
    const std::string section = ServerListSection(prefix);
    // Entries are gathered here first, so a failure halfway through reading leaves servers_
    // unchanged.
    std::vector<ArchiveServerEntry> loaded;
    try {
        const std::size_t count = std::min<std::size_t>(profile.getInt(section, "Count", 0), kMaxSavedServers);
        for (std::size_t i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            ArchiveServerEntry entry;
            entry.name = profile.getString(section, "Name" + n);
            if (entry.name.empty()) continue;
            const auto server = ParseIPv4(profile.getString(section, "IP" + n));
            const auto relay = ParseIPv4(profile.getString(section, "Proxy" + n, "0.0.0.0"));
            if (!server || !relay) continue;  // an entry edited by hand into something else
            entry.server = *server;
            entry.relay = *relay;
            loaded.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        return;
    }
    std::lock_guard<std::mutex> lock(listMutex_);
    for (ArchiveServerEntry& e : loaded) servers_.push_back(std::move(e));
}

// ---- connecting ------------------------------------------------------------------------------

void NetworkDataModule::CloseSockets() {
    std::lock_guard<std::mutex> lock(listMutex_);
    sockets_.CloseAll();
}

void NetworkDataModule::StartReceiver() {
    std::lock_guard<std::mutex> lock(receiverMutex_);
    if (receiverRunning_) return;
    if (receiver_.joinable()) receiver_.join();  // it has ended by itself
    // Clears the stop of an earlier run but keeps a shutdown in force.
    stop_ = shutdown_.load();
    // Set before the thread exists; set afterwards, it could overwrite the false that a loop
    // ending quickly has just stored.
    receiverRunning_ = true;
    receiver_ = std::jthread([this](std::stop_token stop) { ReceiveLoop(stop); });
}

// Must not be called on the receiver's own thread, which cannot join itself; Fail is the way to
// stop from there. The lock is held through the join, so the loop must never take receiverMutex_.
void NetworkDataModule::StopReceiver() {
    stop_ = true;
    std::lock_guard<std::mutex> lock(receiverMutex_);
    if (!receiver_.joinable()) return;
    receiver_.request_stop();
    CloseSockets();  // wakes the receiver out of its wait
    receiver_.join();
}

// Reuses a live connection to the same target, else drops whatever is open and connects anew. The
// target is the relay when there is one. On true the receiver is running.
bool NetworkDataModule::Connect(const ArchiveServerEntry& entry) {
    const IPv4Address target = entry.relay != kNoRelay ? entry.relay : entry.server;
    std::vector<ArchiveSocket> sockets;
    std::vector<IPv4Address> peers;
    sockets_.ListConnected(sockets, peers);
    if (!sockets.empty()) {
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (peers[i] != target) continue;
            const std::vector<std::uint8_t> probe = BuildProbe();
            const int code = sockets_.Send(sockets[i], probe.data(), probe.size());
            // A send that is pending or would block still counts as a live connection; any other
            // error leads to a new one.
            if (code == 0 || code == WSA_IO_PENDING || code == WSAEWOULDBLOCK) {
                StartReceiver();
                return true;
            }
        }
        StopReceiver();
        CloseSockets();
    }
    if (shutdown_) return false;

    // Reset comes before the attempt, so a signal from an earlier connection cannot end this wait.
    connected_.Reset();
    if (sockets_.Connect(target) != 0) {
        CloseSockets();
        return false;
    }
    // The receiver has to run before the wait, because it is the loop that sees the connect event
    // and sets connected_.
    StartReceiver();
    connected_.Wait(settings_.connectWait, [this] { return shutdown_.load(); });
    // The event is also set for a failed attempt, and the wait can run out, so success is read
    // from the sockets' state.
    if ((sockets_.State() & 1) != 0 && !shutdown_) return true;
    StopReceiver();
    CloseSockets();
    return false;
}

// Expects Connect to have succeeded for the same entry, as it looks the socket up by peer address.
// Through a relay the packet is wrapped in a frame that carries the address of the server behind
// it.
int NetworkDataModule::SendToServer(const std::vector<std::uint8_t>& packet, const ArchiveServerEntry& entry) {
    const bool relayed = entry.relay != kNoRelay;
    const IPv4Address target = relayed ? entry.relay : entry.server;
    std::vector<ArchiveSocket> sockets;
    std::vector<IPv4Address> peers;
    sockets_.ListConnected(sockets, peers);
    ArchiveSocket socket = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        if (peers[i] == target) socket = sockets[i];
    if (!relayed) return sockets_.Send(socket, packet.data(), packet.size());
    const std::vector<std::uint8_t> framed = BuildRelayFrame(entry.server, packet);
    return sockets_.Send(socket, framed.data(), framed.size());
}

// True means that the request has been sent; header and values come later, on the receiver's
// thread, through the callback.
bool NetworkDataModule::RequestSignal(std::size_t index, int, const ArchiveSignalInfo& request) {
    ArchiveServerEntry entry;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        if (index >= servers_.size()) return false;
        entry = servers_[index];
        expected_ = 0;
        received_ = 0;
    }
    // Kept false while connecting, so the loop's reply timeout does not apply to that phase, which
    // has its own limit in connectWait.
    awaitingReply_ = false;
    if (!Connect(entry)) {
        if (!shutdown_) ReportError("Не удалось соединиться с сервером " + entry.name);
        return false;
    }
    awaitingReply_ = true;
    const int code = SendToServer(BuildSignalRequest(request), entry);
    if (code != 0) {
        awaitingReply_ = false;
        if (!shutdown_) ReportError("Не удалось послать запрос: " + WsaErrorText(code));
        return false;
    }
    ReportProgress("Получение параметров сигнала", 1);
    return true;
}

// Blocks until the reply, the timeout or a shutdown. Each early return after the index check gives
// the list stored so far, so a failed request does not lose an earlier result.
std::vector<ArchiveSignalInfo> NetworkDataModule::RequestSignalList(std::size_t index) {
    ArchiveServerEntry entry;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        if (index >= servers_.size()) return {};
        entry = servers_[index];
    }
    auto listOf = [&] {
        std::lock_guard<std::mutex> lock(listMutex_);
        return index < servers_.size() ? servers_[index].signalList : std::vector<ArchiveSignalInfo>{};
    };
    ReportProgress("Соединение с сервером " + entry.name, 1);
    if (!Connect(entry)) {
        if (!shutdown_) ReportError("Не удалось соединиться с сервером");
        return listOf();
    }
    ReportProgress("Отсылка запроса", 10);
    // Reset before sending: the reply may arrive before the wait below begins.
    listReply_.Reset();
    if (SendToServer(BuildListRequest(std::uint32_t(index)), entry) != 0) {
        if (!shutdown_) {
            StopReceiver();
            CloseSockets();
            ReportError("Ошибка отсылки запроса");
        }
        return listOf();
    }
    listReply_.Wait(settings_.connectWait, [this] { return shutdown_.load(); });
    // Once the receiver is joined no reply can alter the list any more, so the copy returned below
    // is settled.
    StopReceiver();
    CloseSockets();
    ReportProgress("Готово", 100);
    return listOf();
}

// ---- the receiver ----------------------------------------------------------------------------

void NetworkDataModule::ReceiveLoop(std::stop_token stop) {
    auto lastHeard = Clock::now();
    // An exception leaving a thread's function would terminate the process, and the parser and the
    // callbacks run inside this loop.
    try {
        while (!stop_ && !stop.stop_requested()) {
            ArchivePollResult r;
            const int code = sockets_.Poll(r);

            const std::shared_ptr<ProgressCallback> callback = Current();
            if (callback && callback->IsFinished()) {
                CloseSockets();
                ReportProgress("Готово", 100);
                break;
            }
            if (r.received || (r.events & kEventConnect)) lastHeard = Clock::now();
            if (code == WAIT_TIMED_OUT || (code == 0 && !r.received && r.events == 0)) {
                // A server that says nothing for the reply wait while values
                // are due has gone: the download ends with that.
                if (awaitingReply_ && !stop_ && callback && Clock::now() - lastHeard > settings_.replyWait) {
                    Fail("Ошибка: " + WsaErrorText(WSAETIMEDOUT));
                    break;
                }
                continue;
            }
            if (r.received && !stop_) {
                // The parser gets stop_ as well as the handler, because a handler may call Fail in
                // the middle of a buffer.
                const ArchiveParseResult parsed = parser_.Parse(*r.received, *this, &stop_);
                if (parsed == ArchiveParseResult::PacketTooLarge || parsed == ArchiveParseResult::CountTooLarge) {
                    if (!stop_) Fail("Ошибка: " + WsaErrorText(kArchiveTooLargeError));
                    break;
                }
            }
            if (r.events & kEventConnect) {
                // A connection that failed is said before the waiting request
                // hears of it, so the two reports come in that order; with no
                // socket left there is nothing more to hear.
                if (code != 0 && !stop_) ReportError("Ошибка: " + WsaErrorText(code));
                connected_.Set();
                if (code != 0) break;
            }
            if (code == 0) continue;
            // These codes are reported but leave the loop polling; any other error closes the
            // sockets and ends it.
            if (code == WSAECONNABORTED || code == WSAECONNRESET || code == WSAESHUTDOWN || code == WSAECONNREFUSED) {
                if (!stop_) ReportError("Ошибка: " + WsaErrorText(code));
                continue;
            }
            if (!stop_) ReportError("Ошибка: " + WsaErrorText(code));
            CloseSockets();
            break;
        }
    } catch (...) {
        // Nothing leaves the receiver.
    }
    // Lets StartReceiver join this finished thread and start another.
    receiverRunning_ = false;
}

// Stops the download from within the receiver: it raises the flag and closes the sockets but joins
// nothing. The report comes first, while the callback is still the one concerned.
void NetworkDataModule::Fail(const std::string& text) {
    ReportError(text);
    stop_ = true;
    CloseSockets();
}

// Returns false when there is no callback or it has finished, so a caller can tell that nobody
// wants more.
bool NetworkDataModule::ReportProgress(const std::string& text, int percent) {
    const std::shared_ptr<ProgressCallback> callback = Current();
    if (!callback) return false;
    callback->ReportStatus(text);
    callback->SetProgress(percent);
    return !callback->IsFinished();
}

// An error that comes after the callback has finished is dropped.
void NetworkDataModule::ReportError(const std::string& text) {
    const std::shared_ptr<ProgressCallback> callback = Current();
    if (!callback || callback->IsFinished()) return;
    callback->ReportError(text);
    callback->SetProgress(100);
}

void NetworkDataModule::OnSignalHeader(const ArchiveSignalHeader& header) {
    ReportProgress("Получение данных", 10);
    const std::shared_ptr<ProgressCallback> callback = Current();
    if (!callback || callback->IsFinished()) {
        CloseSockets();
        ReportProgress("Готово", 100);
        return;
    }
    // Compared as signed numbers, so a negative count passes here and becomes 0 below instead of
    // looking enormous.
    if (header.count > std::int64_t(settings_.maxValues)) {
        Fail(ValuesBeyondBound(std::uint64_t(header.count), settings_.maxValues));
        return;
    }
    const std::int64_t count = std::max<std::int64_t>(header.count, 0);
    callback->OnSignalHeader(header.info, count);
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        expected_ = std::uint32_t(count);
    }
    if (count == 0) {
        // No values will follow, so an empty block and 100 percent complete the download here.
        callback->OnSignalData({});
        ReportProgress("Данных не найдено", 100);
    }
}

// With 1000 values announced and 900 received, a block of 300 is cut to its first 100 and the
// total reaches 1000. received_ still grows by the full 300, so the next block starts at 1200 and
// is dropped.
void NetworkDataModule::OnSignalData(std::span<const float> values) {
    std::uint64_t before = 0;
    std::uint64_t expected = 0;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        before = received_;
        expected = expected_;
        received_ += values.size();
    }
    const std::shared_ptr<ProgressCallback> callback = Current();
    if (!callback) return;
    if (callback->IsFinished()) {
        CloseSockets();
        ReportProgress("Готово", 100);
        return;
    }
    // Without an announced count the block is taken as a whole signal of its own.
    if (expected == 0) {
        expected = values.size();
        before = 0;
    }
    // Values past the announced count are not the signal's.
    if (before >= expected) return;
    values = values.first(std::min<std::uint64_t>(values.size(), expected - before));
    const std::uint64_t total = before + values.size();
    // The header's count is within the bound; this holds whatever came before it.
    if (total > settings_.maxValues) {
        Fail(ValuesBeyondBound(total, settings_.maxValues));
        return;
    }
    callback->OnSignalData(values);
    // The division rounds down, so 999 of 1000 gives 99, and 100 appears only when all the values
    // are in.
    const int percent = expected == 0 ? 100 : int(total * 100 / expected);
    ReportProgress(total < expected ? "Получение данных" : "Готово", percent);
}

void NetworkDataModule::OnListReply(const ArchiveListReply& reply) {
    if (reply.count >= 0) {
        std::lock_guard<std::mutex> lock(listMutex_);
        // The index comes from the network, so it is checked before use.
        if (reply.serverIndex < servers_.size()) {
            std::vector<ArchiveSignalInfo>& list = servers_[reply.serverIndex].signalList;
            list.clear();
            for (const ArchiveSignalInfo& info : reply.records)
                if (info.duration != 0.0 && info.frequency != 0.0) list.push_back(info);
        }
    }
    // Set after the list is filled, so the waiter finds it complete, and also for a negative
    // count, which keeps the old list but spares the waiter the full timeout.
    listReply_.Set();
}

}  // namespace orv::archive
