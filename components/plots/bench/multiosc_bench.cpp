// One display cycle of the multichannel oscilloscope: eight channels at
// 1 MS/s, 0.1 s each (100,000 samples), read from the stand, handed to the
// chart and the chart painted at 1200 × 400. Goal: under 20 ms, so that no
// 100 ms cycle is dropped. The resident memory after 1000 cycles is reported
// beside the one after the first ten (goal: flat).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "components/plots/bench/plots_bench_main.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/render.h"
#include "framework/testing/standhost.h"
#include "platform/win/window.h"

namespace {

std::string Stand() {
    std::string s = R"(<stand configuration="12" buffer-size="262144"><device type="16" number="0" name="OrvM3 1001" serial="0x1001">)";
    for (int c = 1; c <= 8; ++c)
        s += "<channel name=\"V" + std::to_string(c) + "\" unit=\"В\" frequency=\"1000000\"><sum><sine frequency=\"" +
             std::to_string(1000 * c) + "\" amplitude=\"1\"/><noise seed=\"" + std::to_string(c) +
             "\" amplitude=\"0.1\"/></sum></channel>";
    return s + "</device></stand>";
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void DisplayCycle(benchmark::State& state) {
    orv::testing::StandHost host(Stand(), 1.0);
    if (!host.ok()) return state.SkipWithError(host.error().c_str());
    orv::testing::ComponentBench bench("OrvMultiOsc", true);
    if (!bench.ok()) return state.SkipWithError(bench.error().c_str());
    host.serve(bench);
    bench.component()->SetComponentSize(1200, 400);
    bench.put("Interval", orv::com::Variant(0.1f));
    bench.put("Activate", orv::com::Variant(std::int32_t(0)));  // cycles only when the bench asks
    bench.call("SetChannelList", {orv::com::Variant("V1;V2;V3;V4;V5;V6;V7;V8;")});
    bench.run();
    COleControl* chart = plotstest::Child(bench.control());
    if (!chart) return state.SkipWithError("no chart");
    const auto window = bench.control()->handle();
    double t = 1.0;
    const auto cycle = [&] {
        orv::win::SendMessage(window, orv::win::WM_TIMER, 2, 0);
        benchmark::DoNotOptimize(orv::testing::Render(*chart).constBits());
    };
    for (int i = 0; i < 10; ++i) cycle();  // the blocks and pictures take their sizes
    const long first = ResidentKiB();
    long cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t += 0.1;
        if (t > 1.2) t = 1.0;  // inside what the stand keeps
        host.standClock().set(t);
        state.ResumeTiming();
        cycle();
        ++cycles;
    }
    for (; cycles < 1000; ++cycles) {  // after the timed loop: not timed
        t = t > 1.2 ? 1.0 : t + 0.1;
        host.standClock().set(t);
        cycle();
    }
    state.counters["rss_first_KiB"] = double(first);
    state.counters["rss_last_KiB"] = double(ResidentKiB());
    state.counters["goal_ms"] = 20;
    bench.run(false);
}
BENCHMARK(DisplayCycle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunPlotsBench(argc, argv); }
