// The programmable component through its plugin: a value into NeighborCall
// answered by This.Send to a probe (goal: 20,000 round trips a second), and
// an array of 500,000 elements into NeighborCallArr (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include "framework/testing/harness.h"

using orv::com::Variant;
using namespace orv::proto;

namespace {

// Both handlers answer with a single value. NeighborCall sends back what came in, and
// NeighborCallArr sends the element at arrSize - 1, so for 500,000 elements the answer is the one
// at index 499,999, which shows that the tail of the array reached the script.
const char* const kProgram =
    "Sub Initialization(param)\nEnd Sub\n"
    "Sub NeighborCall(pType, helpString, param)\n This.Send helpString, param, 1\nEnd Sub\n"
    "Sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n This.Send helpString, arrVector(arrSize - 1), 1\nEnd Sub\n"
    "Sub onClose(param)\nEnd Sub\n";

// Returns null once the benchmark is marked as skipped, so a caller must test the result before
// using it. The script text is put before run(true) starts the component.
std::unique_ptr<orv::testing::ComponentBench> Started(benchmark::State& state) {
    auto bench = std::make_unique<orv::testing::ComponentBench>("OrvScript", false, CORVANE_SCRIPT_COMPONENT_DIR);
    if (!bench->ok()) {
        state.SkipWithError(bench->error().c_str());
        return nullptr;
    }
    bench->feed(1, OUT_ALL, VALUE_FLOAT);
    bench->capture(2, IN_ALL, VALUE_FLOAT);
    bench->call("FillNaibList", {Variant(std::int32_t(0)), Variant(std::string()), Variant(static_cast<orv::com::Dispatch*>(nullptr))});
    bench->put("ScriptText", Variant(kProgram));
    bench->run(true);
    return bench;
}

void BM_NeighborCallRoundTrip(benchmark::State& state) {
    auto bench = Started(state);
    if (!bench) return;
    float v = 0;
    for (auto _ : state) {
        bench->pushFloat(1, v += 1);
        // Every answer is recorded, so the record is emptied whenever it passes 1000 entries to
        // keep memory bounded in a long run.
        if (bench->sent(2).size() > 1000) bench->clearSent();
    }
    if (bench->sent(2).empty() || bench->lastFloat(2) != v) state.SkipWithError("no answer came back");
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    bench->run(false);
}
BENCHMARK(BM_NeighborCallRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_NeighborCallArr500000(benchmark::State& state) {
    auto bench = Started(state);
    if (!bench) return;
    std::vector<float> values(500000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    for (auto _ : state) {
        bench->pushArray(1, values);
        bench->clearSent();
    }
    // The loop clears the record after each push, so one more push supplies an answer to check.
    // Each element holds its own index, so the last must read 499999, which a float holds exactly.
    // The answer is read without waiting, so it must be sent before pushArray returns.
    bench->pushArray(1, values);
    if (bench->lastFloat(2) != 499999.0f) state.SkipWithError("the array did not arrive whole");
    bench->run(false);
}
BENCHMARK(BM_NeighborCallArr500000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Registration goes into a settings store of the bench's own.
    const auto store = std::filesystem::temp_directory_path() / "corvane-script-bench.reg";
    // The final 0 keeps a CORVANE_SETTINGS already in the environment.
    setenv("CORVANE_SETTINGS", store.c_str(), 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
