// A steady-state repaint of a 500 x 45 horizontal slider on an operator page:
// the time of one paint, and how many pens, brushes, fonts and gradients the
// paints made (the goal: none once the first paint made them).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include "components/controls/ORVHorSlider/horslider.h"
#include "components/controls/common/kept.h"
#include "framework/testing/testcontainer.h"

namespace {

std::uint64_t madeInLoop = 0;
std::uint64_t paints = 0;

void BM_SteadyRepaint(benchmark::State& state) {
    orv::testing::TestContainer page(true);
    auto slider = orv::com::makeRef<orv::controls::CORVHorSliderCtrl>();
    page.add(orv::com::Ref<COleControl>(slider.get()));
    slider->SetCurrentValue(3.7f);
    slider->Picture();  // the first paint makes what the paints keep
    const std::uint64_t before = orv::controls::PaintObjectsMade();
    for (auto _ : state) {
        slider->Redraw();
        benchmark::DoNotOptimize(slider->Picture().constBits());
        ++paints;
    }
    madeInLoop += orv::controls::PaintObjectsMade() - before;
}
BENCHMARK(BM_SteadyRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("painting objects made in %llu steady repaints: %llu (goal 0)\n",
                static_cast<unsigned long long>(paints), static_cast<unsigned long long>(madeInLoop));
    return madeInLoop == 0 ? 0 : 1;
}
