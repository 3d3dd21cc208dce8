// One paint of an indicator on the operator page into a picture, as the page
// asks for it after a new value: the LCD indicator at 320 by 110 and the
// digital indicator at 100 by 40. The goal is under 2 ms a paint. And the
// needle gauge at 260 by 260: a paint after a new value with the ring, dial
// and glare cached (goal under 2 ms) and a paint that renders every layer
// again (goal under 20 ms). The process bars at 300 by 40 in each style and
// the thermometer at 60 by 200, a paint after a new value with the
// animation off: goal under 1 ms, so that a run of 5 ms steps stays below a
// fifth of a core. The string table showing 100 columns of 10000 strings,
// rebuilt and drawn after one more array: goal under 200 ms.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QPainter>
#include <QWidget>

#include "components/indicators/OrvGauge/gauge.h"
#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "platform/win/window.h"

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

void BarPaint(benchmark::State& state, const char* deliverable, const char* style, int width, int height) {
    orv::testing::ComponentBench bench(deliverable, true, CORVANE_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(1);
    bench.component()->moveWindow({0, 0, width, height});
    bench.put("AnimationEnable", false);
    if (style) bench.put("Style", std::string(style));
    float v = 0;
    for (auto _ : state) {
        bench.pushFloat(1, v = v > 95 ? 0 : v + 3.5f);
        benchmark::DoNotOptimize(orv::testing::Render(*bench.control()).constBits());
    }
}
void BM_BarSlantedPaint(benchmark::State& s) { BarPaint(s, "ORVProcessInd", "Косые линии", 300, 40); }
void BM_BarSegmentedPaint(benchmark::State& s) { BarPaint(s, "ORVProcessInd", "Раздробленный", 300, 40); }
void BM_BarConvexPaint(benchmark::State& s) { BarPaint(s, "ORVProcessInd", "Выпуклый", 300, 40); }
void BM_BarGlassPaint(benchmark::State& s) { BarPaint(s, "ORVProcessInd", "Виста", 300, 40); }
void BM_BarSolidPaint(benchmark::State& s) { BarPaint(s, "ORVProcessInd", "Объемный", 300, 40); }
void BM_ThermometerPaint(benchmark::State& s) { BarPaint(s, "ORVTermometr", nullptr, 60, 200); }
BENCHMARK(BM_BarSlantedPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarSegmentedPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarConvexPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarGlassPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarSolidPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThermometerPaint)->Unit(benchmark::kMicrosecond);

void GaugePaint(benchmark::State& state, bool everyLayer) {
    orv::gauge::Gauge gauge;
    gauge.Resize(QRect(0, 0, 260, 260));
    QImage picture(260, 260, QImage::Format_ARGB32_Premultiplied);
    float v = 0;
    for (auto _ : state) {
        gauge.value = v = v > 250 ? 0 : v + 7.5f;
        if (everyLayer) {
            gauge.Resize(QRect(0, 0, 261, 261));
            gauge.Resize(QRect(0, 0, 260, 260));
        }
        QPainter painter(&picture);
        gauge.Draw(painter);
    }
    state.counters["layer renders"] = double(gauge.ring.renders + gauge.dial.renders);
}
void BM_GaugeNewValue(benchmark::State& s) { GaugePaint(s, false); }
void BM_GaugeEveryLayer(benchmark::State& s) { GaugePaint(s, true); }
BENCHMARK(BM_GaugeNewValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaugeEveryLayer)->Unit(benchmark::kMicrosecond);

void BM_StringTableRebuild(benchmark::State& state) {
    orv::testing::ComponentBench bench("OrvStrViewer", true, CORVANE_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(1, orv::proto::OUT_PARRAY, orv::proto::VALUE_TEXT_ARRAY);
    const int feeder = bench.page().count() - 1;
    orv::win::processPostedMessages();
    auto* child = orv::win::FromHandle(orv::win::GetDlgItem(bench.control()->handle(), 1));
    QWidget* table = child ? child->widget() : nullptr;
    if (!table) {
        state.SkipWithError("the table was not made");
        return;
    }
    table->resize(800, 600);
    bench.run(true);
    std::vector<std::string> strings(10000);
    for (std::size_t i = 0; i < strings.size(); ++i) strings[i] = "значение " + std::to_string(i);
    auto send = [&](int column) {
        bench.page().component(feeder)->SendArrayToLinks(1, "Столбец " + std::to_string(column), strings.data(),
                                                         static_cast<std::int32_t>(strings.size()),
                                                         orv::proto::VALUE_TEXT_ARRAY);
    };
    for (int c = 0; c < 100; ++c) send(c);
    int column = 0;
    for (auto _ : state) {
        send(column++ % 100);
        benchmark::DoNotOptimize(table->grab().cacheKey());
    }
}
BENCHMARK(BM_StringTableRebuild)->Unit(benchmark::kMillisecond);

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
