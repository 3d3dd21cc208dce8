// The Hann-windowed Fourier lines the meter programs measure in (FFTW).

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/unit/programs/meterprogram.h"

namespace orv::unit {

namespace {
// FFTW's planner is not reentrant.
std::mutex g_planMutex;
}

std::vector<std::complex<double>> HannSpectrum(std::span<const float> x, double* sumSquares) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out;
    if (sumSquares) *sumSquares = 0;
    if (n < 2) return out;
    const double mean = Mean(x);
    double* in = fftw_alloc_real(n);
    fftw_complex* bins = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan;
    {
        std::lock_guard lock(g_planMutex);
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, bins, FFTW_ESTIMATE);
    }
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        in[i] = (static_cast<double>(x[i]) - mean) * w;
        squares += w * w;
    }
    fftw_execute(plan);
    out.resize(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {bins[k][0], bins[k][1]};
    {
        std::lock_guard lock(g_planMutex);
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(bins);
    if (sumSquares) *sumSquares = squares;
    return out;
}

std::size_t StrongestBin(const std::vector<std::complex<double>>& lines) {
    std::size_t best = 0;
    double top = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const double p = std::norm(lines[k]);
        if (p > top) {
            top = p;
            best = k;
        }
    }
    return best;
}

}  // namespace orv::unit
