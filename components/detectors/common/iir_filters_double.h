// Recursive (IIR) filters over blocks of double-precision samples: the same
// operations, type codes and flow as the single-precision filters of
// iir_filters.h, for detectors that filter with low cut-offs (down to
// rate / 500000), where every step must stay in double.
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

#include "components/detectors/common/iir_filters.h"

namespace corvane::dsp {

class CCustomIirFiltrDouble {
 public:
  CCustomIirFiltrDouble() = default;
  CCustomIirFiltrDouble(const CCustomIirFiltrDouble&) = delete;
  CCustomIirFiltrDouble& operator=(const CCustomIirFiltrDouble&) = delete;
  virtual ~CCustomIirFiltrDouble();

  // Stores the pointer; true when the rate it points to is above 0.
  virtual bool SetRate(double* rate);
  // The base accepts only type 20 (no filter), which designs nothing.
  virtual bool SetType(int type, double frequency);
  virtual bool Filter(const double* source, double* destination, int count);
  virtual bool FilterInPlace(double* data, int count);
  // Designs again with the stored type and frequency (and the rate the
  // pointer now reads), clearing the delay line.
  virtual bool Reset();

  bool IsReady() const { return m_bReady; }
  int GetType() const { return m_nType; }
  double GetFrequency() const { return m_dFrequency; }
  double* GetRatePointer() const { return m_pRate; }
  int GetOrder() const { return m_pState ? m_pState->Order() : 0; }
  // The sections the filter runs (empty when not ready).
  const std::vector<Biquad>& Sections() const;
  // Why the last design was refused; empty after a successful one.
  const std::string& GetError() const { return m_error; }

 protected:
  double Rate() const { return m_pRate ? *m_pRate : 0.0; }
  bool CreateState(const std::vector<Biquad>& sections, int order);
  void FreeState();
  bool Refuse(std::string reason);

  IirSections* m_pState = nullptr;
  bool m_bReady = false;
  int m_nType = 0;
  double m_dFrequency = 0.0;  // effective cut-off, Hz
  double* m_pRate = nullptr;  // not owned
  std::string m_error;
};

// One Butterworth low-pass (13) or high-pass (14) section of adaptive order.
class CIirFiltrInternalDouble : public CCustomIirFiltrDouble {
 public:
  static constexpr int kMaxOrder = 12;
  static constexpr int kMaxTaps = 2 * kMaxOrder + 2;

  bool SetType(int type, double frequency) override;

  // The cut-off actually used for a requested one at the current rate.
  double ClampFrequency(double f) const;
  // The order chosen for a relative cut-off (cut-off / rate).
  static int OrderFor(double relative);

  int Order() const { return m_nOrder; }
  // The transfer function of the design, 2 × order + 2 taps, b0..bN then
  // a0..aN. For inspection only: the filter runs the sections.
  const double* DoubleTaps() const { return m_dTaps; }

 private:
  int m_nOrder = 0;
  double m_dTaps[kMaxTaps] = {};
};

// A band-pass (15) or band-stop (16) filter in double precision.
class CIirFiltrBandDouble {
 public:
  CIirFiltrBandDouble() = default;
  CIirFiltrBandDouble(const CIirFiltrBandDouble&) = delete;
  CIirFiltrBandDouble& operator=(const CIirFiltrBandDouble&) = delete;
  virtual ~CIirFiltrBandDouble();
  // Makes both edge sections on the rate; false (and no sections) when the
  // rate is not above 0.
  virtual bool Create(double* rate);

  // Designs the band: in mode 15 fmin is the high-pass edge and fmax the
  // low-pass edge, in mode 16 the other way round; an edge not above 0 is
  // left out. False (the filter not ready) for another mode, an inverted or
  // empty band, or a design that is refused.
  bool SetBand(int mode, double fmin, double fmax);
  // Filters in place; each call continues the previous one.
  bool Filter(double* data, int count);
  // Designs both sections again (on the rate the pointer now reads) and
  // clears the delay lines; false when the band was not ready.
  bool Reset();

  bool IsReady() const { return m_bReady; }
  int GetMode() const { return m_nMode; }
  bool HasHighPass() const { return m_bHasHigh; }
  bool HasLowPass() const { return m_bHasLow; }
  // The sections hold the effective edges (GetFrequency) and their orders.
  CIirFiltrInternalDouble* HighPass() const { return m_pHigh; }
  CIirFiltrInternalDouble* LowPass() const { return m_pLow; }
  // The band design run when both edges are present (empty otherwise).
  const std::vector<Biquad>& BandSections() const { return m_band.Sections(); }
  int GetBandOrder() const { return m_bBand ? m_band.Order() : 0; }
  const std::string& GetError() const { return m_error; }

 private:
  void DeleteSections();
  bool Refuse(std::string reason);

  int m_nMode = 0;
  double m_dMin = 0.0, m_dMax = 0.0;  // the edges last asked for
  CIirFiltrInternalDouble* m_pHigh = nullptr;
  CIirFiltrInternalDouble* m_pLow = nullptr;
  IirSections m_band;
  bool m_bBand = false;
  bool m_bHasHigh = false;
  bool m_bHasLow = false;
  bool m_bReady = false;
  std::string m_error;
};

}  // namespace corvane::dsp
