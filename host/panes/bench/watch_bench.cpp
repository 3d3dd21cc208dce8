// The watch pane under load: 20 watched components, each echoing a number
// and a 16-element array 50 times a second, the pane shown and painted after
// every round. "core_share" is the share of one core the user-interface
// thread spends on it (the goal is below 0.20).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "../tests/panestest.h"

namespace {

constexpr int kComponents = 20;
constexpr double kPeriodSeconds = 1.0 / 50;

void BM_WatchPaneEchoes(benchmark::State& state) {
    panestest::Project p;
    std::vector<int> operators;
    for (int i = 0; i < kComponents; ++i) {
        const int design = p.place(panestest::kPartProgId, false);
        const int oper = p.place(panestest::kPartProgId, true, {10, 20, 110, 70}, design);
        for (int index : {design, oper}) {
            ComponentRecord& r = p.model.components[std::size_t(index)];
            r.SetPin(1, "In", "", 0, 0.5f, 1, orv::proto::IN_SIGNAL, 1, false, false);
            r.SetPin(2, "Out", "", 1, 0.3f, 2, orv::proto::OUT_SIGNAL, 1, false, false);
            r.SetPin(3, "Arr", "", 1, 0.6f, 2, orv::proto::OUT_PARRAY, 101, false, false);
        }
        p.watch->AddComponent(oper, design);
        operators.push_back(oper);
    }
    QWidget* view = p.watch->view();
    view->resize(400, 700);
    view->show();
    QApplication::processEvents();

    float samples[16];
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        for (int i = 0; i < 16; ++i) samples[i] = t * float(i);
        for (int oper : operators) {
            p.watch->OnFloatEcho(oper, 2, t);
            p.watch->OnArrayEcho(oper, 3, samples, 16);
        }
        QApplication::processEvents();
    }
    // CPU time per round over the round's period.
    state.counters["core_share"] =
        benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WatchPaneEchoes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
