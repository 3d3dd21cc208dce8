// The exchange under load: one OPC host with 10 servers of 1,000 items each,
// every item changing once a second on the simulated host, for 10 s. The
// figures are the delay from each change (its time stamp at the server) to
// the moment the main frame's window handles its value message, at the
// median, the 99th percentile and worst, beside the goal of 100 ms; then
// the cost of finding an item of a data change by its client handle (a hash
// table) against the scan of the connection's 1,000 items.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/opc/exchange/configuration.h"
#include "host/opc/exchange/hostworker.h"
#include "host/opc/opctable.h"
#include "platform/opc/sim.h"
#include "platform/win/wallclock.h"
#include "platform/win/window.h"

namespace {

using namespace orv::opc;
using Clock = std::chrono::steady_clock;

constexpr int kServers = 10;
constexpr int kItemsPerServer = 1000;
constexpr double kGoalMs = 100;
constexpr auto kRun = std::chrono::seconds(10);

struct Placed {
    OpcHostRecord* host;
    OpcItemRecord* item;
};

// The main frame: each value message's delay from the change's time stamp.
class Frame : public orv::win::Window {
public:
    std::unordered_map<ItemId, Placed> items;
    std::vector<double> delaysMs;
    bool measuring = false;

    orv::win::LRESULT defaultHandler(orv::win::UINT msg, orv::win::WPARAM w, orv::win::LPARAM l) override {
        if (msg != WM_ORV_OPC_VALUE) return orv::win::Window::defaultHandler(msg, w, l);
        const auto found = items.find(ItemId(w));
        if (found == items.end() || !measuring) return 0;
        std::int64_t stamp;
        {
            std::lock_guard lock(found->second.host->mutex());
            stamp = found->second.item->timeStamp;
        }
        if (stamp) delaysMs.push_back(double(orv::win::unixMs() - UnixMsFromFileTime(stamp)));
        return 0;
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1)))];
}

void ChangesToTheFrame() {
    SimNetwork net;
    for (int s = 0; s < kServers; ++s) {
        SimServer& server = net.Host("bench").Server("S" + std::to_string(s), "", Clsid{0xBE0E0000u + unsigned(s), 0, 0, {}});
        for (int i = 0; i < kItemsPerServer; ++i)
            server.Item("I" + std::to_string(i), Variant(std::int32_t(0)), OPC_READABLE, 1000);
    }
    auto sim = std::make_shared<SimOpcHost>(std::move(net));

    Frame frame;
    frame.create(0, orv::win::Rect{}, 1);
    std::vector<OpcItemConfig> config;
    for (int s = 0; s < kServers; ++s)
        for (int i = 0; i < kItemsPerServer; ++i)
            config.push_back({"bench", "S" + std::to_string(s), "I" + std::to_string(i), 0});
    OpcHostTable table;
    BuildOpcHostTable(table, config);
    const auto host = table.Hosts().front();
    for (auto& s : host->servers)
        for (auto& i : s->items) frame.items[i->id] = {host.get(), i.get()};

    auto running = std::make_shared<std::atomic<bool>>(true);
    HostWorker worker({host, sim, [](const std::string&, std::stop_token) { return 0; }, {}, frame.handle(), running, {}});
    std::jthread thread([&](std::stop_token stop) { worker.Run(stop); });

    // The first read and the first second are the start, not the steady state.
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame.measuring = true;
    const auto measured = Clock::now();
    while (Clock::now() - measured < kRun) {
        orv::win::processPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame.measuring = false;
    thread.request_stop();
    thread.join();
    orv::win::processPostedMessages();
    frame.destroy();

    const double seconds = std::chrono::duration<double>(kRun).count();
    std::printf("values handled: %zu in %.0f s (%.0f a second; %d items change once a second)\n", frame.delaysMs.size(),
                seconds, double(frame.delaysMs.size()) / seconds, kServers * kItemsPerServer);
    std::printf("change to main frame: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (goal: under %.0f ms)\n",
                Percentile(frame.delaysMs, 0.5), Percentile(frame.delaysMs, 0.99), Percentile(frame.delaysMs, 1.0),
                kGoalMs);
}

void FindingByClientHandle() {
    // One data change of a connection's 1,000 items, in a random order.
    std::vector<OpcItemRecord> records;
    records.reserve(kItemsPerServer);
    for (int i = 0; i < kItemsPerServer; ++i) {
        records.emplace_back("I" + std::to_string(i), 0);
        records.back().clientHandle = OPCHANDLE(i + 1);
    }
    std::unordered_map<OPCHANDLE, OpcItemRecord*> byHandle;
    for (auto& r : records) byHandle[r.clientHandle] = &r;
    std::vector<OPCHANDLE> change(kItemsPerServer);
    for (int i = 0; i < kItemsPerServer; ++i) change[std::size_t(i)] = OPCHANDLE(i + 1);
    std::shuffle(change.begin(), change.end(), std::mt19937(1));

    constexpr int kRounds = 2000;
    std::uintptr_t sink = 0;
    auto t0 = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        for (OPCHANDLE h : change) sink += std::uintptr_t(byHandle.find(h)->second);
    auto t1 = Clock::now();
    for (int round = 0; round < kRounds; ++round)
        for (OPCHANDLE h : change)
            for (auto& r : records)
                if (r.clientHandle == h) {
                    sink += std::uintptr_t(&r);
                    break;
                }
    auto t2 = Clock::now();
    const double lookups = double(kRounds) * kItemsPerServer;
    const double hashNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / lookups;
    const double scanNs = std::chrono::duration<double, std::nano>(t2 - t1).count() / lookups;
    std::printf("item by client handle among %d: hash table %.1f ns, scan %.1f ns (%.0f times the hash table)%s\n",
                kItemsPerServer, hashNs, scanNs, scanNs / hashNs, sink ? "" : " ");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ChangesToTheFrame();
    FindingByClientHandle();
    return 0;
}
