// Reading a signal archive window: 499,999 samples of an "f2" record (the
// most a window holds) read into the arrays, and the same read by the archive
// array through its plugin from the pulse until both arrays reached a linked
// peer (each copying what it gets, as a peer does). Goal for both: under
// 100 ms; each prints its time over the goal (of_goal, below 1 meets it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/io/common/signalarchive.h"
#include "framework/testing/harness.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr double kGoalMs = 100.0;
constexpr std::size_t kSamples = 500000;
// 499,999 samples at 1000 Hz.
constexpr float kInterval = 499.999f;

struct Record {
    std::filesystem::path folder;
    Record() {
        folder = std::filesystem::temp_directory_path() / ("corvane-archive-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::vector<float> samples(kSamples);
        for (std::size_t i = 0; i < kSamples; ++i) samples[i] = static_cast<float>(i % 1000) * 0.001f;
        std::ofstream(folder / "sig0001.ana", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
        std::ofstream(folder / "sig0001.anp", std::ios::binary)
            << "Опыт\r\nCOMMENT\r\nGAIN 1\r\nABSVOLT 1\r\nFRQ  1000\r\nTMI 0\r\nFRL 0\r\nFRH 500\r\nFORMAT f2\r\n"
               "START  10:00:00.000\r\nDATE  18.12.2026\r\nMAXLEVEL 10\r\nSENSE 1\r\nCONVERT 0\r\nAMPL 1\r\n"
               "REFER 0\r\nDC 0\r\n";
    }
    ~Record() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The goal beside the time: of_goal is the mean time of an iteration over the goal (below 1 meets it).
void Report(benchmark::State& state, std::chrono::steady_clock::duration spent) {
    const double ms = std::chrono::duration<double, std::milli>(spent).count();
    state.counters["goal_ms"] = kGoalMs;
    if (state.iterations() > 0) state.counters["of_goal"] = ms / static_cast<double>(state.iterations()) / kGoalMs;
}

void BM_ReadWindow(benchmark::State& state) {
    Record record;
    std::vector<float> y(orv::io::kMaxWindowSamples), x(orv::io::kMaxWindowSamples);
    const orv::io::ArchiveWindowRequest request{record.folder.string(), 1, "18.12.2026", "10:00:00", kInterval};
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        const auto n = orv::io::ReadArchiveWindow(request, y.data(), x.data());
        spent += std::chrono::steady_clock::now() - from;
        if (!n || *n != kSamples - 1) state.SkipWithError("the window was not read whole");
        benchmark::DoNotOptimize(y.data());
    }
    Report(state, spent);
}
BENCHMARK(BM_ReadWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveArrayReadsAndSends(benchmark::State& state) {
    Record record;
    orv::testing::ComponentBench bench("ORVBinaryArray", false, CORVANE_IO_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(5, OUT_BOOL, VALUE_INT);
    bench.capture(6, IN_PARRAY, VALUE_FLOAT_ARRAY);
    bench.capture(7, IN_PARRAY, VALUE_FLOAT_ARRAY);
    bench.put("Directory", Variant(record.folder.string()));
    bench.put("Date", Variant(std::string("18.12.2026")));
    bench.put("Time", Variant(std::string("10:00:00")));
    bench.put("Interval", Variant(kInterval));
    bench.run();
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        bench.clearSent();
        const auto from = std::chrono::steady_clock::now();
        bench.pushInt(5, 1);
        while (bench.sent(7).empty()) QCoreApplication::processEvents();
        spent += std::chrono::steady_clock::now() - from;
        if (bench.sent(6).empty() || bench.sent(6).back().array.size() != kSamples - 1)
            state.SkipWithError("the arrays were not sent whole");
    }
    bench.run(false);
    Report(state, spent);
}
BENCHMARK(BM_ArchiveArrayReadsAndSends)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Registration goes into a settings store of the bench's own.
    const auto store = std::filesystem::temp_directory_path() / "corvane-archive-bench.reg";
    setenv("CORVANE_SETTINGS", store.c_str(), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
