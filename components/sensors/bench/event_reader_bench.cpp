// The event channel's reader at its 2 ms poll in run mode, as its worker
// runs it: look the sensor up, take what is new, wait 2 ms. The stand's bus
// writes a busy sensor's events (200 a second, 23 values each) meanwhile.
// The figure is the reader thread's CPU time over the wall time it ran, in
// percent of one core; the goal is under 1 %. BM_BarePoll gives the floor
// under it: the same thread doing nothing but its 2 ms waits, which on a
// loaded virtual machine alone cost several percent.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "components/sensors/common/client.h"
#include "components/sensors/common/eventring.h"
#include "platform/dataserver/sensorbus.h"

namespace {

using namespace orv::sensors;
namespace ds = orv::dataserver;

constexpr double kGoalPercent = 1.0;
constexpr int kPollMs = 2;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_EventReaderPoll(benchmark::State& state) {
    std::string error;
    auto config = ds::parseStandConfig(R"xml(<stand buffer-size="1024">
  <device type="20" number="1" name="orvS6 2b" serial="0x2b">
    <module model="S2" serial="0xabc" node="4"/>
  </device>
  <eventsensor converter="0x2b" node="6" m="23" rate="200"/>
</stand>)xml",
                                       &error);
    if (!config) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto stand = ds::Stand::create(*config);
    auto bus = ds::SensorBus::create(stand, &error);
    if (!bus) {
        state.SkipWithError(error.c_str());
        return;
    }
    bus->start();
    const SensorSharedMemory& memory = *bus->memory();
    const EventChannelRing& ring = *bus->events();

    Stopper stop;
    std::int64_t last = 0, taken = 0;
    std::vector<EventRecord> pending;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadSeconds(), wall0 = WallSeconds();
        for (int pass = 0; pass < state.range(0); ++pass) {
            if (const EventChannelBlock* block = FindEventBlock(memory, ring, 0x2b, 6)) {
                const std::int64_t newest = NewestEvent(*block);
                if (newest != last) {
                    ReadEvents(*block, last + 1, newest, pending);
                    last = newest;
                    taken += static_cast<std::int64_t>(pending.size());
                    pending.clear();
                }
            }
            stop.wait(kPollMs);
        }
        cpu += ThreadSeconds() - cpu0;
        wall += WallSeconds() - wall0;
    }
    bus->stop();
    const double percent = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["events"] = double(taken);
    state.counters["cpu_percent"] = percent;
    state.counters["goal_percent"] = kGoalPercent;
    state.counters["goal_ratio"] = percent / kGoalPercent;  // below 1 meets the goal
}
// 1000 passes: about two seconds at the poll.
BENCHMARK(BM_EventReaderPoll)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BarePoll(benchmark::State& state) {
    Stopper stop;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadSeconds(), wall0 = WallSeconds();
        for (int pass = 0; pass < state.range(0); ++pass) stop.wait(kPollMs);
        cpu += ThreadSeconds() - cpu0;
        wall += WallSeconds() - wall0;
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_BarePoll)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
