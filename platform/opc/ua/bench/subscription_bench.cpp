// The OPC UA subscription at its load: 1,000 monitored items changing at
// 10 Hz (the test server sets each to its clock every 100 ms), one group at
// an update rate of 100 ms, for 60 s (or the seconds given). It prints,
// each beside its goal:
// - the time from the server setting a value to the data sink holding it,
//   at the 50th and 99th percentile and at most (goal: 99th under 200 ms);
// - the notification messages taken and those acknowledged to the server
//   (goal: all, but for those still in the requests under way);
// - the messages the server keeps unacknowledged, at most in the first and in
//   the last ten seconds (goal: no growth), and what was dropped (goal: 0).
//
//   opc_ua_subscription_bench [SECONDS]
//
// Run it on two cores, away from the others: taskset -c 2,3 bin/opc_ua_subscription_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/tests/node_server.h"

namespace {

namespace ua = orv::opc::ua;
namespace opc = orv::opc;

constexpr int kItems = 1000;
constexpr std::uint32_t kRateMs = 100;
constexpr double kGoalP99Ms = 200;

double NowMs() {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) /
           1000.0;
}

// Keeps each value's delay: the server's clock in the value against ours.
class DelaySink : public opc::DataSink {
public:
    void OnDataChange(const opc::DataChange& change) override {
        const double now = NowMs();
        std::lock_guard lock(mutex_);
        for (const opc::ItemChange& c : change.items) {
            if (c.value.type() != orv::com::VT_R8 || c.value.r8() <= 0) continue;
            delays_.push_back(now - c.value.r8());
        }
    }
    std::vector<double> Take() {
        std::lock_guard lock(mutex_);
        return std::move(delays_);
    }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return delays_.size();
    }

private:
    std::mutex mutex_;
    std::vector<double> delays_;
};

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const std::size_t at = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(at), v.end());
    return v[at];
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    if (const std::string why = uatest::ServerMissing(); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    uatest::NodeServer server({"--bench", std::to_string(kItems)});
    if (!server.Started()) {
        std::printf("the test server did not start\n");
        return 1;
    }
    std::vector<std::string> lines;
    std::mutex linesMutex;
    ua::UaTransport transport([&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    std::shared_ptr<opc::OpcServer> connection;
    std::shared_ptr<opc::OpcGroup> group;
    std::uint32_t revised = 0;
    opc::GroupParams params;
    params.updateRateMs = kRateMs;
    auto sink = std::make_shared<DelaySink>();
    std::uint32_t cookie = 0;
    std::vector<opc::ItemDef> defs;
    for (int i = 0; i < kItems; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "Bench.B%04d", i);
        defs.push_back({{}, id, true, opc::OPCHANDLE(i + 1)});
    }
    std::vector<opc::ItemResult> results;
    if (transport.ConnectServer(server.Url(), ua::UaTransport::kEndpointServer, connection) != opc::S_OK ||
        connection->AddGroup(params, group, revised) != opc::S_OK || group->Advise(sink, cookie) != opc::S_OK ||
        group->AddItems(defs, results) != opc::S_OK) {
        std::printf("cannot subscribe the test server's items\n");
        return 1;
    }
    // The first values, then the measured time.
    while (sink->Count() < std::size_t(kItems)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sink->Take();
    const auto start = transport.Statistics();
    std::uint32_t firstBacklog = 0, lastBacklog = 0;
    std::vector<double> delays;
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::vector<double> taken = sink->Take();
        delays.insert(delays.end(), taken.begin(), taken.end());
        // What the server keeps unacknowledged now.
        const std::uint32_t backlog = transport.Statistics().backlog;
        if (s < 10) firstBacklog = std::max(firstBacklog, backlog);
        if (s >= seconds - 10) lastBacklog = std::max(lastBacklog, backlog);
    }
    group->Unadvise(cookie);
    const auto end = transport.Statistics();
    const std::uint64_t messages = end.messages - start.messages;
    const std::uint64_t acknowledged = end.acknowledged - start.acknowledged;
    const std::size_t values = delays.size();
    const double p50 = Percentile(delays, 0.50), p99 = Percentile(delays, 0.99);
    const double worst = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());

    std::printf("%d items at %u ms for %d s: %zu values (%zu expected), %llu messages\n", kItems, revised, seconds,
                values, std::size_t(kItems) * std::size_t(seconds) * (1000 / kRateMs),
                static_cast<unsigned long long>(messages));
    std::printf("delay from the server's change to the sink: p50 %.1f ms, p99 %.1f ms (goal under %.0f ms), max %.1f ms\n",
                p50, p99, kGoalP99Ms, worst);
    std::printf("messages acknowledged: %llu of %llu (goal: all but the %u under way at most)\n",
                static_cast<unsigned long long>(acknowledged), static_cast<unsigned long long>(messages),
                end.maxOutstanding);
    std::printf("messages the server kept unacknowledged: at most %u in the first 10 s, %u by the end (goal: no growth)\n",
                firstBacklog, lastBacklog);
    std::printf("dropped: %llu (goal 0); lines of the transport: %zu\n",
                static_cast<unsigned long long>(end.dropped() - start.dropped()), lines.size());
    const bool met = p99 < kGoalP99Ms && messages - std::min(messages, acknowledged) <= end.maxOutstanding &&
                     lastBacklog <= std::max<std::uint32_t>(firstBacklog, 2) && end.dropped() == start.dropped();
    std::printf("%s\n", met ? "goal met" : "goal NOT met");
    return 0;
}
