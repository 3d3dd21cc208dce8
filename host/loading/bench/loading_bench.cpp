// Loading a project of n components (twin pairs: an operator copy and a
// design copy each) with a link from every component to the next, through
// the real test component library. The goals: near-linear time, and 10,000
// components in at most 250 ms. The bench runs with the heap the program
// has (on huge pages where the system gives them on request).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "host/app/hugepageheap.h"
#include "loadtest.h"
#include "platform/registry/store.h"

using namespace loadtest;

namespace {

void BM_LoadProject(benchmark::State& state) {
    const int n = int(state.range(0));
    TempFolder folder;
    const std::string file = folder.file("bench.cvp");
    writeFile(file, chainProject(n));
    for (auto _ : state) {
        state.PauseTiming();
        auto stage = std::make_unique<Stage>();
        orv::registry::Store::instance().NewTurn();
        state.ResumeTiming();
        if (!stage->loader.OpenProjectXml(file)) state.SkipWithError("the project did not load");
        state.PauseTiming();
        if (stage->model.LiveCount() != n + n / 2 - 1) state.SkipWithError("not every record was made");
        stage.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadProject)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();

}  // namespace

int main(int argc, char** argv) {
    orv::app::StartWithHugePageHeap(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string error;
    if (!registerTestComponents(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The settings store is followed as the program follows it: once per turn.
    orv::registry::Store::instance().CheckOncePerTurn(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
