#pragma once
// What the signal processing tests share: the response of a cascade of
// sections at a relative frequency (the filter tests), and a repeatable noise
// in [-1, 1) of the sample type (the filter, wavelet and STA/LTA tests).

#include <cmath>
#include <complex>
#include <vector>

#include "platform/dsp/iir_filters.h"

namespace iir_test {

// Frequency response of second-order sections at a relative frequency.
inline std::complex<double> Response(const std::vector<corvane::dsp::Biquad>& sections, double relative) {
  using Complex = std::complex<double>;
  const Complex z1 = std::exp(Complex(0.0, -2.0 * M_PI * relative));
  Complex h = 1.0;
  for (const auto& s : sections) h *= (s.b0 + z1 * (s.b1 + z1 * s.b2)) / (1.0 + z1 * (s.a1 + z1 * s.a2));
  return h;
}

template <class T>
std::vector<T> Noise(int n, unsigned seed) {
  std::vector<T> x(static_cast<size_t>(n));
  unsigned s = seed;
  for (auto& v : x) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<T>((s >> 8) & 0xFFFF) / T(32768) - T(1);
  }
  return x;
}

}  // namespace iir_test
