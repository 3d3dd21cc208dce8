/*
 * Designs recursive filters and runs them over float blocks. Setting a type computes the taps from
 * the rate read through the stored pointer and builds a fresh delay line, which the filter calls
 * then advance from block to block. The band object owns a high-pass and a low-pass section and
 * chains or sums them. The order of calls is rate or creation first, then type or band, then
 * filtering; filtering before a successful design returns false.
 */
#include "components/detectors/common/iir_filters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>

namespace corvane::dsp {

namespace {

using Complex = std::complex<double>;

// Coefficients of prod (1 - r z^-1) over the roots, highest power of z first.
void PolyFromRoots(const Complex* roots, int n, double* out) {
  std::vector<Complex> c(static_cast<size_t>(n) + 1, Complex(0.0, 0.0));
  c[0] = 1.0;
  for (int k = 0; k < n; ++k) {
    // Multiplies the polynomial by one more factor in place. Going downwards keeps c[j - 1] at its
    // old value until it has been used. Roots 0.5 and 0.25 give 1, -0.75, 0.125.
    for (int j = k + 1; j >= 1; --j) c[j] -= roots[k] * c[j - 1];
  }
  // Complex roots come in conjugate pairs here, so the imaginary parts cancel but for rounding.
  for (int j = 0; j <= n; ++j) out[j] = c[j].real();
}

}  // namespace

bool DesignButterworth(bool highPass, double relative, int order, double* taps) {
  // The negated comparisons also turn away a NaN cut-off, for which every comparison is false.
  if (!taps || order < 1 || order > 10 || !(relative > 0.0) || !(relative < 0.5)) return false;
  const double pi = 3.14159265358979323846;
  // Analog prototype with unit cut-off, pre-warped so that the digital
  // cut-off lands exactly on the relative frequency (bilinear at fs = 2).
  const double fs2 = 4.0;
  const double warped = fs2 * std::tan(pi * relative);
  Complex poles[10];
  Complex zeros[10];
  // Gain for unit response at DC (low-pass) or at the Nyquist frequency
  // (high-pass), from the analog poles: A(1) = prod(1 - p) and A(-1) =
  // prod(1 + p) computed this way keep their precision for poles near the
  // unit circle, where the sums of the taps would cancel.
  Complex response = 1.0;
  for (int k = 0; k < order; ++k) {
    const int m = -order + 1 + 2 * k;
    // The poles are spread evenly over the left half of the unit circle, which makes the filter
    // stable. For order 2, m is -1 and 1, giving poles 45 degrees either side of the negative real
    // axis.
    const Complex proto = -std::exp(Complex(0.0, pi * m / (2.0 * order)));
    // The low-pass scales the prototype to the cut-off; the high-pass inverts it, swapping low and
    // high frequencies.
    const Complex analog = highPass ? warped / proto : warped * proto;
    poles[k] = (fs2 + analog) / (fs2 - analog);
    // Zeros at z = 1 block a constant signal for the high-pass; zeros at z = -1 block the Nyquist
    // frequency for the low-pass.
    zeros[k] = highPass ? 1.0 : -1.0;
    // Each factor is (1 - p) / 2 for the low-pass or (1 + p) / 2 for the high-pass, written in
    // terms of the analog pole. The 2 is the value of the matching zero factor at that frequency.
    response *= (highPass ? Complex(2.0 * fs2, 0.0) : -2.0 * analog) / (fs2 - analog) / 2.0;
  }
  double* b = taps;
  double* a = taps + order + 1;
  PolyFromRoots(zeros, order, b);
  PolyFromRoots(poles, order, a);
  const double gain = response.real();
  if (!std::isfinite(gain) || gain == 0.0) return false;
  for (int j = 0; j <= order; ++j) b[j] *= gain;
  return true;
}

// ---------------------------------------------------------------- IirState

bool IirState::Init(const float* taps, int order) {
  if (!taps || order < 0) return false;
  // The b taps fill indices 0 to order, so a0 comes right after them. Dividing all taps by it lets
  // the run loop leave a0 out.
  const double a0 = taps[order + 1];
  if (a0 == 0.0) return false;
  for (int j = 0; j < 2 * order + 2; ++j) {
    if (!std::isfinite(taps[j])) return false;
  }
  order_ = order;
  b_.assign(static_cast<size_t>(order) + 1, 0.0);
  a_.assign(static_cast<size_t>(order) + 1, 0.0);
  for (int j = 0; j <= order; ++j) {
    b_[j] = taps[j] / a0;
    a_[j] = taps[order + 1 + j] / a0;
  }
  z_.assign(static_cast<size_t>(order) + 1, 0.0);  // one spare slot keeps the loop uniform
  return true;
}

void IirState::Clear() { std::fill(z_.begin(), z_.end(), 0.0); }

// Each input is read before its output is written, so source and destination may be the same
// array.
void IirState::Run(const float* source, float* destination, int count) {
  const int n = order_;
  const double* b = b_.data();
  const double* a = a_.data();
  double* z = z_.data();
  if (n == 2) {
    // The common second-order case, kept in registers.
    double z0 = z[0], z1 = z[1];
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
    for (int i = 0; i < count; ++i) {
      const double x = source[i];
      const double y = b0 * x + z0;
      z0 = b1 * x - a1 * y + z1;
      z1 = b2 * x - a2 * y;
      destination[i] = static_cast<float>(y);
    }
    z[0] = z0;
    z[1] = z1;
  } else {
    for (int i = 0; i < count; ++i) {
      const double x = source[i];
      const double y = b[0] * x + z[0];
      // Going upwards, z[k + 1] still holds the value from the previous sample, as the recurrence
      // needs. The spare last slot is never written and stays 0.
      for (int k = 0; k < n; ++k) z[k] = b[k + 1] * x - a[k + 1] * y + z[k + 1];
      destination[i] = static_cast<float>(y);
    }
  }
  // A non-finite sample would stay in the delay line for ever; the block
  // that brought it keeps its output, the next block starts clean.
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(z[k])) {
      Clear();
      break;
    }
  }
}

// --------------------------------------------------------- CCustomIirFiltr

CCustomIirFiltr::~CCustomIirFiltr() { FreeState(); }

// Keeps the pointer even when it returns false and designs nothing: a filter already set up runs
// on its old taps until the type is set again.
bool CCustomIirFiltr::SetRate(float* rate) {
  m_pRate = rate;
  return rate && *rate > 0.0f;
}

bool CCustomIirFiltr::SetType(int type, float /*frequency*/) {
  if (type != IirNone) return false;
  m_nType = type;
  return true;
}

bool CCustomIirFiltr::Filter(const float* source, float* destination, int count) {
  if (!m_bReady || !m_pState || count < 0) return false;
  if (count == 0) return true;
  if (!source || !destination) return false;
  m_pState->Run(source, destination, count);
  return true;
}

bool CCustomIirFiltr::FilterInPlace(float* data, int count) { return Filter(data, data, count); }

bool CCustomIirFiltr::Reset() {
  if (!m_bReady || m_nType == IirNone) return false;
  // The stored frequency is the one after clamping, and the rate is read afresh. Building the
  // state anew is what clears the delay line.
  return SetType(m_nType, m_fFrequency);
}

// The old state goes first, so after a failure the filter is not ready instead of running on its
// former taps.
bool CCustomIirFiltr::CreateState(const float* taps, int order) {
  FreeState();
  try {
    auto* state = new IirState;
    if (state->Init(taps, order)) {
      m_pState = state;
    } else {
      delete state;
    }
  } catch (const std::bad_alloc&) {
    m_pState = nullptr;
  }
  m_bReady = m_pState != nullptr;
  return m_bReady;
}

void CCustomIirFiltr::FreeState() {
  delete m_pState;
  m_pState = nullptr;
}

// ------------------------------------------------------- CIirFiltrInternal

float CIirFiltrInternal::ClampFrequency(float f) const {
  // Zero, negative and NaN requests become 0, which the design then refuses.
  if (!(f > 0.0f)) return 0.0f;
  const float rate = Rate();
  // At 100 Hz the lower limit is the larger of 0.004 and 0.00033, so cut-offs stay between 0.004
  // and 49.996 Hz. Below about 29 Hz sampling the second term is the larger.
  const float lo = std::max(rate / 25000.0f, 0.033333335f / rate);
  if (f < lo) return lo;
  const float hi = rate * 0.5f - lo;
  if (f > hi) return hi;
  return f;
}

int CIirFiltrInternal::OrderFor(float relative) const {
  if (!m_bAdaptiveOrder) return 2;
  // Measures the distance to the nearer end of the range: 0.42 becomes 0.08 and gets order 6.
  // Cut-offs close to either end get fewer poles, as direct-form taps grow more sensitive to
  // rounding there.
  const float r = relative > 0.25f ? 0.5f - relative : relative;
  if (r > 0.2f) return 10;
  if (r > 0.1f) return 8;
  if (r > 0.05f) return 6;
  if (r > 0.01f) return 4;
  return 2;
}

bool CIirFiltrInternal::SetType(int type, float frequency) {
  if (type != IirLowPass && type != IirHighPass) {
    m_bReady = false;
    return false;
  }
  m_nType = type;
  const float rate = Rate();
  const float fc = ClampFrequency(frequency);
  m_fFrequency = fc;
  const float rel = fc / rate;
  m_nOrder = OrderFor(rel);
  double designed[kMaxTaps];
  if (!(rate > 0.0f) || !DesignButterworth(type == IirHighPass, rel, m_nOrder, designed)) {
    m_bReady = false;
    return false;
  }
  // Order 10 needs 22 taps, exactly the size of the arrays; a higher order needs a larger
  // kMaxTaps. The filter runs on the rounded float copy, not on the double taps.
  const int n = 2 * m_nOrder + 2;
  for (int j = 0; j < n; ++j) {
    m_dTaps[j] = designed[j];
    m_fTaps[j] = static_cast<float>(designed[j]);
  }
  return CreateState(m_fTaps, m_nOrder);
}

// --------------------------------------------------------- CIirFiltrSimple

bool CIirFiltrSimple::SetType(int type, float /*frequency*/) {
  const float fs = Rate();
  int order = 0;
  switch (type) {
    case IirPass: {
      const float t[] = {1, 0, 1, 0};
      std::memcpy(m_fTaps, t, sizeof t);
      order = 1;
      break;
    }
    case IirDerivative: {
      // Central difference, (x[i] - x[i-2]) * fs / 2, which lags the input by one sample.
      const float t[] = {0.5f * fs, 0, -0.5f * fs, 1, 0, 0};
      std::memcpy(m_fTaps, t, sizeof t);
      order = 2;
      break;
    }
    case IirSecondDerivative: {
      const float f2 = fs * fs;
      const float t[] = {f2, -2 * f2, f2, 1, 0, 0};
      std::memcpy(m_fTaps, t, sizeof t);
      order = 2;
      break;
    }
    case IirIntegral:
    case IirIntegralGToMmPerS:
    case IirIntegral1000: {
      // Trapezoid rule: each output adds k / fs times the sum of the current and previous input.
      // With k = 0.5 at 100 Hz, a constant 1 adds 0.005 at the first sample and 0.01 at each later
      // one. The other factors are half of 9807 and half of 1000, so the unit scaling is part of
      // the integration.
      const float k = type == IirIntegral ? 0.5f : type == IirIntegralGToMmPerS ? 4903.5f : 500.0f;
      const float t[] = {k / fs, k / fs, 1, -1};
      std::memcpy(m_fTaps, t, sizeof t);
      order = 1;
      break;
    }
    default:
      m_bReady = false;
      return false;
  }
  m_nType = type;
  return CreateState(m_fTaps, order);
}

// ----------------------------------------------------------- CIirFiltrBand

CIirFiltrBand::~CIirFiltrBand() {
  DeleteSections();
  delete[] m_pScratch;
}

void CIirFiltrBand::DeleteSections() {
  delete m_pHigh;
  delete m_pLow;
  m_pHigh = nullptr;
  m_pLow = nullptr;
  m_bReady = false;
}

// Both sections share the caller's rate pointer. Any failure removes both, and setting a band is
// then refused.
bool CIirFiltrBand::Create(float* rate) {
  DeleteSections();
  m_pHigh = new (std::nothrow) CIirFiltrInternal;
  m_pLow = new (std::nothrow) CIirFiltrInternal;
  if (!m_pHigh || !m_pLow) {
    DeleteSections();
    return false;
  }
  m_pHigh->SetAdaptiveOrder(true);
  m_pLow->SetAdaptiveOrder(true);
  const bool highOk = m_pHigh->SetRate(rate);
  const bool lowOk = m_pLow->SetRate(rate);
  if (!highOk || !lowOk) {
    DeleteSections();
    return false;
  }
  return true;
}

bool CIirFiltrBand::SetBand(int mode, float fmin, float fmax) {
  m_nMode = mode;
  if ((mode != IirBandPass && mode != IirBandStop) || !m_pHigh || !m_pLow) {
    m_bReady = false;
    return false;
  }
  // A band-pass puts the high-pass at the lower edge; a band-stop puts it at the upper edge and
  // the low-pass at the lower one. An edge of 0 or less drops its section, so a band-pass from 0
  // to 10 Hz is a plain low-pass.
  const float highCut = mode == IirBandPass ? fmin : fmax;
  const float lowCut = mode == IirBandPass ? fmax : fmin;
  m_bHasHigh = highCut > 0.0f;
  m_bHasLow = lowCut > 0.0f;
  bool ok = true;
  // The design call stands before ok, so the second section is designed even when the first one
  // failed.
  if (m_bHasHigh) ok = m_pHigh->SetType(IirHighPass, highCut) && ok;
  if (m_bHasLow) ok = m_pLow->SetType(IirLowPass, lowCut) && ok;
  m_bReady = ok;
  return m_bReady;
}

bool CIirFiltrBand::Filter(float* data, int count) {
  if (!m_bReady || count < 0) return false;
  if (count == 0) return true;
  if (!data) return false;
  if (m_bHasHigh && m_bHasLow) {
    if (m_nMode == IirBandPass) {
      // Both results are taken before they are combined, so the two delay lines advance over the
      // same samples even if one call fails.
      const bool high = m_pHigh->FilterInPlace(data, count);
      const bool low = m_pLow->FilterInPlace(data, count);
      return high && low;
    }
    // The buffer only grows and is kept between calls. The old one is released only once the new
    // one exists.
    if (m_nScratch < count) {
      auto* grown = new (std::nothrow) float[static_cast<size_t>(count)];
      if (!grown) return false;
      delete[] m_pScratch;
      m_pScratch = grown;
      m_nScratch = count;
    }
    // The high-pass must read the input first, because the low-pass then overwrites it in place.
    const bool high = m_pHigh->Filter(data, m_pScratch, count);
    const bool low = m_pLow->FilterInPlace(data, count);
    if (high && low) {
      for (int i = 0; i < count; ++i) data[i] += m_pScratch[i];
    }
    return high && low;
  }
  if (m_bHasHigh) return m_pHigh->FilterInPlace(data, count);
  if (m_bHasLow) return m_pLow->FilterInPlace(data, count);
  // With neither edge set the band is ready and leaves the data as they are.
  return true;
}

}  // namespace corvane::dsp
