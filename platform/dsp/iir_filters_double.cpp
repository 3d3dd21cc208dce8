#include "platform/dsp/iir_filters_double.h"

#include <algorithm>

// The flow of the double-precision filters is that of the single-precision
// ones (iir_filters.cpp, where their templates are made for both); what is
// their own is the cut-off clamp and the choice of order.

namespace corvane::dsp {

// ------------------------------------------------- CIirFiltrInternalDouble

double CIirFiltrInternalDouble::ClampFrequency(double f) const {
  if (!(f > 0.0)) return 0.0;
  const double rate = Rate();
  const double lo = std::max(rate / 500000.0, 0.03333333333333333 / rate);
  if (f < lo) return lo;
  const double hi = rate / 2.0 - lo;
  if (f > hi) return hi;
  return f;
}

int CIirFiltrInternalDouble::OrderFor(double relative) {
  const double r = relative > 0.25 ? 0.5 - relative : relative;
  if (r > 0.1) return 12;
  if (r > 0.05) return 10;
  if (r > 0.02) return 8;
  if (r > 0.005) return 6;
  if (r > 0.0001) return 4;
  return 2;
}

// ----------------------------------------------------- CIirFiltrBandDouble

bool CIirFiltrBandDouble::Reset() {
  if (!IsReady()) return false;
  return SetBand(GetMode(), m_min, m_max);
}

}  // namespace corvane::dsp
