// Recursive (IIR) filters over blocks of double-precision samples: the same
// operations, type codes and flow (the same templates) as the single-precision
// filters of iir_filters.h, for detectors that filter with low cut-offs (down
// to rate / 500000), where every step must stay in double.
//
// The differences from the single-precision classes:
//   - the rate is a double the owner keeps (a pointer to it, read at every
//     design); samples, cut-offs and the delay lines are doubles;
//   - a section has room for order 12 and always chooses its order from the
//     relative cut-off r = f / rate, folded to 0.5 - r above 0.25:
//       r > 0.1 → 12,  r > 0.05 → 10,  r > 0.02 → 8,  r > 0.005 → 6,
//       r > 0.0001 → 4, otherwise 2;
//   - ClampFrequency keeps a cut-off inside [lo, rate / 2 - lo] with
//     lo = max(rate / 500000, 0.0333… / rate).
//
// As in the single-precision band filter, a band with both edges runs one
// Butterworth band design whose order is that of the two edge sections
// together (a band-stop made of a high-pass and a low-pass summed does not
// notch); with one edge that section runs alone, with none the data pass.
//
//     double rate = 100.0;
//     CIirFiltrBandDouble band;
//     band.Create(&rate);
//     band.SetBand(IirBandPass, 0.5, 10.0);
//     band.Filter(block, 50);   // each block continues the previous one
#pragma once

#include <string>
#include <vector>

#include "platform/dsp/iir_filters.h"

namespace corvane::dsp {

class CCustomIirFiltrDouble : public IirFilter<double> {};

// One Butterworth low-pass (13) or high-pass (14) section of adaptive order.
class CIirFiltrInternalDouble
    : public IirButterworthSection<CIirFiltrInternalDouble, CCustomIirFiltrDouble, double, 26> {
 public:
  static constexpr int kMaxOrder = 12;
  static_assert(kMaxTaps == 2 * kMaxOrder + 2);

  // The cut-off actually used for a requested one at the current rate.
  double ClampFrequency(double f) const;
  // The order chosen for a relative cut-off (cut-off / rate).
  static int OrderFor(double relative);
};

// A band-pass (15) or band-stop (16) filter in double precision.
class CIirFiltrBandDouble : public IirBandFilter<CIirFiltrInternalDouble, double> {
 public:
  // Designs both sections again (on the rate the pointer now reads) and
  // clears the delay lines; false when the band was not ready.
  bool Reset();
};

}  // namespace corvane::dsp
