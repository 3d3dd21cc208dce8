/*
 * Runs one exchange from start to stop across three kinds of threads: the user-interface thread, a
 * short-lived run thread and one thread per host. The run thread fills the table and hosts_, and
 * the host threads wait at a shared gate until it is done. A stop joins the run thread first, then
 * asks the host threads to end and waits for them up to one common deadline. Whatever a host
 * thread needs is held by shared pointers or copies, so one that is detached can outlive the
 * exchange.
 */
#include "host/opc/exchange/exchange.h"

#include <condition_variable>

#include "host/model/common.h"
#include "host/opc/exchange/configuration.h"
#include "platform/icmp/probe.h"
#include "platform/opc/factory.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::opc {

namespace {

// StopOpcThreads counts up and HostThreadMain counts down, both under the ThreadEnd mutex of the
// thread concerned, so an end that falls together with the deadline is not miscounted.
std::atomic<int> gLeftBehind{0};

// Holds the host threads back until the run thread has reported the start.
struct StartGate {
    std::mutex mutex;
    std::condition_variable_any opened;
    bool open = false;

    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    // Gives false when a stop is requested while the gate is still shut; the worker's Run is then
    // skipped altogether.
    bool Wait(std::stop_token stop) {
        std::unique_lock lock(mutex);
        return opened.wait(lock, stop, [&] { return open; });
    }
};

// A host thread's end, as the stop waits for it.
struct ThreadEnd {
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    bool leftBehind = false;
};

// The shared pointers are taken by value: a detached thread goes on using them after its
// HostThread entry is gone.
void HostThreadMain(std::stop_token stop, std::shared_ptr<HostWorker> worker, std::shared_ptr<ThreadEnd> end,
                    std::shared_ptr<StartGate> gate) {
    if (gate->Wait(stop)) worker->Run(stop);
    worker.reset();  // its records, transport and log go before the end is told
    std::lock_guard lock(end->mutex);
    end->ended = true;
    if (end->leftBehind) --gLeftBehind;
    end->done.notify_all();
}

}  // namespace

struct OpcHostExchange::HostThread {
    std::string host;
    std::shared_ptr<HostWorker> worker;
    std::shared_ptr<ThreadEnd> end;
    std::jthread thread;
};

std::string ProbedHostName(const std::string& host) {
    std::string name = host;
    if (const auto scheme = name.find("://"); scheme != std::string::npos) name.erase(0, scheme + 3);
    if (const auto path = name.find('/'); path != std::string::npos) name.erase(path);
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        return name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    if (const auto port = name.find(':'); port != std::string::npos && name.find(':', port + 1) == std::string::npos)
        name.erase(port);
    return name;
}

int IcmpHostProbe(const std::string& host, std::stop_token stop) {
    return orv::icmp::IsHostUnreachable(ProbedHostName(host), stop);
}

ExchangeBackend BackendFromSettings(const orv::registry::Profile& profile, const OpcLogLine& log) {
    ExchangeBackend backend;
    orv::opc::TransportLog said;
    if (log) said = [log](const std::string& line) { log(kLogWarning, kEventFailure, line); };
    backend.transport = TransportFromSettings(profile, said);
    // The probe keeps its own reference to the transport. It answers 0 for a host that responds
    // and 1 for any failure, the convention HostWorker::CheckHost reads.
    backend.probe = [transport = backend.transport](const std::string& host, std::stop_token) {
        return orv::com::succeeded(transport->Probe(host, int(orv::icmp::kProbeTimeout.count()))) ? 0 : 1;
    };
    return backend;
}

OpcHostExchange::OpcHostExchange(CCommon& model, OpcHostTable& table) : model_(model), table_(table) {}

OpcHostExchange::~OpcHostExchange() { StopOpcThreads(); }

void OpcHostExchange::StartRunThread(std::int32_t) {
    // The earlier run has to be over: assigning to a std::thread that is still joinable ends the
    // program, and the table must be empty before it is filled again.
    StopOpcThreads();
    const OpcLogLine log = logSource_ ? logSource_() : OpcLogLine{};
    ExchangeBackend backend = backendSource_ ? backendSource_() : BackendFromSettings(orv::registry::Profile(), log);
    const orv::win::HWND frame = model_.mainFrame;

    // The components are read here, on their own thread.
    if (log) log(kLogInformation, kEventInformation, logtext::Collecting());
    std::vector<OpcItemConfig> items = CollectOpcConfiguration(model_);
    // A new flag for each run. A thread left behind by an earlier run keeps the old one, which
    // stays false.
    running_ = std::make_shared<std::atomic<bool>>(true);

    // Held until runThread_ is assigned; the new thread needs the same mutex before it can add to
    // hosts_.
    std::lock_guard lock(mutex_);
    runThread_ = std::thread([this, items = std::move(items), backend = std::move(backend), log, frame,
                              running = running_, timing = timing_] {
        BuildOpcHostTable(table_, items);
        auto gate = std::make_shared<StartGate>();
        for (const std::shared_ptr<OpcHostRecord>& host : table_.Hosts()) {
            auto t = std::make_unique<HostThread>();
            t->host = host->name;
            t->worker = std::make_shared<HostWorker>(
                HostWorker::Setup{host, backend.transport, backend.probe, log, frame, running, timing});
            t->end = std::make_shared<ThreadEnd>();
            // The thread starts at once but stops at the gate, so no host is contacted while later
            // records are still being set up.
            t->thread = std::jthread(HostThreadMain, t->worker, t->end, gate);
            {
                std::lock_guard hostsLock(mutex_);
                hosts_.push_back(std::move(t));
            }
            if (log) log(kLogInformation, kEventInformation, logtext::StartingThread(host->name));
        }
        // Posted, not sent: the user-interface thread may be waiting for this thread.
        if (frame) orv::win::PostMessage(frame, WM_ORV_OPC_STARTED, 0, 0);
        if (log) log(kLogInformation, kEventInformation, logtext::Started());
        gate->Open();
    });
}

void OpcHostExchange::EndRunThread() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        // Only the handle is moved out under the lock. Joining while holding it would deadlock,
        // because the run thread takes mutex_ for each host it adds.
        finished = std::move(runThread_);
    }
    if (finished.joinable()) finished.join();
}

bool OpcHostExchange::HasRunThread() const {
    std::lock_guard lock(mutex_);
    // Stays true after the run thread's work is done, until EndRunThread has taken the handle.
    return runThread_.joinable();
}

void OpcHostExchange::StopOpcThreads() {
    // Once the run thread is joined, hosts_ is complete and nothing adds to it any more.
    EndRunThread();
    if (running_) running_->store(false);
    std::vector<std::unique_ptr<HostThread>> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(hosts_);
    }
    // All are asked before the first is waited for, so they wind down side by side and share one
    // deadline: ten slow threads cost one stopWait, not ten.
    for (auto& t : threads) t->thread.request_stop();
    const auto deadline = std::chrono::steady_clock::now() + timing_.stopWait;
    for (auto& t : threads) {
        bool ended;
        {
            std::unique_lock lock(t->end->mutex);
            ended = t->end->done.wait_until(lock, deadline, [&] { return t->end->ended; });
            if (!ended) {
                // Held up by a call to its host: it ends by itself, with its own records.
                t->end->leftBehind = true;
                ++gLeftBehind;
            }
        }
        // A jthread joins in its destructor, so a thread that has not ended must be detached or
        // threads.clear() would wait for it after all.
        if (ended) t->thread.join();
        else t->thread.detach();
    }
    threads.clear();
    // The items go only now: no thread of this exchange that still runs reaches them through the table.
    table_.Clear();
}

std::size_t OpcHostExchange::hostThreads() const {
    std::lock_guard lock(mutex_);
    return hosts_.size();
}

int OpcHostExchange::checks(const std::string& host) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : hosts_)
        if (SameHostName(t->host, host)) return t->worker->checks();
    return 0;
}

int OpcHostExchange::threadsLeftBehind() { return gLeftBehind.load(); }

}  // namespace orv::opc
