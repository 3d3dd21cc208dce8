// One reachability probe of the loopback: socket, request, reply. The goal
// is under 10 ms a probe; the figure is printed beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "platform/icmp/channel.h"
#include "platform/icmp/probe.h"

namespace {

constexpr double kGoalMs = 10.0;

void LoopbackProbe(benchmark::State& state) {
    if (!orv::icmp::OpenSystemChannel().channel) {
        state.SkipWithError("no ICMP socket may be opened here");
        return;
    }
    double worstMs = 0;
    int failed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        failed += orv::icmp::IsHostUnreachable("127.0.0.1");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worstMs) worstMs = ms;
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["unanswered"] = failed;
}
BENCHMARK(LoopbackProbe)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
