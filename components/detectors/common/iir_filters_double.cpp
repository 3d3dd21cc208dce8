/*
 * Runs the same kinds of low-pass, high-pass and band filter on double samples, with the taps
 * split into second-order sections, and keeps a text saying why a design was refused. A single
 * filter clamps its cut-off, picks an order and builds its state. The band object designs its two
 * edge filters and, when both edges are present, uses them only for the clamped edges and the pole
 * count of one combined band filter. Creation with a rate comes before setting a band, and that
 * before filtering.
 */
#include "components/detectors/common/iir_filters_double.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace corvane::dsp {

namespace {

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace

// --------------------------------------------------- CCustomIirFiltrDouble

CCustomIirFiltrDouble::~CCustomIirFiltrDouble() { FreeState(); }

bool CCustomIirFiltrDouble::SetRate(double* rate) {
  m_pRate = rate;
  return rate && *rate > 0.0;
}

bool CCustomIirFiltrDouble::SetType(int type, double /*frequency*/) {
  if (type != IirNone) return false;
  m_nType = type;
  return true;
}

bool CCustomIirFiltrDouble::Filter(const double* source, double* destination, int count) {
  if (!m_bReady || !m_pState || count < 0) return false;
  if (count == 0) return true;
  if (!source || !destination) return false;
  m_pState->Run(source, destination, count);
  return true;
}

bool CCustomIirFiltrDouble::FilterInPlace(double* data, int count) { return Filter(data, data, count); }

bool CCustomIirFiltrDouble::Reset() {
  if (!m_bReady || m_nType == IirNone) return false;
  // Designs again from the clamped frequency at the rate now behind the pointer, which also
  // replaces the delay line.
  return SetType(m_nType, m_dFrequency);
}

const std::vector<Biquad>& CCustomIirFiltrDouble::Sections() const {
  // A shared empty list gives callers a valid reference when there is no state.
  static const std::vector<Biquad> none;
  return m_pState ? m_pState->Sections() : none;
}

bool CCustomIirFiltrDouble::CreateState(const std::vector<Biquad>& sections, int order) {
  FreeState();
  // The object itself is allocated without exceptions, while the try block covers allocations made
  // during Init. All failures end with no state, the ready flag down and an error text.
  auto* state = new (std::nothrow) IirSections;
  try {
    if (state && !state->Init(sections, order)) {
      delete state;
      state = nullptr;
    }
  } catch (const std::bad_alloc&) {
    delete state;
    state = nullptr;
  }
  m_pState = state;
  m_bReady = m_pState != nullptr;
  if (m_bReady) {
    m_error.clear();
  } else {
    m_error = "the coefficients are not finite or memory ran out";
  }
  return m_bReady;
}

void CCustomIirFiltrDouble::FreeState() {
  delete m_pState;
  m_pState = nullptr;
}

// Drops the current state, so a refused design stops the filter instead of leaving the former one
// in use. Returning false lets callers refuse and return in one statement.
bool CCustomIirFiltrDouble::Refuse(std::string reason) {
  FreeState();
  m_bReady = false;
  m_error = std::move(reason);
  return false;
}

// ------------------------------------------------- CIirFiltrInternalDouble

double CIirFiltrInternalDouble::ClampFrequency(double f) const {
  if (!(f > 0.0)) return 0.0;
  const double rate = Rate();
  // At 100 Hz the limits are the larger of 0.0002 and 0.00033, so cut-offs stay between about
  // 0.00033 and 49.99967 Hz.
  const double lo = std::max(rate / 500000.0, 0.03333333333333333 / rate);
  if (f < lo) return lo;
  const double hi = rate / 2.0 - lo;
  if (f > hi) return hi;
  return f;
}

int CIirFiltrInternalDouble::OrderFor(double relative) {
  // Cut-offs above a quarter of the rate are mirrored, so the order depends on the distance to the
  // nearer end: 0.42 counts as 0.08 and gives order 10.
  const double r = relative > 0.25 ? 0.5 - relative : relative;
  if (r > 0.1) return 12;
  if (r > 0.05) return 10;
  if (r > 0.02) return 8;
  if (r > 0.005) return 6;
  if (r > 0.0001) return 4;
  return 2;
}

bool CIirFiltrInternalDouble::SetType(int type, double frequency) {
  if (type != IirLowPass && type != IirHighPass) {
    return Refuse("type " + std::to_string(type) + " is neither a low-pass (13) nor a high-pass (14)");
  }
  m_nType = type;
  const double rate = Rate();
  // The message prefix names the requested frequency, not the clamped one.
  const std::string what = std::string(type == IirHighPass ? "high-pass" : "low-pass") + " at " +
                           Number(frequency) + " Hz, sampling rate " + Number(rate) + " Hz: ";
  // Tested before the clamp, which divides by the rate.
  if (!(rate > 0.0) || !std::isfinite(rate)) {
    m_dFrequency = 0.0;
    return Refuse(what + "the sampling rate is not above 0");
  }
  const double fc = ClampFrequency(frequency);
  m_dFrequency = fc;
  const double rel = fc / rate;
  m_nOrder = OrderFor(rel);
  std::vector<Biquad> sections;
  std::string error;
  if (!DesignButterworth(type == IirHighPass, rel, m_nOrder, &sections, &error)) return Refuse(what + error);
  // Clearing first leaves no taps of an earlier, higher order behind the new ones.
  std::fill(std::begin(m_dTaps), std::end(m_dTaps), 0.0);
  SectionsToTaps(sections, m_nOrder, m_dTaps);
  if (!CreateState(sections, m_nOrder)) return Refuse(what + m_error);
  return true;
}

// ----------------------------------------------------- CIirFiltrBandDouble

CIirFiltrBandDouble::~CIirFiltrBandDouble() { DeleteSections(); }

void CIirFiltrBandDouble::DeleteSections() {
  delete m_pHigh;
  delete m_pLow;
  m_pHigh = nullptr;
  m_pLow = nullptr;
  m_bReady = false;
  m_bBand = false;
}

// The two edge sections are kept, so a later call with a valid band can still succeed.
bool CIirFiltrBandDouble::Refuse(std::string reason) {
  m_bReady = false;
  m_bBand = false;
  m_error = std::move(reason);
  return false;
}

bool CIirFiltrBandDouble::Create(double* rate) {
  DeleteSections();
  m_pHigh = new (std::nothrow) CIirFiltrInternalDouble;
  m_pLow = new (std::nothrow) CIirFiltrInternalDouble;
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

bool CIirFiltrBandDouble::SetBand(int mode, double fmin, double fmax) {
  m_nMode = mode;
  // The edges are stored as requested, before any clamping, so that a reset at a changed rate
  // starts from the original limits.
  m_dMin = fmin;
  m_dMax = fmax;
  m_bBand = false;
  if (mode != IirBandPass && mode != IirBandStop) {
    return Refuse("mode " + std::to_string(mode) + " is neither a band-pass (15) nor a band-stop (16)");
  }
  if (!m_pHigh || !m_pLow) return Refuse("the band has no sections: it was not created with a rate above 0");
  const bool pass = mode == IirBandPass;
  const double highCut = pass ? fmin : fmax;
  const double lowCut = pass ? fmax : fmin;
  // An edge of 0 or less is left out. With a single edge left, its own section does the filtering.
  m_bHasHigh = highCut > 0.0;
  m_bHasLow = lowCut > 0.0;
  const std::string what = std::string(pass ? "band-pass " : "band-stop ") + Number(fmin) + " to " +
                           Number(fmax) + " Hz: ";
  // The order of the edges matters only when both are in use; a band-pass from 5 to 0 Hz is a
  // plain high-pass.
  if (m_bHasHigh && m_bHasLow && !(fmin < fmax)) {
    return Refuse(what + (fmin == fmax ? "the band is empty" : "inverted band (fmin is above fmax)"));
  }
  if (m_bHasHigh && !m_pHigh->SetType(IirHighPass, highCut)) return Refuse(what + m_pHigh->GetError());
  if (m_bHasLow && !m_pLow->SetType(IirLowPass, lowCut)) return Refuse(what + m_pLow->GetError());
  if (m_bHasHigh && m_bHasLow) {
    const double rate = *m_pHigh->GetRatePointer();
    // The lower edge belongs to the high-pass in a band-pass and to the low-pass in a band-stop.
    CIirFiltrInternalDouble* lowerEdge = pass ? m_pHigh : m_pLow;
    CIirFiltrInternalDouble* upperEdge = pass ? m_pLow : m_pHigh;
    const double lower = lowerEdge->GetFrequency(), upper = upperEdge->GetFrequency();
    // Clamping can merge edges that were distinct: at 100 Hz a band from 60 to 70 Hz has both
    // moved to the same upper limit.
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
    // A band design has twice as many poles as its order. At 100 Hz a band from 1 to 20 Hz has
    // edge orders 6 and 12, so order 9 and 18 poles.
    if (!m_band.Init(sections, 2 * order)) return Refuse(what + "the band design is not finite");
    m_bBand = true;
  }
  m_error.clear();
  m_bReady = true;
  return true;
}

bool CIirFiltrBandDouble::Reset() {
  if (!m_bReady) return false;
  // Goes through the whole design again with the requested edges and the current rate.
  return SetBand(m_nMode, m_dMin, m_dMax);
}

bool CIirFiltrBandDouble::Filter(double* data, int count) {
  if (!m_bReady || count < 0) return false;
  if (count == 0) return true;
  if (!data) return false;
  // The combined filter replaces both edge sections, whose own delay lines stay unused in this
  // case.
  if (m_bBand) {
    m_band.Run(data, data, count);
    return true;
  }
  if (m_bHasHigh) return m_pHigh->FilterInPlace(data, count);
  if (m_bHasLow) return m_pLow->FilterInPlace(data, count);
  // No edge was set, so the data pass through unchanged.
  return true;
}

}  // namespace corvane::dsp
