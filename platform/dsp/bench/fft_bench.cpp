// The cost of one block's transform through the signal-processing library's
// FFTW wrapper against FFTW driven straight (a plan made for the block's own
// arrays and run with fftw_execute), at the lengths the spectrum programs and
// the array blocks use: the spectra's real transform in double precision
// (RealFft, as a spectrum program runs it per frame), and the array blocks'
// real and complex transforms in single precision (FftWorkspace, whose plan is
// looked up per call). Goal: the wrapper no slower than FFTW straight (a ratio
// of at most 1.00, give or take the machine's noise; run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true on a
// busy machine: the ratios use each one's fastest repetition).
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "cmake/fastest_reporter.h"
#include "platform/dsp/fft.h"

namespace {

namespace dsp = corvane::dsp;

template <class T>
void Fill(T* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<T>(std::sin(0.01 * static_cast<double>(i)));
}

void StraightRealDouble(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    Fill(in, n);
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

void WrapperRealDouble(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    dsp::RealFft<double> fft(n);
    Fill(fft.input(), n);
    for (auto _ : state) {
        fft.run();
        benchmark::DoNotOptimize(fft.bins());
        benchmark::ClobberMemory();
    }
}

void StraightRealFloat(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    Fill(in, n);
    for (auto _ : state) {
        fftwf_execute_dft_r2c(plan, in, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void WrapperRealFloat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    dsp::FftWorkspace<float> fft;
    Fill(fft.Real(n), static_cast<std::size_t>(n));
    for (auto _ : state) {
        fft.ForwardReal(n);
        benchmark::DoNotOptimize(fft.Spectrum(n / 2 + 1));
        benchmark::ClobberMemory();
    }
}

void StraightComplexFloat(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    fftwf_complex* v = fftwf_alloc_complex(n);
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), v, v, FFTW_FORWARD, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < n; ++i) v[i][0] = v[i][1] = 0.5f;
    for (auto _ : state) {
        fftwf_execute_dft(plan, v, v);
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(v);
}

void WrapperComplexFloat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    dsp::FftWorkspace<float> fft;
    std::fill(fft.Values(n), fft.Values(n) + n, std::complex<float>(0.5f, 0.5f));
    for (auto _ : state) {
        fft.ForwardComplex(n);
        benchmark::DoNotOptimize(fft.Values(n));
        benchmark::ClobberMemory();
    }
}

constexpr long kLengths[] = {1024, 16384, 1 << 17, 1 << 18};

void Lengths(benchmark::internal::Benchmark* b) {
    for (long n : kLengths) b->Arg(n);
    b->ArgName("n")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(StraightRealDouble)->Apply(Lengths);
BENCHMARK(WrapperRealDouble)->Apply(Lengths);
BENCHMARK(StraightRealFloat)->Apply(Lengths);
BENCHMARK(WrapperRealFloat)->Apply(Lengths);
BENCHMARK(StraightComplexFloat)->Apply(Lengths);
BENCHMARK(WrapperComplexFloat)->Apply(Lengths);

// The ratios, each run's fastest repetition against FFTW's.
class Ratios : public orv::bench::FastestRuns {
public:
    void Finalize() override {
        FastestRuns::Finalize();
        for (const char* kind : {"RealDouble", "RealFloat", "ComplexFloat"}) {
            for (long n : kLengths) {
                const std::string suffix = std::string(kind) + "/n:" + std::to_string(n);
                if (const double r = Ratio("Wrapper" + suffix, "Straight" + suffix); r > 0)
                    std::printf("Wrapper%s / Straight%s = %.3f (goal: at most 1.00)\n", suffix.c_str(), suffix.c_str(), r);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
