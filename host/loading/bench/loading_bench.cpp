// Loading a project of n components (twin pairs: an operator copy and a
// design copy each) with a link from every component to the next, through
// the real test component library. The goals: near-linear time, and 10,000
// components in at most 250 ms. The bench runs with the heap the program
// has (on huge pages where the system gives them on request).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include "host/app/hugepageheap.h"
#include "loadtest.h"
#include "platform/registry/store.h"

using namespace loadtest;

namespace {

std::string guidOf(int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{22222222-0000-4000-8000-%012X}", i);
    return buffer;
}

std::string projectOf(int components) {
    std::string body = "<Page name=\"bench\">\n";
    const int pairs = components / 2;
    for (int i = 0; i < pairs; ++i) {
        const std::string g = guidOf(i);
        const std::string place = "Left=\"" + std::to_string(i % 50 * 70) + "\" Top=\"" + std::to_string(i / 50 * 60) +
                                  "\" Caption=\"c." + std::to_string(i) + "\" Count=\"" + std::to_string(i) + "\"";
        body += component(g, kPartProgId, kPartClsid, true, place);
        body += component(g, kPartProgId, kPartClsid, false, place);
    }
    body += "</Page>\n";
    for (int i = 0; i + 1 < pairs; ++i)
        body += "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + guidOf(i) +
                "\" secondContNum=\"1\" secondCont_hostGUID=\"" + guidOf(i + 1) + "\"/>\n";
    return project(body, "ProjectXMLVersion=\"1.1\" ComponentCount=\"" + std::to_string(components) +
                             "\" ConnLinkCount=\"" + std::to_string(pairs - 1) + "\"");
}

void BM_LoadProject(benchmark::State& state) {
    const int n = int(state.range(0));
    TempFolder folder;
    const std::string file = folder.file("bench.cvp");
    writeFile(file, projectOf(n));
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
