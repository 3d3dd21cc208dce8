// The line chart's paint: one graph of 1,000,000 points into 1200 × 400
// (goal: under 5 ms) and eight graphs of 100,000 points (goal: under 10 ms).
// With --picture=FILE.png the eight-graph picture is saved to look at.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "components/plots/common/charts/lattix.h"

namespace {

namespace lx = orv::charts::lattix;
using orv::com::Variant;

void Put(orv::charts::Lattix& chart, orv::com::DispId id, const Variant& v) { chart.putProperty(id, v); }

// A chart holding `graphs` noisy sines of `points` points each.
orv::com::Ref<orv::charts::Lattix> Filled(int graphs, int points) {
    orv::com::Ref<orv::charts::Lattix> chart(new orv::charts::Lattix);
    Put(*chart, lx::PointCount, std::int32_t(points));
    Put(*chart, lx::Xmax, 1.0);
    Put(*chart, lx::Xlength, 1.0);
    // The view leaves room for graphs two units apart: eight graphs have their middles at −7, −5 …
    // 7, and the axis runs from −9 over a length of 18 to 9.
    Put(*chart, lx::Ystart, -double(graphs) - 1);
    Put(*chart, lx::Ylength, 2.0 * graphs + 2);
    Put(*chart, lx::GraphCount, std::int32_t(graphs));
    std::vector<float> values(static_cast<std::size_t>(points));
    for (int g = 0; g < graphs; ++g) {
        for (int i = 0; i < points; ++i)
            values[std::size_t(i)] = float(std::sin(2 * std::numbers::pi * 50 * i / points + g) + (i * 7919 % 97) / 200.0 +
                                           2 * g - graphs + 1);
        // The calls below carry no graph number, so the graph has to be chosen before its colour,
        // flag, points and label are put.
        Put(*chart, lx::CurrentGraph, std::int32_t(g));
        // The shift moves 0x3F to one of three bytes in turn, and the second term brightens with
        // g: g = 1 gives 0x3F00 | 0x201010 = 0x203F10.
        Put(*chart, lx::GraphColor, std::uint32_t(0x3F << (g % 3) * 8) | std::uint32_t(g * 0x201010));
        Put(*chart, lx::GraphFlag, std::int32_t(1));
        const Variant args[2] = {Variant::ref(values.data()), Variant(std::int32_t(points))};
        chart->invoke(lx::AddGraph, orv::com::DISPATCH_METHOD, args);
        const Variant label[1] = {Variant("Канал " + std::to_string(g + 1) + " = %.2f В")};
        chart->invoke(lx::SetGraphLabel, orv::com::DISPATCH_METHOD, label);
    }
    return chart;
}

void Paint(benchmark::State& state, int graphs, int points) {
    // The chart is filled before the timed loop, so making the points does not count.
    auto chart = Filled(graphs, points);
    double y = -double(graphs) - 1;
    for (auto _ : state) {
        y = -y;  // a changed view: the picture is painted anew
        Put(*chart, lx::Ystart, y < 0 ? y : -y);
        // Handing the pixels to DoNotOptimize keeps the compiler from dropping the painting as
        // unused.
        benchmark::DoNotOptimize(chart->Picture({1200, 400}).constBits());
    }
}

void BM_OneGraphOfAMillionPoints(benchmark::State& state) { Paint(state, 1, 1'000'000); }
void BM_EightGraphsOf100kPoints(benchmark::State& state) { Paint(state, 8, 100'000); }
BENCHMARK(BM_OneGraphOfAMillionPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightGraphsOf100kPoints)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so the variable must be set
    // before that. A platform the caller named is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Looked for before the benchmark library sees the arguments; a picture run ends here and
    // measures nothing.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--picture=", 10) == 0) {
            // 10 is the length of "--picture=", so the file name starts right after it.
            Filled(8, 100'000)->Picture({1200, 400}).save(QString::fromUtf8(argv[i] + 10));
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
