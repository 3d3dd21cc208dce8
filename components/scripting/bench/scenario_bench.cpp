// A scenario pass of 500 ordinary steps, each a method call with two typed
// arguments on a test object (goal: under 50 ms a pass).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "../tests/scenario_testing.h"

using namespace scenariotest;

static void BM_ScenarioPass500Steps(benchmark::State& state) {
    auto scenario = orv::com::makeRef<Scenario>();
    auto target = orv::com::makeRef<Target>();
    scenario->CreateControlWindow(0, {0, 0, 10, 10}, 1);
    target->CreateControlWindow(0, {0, 0, 10, 10}, 2);
    ChosenObjectS step;
    step.hwnd = target->handle();
    step.dispatch = target.get();
    step.kind = "method";
    step.function = "Take";
    step.argTypes = "long, LPCOLESTR";
    step.args = "2*21, \"text\"";
    scenario->engine.steps.assign(500, step);
    for (auto _ : state) {
        scenario->Execute();
        target->calls.clear();
    }
    if (scenario->states.size() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a pass did not end");
    scenario->Close();
    target->Close();
}
BENCHMARK(BM_ScenarioPass500Steps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
