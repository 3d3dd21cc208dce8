// What a spectrum result costs:
//   - copying a 125000-float result into a lent buffer and pushing it,
//     against a plain memcpy of it (goal: within 2×);
//   - one "spectr" result of a 2^17-point FFT (window, transform, line
//     powers, levels), in linear units and in dB, against FFTW running the
//     same plan alone (goal: within 1.2×);
//   - one frame of a "dspectr" result (window, transform, band sums) for
//     1/3 and 1/24 octave bands at 50 kHz, against FFTW alone at the frame's
//     length (goal: within 1.3×);
//   FFTW alone is the spectra's own plan: FFTW's real transform of the
//   frame's length in place (FFTW_ESTIMATE). An in-place transform spends
//   its input, so FFTW alone copies the frame's samples into its array before
//   each run, as anything that runs that plan must; the spectra window them
//   into it instead. The out-of-place plan the spectra ran before (RawFft) is
//   timed beside it, and the spectra's ratios to it are printed for reference.
//   - the longest the window's thread is held by a correlation's run start
//     (goal: under 50 ms).
// Each prints its ratio (of the fastest repetitions) or its longest time.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmake/fastest_reporter.h"
#include "components/analysis/common/analysisfrontend.h"
#include "framework/testing/standhost.h"
#include "platform/unit/programs/fftframes.h"

namespace {

constexpr std::size_t kValues = 125000;
constexpr std::size_t kFft = 1u << 17;

std::vector<float> Values() {
    std::vector<float> v(kValues);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(std::sin(0.001 * double(i)));
    return v;
}

void PlainCopy(benchmark::State& state) {
    const auto from = Values();
    std::vector<float> to(kValues);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kValues * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void CopyAndPush(benchmark::State& state) {
    using namespace orv::proto;
    orv::testing::TestContainer page;
    // A sender with a lent buffer, linked to a peer that reads the array in place.
    auto sender = orv::com::makeRef<orv::testing::Probe>(std::vector<orv::testing::Probe::PinSpec>{
        {PIN_OUTPUT, OUT_PARRAY, VALUE_FLOAT_ARRAY}});
    const int s = page.add(orv::com::Ref<COleControl>(sender.get()));
    orv::analysis::LentBuffers buffers;
    buffers.Acquire(*sender, 1, static_cast<std::int32_t>(kValues));
    if (!buffers.Address(0)) {
        state.SkipWithError("no buffer was lent");
        return;
    }
    (void)s;
    const auto values = Values();
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffers.Push(*sender, 0, 1, "a", values));
        benchmark::ClobberMemory();
    }
}

void RawFft(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < n; ++i) in[i] = std::sin(0.01 * double(i));
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// FFTW alone on the frames' plan: in place, so each run copies the frame in.
void FrameFft(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = std::sin(0.01 * double(i));
    fftw_complex* data = fftw_alloc_complex(n / 2 + 1);
    double* in = reinterpret_cast<double*>(data);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, data, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::memcpy(in, samples.data(), n * sizeof(double));
        fftw_execute(plan);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(data);
}

void SpectrResult(benchmark::State& state) {
    using namespace orv::unit::spectra;
    Framer framer;
    framer.configure(kFft, 2);
    std::vector<double> samples(kFft);
    for (std::size_t i = 0; i < kFft; ++i) samples[i] = std::sin(0.01 * double(i));
    std::vector<float> levels;
    const bool log = state.range(0) != 0;
    for (auto _ : state) {
        // As the program does with one frame a result, neither processed nor
        // kept: the frame's bins straight to their levels.
        framer.push(samples, [&](const std::complex<double>* bins) {
            FrameLevels(bins, framer.windowSum(), kFft / 2, kRms, log, 1.0, levels);
        });
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
}

constexpr double kOctaveRate = 50000;

// The FFT length of the octave kind's bands at 50 kHz.
std::size_t OctaveLength(int kind) {
    using namespace orv::unit::spectra;
    return LengthForBands(OctaveBands(kind, kOctaveRate / 2), kOctaveRate);
}

void OctaveFrame(benchmark::State& state) {
    using namespace orv::unit::spectra;
    const auto bands = OctaveBands(static_cast<int>(state.range(0)), kOctaveRate / 2);
    const std::size_t n = LengthForBands(bands, kOctaveRate);
    Framer framer;
    framer.configure(n, 1);
    BandPower power;
    power.configure(bands, kOctaveRate, n, framer.windowSum(), framer.windowSquares(), kNoProcessing);
    std::vector<double> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = std::sin(0.01 * double(i));
    for (auto _ : state) {
        framer.push(samples, [&](const std::complex<double>* bins) { power.add(bins); });
        benchmark::DoNotOptimize(power.sums().data());
        benchmark::ClobberMemory();
    }
}

double g_longestStartMs = 0;

void CorrRunStart(benchmark::State& state) {
    using namespace orv::proto;
    orv::testing::StandHost host(R"xml(<stand configuration="1" buffer-size="100000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="X" unit="В" frequency="5000"><sine frequency="50" amplitude="1"/></channel>
  </device>
</stand>)xml");
    if (!host.ok()) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    orv::testing::ComponentBench bench("OrvCorr");
    if (!bench.ok()) {
        state.SkipWithError(bench.error().c_str());
        return;
    }
    host.serve(bench);
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        bench.run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        g_longestStartMs = std::max(g_longestStartMs, ms);
        state.PauseTiming();
        host.advance(1100);  // the set goes out from its timer
        bench.run(false);
        state.ResumeTiming();
    }
}

BENCHMARK(PlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyAndPush)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawFft)->Arg(kFft)->Arg(OctaveLength(1))->Arg(OctaveLength(3))->ArgName("n")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameFft)->Arg(kFft)->Arg(OctaveLength(1))->Arg(OctaveLength(3))->ArgName("n")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpectrResult)->Arg(0)->Arg(1)->ArgName("dB")->Unit(benchmark::kMicrosecond);
BENCHMARK(OctaveFrame)->Arg(1)->Arg(3)->ArgName("kind")->Unit(benchmark::kMicrosecond);
BENCHMARK(CorrRunStart)->Iterations(20)->Unit(benchmark::kMillisecond);

// The ratios, each run's fastest repetition against the one it is measured by.
class Ratios : public orv::bench::FastestRuns {
public:
    void Finalize() override {
        FastestRuns::Finalize();
        auto ratio = [&](const std::string& a, const std::string& b, const char* goal) {
            if (const double r = Ratio(a, b); r > 0)
                std::printf("%s / %s = %.2f (goal: at most %s)\n", a.c_str(), b.c_str(), r, goal);
        };
        const auto alone = [](std::size_t n) { return "FrameFft/n:" + std::to_string(n); };
        const auto raw = [](std::size_t n) { return "RawFft/n:" + std::to_string(n); };
        ratio("CopyAndPush", "PlainCopy", "2");
        std::printf("FFTW alone (FrameFft) runs the spectra's own plan, FFTW's real transform in place; an in-place run\n"
                    "spends its input, so it copies the frame's samples in before each run, where a spectrum windows them in.\n");
        ratio("SpectrResult/dB:0", alone(kFft), "1.2");
        ratio("SpectrResult/dB:1", alone(kFft), "1.2");
        ratio("OctaveFrame/kind:1", alone(OctaveLength(1)), "1.3");
        ratio("OctaveFrame/kind:3", alone(OctaveLength(3)), "1.3");
        std::printf("For reference, against the out-of-place plan the spectra ran before:\n");
        const auto reference = [&](const std::string& a, const std::string& b) {
            if (const double r = Ratio(a, b); r > 0) std::printf("  %s / %s = %.2f\n", a.c_str(), b.c_str(), r);
        };
        reference("SpectrResult/dB:0", raw(kFft));
        reference("SpectrResult/dB:1", raw(kFft));
        reference("OctaveFrame/kind:1", raw(OctaveLength(1)));
        reference("OctaveFrame/kind:3", raw(OctaveLength(3)));
        reference(alone(kFft), raw(kFft));
        std::printf("longest hold of the window's thread at a correlation's run start: %.2f ms\n", g_longestStartMs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!std::getenv("CORVANE_SETTINGS") && settings.isValid())
        setenv("CORVANE_SETTINGS", settings.filePath("settings.reg").toLocal8Bit().constData(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", ANALYSIS_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
