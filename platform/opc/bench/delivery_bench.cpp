// Changes the simulated host delivers to one advised sink, on the real
// clock: items that count up at a fixed period, all in one group. The
// figures are the changes the sink heard per second of wall time and the
// changes lost on the way (gaps in an item's count); the goal is at least
// 10,000 a second with none lost (run it on two cores: taskset -c 2,3).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/opc/sim.h"

namespace {

using namespace orv::opc;
using orv::com::Variant;

constexpr double kGoalPerSecond = 10'000;
constexpr Clsid kBenchClsid{0xBE0C0001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};

class CountingSink : public DataSink {
public:
    explicit CountingSink(std::size_t items) : last_(items + 1, kNotHeard) {}
    void OnDataChange(const DataChange& change) override {
        std::lock_guard lock(mutex_);
        for (const ItemChange& c : change.items) {
            const std::int64_t v = c.value.i8();
            std::int64_t& last = last_[c.clientHandle];
            // The count goes on from what the item had when the sink came.
            if (last != kNotHeard && v != last + 1) lost_ += v > last ? v - last - 1 : 1;
            last = v;
            ++heard_;
        }
    }
    std::int64_t heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    std::int64_t lost() const {
        std::lock_guard lock(mutex_);
        return lost_;
    }

private:
    static constexpr std::int64_t kNotHeard = -1;
    mutable std::mutex mutex_;
    std::vector<std::int64_t> last_;
    std::int64_t heard_ = 0;
    std::int64_t lost_ = 0;
};

// state.range(0) items, each changing every state.range(1) ms, for two seconds.
void BM_SinkDeliveries(benchmark::State& state) {
    const auto items = static_cast<std::size_t>(state.range(0));
    const std::int64_t periodMs = state.range(1);
    double perSecond = 0;
    std::int64_t lost = 0;
    for (auto _ : state) {
        SimNetwork net;
        SimBranch& line = net.Host("bench").Server("Bench.Sim.1", "Bench", kBenchClsid).Branch("Line");
        std::vector<ItemDef> defs;
        for (std::size_t i = 0; i < items; ++i) {
            line.Item("I" + std::to_string(i), Variant(std::int64_t(0)), OPC_READABLE, periodMs);
            ItemDef d;
            d.itemId = "Line.I" + std::to_string(i);
            d.clientHandle = OPCHANDLE(i + 1);
            defs.push_back(d);
        }
        SimOpcHost host(std::move(net));
        std::shared_ptr<OpcServer> server;
        std::shared_ptr<OpcGroup> group;
        std::uint32_t rate = 0;
        std::vector<ItemResult> results;
        GroupParams params;
        params.updateRateMs = std::uint32_t(periodMs);
        if (host.ConnectServer("bench", kBenchClsid, server) != S_OK ||
            orv::com::failed(server->AddGroup(params, group, rate)) || group->AddItems(defs, results) != S_OK) {
            state.SkipWithError("the bench's host did not come up");
            return;
        }
        auto sink = std::make_shared<CountingSink>(items);
        std::uint32_t cookie = 0;
        group->Advise(sink, cookie);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        group->Unadvise(cookie);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perSecond = double(sink->heard()) / seconds;
        lost = sink->lost();
    }
    state.counters["changes_per_s"] = perSecond;
    state.counters["lost"] = double(lost);
    state.counters["goal_per_s"] = kGoalPerSecond;
    state.counters["goal_ratio"] = perSecond / kGoalPerSecond;  // at least 1 meets the goal (with none lost)
}
// 10,000 a second offered (the goal), then 100,000.
BENCHMARK(BM_SinkDeliveries)->Args({100, 10})->Args({1000, 10})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
