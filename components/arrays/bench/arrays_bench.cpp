// Speed of the array blocks, each driven through its real plugin as a peer
// delivers an array: every operation on 500000 floats (goal under 5 ms), the
// median with a window of 1001 (goal under 200 ms), one value into a full
// automatic maker (goal under 1 ms); every reducer on 500000 floats (goal
// under 2 ms); the FFT of 2^18 samples (goal under 10 ms) and the
// cross-correlation of two arrays of 65536 (goal under 50 ms); 500000 samples
// through the band filter with double integration (goal under 30 ms) and a
// least-squares fit of 500000 pairs (goal under 10 ms). The "allocs" counter
// is the allocations per array once the block has seen one: the goal is 0
// (the RMS value keeps one working copy, made once). The deterministic array
// reads a results text of 500000 rows (goal under 1 s) and a signal archive of
// 2 MB (goal under 50 ms) and sends them.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "framework/testing/harness.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<float> Signal(int n) {
    std::vector<float> x(static_cast<std::size_t>(n));
    std::uint32_t s = 12345;
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<std::int32_t>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 20);
    }
    return x;
}

struct Setting {
    std::string name;
    Variant value;
};

// Arrays of count samples on pin 1 (and, for blocks with two inputs, on pin 2).
void RunAnalyzer(benchmark::State& state, const std::string& deliverable, const std::vector<Setting>& settings,
                 int count = kMaxArrayCount, bool pair = false) {
    orv::testing::ComponentBench bench(deliverable, false, CORVANE_ARRAYS_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(1, OUT_PARRAY, VALUE_FLOAT_ARRAY);
    if (pair) bench.feed(2, OUT_PARRAY, VALUE_FLOAT_ARRAY);
    for (const auto& s : settings) bench.put(s.name, s.value);
    std::vector<float> x = Signal(count);
    // Positive samples serve every form of the fit.
    if (pair)
        for (float& v : x) v = 1.0f + std::fabs(v);
    if (pair) bench.pushArray(2, x);
    bench.pushArray(1, x);  // the first array may size what the block keeps
    const long before = g_allocations.load();
    for (auto _ : state) bench.pushArray(1, x);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

#define ARRAY_BENCH(label, deliverable, ...)                                                            \
    void BM_##label(benchmark::State& state) { RunAnalyzer(state, deliverable, {__VA_ARGS__}); }       \
    BENCHMARK(BM_##label)->Unit(benchmark::kMillisecond);
#define SIZED_BENCH(label, deliverable, count, pair, ...)                                                \
    void BM_##label(benchmark::State& state) { RunAnalyzer(state, deliverable, {__VA_ARGS__}, count, pair); } \
    BENCHMARK(BM_##label)->Unit(benchmark::kMillisecond);

ARRAY_BENCH(Inversion, "OrvArrayAnalyzerInv")
ARRAY_BENCH(Difference, "OrvArrayAnalyzerDiff")
ARRAY_BENCH(Integration, "OrvArrayAnalyzerInteg", {"MeanSubstruction", orv::com::toVariantBool(true)})
ARRAY_BENCH(Median3, "OrvArrayAnalyzerMedian")
ARRAY_BENCH(Median1001, "OrvArrayAnalyzerMedian", {"WindowLength", std::int32_t(1001)})
ARRAY_BENCH(Abs, "OrvArrayAnalyzerAbs")
ARRAY_BENCH(Decibels, "OrvArrayAnalyzerDB")
ARRAY_BENCH(Restriction, "OrvArrayAnalyzerRestrict", {"ChangeType", std::string("Уровень")})
ARRAY_BENCH(ConstantPower, "OrvArrayAnalyzerConst",
            {"OperationType", std::string("Константа в степени элементов массива")}, {"Constant", 1.5f})
ARRAY_BENCH(Histogram, "OrvArrayAnalyzerHist", {"Start", -8.0f}, {"Finish", 8.0f}, {"Quantity", std::int32_t(1000)})
ARRAY_BENCH(Sorting, "OrvArrayAnalyzerSort")
ARRAY_BENCH(Trimming, "OrvArrayAnalyzerTrim", {"CutSize", std::int32_t(1000)})

ARRAY_BENCH(Sum, "OrvArrayAnalyzerSum")
ARRAY_BENCH(Mean, "OrvArrayAnalyzerAverage")
ARRAY_BENCH(StdDev, "OrvArrayAnalyzerStdDev")
ARRAY_BENCH(Spread, "OrvArrayAnalyzerSweep")
ARRAY_BENCH(Max, "OrvArrayAnalyzerMax")
ARRAY_BENCH(Min, "OrvArrayAnalyzerMin")
ARRAY_BENCH(ExceedIndex, "OrvArrayAnalyzerUpindex", {"ReperLevel", 100.0f})
ARRAY_BENCH(ElementValue, "OrvArrayAnalyzerValue", {"IndexOfValue", 400000.0f})
ARRAY_BENCH(Rms, "OrvArrayAnalyzerRMS")
ARRAY_BENCH(Synchro, "OrvArrayAnalyzerSynchro", {"SynchroWidth", 1.0f})

SIZED_BENCH(Fourier262144, "OrvArrayAnalyzerFourier", 1 << 18, false)
SIZED_BENCH(CrossCorrelation65536, "OrvArrayMakerPoly", 65536, true, {"FormType", std::string("Взаимная корреляция")})
SIZED_BENCH(InverseFourier131072, "OrvArrayAnalyzerIFourier", 1 << 17, true)
ARRAY_BENCH(Envelope, "OrvArrayAnalyzerEnvelope")
SIZED_BENCH(BandFilterTwoIntegrations, "OrvArrayAnalyzerLPF", kMaxArrayCount, false,
            {"filterType", std::string("интегрирующий 2")})
SIZED_BENCH(LeastSquaresLinear, "OrvArrayAnalyzerLSFit", kMaxArrayCount, true)
SIZED_BENCH(LeastSquaresPower, "OrvArrayAnalyzerLSFit", kMaxArrayCount, true, {"Type", std::string("Степенная")})

// One value into an automatic maker that holds 500000: the oldest gives way,
// 2 MB move down by one slot.
void BM_FullMakerTakesOneValue(benchmark::State& state) {
    orv::testing::ComponentBench bench("OrvArrayMaker", false, CORVANE_ARRAYS_COMPONENT_DIR);
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    bench.feed(1);
    for (int i = 0; i < kMaxArrayCount; ++i) bench.pushFloat(1, static_cast<float>(i));
    const long before = g_allocations.load();
    for (auto _ : state) bench.pushFloat(1, 1.0f);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullMakerTakesOneValue)->Unit(benchmark::kMicrosecond);

// A file read by the deterministic array and sent: a results text of 500000
// rows (goal under 1 s) and a signal archive of 2 MB (goal under 50 ms), from
// the pulse to the moment pin 4 returns to 0.
void RunFileRead(benchmark::State& state, const std::string& name, const std::string& bytes,
                 const std::string& header = {}) {
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-detarray-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    if (!header.empty()) std::ofstream(std::filesystem::path(path).replace_extension(".anp"), std::ios::binary) << header;
    {
        orv::testing::ComponentBench bench("OrvDetArray", false, CORVANE_ARRAYS_COMPONENT_DIR);
        if (!bench.ok()) {
            state.SkipWithError(bench.error().c_str());
            return;
        }
        bench.feed(1, OUT_BOOL, VALUE_INT);
        bench.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
        bench.capture(4, IN_BOOL, VALUE_INT);
        bench.put("FormType", std::string("Файл"));
        bench.put("FileName", path.string());
        for (auto _ : state) {
            bench.clearSent();
            bench.pushInt(1, 1);
            while (bench.sent(4).empty() || bench.sent(4).back().value != 0) QCoreApplication::processEvents();
            if (bench.sent(2).empty() || bench.sent(2).back().value <= 0) state.SkipWithError("nothing was sent");
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_DetArrayResultsFile(benchmark::State& state) {
    std::string text = "\xEF\xBB\xBFВременная реализация сигнала\r\n\r\nВремя\tU1\tU2\r\nc\tV\tV\r\n";
    char row[96];
    for (int i = 0; i < kMaxArrayCount; ++i) {
        std::snprintf(row, sizeof row, "%f\t%f\t%f\r\n", i * 1e-4, std::sin(i * 1e-3), std::cos(i * 1e-3));
        text += row;
    }
    RunFileRead(state, "bench.dtu", text);
}
BENCHMARK(BM_DetArrayResultsFile)->Unit(benchmark::kMillisecond);

void BM_DetArraySignalArchive(benchmark::State& state) {
    const std::vector<float> samples = Signal(kMaxArrayCount);
    RunFileRead(state, "bench.ana", std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 4),
                "COMMENT\nFRQ 50000\nFORMAT f2\n");
}
BENCHMARK(BM_DetArraySignalArchive)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Registration goes into a settings store of the bench's own.
    const auto store = std::filesystem::temp_directory_path() / "corvane-arrays-bench.reg";
    setenv("CORVANE_SETTINGS", store.c_str(), 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
