// One comparator cycle over 20 ms of two 50 kHz channels (its tick is 20 ms):
// the time it takes and the allocations it makes once it has run once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <new>

#include "framework/testing/standhost.h"

namespace {

std::atomic<long long> g_allocations{0};

const char* kStand = R"xml(<stand configuration="11" buffer-size="200000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="X" unit="В" frequency="50000"><sine frequency="330" amplitude="1"/></channel>
    <channel name="Y" unit="В" frequency="50000"><sine frequency="50" amplitude="1" phase="20"/></channel>
  </device>
</stand>)xml";

void CompareCycle(benchmark::State& state) {
    using namespace orv::proto;
    orv::testing::StandHost host(kStand, 1.0);
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    orv::testing::ComponentBench bench("OrvCompare");
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    host.serve(bench);
    bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    bench.pushText(1, "X;");
    bench.pushText(2, "Y;");
    bench.run();
    const auto window = bench.control()->handle();
    double t = 1.0;
    auto cycle = [&] {
        t += 0.02;
        host.standClock().set(t);
        orv::win::SendMessage(window, WM_ORV_TICK, window, 0);
    };
    cycle();  // the first cycle sizes its blocks
    long long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t += 0.02;
        host.standClock().set(t);
        state.ResumeTiming();
        const long long before = g_allocations.load();
        orv::win::SendMessage(window, WM_ORV_TICK, window, 0);
        allocations += g_allocations.load() - before;
        if (t > 3.5) {  // stay inside what the server keeps
            state.PauseTiming();
            bench.run(false);
            t = 1.0;
            host.standClock().set(t);
            bench.run();
            cycle();
            state.ResumeTiming();
        }
    }
    state.counters["allocations_per_cycle"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["goal_ms"] = 1.0;
    bench.run(false);
}
BENCHMARK(CompareCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!std::getenv("CORVANE_SETTINGS") && settings.isValid())
        setenv("CORVANE_SETTINGS", settings.filePath("settings.reg").toLocal8Bit().constData(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", METERS_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
