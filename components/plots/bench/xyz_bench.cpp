// The XYZ plots' two costs. VectrixPaint: one picture of 100,000 XY points at
// 800 × 600 (goal: under 5 ms). XyzReader: the XYZ oscilloscope reading three
// channels at 25 kHz in 0.1 s updates while the stand runs in real time; the
// processor time of the process with the oscilloscope running, less the same
// loop with it stopped, as a share of one core (goal: under 5 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "components/plots/bench/plots_bench_main.h"
#include "components/plots/common/xyz/vectrix.h"
#include "framework/testing/standhost.h"

namespace vx = orv::charts::vectrix;
using orv::com::Variant;

namespace {

void VectrixPaint(benchmark::State& state) {
    orv::com::Ref<orv::charts::Vectrix> plot(new orv::charts::Vectrix);
    const auto n = std::int32_t(state.range(0));
    std::vector<float> x(std::size_t(n) + 1), y(std::size_t(n) + 1);
    for (std::int32_t i = 0; i < n; ++i) {
        x[std::size_t(i)] = float(80 * std::sin(i * 0.0031));
        y[std::size_t(i)] = float(80 * std::cos(i * 0.0047));
    }
    plot->putProperty(vx::CoordinateSystem, Variant(std::int32_t(4)));
    plot->putProperty(vx::PointCount, Variant(n));
    const Variant xs[1] = {Variant::ref(x.data())}, ys[1] = {Variant::ref(y.data())};
    plot->invoke(vx::SetXData, orv::com::DISPATCH_METHOD, xs);
    plot->invoke(vx::SetYData, orv::com::DISPATCH_METHOD, ys);
    std::uint32_t colour = 0xFFFFFF;
    for (auto _ : state) {
        plot->putProperty(vx::BackColor, Variant(colour ^= 1));  // drawn anew each time
        benchmark::DoNotOptimize(plot->Picture(QSize(800, 600)).constBits());
    }
    state.counters["goal_ms"] = 5;
}
// The frame alone (no points), and with the 100,000 points.
BENCHMARK(VectrixPaint)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string Stand() {
    std::string s = R"(<stand configuration="3" buffer-size="262144"><device type="16" number="0" name="OrvM3 1001" serial="0x1001">)";
    for (const char* name : {"X", "Y", "Z"})
        s += std::string("<channel name=\"") + name +
             "\" unit=\"В\" frequency=\"25000\"><sine frequency=\"50\" amplitude=\"1\"/></channel>";
    return s + "</device></stand>";
}

void XyzReader(benchmark::State& state) {
    orv::testing::StandHost host(Stand(), 1.0);
    if (!host.ok()) return state.SkipWithError(host.error().c_str());
    orv::testing::ComponentBench bench("OrvXYControl", true);
    if (!bench.ok()) return state.SkipWithError(bench.error().c_str());
    host.serve(bench);
    for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, orv::proto::OUT_POLYSIGNAL, orv::proto::VALUE_INT);
    bench.pushText(1, "X");
    bench.pushText(2, "Y");
    bench.pushText(3, "Z");
    bench.put("Update", Variant("0.1 с"));
    bench.put("Interval", Variant(0.1f));
    bench.put("CoordinateSystem", Variant("XY"));
    // The stand's time kept with the real one for the given seconds; the processor time spent.
    const auto spend = [&](double seconds) {
        const double before = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int ms = 10; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds); ms += 10) {
            host.advance(10);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        return ProcessSeconds() - before;
    };
    double share = 0;
    for (auto _ : state) {
        const double idle = spend(2.0);
        bench.run();
        const double running = spend(2.0);
        bench.run(false);
        share = (running - idle) / 2.0 * 100;
        state.SetIterationTime(2.0);
    }
    state.counters["core_percent"] = share;
    state.counters["goal_percent"] = 5;
}
BENCHMARK(XyzReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunPlotsBench(argc, argv); }
