// The Hann-windowed Fourier lines the meter programs measure in.

#include <cmath>
#include <numbers>

#include "platform/dsp/fft.h"
#include "platform/unit/programs/meterprogram.h"

namespace orv::unit {

// Turns a block of samples into spectral lines and picks the strongest. HannSpectrum subtracts the
// mean, weights with a periodic Hann window and returns the n / 2 + 1 unscaled lines from zero
// frequency up; sumSquares receives the sum of the squared weights for the caller's scaling. Fewer
// than two samples give no lines and a sum of 0.
std::vector<std::complex<double>> HannSpectrum(std::span<const float> x, double* sumSquares) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out;
    if (sumSquares) *sumSquares = 0;
    if (n < 2) return out;
    const double mean = Mean(x);
    corvane::dsp::RealFft<double> fft(n);
    double* in = fft.input();
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        in[i] = (static_cast<double>(x[i]) - mean) * w;
        squares += w * w;
    }
    fft.run();
    out.assign(fft.bins(), fft.bins() + n / 2 + 1);
    if (sumSquares) *sumSquares = squares;
    return out;
}

std::size_t StrongestBin(const std::vector<std::complex<double>>& lines) {
    std::size_t best = 0;
    double top = 0;
    // Starts past the zero-frequency line, so a result of 0 means no line had any power.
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
