#pragma once
// The work of one OPC host's thread while a project runs: it connects to
// the host's servers (one group per server, every item in one AddItems),
// reads every item once, and then takes a turn every 100 ms; every 50th
// turn is a check: is the host reachable (the probe), are its servers
// running (else they are made again and their items subscribed anew),
// refused items are offered again, and the items the components asked to
// write go to their servers. Value changes reach the items through each
// connection's data sink on the transport's threads. Each new value, and
// each quality the host's state gives an item, is posted to the main frame
// (WM_ORV_OPC_VALUE with the item's id).
//
// The host's lock guards its items (values, qualities, handles, flags) and
// the refused lists; it is never held during a call to a server.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "host/opc/exchange/log.h"
#include "host/opc/opctable.h"
#include "platform/opc/transport.h"
#include "platform/win/types.h"

namespace orv::opc {

// Whether a host answers: 0 reachable, 1 not. May take up to about 5 s; a
// stop request may end it early (the answer is then 1).
using HostProbe = std::function<int(const std::string& host, std::stop_token stop)>;

struct ExchangeTiming {
    std::chrono::milliseconds turn{100};
    int turnsPerCheck = 50;
    // Between making a server again and subscribing its items.
    std::chrono::milliseconds reconnectPause{200};
    // How long a stop waits for the host threads before it leaves them behind.
    std::chrono::milliseconds stopWait{2000};
};

class ConnectionRun;

class HostWorker {
public:
    struct Setup {
        std::shared_ptr<OpcHostRecord> host;
        std::shared_ptr<OpcTransport> transport;
        HostProbe probe;
        OpcLogLine log;
        orv::win::HWND mainFrame = 0;
        // The main frame's run flag as the host threads read it.
        std::shared_ptr<const std::atomic<bool>> running;
        ExchangeTiming timing;
    };

    explicit HostWorker(Setup setup);
    ~HostWorker();
    HostWorker(const HostWorker&) = delete;
    HostWorker& operator=(const HostWorker&) = delete;

    // The thread's whole life: connect, subscribe, read, the turns until the
    // stop request, then every connection closed.
    void Run(std::stop_token stop);

    // ---- its steps -------------------------------------------------------------------------------
    void ConnectAll(std::stop_token stop);
    void ReadAllItems();
    // 0 reachable, 1 not; stored as the host's last result.
    std::uint32_t CheckHost(std::stop_token stop);
    void WritePendingItems();
    void DisconnectAll();

    // Checks made so far (for tests that wait for the next one).
    int checks() const { return checks_.load(); }

private:
    void log(int level, std::uint32_t eventId, const std::string& text) const;
    void post(const std::vector<ItemId>& items) const;

    Setup setup_;
    std::vector<std::unique_ptr<ConnectionRun>> connections_;
    std::atomic<int> checks_{0};
};

}  // namespace orv::opc
