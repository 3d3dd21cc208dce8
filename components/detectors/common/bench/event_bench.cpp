// Speed of the seismic event calculation on a synthetic 25,000-sample record
// (250 s at 100 Hz): the polarisation curve with a 200-sample window (goal:
// under 200 ms) and a whole calculation without files (goal: under 1 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "components/detectors/common/event/event_calc.h"
#include "components/detectors/tests/synthetic_quake.h"

namespace {

using namespace orv::detectors;

constexpr int kSamples = 25000;

// Builds the input once for each benchmark. The same three traces serve as signal and as raw data,
// and rawRead marks the raw part as already present, in keeping with a run without files.
EventCalcParams Record() {
    detectors_test::QuakeSpec spec;
    spec.count = kSamples;
    const auto q = detectors_test::MakeQuake(spec);
    EventCalcParams p;
    p.count = kSamples;
    p.signal[0] = p.raw[0] = q.x;
    p.signal[1] = p.raw[1] = q.y;
    p.signal[2] = p.raw[2] = q.z;
    p.rawRead = true;
    return p;
}

void BM_EigenvalueCurve(benchmark::State& state) {
    // Built outside the loop, so making the record is not part of the measured time.
    const EventCalcParams p = Record();
    std::vector<float> e;
    for (auto _ : state) {
        MinEigenvalueCurve(p.signal, kSamples, 0, 200, e);
        benchmark::DoNotOptimize(e.data());
    }
}
BENCHMARK(BM_EigenvalueCurve)->Unit(benchmark::kMillisecond);

void BM_WholeCalculation(benchmark::State& state) {
    const EventCalcParams record = Record();
    int result = 0;
    for (auto _ : state) {
        // A fresh copy for each pass keeps whatever a calculation writes into its parameters out
        // of the next one. The copy is inside the measured time.
        EventCalcParams p = record;
        result = RunEventCalculation(p);
        benchmark::DoNotOptimize(result);
    }
    // The label shows the last result code, so that a calculation that ended early can be told
    // from a full one.
    state.SetLabel("result " + std::to_string(result));
}
BENCHMARK(BM_WholeCalculation)->Unit(benchmark::kMillisecond);

// Takes the minimum, because interference from other processes can only lengthen a run. The huge
// start value is replaced by the first run, so repeats must be at least 1.
double BestMs(int repeats, const std::function<void()>& run) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The goals are measured apart from the library's own statistics, as the best of five runs. A
    // curve of 50 ms prints a ratio of 0.25; a missed goal shows in the text but leaves the exit
    // code at 0.
    const EventCalcParams record = Record();
    std::vector<float> e;
    const double curve = BestMs(5, [&] { MinEigenvalueCurve(record.signal, kSamples, 0, 200, e); });
    const double whole = BestMs(5, [&] {
        EventCalcParams p = record;
        RunEventCalculation(p);
    });
    std::printf("\neigenvalue curve, %d samples, W = 200: %.1f ms; ratio to the goal of 200 ms: %.2f (goal: at most 1)\n",
                kSamples, curve, curve / 200.0);
    std::printf("whole calculation, %d samples: %.1f ms; ratio to the goal of 1000 ms: %.2f (goal: at most 1)\n", kSamples,
                whole, whole / 1000.0);
    return 0;
}
