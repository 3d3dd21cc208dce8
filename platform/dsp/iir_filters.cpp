#include "platform/dsp/iir_filters.h"

#include "platform/dsp/iir_filters_double.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <new>
#include <utility>

namespace corvane::dsp {

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxDesignOrder = 12;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The bilinear map of an analogue pole (sampling rate normalised so that an
// analogue frequency w lands on the digital frequency 2 atan(w)).
Complex Bilinear(Complex s) { return (1.0 + s) / (1.0 - s); }

// The denominator of a section with the poles z and conj(z).
void ConjugatePoles(Complex z, Biquad* section) {
  section->a1 = -2.0 * z.real();
  section->a2 = std::norm(z);
}

// The denominator of a section with two poles that are real or a conjugate pair.
void PolePair(Complex z1, Complex z2, Biquad* section) {
  section->a1 = -(z1 + z2).real();
  section->a2 = (z1 * z2).real();
}

// Left half-plane poles of the analogue Butterworth prototype with unit
// cut-off: the upper half of each conjugate pair, then -1 for an odd order.
std::vector<Complex> PrototypePoles(int order) {
  std::vector<Complex> poles;
  for (int k = 0; 2 * k + 1 < order; ++k) {
    poles.push_back(std::exp(Complex(0.0, kPi * (2 * k + order + 1) / (2.0 * order))));
  }
  if (order % 2) poles.emplace_back(-1.0, 0.0);
  return poles;
}

// Refuses a design whose rounded sections put a pole on or outside the unit circle.
bool CheckStable(const std::vector<Biquad>& sections, std::string* error) {
  for (const Biquad& s : sections) {
    if (!IsStable(s)) {
      if (error) {
        *error = "a pole lies on or outside the unit circle (section a1 = " + Number(s.a1) +
                 ", a2 = " + Number(s.a2) + ")";
      }
      return false;
    }
  }
  return true;
}

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// One pass of a cascade of S sections over a block, kept in registers.
// Transposed direct form II with the output folded into the state update:
// z0' = (b1 - a1 b0) x + z1 - a1 z0 equals b1 x - a1 y + z1, but each
// section's loop-carried chain is then one multiply and one add.
template <int S, class T>
void RunCascade(const Biquad* sections, double* z, const T* source, T* destination, int count) {
  double b0[S], c1[S], c2[S], a1[S], a2[S], z0[S], z1[S];
  for (int k = 0; k < S; ++k) {
    const Biquad& s = sections[k];
    b0[k] = s.b0;
    c1[k] = s.b1 - s.a1 * s.b0;
    c2[k] = s.b2 - s.a2 * s.b0;
    a1[k] = s.a1;
    a2[k] = s.a2;
    z0[k] = z[2 * k];
    z1[k] = z[2 * k + 1];
  }
  for (int i = 0; i < count; ++i) {
    double x = source[i];
    for (int k = 0; k < S; ++k) {
      const double y = b0[k] * x + z0[k];
      const double next = (c1[k] * x + z1[k]) - a1[k] * z0[k];
      z1[k] = c2[k] * x - a2[k] * z0[k];
      z0[k] = next;
      x = y;
    }
    destination[i] = static_cast<T>(x);
  }
  for (int k = 0; k < S; ++k) {
    z[2 * k] = z0[k];
    z[2 * k + 1] = z1[k];
  }
}

template <class T>
using CascadeRunner = void (*)(const Biquad*, double*, const T*, T*, int);

template <class T>
constexpr CascadeRunner<T> kCascadeRunners[] = {
    RunCascade<1, T>, RunCascade<2, T>, RunCascade<3, T>, RunCascade<4, T>, RunCascade<5, T>,
    RunCascade<6, T>, RunCascade<7, T>, RunCascade<8, T>, RunCascade<9, T>, RunCascade<10, T>};
constexpr int kMaxCascade = 10;

}  // namespace

bool IsStable(const Biquad& s) {
  // Both roots of z^2 + a1 z + a2 inside the unit circle (the stability triangle).
  return std::isfinite(s.a1) && std::isfinite(s.a2) && std::fabs(s.a2) < 1.0 && std::fabs(s.a1) < 1.0 + s.a2;
}

bool DesignButterworth(bool highPass, double relative, int order, std::vector<Biquad>* sections,
                       std::string* error) {
  if (!sections) return Fail(error, "no place for the sections");
  sections->clear();
  if (order < 1 || order > kMaxDesignOrder) {
    return Fail(error, "order " + std::to_string(order) + " is outside 1 to 12");
  }
  if (!(relative > 0.0) || !(relative < 0.5)) {
    return Fail(error, "relative cut-off " + Number(relative) + " is not inside (0, 0.5) of the sampling rate");
  }
  // Pre-warped cut-off, so that the digital cut-off lands exactly on relative.
  const double warped = std::tan(kPi * relative);
  for (const Complex& p : PrototypePoles(order)) {
    const Complex analog = highPass ? warped / p : warped * p;
    const Complex z = Bilinear(analog);
    Biquad s;
    // Zeros at z = -1 (low-pass) or z = 1 (high-pass), and unit response at
    // DC or Nyquist. The gain comes from the analogue pole, not from the
    // rounded denominator: 1 - z = -2s / (1 - s) and 1 + z = 2 / (1 - s)
    // keep their precision for poles very near z = 1 or z = -1.
    const Complex oneMinusZ = -2.0 * analog / (1.0 - analog), onePlusZ = 2.0 / (1.0 - analog);
    if (p.imag() > 0.0) {
      ConjugatePoles(z, &s);
      const double g = std::norm(highPass ? onePlusZ : oneMinusZ) / 4.0;
      s.b0 = g;
      s.b1 = highPass ? -2.0 * g : 2.0 * g;
      s.b2 = g;
    } else {
      s.a1 = -z.real();
      s.a2 = 0.0;
      const double g = (highPass ? onePlusZ : oneMinusZ).real() / 2.0;
      s.b0 = g;
      s.b1 = highPass ? -g : g;
      s.b2 = 0.0;
    }
    sections->push_back(s);
  }
  if (!CheckStable(*sections, error)) {
    sections->clear();
    return false;
  }
  return true;
}

bool DesignButterworthBand(bool stop, double low, double high, int order, std::vector<Biquad>* sections,
                           std::string* error) {
  if (!sections) return Fail(error, "no place for the sections");
  sections->clear();
  if (order < 1 || order > kMaxDesignOrder) {
    return Fail(error, "order " + std::to_string(order) + " is outside 1 to 12");
  }
  if (!(low < high)) {
    return Fail(error, (low == high ? "empty band: both edges at " + Number(low)
                                    : "inverted band: lower edge " + Number(low) + " is not below upper edge " +
                                          Number(high)) +
                           " of the sampling rate");
  }
  if (!(low > 0.0) || !(high < 0.5)) {
    return Fail(error, "band " + Number(low) + " to " + Number(high) +
                           " of the sampling rate touches 0 or the Nyquist frequency (0.5)");
  }
  const double wl = std::tan(kPi * low);
  const double wh = std::tan(kPi * high);
  const double bw = wh - wl;
  const double w0sq = wl * wh;  // the squared (pre-warped) centre
  // The centre on the unit circle: cos and sin of 2 atan(w0).
  const double cosCentre = (1.0 - w0sq) / (1.0 + w0sq);
  const double sinCentre = 2.0 * std::sqrt(w0sq) / (1.0 + w0sq);
  const Complex centre(cosCentre, -sinCentre);  // e^{-j w0}

  // Each prototype pole p becomes the two roots of s^2 - 2 q s + w0^2, with
  // q = p bw / 2 (band-pass) or bw / (2 p) (band-stop).
  auto addSection = [&](Biquad s) {
    if (stop) {
      // Zeros on the unit circle at the centre; unit gain at DC.
      const double g = (1.0 + s.a1 + s.a2) / (2.0 - 2.0 * cosCentre);
      s.b0 = g;
      s.b1 = -2.0 * cosCentre * g;
      s.b2 = g;
    } else {
      // Zeros at z = 1 and z = -1; unit gain at the centre.
      const Complex a = 1.0 + s.a1 * centre + s.a2 * centre * centre;
      const double g = std::abs(a) / (2.0 * sinCentre);
      s.b0 = g;
      s.b1 = 0.0;
      s.b2 = -g;
    }
    sections->push_back(s);
  };
  for (const Complex& p : PrototypePoles(order)) {
    const Complex q = stop ? bw / (2.0 * p) : p * bw / 2.0;
    const Complex d = std::sqrt(q * q - w0sq);
    const Complex s1 = q + d, s2 = q - d;
    if (p.imag() > 0.0) {
      // The conjugate prototype pole gives the conjugates of s1 and s2.
      Biquad first, second;
      ConjugatePoles(Bilinear(s1), &first);
      ConjugatePoles(Bilinear(s2), &second);
      addSection(first);
      addSection(second);
    } else {
      Biquad s;
      PolePair(Bilinear(s1), Bilinear(s2), &s);
      addSection(s);
    }
  }
  for (const Biquad& s : *sections) {
    if (!std::isfinite(s.b0) || !std::isfinite(s.b1) || !std::isfinite(s.b2)) {
      sections->clear();
      return Fail(error, "the band " + Number(low) + " to " + Number(high) + " gives no finite design");
    }
  }
  if (!CheckStable(*sections, error)) {
    sections->clear();
    return false;
  }
  return true;
}

void SectionsToTaps(const std::vector<Biquad>& sections, int order, double* taps) {
  if (!taps || order < 0) return;
  // Multiply the numerators and the denominators out, one section at a time.
  // The numerators go in with b0 taken out and their gains come in once at
  // the end: the zeros of a Butterworth section are then small integers and
  // the product keeps them exact.
  bool factor = true;
  for (const Biquad& s : sections) factor = factor && s.b0 != 0.0;
  double gain = 1.0;
  std::vector<double> b{1.0}, a{1.0};
  for (const Biquad& s : sections) {
    const double scale = factor ? s.b0 : 1.0;
    gain *= scale;
    const double sb[3] = {s.b0 / scale, s.b1 / scale, s.b2 / scale}, sa[3] = {1.0, s.a1, s.a2};
    std::vector<double> nb(b.size() + 2, 0.0), na(a.size() + 2, 0.0);
    for (size_t j = 0; j < b.size(); ++j) {
      for (int k = 0; k < 3; ++k) {
        nb[j + k] += sb[k] * b[j];
        na[j + k] += sa[k] * a[j];
      }
    }
    b.swap(nb);
    a.swap(na);
  }
  // First-order sections leave zero top coefficients beyond the order.
  for (int j = 0; j <= order; ++j) {
    const size_t at = static_cast<size_t>(j);
    taps[j] = at < b.size() ? gain * b[at] : 0.0;
    taps[order + 1 + j] = at < a.size() ? a[at] : 0.0;
  }
}

// ------------------------------------------------------------- IirSections

bool IirSections::Init(const std::vector<Biquad>& sections, int order) {
  if (sections.empty() || order < 0) return false;
  for (const Biquad& s : sections) {
    for (double v : {s.b0, s.b1, s.b2, s.a1, s.a2}) {
      if (!std::isfinite(v)) return false;
    }
  }
  sections_ = sections;
  order_ = order;
  z_.assign(2 * sections.size(), 0.0);
  return true;
}

void IirSections::Clear() { std::fill(z_.begin(), z_.end(), 0.0); }

template <class T>
void IirSections::RunAny(const T* source, T* destination, int count) {
  const int n = static_cast<int>(sections_.size());
  if (n == 0 || count <= 0) return;
  // Longer cascades run in stages of the longest unrolled one; each stage
  // reads what the previous one wrote.
  for (int first = 0; first < n; first += kMaxCascade) {
    const int stage = std::min(kMaxCascade, n - first);
    kCascadeRunners<T>[stage - 1](sections_.data() + first, z_.data() + 2 * first, first ? destination : source,
                                  destination, count);
  }
  // A non-finite sample would stay in the delay line for ever; the block
  // that brought it keeps its output, the next block starts clean.
  for (double v : z_) {
    if (!std::isfinite(v)) {
      Clear();
      break;
    }
  }
}

void IirSections::Run(const float* source, float* destination, int count) { RunAny(source, destination, count); }
void IirSections::Run(const double* source, double* destination, int count) { RunAny(source, destination, count); }

// ---------------------------------------------------------------- IirFilter

template <class T>
IirFilter<T>::~IirFilter() {
  FreeState();
}

template <class T>
bool IirFilter<T>::SetRate(T* rate) {
  m_pRate = rate;
  return rate && *rate > T(0);
}

template <class T>
bool IirFilter<T>::SetType(int type, T /*frequency*/) {
  if (type != IirNone) return false;
  m_nType = type;
  return true;
}

template <class T>
bool IirFilter<T>::Filter(const T* source, T* destination, int count) {
  if (!m_bReady || !m_pState || count < 0) return false;
  if (count == 0) return true;
  if (!source || !destination) return false;
  m_pState->Run(source, destination, count);
  return true;
}

template <class T>
bool IirFilter<T>::FilterInPlace(T* data, int count) {
  return Filter(data, data, count);
}

template <class T>
bool IirFilter<T>::Reset() {
  if (!m_bReady || m_nType == IirNone) return false;
  return SetType(m_nType, m_frequency);
}

template <class T>
const std::vector<Biquad>& IirFilter<T>::Sections() const {
  static const std::vector<Biquad> none;
  return m_pState ? m_pState->Sections() : none;
}

template <class T>
bool IirFilter<T>::CreateState(const std::vector<Biquad>& sections, int order) {
  FreeState();
  try {
    auto* state = new IirSections;
    if (state->Init(sections, order)) {
      m_pState = state;
    } else {
      delete state;
    }
  } catch (const std::bad_alloc&) {
    m_pState = nullptr;
  }
  m_bReady = m_pState != nullptr;
  if (m_bReady) {
    m_error.clear();
  } else {
    m_error = "the coefficients are not finite or memory ran out";
  }
  return m_bReady;
}

template <class T>
void IirFilter<T>::FreeState() {
  delete m_pState;
  m_pState = nullptr;
}

template <class T>
bool IirFilter<T>::Refuse(std::string reason) {
  FreeState();
  m_bReady = false;
  m_error = std::move(reason);
  return false;
}

template class IirFilter<float>;
template class IirFilter<double>;

// ---------------------------------------------------- IirButterworthSection

template <class Section, class Base, class T, int MaxTaps>
bool IirButterworthSection<Section, Base, T, MaxTaps>::SetType(int type, T frequency) {
  if (type != IirLowPass && type != IirHighPass) {
    return this->Refuse("type " + std::to_string(type) + " is neither a low-pass (13) nor a high-pass (14)");
  }
  this->m_nType = type;
  const T rate = this->Rate();
  const std::string what = std::string(type == IirHighPass ? "high-pass" : "low-pass") + " at " +
                           Number(frequency) + " Hz, sampling rate " + Number(rate) + " Hz: ";
  if (!(rate > T(0)) || !std::isfinite(rate)) {
    this->m_frequency = 0;
    return this->Refuse(what + "the sampling rate is not above 0");
  }
  const Section& section = static_cast<const Section&>(*this);
  const T fc = section.ClampFrequency(frequency);
  this->m_frequency = fc;
  const T rel = fc / rate;
  m_nOrder = section.OrderFor(rel);
  std::vector<Biquad> sections;
  std::string error;
  if (!DesignButterworth(type == IirHighPass, rel, m_nOrder, &sections, &error)) return this->Refuse(what + error);
  std::fill(std::begin(m_dTaps), std::end(m_dTaps), 0.0);
  SectionsToTaps(sections, m_nOrder, m_dTaps);
  if (!this->CreateState(sections, m_nOrder)) return this->Refuse(what + this->m_error);
  return true;
}

template class IirButterworthSection<CIirFiltrInternal, CCustomIirFiltr, float, 22>;
template class IirButterworthSection<CIirFiltrInternalDouble, CCustomIirFiltrDouble, double, 26>;

// ------------------------------------------------------- CIirFiltrInternal

float CIirFiltrInternal::ClampFrequency(float f) const {
  if (!(f > 0.0f)) return 0.0f;
  const float rate = Rate();
  const float lo = std::max(rate / 25000.0f, 0.033333335f / rate);
  if (f < lo) return lo;
  const float hi = rate * 0.5f - lo;
  if (f > hi) return hi;
  return f;
}

int CIirFiltrInternal::OrderFor(float relative) const {
  if (!m_bAdaptiveOrder) return 2;
  const float r = relative > 0.25f ? 0.5f - relative : relative;
  if (r > 0.2f) return 10;
  if (r > 0.1f) return 8;
  if (r > 0.05f) return 6;
  if (r > 0.01f) return 4;
  return 2;
}

// --------------------------------------------------------- CIirFiltrSimple

bool CIirFiltrSimple::SetType(int type, float /*frequency*/) {
  const double fs = Rate();
  int order = 0;
  Biquad s;
  switch (type) {
    case IirPass:
      order = 1;
      break;
    case IirDerivative:
      order = 2;
      s.b0 = 0.5 * fs;
      s.b2 = -0.5 * fs;
      break;
    case IirSecondDerivative:
      order = 2;
      s.b0 = fs * fs;
      s.b1 = -2.0 * fs * fs;
      s.b2 = fs * fs;
      break;
    case IirIntegral:
    case IirIntegralGToMmPerS:
    case IirIntegral1000: {
      const double k = type == IirIntegral ? 0.5 : type == IirIntegralGToMmPerS ? 4903.5 : 500.0;
      order = 1;
      s.b0 = s.b1 = k / fs;
      s.a1 = -1.0;
      break;
    }
    default:
      return Refuse("type " + std::to_string(type) + " is not a fixed filter (0, 2 to 6)");
  }
  if (type != IirPass && (!(fs > 0.0) || !std::isfinite(fs))) {
    return Refuse("type " + std::to_string(type) + ": the sampling rate is not above 0");
  }
  m_nType = type;
  const double b[3] = {s.b0, s.b1, s.b2}, a[3] = {1.0, s.a1, s.a2};
  std::fill(std::begin(m_dTaps), std::end(m_dTaps), 0.0);
  for (int j = 0; j <= order; ++j) {
    m_dTaps[j] = b[j];
    m_dTaps[order + 1 + j] = a[j];
  }
  return CreateState({s}, order);
}

// ------------------------------------------------------------ IirBandFilter

template <class Section, class T>
IirBandFilter<Section, T>::~IirBandFilter() {
  DeleteSections();
}

template <class Section, class T>
void IirBandFilter<Section, T>::DeleteSections() {
  delete m_pHigh;
  delete m_pLow;
  m_pHigh = nullptr;
  m_pLow = nullptr;
  m_bReady = false;
  m_bBand = false;
}

template <class Section, class T>
bool IirBandFilter<Section, T>::Refuse(std::string reason) {
  m_bReady = false;
  m_bBand = false;
  m_error = std::move(reason);
  return false;
}

template <class Section, class T>
bool IirBandFilter<Section, T>::Create(T* rate) {
  DeleteSections();
  m_pHigh = new (std::nothrow) Section;
  m_pLow = new (std::nothrow) Section;
  if (!m_pHigh || !m_pLow) {
    DeleteSections();
    return false;
  }
  const bool highOk = m_pHigh->SetRate(rate);
  const bool lowOk = m_pLow->SetRate(rate);
  if (!highOk || !lowOk) {
    DeleteSections();
    return false;
  }
  return true;
}

template <class Section, class T>
bool IirBandFilter<Section, T>::SetBand(int mode, T fmin, T fmax) {
  m_nMode = mode;
  m_min = fmin;
  m_max = fmax;
  m_bBand = false;
  if (mode != IirBandPass && mode != IirBandStop) {
    return Refuse("mode " + std::to_string(mode) + " is neither a band-pass (15) nor a band-stop (16)");
  }
  if (!m_pHigh || !m_pLow) return Refuse("the band has no sections: it was not created with a rate above 0");
  const bool pass = mode == IirBandPass;
  const T highCut = pass ? fmin : fmax;
  const T lowCut = pass ? fmax : fmin;
  m_bHasHigh = highCut > T(0);
  m_bHasLow = lowCut > T(0);
  const std::string what = std::string(pass ? "band-pass " : "band-stop ") + Number(fmin) + " to " +
                           Number(fmax) + " Hz: ";
  if (m_bHasHigh && m_bHasLow && !(fmin < fmax)) {
    return Refuse(what + (fmin == fmax ? "the band is empty" : "inverted band (fmin is above fmax)"));
  }
  if (m_bHasHigh && !m_pHigh->SetType(IirHighPass, highCut)) return Refuse(what + m_pHigh->GetError());
  if (m_bHasLow && !m_pLow->SetType(IirLowPass, lowCut)) return Refuse(what + m_pLow->GetError());
  if (m_bHasHigh && m_bHasLow) {
    const T rate = *m_pHigh->GetRatePointer();
    Section* lowerEdge = pass ? m_pHigh : m_pLow;
    Section* upperEdge = pass ? m_pLow : m_pHigh;
    const T lower = lowerEdge->GetFrequency(), upper = upperEdge->GetFrequency();
    if (!(lower < upper)) {
      return Refuse(what + "at a sampling rate of " + Number(rate) + " Hz both edges become " + Number(lower) +
                    " Hz, which leaves no band");
    }
    // The band keeps the number of poles the two edge sections would have.
    const int order = (m_pHigh->Order() + m_pLow->Order()) / 2;
    std::vector<Biquad> sections;
    std::string error;
    if (!DesignButterworthBand(!pass, lower / rate, upper / rate, order, &sections, &error)) {
      return Refuse(what + error);
    }
    if (!m_band.Init(sections, 2 * order)) return Refuse(what + "the band design is not finite");
    m_bBand = true;
  }
  m_error.clear();
  m_bReady = true;
  return true;
}

template <class Section, class T>
bool IirBandFilter<Section, T>::Filter(T* data, int count) {
  if (!m_bReady || count < 0) return false;
  if (count == 0) return true;
  if (!data) return false;
  if (m_bBand) {
    m_band.Run(data, data, count);
    return true;
  }
  if (m_bHasHigh) return m_pHigh->FilterInPlace(data, count);
  if (m_bHasLow) return m_pLow->FilterInPlace(data, count);
  return true;
}

template class IirBandFilter<CIirFiltrInternal, float>;
template class IirBandFilter<CIirFiltrInternalDouble, double>;

}  // namespace corvane::dsp
