// One paint of an indicator on the operator page into a picture, as the page
// asks for it after a new value: the LCD indicator at 320 by 110 and the
// digital indicator at 100 by 40. The goal is under 2 ms a paint.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/testing/harness.h"
#include "framework/testing/render.h"

namespace {

void PaintAfterValue(benchmark::State& state, const char* deliverable) {
    orv::testing::ComponentBench bench(deliverable, true, CORVANE_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(1);
    float v = 0;
    for (auto _ : state) {
        bench.pushFloat(1, v += 1.25f);
        benchmark::DoNotOptimize(orv::testing::Render(*bench.control()).constBits());
    }
}

void BM_LcdPaint(benchmark::State& s) { PaintAfterValue(s, "OrvTableLCD"); }
void BM_DigitalPaint(benchmark::State& s) { PaintAfterValue(s, "OrvTable"); }
BENCHMARK(BM_LcdPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigitalPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!std::getenv("CORVANE_SETTINGS")) setenv("CORVANE_SETTINGS", "/tmp/corvane-indicators-bench.reg", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
