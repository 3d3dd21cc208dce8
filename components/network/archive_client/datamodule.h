#pragma once
// The archive client's source of stored signals over the archive protocol:
// a list of archive servers (each reached directly or through a relay), a
// connection to one of them, a request, and a receiver thread that reads the
// replies and reports progress, errors, the signal's description and its
// values to one ProgressCallback.
//
// One module serves one download (downloader.h); the job thread connects and
// sends, the receiver thread reports, and the thread that destroys the
// module waits for the receiver. Texts are UTF-8; the wire's CP1251 is the
// protocol layer's business.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "components/network/archive_client/parser.h"
#include "components/network/archive_client/protocol.h"
#include "components/network/archive_client/settings.h"
#include "components/network/archive_client/socketset.h"

namespace orv::archive {

// What a module reports to. The module calls it from its receiver thread
// (and from the thread that requests, for the failures of the request).
class ProgressCallback {
public:
    virtual ~ProgressCallback() = default;
    virtual void SetProgress(int percent) = 0;
    virtual void ReportError(const std::string& text) = 0;
    virtual void ReportStatus(const std::string& text) = 0;
    virtual bool IsFinished() = 0;
    // The signal as stored and the number of values announced (0 to 2^32 - 1).
    virtual void OnSignalHeader(const ArchiveSignalInfo& info, std::int64_t count) = 0;
    // One block of values; the span lives until the call returns.
    virtual void OnSignalData(std::span<const float> values) = 0;
};

// The client's abstract source of stored signals.
class DataModuleInterface {
public:
    virtual ~DataModuleInterface() = default;
    virtual void SetProgressCallback(std::shared_ptr<ProgressCallback> callback) = 0;
    virtual std::vector<std::string> GetServerNames() = 0;
    virtual std::vector<ArchiveSignalInfo> RequestSignalList(std::size_t index) = 0;
    virtual int AddServer(const std::string& name, const std::string& address) = 0;
    virtual bool RequestSignal(std::size_t index, int unused, const ArchiveSignalInfo& request) = 0;
    virtual void SaveServerList(const std::string& prefix) = 0;
    virtual void LoadServerList(const std::string& prefix) = 0;
};

struct ArchiveServerEntry {
    std::string name;
    IPv4Address server{};
    IPv4Address relay{};  // 0.0.0.0: none
    std::vector<ArchiveSignalInfo> signalList;
};

// An event that lets one waiter through per Set.
class ArchiveAutoEvent {
public:
    void Set();
    void Reset();
    // True when set within limit (and resets it); false on time-out or when
    // abandon() holds.
    template <class Abandon>
    bool Wait(std::chrono::milliseconds limit, Abandon abandon) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return set_ || abandon(); });
        const bool was = set_;
        set_ = false;
        return was;
    }
    // Wakes the waiters to look at their abandon() again.
    void Notify() {
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// The section of the settings store that keeps the server list.
std::string ServerListSection(const std::string& prefix);
// At most this many servers are kept in the settings store.
inline constexpr std::size_t kMaxSavedServers = 1000;

class NetworkDataModule final : public DataModuleInterface, private ArchiveReplyHandler {
public:
    explicit NetworkDataModule(const ArchiveClientSettings& settings = ArchiveClientSettingsOf());
    // Stops the receiver, waiting for it, and closes every socket.
    ~NetworkDataModule() override;
    NetworkDataModule(const NetworkDataModule&) = delete;
    NetworkDataModule& operator=(const NetworkDataModule&) = delete;

    // A current callback that is not finished hears "Отменено следующей
    // операцией" and progress 100 before the new one (or none) takes its place.
    void SetProgressCallback(std::shared_ptr<ProgressCallback> callback) override;
    std::vector<std::string> GetServerNames() override;
    // The server's signal list after a list exchange (at most the connect
    // wait for the reply).
    std::vector<ArchiveSignalInfo> RequestSignalList(std::size_t index) override;
    // "a.b.c.d" (a server) or "server<relay" / "server>relay": the entry's
    // index (an entry with both addresses already listed gives its own), or
    // -1 when the text is not such an address.
    int AddServer(const std::string& name, const std::string& address) override;
    // Connects and sends the request: true when it was sent. The replies
    // reach the callback from the receiver thread.
    bool RequestSignal(std::size_t index, int unused, const ArchiveSignalInfo& request) override;
    // The list under ServerListSection(prefix): "Count", then "Name<n>",
    // "IP<n>", "Proxy<n>" from 1; every server is kept, at most
    // kMaxSavedServers of them.
    void SaveServerList(const std::string& prefix) override;
    void LoadServerList(const std::string& prefix) override;

    // Ends whatever the module is doing without reporting it: waits that are
    // under way return, the receiver stops at once.
    void Abort();

    // For tests: the server list as it stands.
    std::vector<ArchiveServerEntry> Servers();
    bool ReceiverRunning() const { return receiverRunning_.load(); }

private:
    bool Connect(const ArchiveServerEntry& entry);
    void StartReceiver();
    void StopReceiver();
    void CloseSockets();
    int SendToServer(const std::vector<std::uint8_t>& packet, const ArchiveServerEntry& entry);
    void ReceiveLoop(std::stop_token stop);
    bool ReportProgress(const std::string& text, int percent);
    void ReportError(const std::string& text);
    std::shared_ptr<ProgressCallback> Current();
    // A download that cannot go on: reported, and the receiver ends.
    void Fail(const std::string& text);

    void OnListReply(const ArchiveListReply& reply) override;
    void OnSignalHeader(const ArchiveSignalHeader& header) override;
    void OnSignalData(std::span<const float> values) override;

    const ArchiveClientSettings settings_;

    std::mutex listMutex_;
    std::vector<ArchiveServerEntry> servers_;
    std::uint32_t expected_ = 0;
    std::uint64_t received_ = 0;

    std::mutex callbackMutex_;
    std::shared_ptr<ProgressCallback> callback_;

    ArchiveSocketSet sockets_;
    ArchiveStreamParser parser_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> shutdown_{false};
    std::atomic<bool> receiverRunning_{false};
    std::atomic<bool> awaitingReply_{false};
    std::atomic<bool> failed_{false};
    std::mutex receiverMutex_;  // the thread object
    std::jthread receiver_;

    ArchiveAutoEvent connected_;
    ArchiveAutoEvent listReply_;
};

}  // namespace orv::archive
