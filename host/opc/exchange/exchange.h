#pragma once
// OpcHostExchange: the host's OPC exchange while a project runs. At run
// start (on the user-interface thread) it reads what the OPC input
// components name and picks its back-end; its run thread then fills the
// host table, starts one thread per OPC host (hostworker.h), tells the main
// frame (WM_ORV_OPC_STARTED) and logs the start; only then do the host
// threads begin to connect. At run stop, and when the program closes, every
// host thread is asked to end and waited for, 2 s at most in all: a thread
// still held up by a call to its host is left to end by itself with its own
// records, and the table is emptied only after that.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/opc/exchange/hostworker.h"
#include "host/opc/exchange/log.h"
#include "host/opc/opctable.h"
#include "host/run/opcexchange.h"
#include "platform/opc/transport.h"
#include "platform/registry/store.h"

class CCommon;

namespace orv::opc {

// What the exchange talks through: the OPC transport and the probe of its hosts.
struct ExchangeBackend {
    std::shared_ptr<OpcTransport> transport;
    HostProbe probe;
};

// The back-end the settings store names (section "OPC", "Transport"). Its
// hosts answer the transport's own probe: the simulated host's are not on
// the machine's network, and an OPC UA host is an endpoint, which answers
// when its server does (a TCP connection and a HEL), so that a server that
// stopped leaves its host unreachable until it runs again.
// log, when given, takes the transport's own lines (a warning each).
ExchangeBackend BackendFromSettings(const orv::registry::Profile& profile = orv::registry::Profile(),
                                    const OpcLogLine& log = {});
// The ICMP echo probe of a host, an OPC UA endpoint's host too ("opc.tcp://host:port/...").
int IcmpHostProbe(const std::string& host, std::stop_token stop);
// The host part of a host text or an endpoint.
std::string ProbedHostName(const std::string& host);

class OpcHostExchange final : public OpcExchange {
public:
    explicit OpcHostExchange(CCommon& model, OpcHostTable& table = OpcHostTable::process());
    // Stops every host thread first.
    ~OpcHostExchange() override;
    OpcHostExchange(const OpcHostExchange&) = delete;
    OpcHostExchange& operator=(const OpcHostExchange&) = delete;

    // Asked on the user-interface thread at every run start. Without, the
    // back-end comes from the settings and nothing is logged.
    void SetBackendSource(std::function<ExchangeBackend()> source) { backendSource_ = std::move(source); }
    // The log of a run: called at run start, the line it gives is used by
    // every thread of that run (see OpcLogLine).
    void SetLogSource(std::function<OpcLogLine()> source) { logSource_ = std::move(source); }
    void SetTiming(const ExchangeTiming& timing) { timing_ = timing; }

    // ---- OpcExchange (on the user-interface thread) --------------------------------------------
    void StopOpcThreads() override;
    void StartRunThread(std::int32_t argument) override;
    void EndRunThread() override;
    bool HasRunThread() const override;

    OpcHostTable& table() { return table_; }
    // Host threads of the current run.
    std::size_t hostThreads() const;
    // Checks the host threads of the current run made (0 before their first).
    int checks(const std::string& host) const;
    // Host threads of this process that a stop left behind and that have not ended yet.
    static int threadsLeftBehind();

private:
    struct HostThread;

    CCommon& model_;
    OpcHostTable& table_;
    std::function<ExchangeBackend()> backendSource_;
    std::function<OpcLogLine()> logSource_;
    ExchangeTiming timing_;

    std::thread runThread_;
    mutable std::mutex mutex_;  // hosts_, the run thread's handle
    std::vector<std::unique_ptr<HostThread>> hosts_;
    std::shared_ptr<std::atomic<bool>> running_;
};

}  // namespace orv::opc
