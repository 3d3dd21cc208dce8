// Placing components from the palette and linking them: the cost per record
// should not grow with the size of the project. The per_record counter is
// the time of one placement (a twin pair) or one link.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "../tests/modeltest.h"

using namespace modeltest;

namespace {

struct Project {
    Project() {
        // The model keeps a pointer to classes, a member of this same struct, so both have to live
        // and die together.
        model.SetComponentClasses(&classes);
        model.currentClsid = addPart(classes, {"Bench.Relay.1", inputsAndOutputs(1, 1)});
        model.paletteInOperate = model.paletteInDesign = true;
    }
    // Members die in reverse order, the views and classes before the model. Emptying the model
    // here closes the controls while all of these still exist.
    ~Project() { model.RemoveAllRecords(); }
    std::vector<int> place(int n) {
        std::vector<int> designCopies;
        designCopies.reserve(std::size_t(n));
        // Fills rows of 100 with a step of 10: i = 250 lands at x = 500, y = 20.
        for (int i = 0; i < n; ++i)
            designCopies.push_back(model.DropComponent(&design, &oper, true, 10 * (i % 100), 10 * (i / 100), 0, 0).designIndex);
        return designCopies;
    }
    void link(const std::vector<int>& copies) {
        const int n = static_cast<int>(copies.size());
        // Joins the copies in a ring, pin 2 of each to pin 1 of the next; n = 3 gives 0-1, 1-2,
        // 2-0. So n copies make n links, with no pair of pins repeated.
        for (int i = 0; i < n; ++i) {
            model.firstEndPinType = orv::proto::OUT_SIGNAL;
            model.secondEndPinType = orv::proto::IN_SIGNAL;
            model.BeginLink(copies[std::size_t(i)], 2);
            model.CreateLink(copies[std::size_t(i)], copies[std::size_t((i + 1) % n)], 1);
        }
    }
    CCommon model;
    TestClasses classes;
    ModelView design{model, true, false};
    ModelView oper{model, false, false};
};

// Inverting the rate gives time per record: 1000 records in 5 ms show as 5 microseconds.
void perRecord(benchmark::State& state) {
    state.counters["per_record"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlaceComponents(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<Project>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(project->place(n));
        state.PauseTiming();
        // Torn down with the clock stopped, as is the set-up, so neither counts.
        project.reset();
        state.ResumeTiming();
    }
    perRecord(state);
}

void BM_LinkPairs(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<Project>();
        const auto copies = project->place(n);
        state.ResumeTiming();
        project->link(copies);
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    perRecord(state);
}

// Two sizes ten times apart let per_record be compared; the fixed count of 3 bounds the runs, each
// of which builds a whole project.
BENCHMARK(BM_PlaceComponents)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LinkPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Outlives each Project, because the model's destructor detaches its controls when no
    // application object exists.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
