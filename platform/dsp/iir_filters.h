// Recursive (IIR) filters run over blocks of single-precision samples. The
// flow is one template over the sample type (IirFilter, IirButterworthSection,
// IirBandFilter); iir_filters_double.h gives the double-precision filters.
//
// A filter keeps its delay line between calls, so consecutive blocks are
// filtered as one continuous signal. None of the filters owns the sampling
// rate: each holds a pointer to a float kept by its owner and reads it at
// every design, so an owner changes the rate of all its filters at once.
//
// Every filter is designed in double precision and runs as a cascade of
// second-order sections in double precision (transposed direct form II);
// only the samples going in and out are floats. A Butterworth design whose
// poles are not strictly inside the unit circle is refused and never run; the
// filter then says why in GetError(). A block that leaves the delay line
// non-finite (a NaN or an infinite sample) clears it, so one bad block cannot
// spoil the blocks that follow it.
#pragma once

#include <string>
#include <vector>

namespace corvane::dsp {

// Filter type codes.
enum IirFilterType : int {
  IirPass = 0,
  IirDerivative = 2,
  IirSecondDerivative = 3,
  IirIntegral = 4,
  IirIntegralGToMmPerS = 5,
  IirIntegral1000 = 6,
  IirLowPass = 13,
  IirHighPass = 14,
  IirBandPass = 15,
  IirBandStop = 16,
  IirNone = 20,
};

// One second-order section, a0 = 1:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// A first-order section has b2 = a2 = 0.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Whether both poles of the section lie strictly inside the unit circle.
bool IsStable(const Biquad& section);

// The delay lines of a cascade of second-order sections.
class IirSections {
 public:
  // order: the order of the whole cascade (what GetOrder reports). False
  // when there is no section or a coefficient is not finite.
  bool Init(const std::vector<Biquad>& sections, int order);
  void Clear();
  int Order() const { return order_; }
  const std::vector<Biquad>& Sections() const { return sections_; }
  void Run(const float* source, float* destination, int count);
  void Run(const double* source, double* destination, int count);

 private:
  template <class T>
  void RunAny(const T* source, T* destination, int count);

  int order_ = 0;
  std::vector<Biquad> sections_;
  std::vector<double> z_;  // two per section
};

// Bilinear Butterworth low-pass or high-pass of the given order (1..12) at a
// relative cut-off (cut-off / sampling rate) inside (0, 0.5), as second-order
// sections with unit gain at DC (low-pass) or at the Nyquist frequency
// (high-pass). False, with the reason in *error, when an argument is out of
// range or a pole does not lie inside the unit circle.
bool DesignButterworth(bool highPass, double relative, int order, std::vector<Biquad>* sections,
                       std::string* error);

// Bilinear Butterworth band-pass or band-stop from the analogue band
// prototype of the given order (1..12; the filter has twice that order), with
// relative edges 0 < low < high < 0.5. The band-pass has unit gain at its
// centre, the band-stop at DC and at the Nyquist frequency and a zero at its
// centre. False, with the reason in *error, for an inverted or empty band, an
// edge at or beyond 0 or the Nyquist frequency, or a pole not inside the unit
// circle.
bool DesignButterworthBand(bool stop, double low, double high, int order, std::vector<Biquad>* sections,
                           std::string* error);

// The transfer function of a cascade, b0..bN followed by a0..aN (a0 = 1),
// N = order. taps must hold 2 × order + 2 doubles.
void SectionsToTaps(const std::vector<Biquad>& sections, int order, double* taps);

// The flow every filter below shares over its samples (T: float or double):
// the rate read through the owner's pointer at every design, a design into
// second-order sections, and their delay line kept from block to block.
template <class T>
class IirFilter {
 public:
  IirFilter() = default;
  IirFilter(const IirFilter&) = delete;
  IirFilter& operator=(const IirFilter&) = delete;
  virtual ~IirFilter();

  // Stores the pointer; true when the rate it points to is above 0.
  virtual bool SetRate(T* rate);
  // The base accepts only type 20 (no filter), which designs nothing.
  virtual bool SetType(int type, T frequency);
  virtual bool Filter(const T* source, T* destination, int count);
  virtual bool FilterInPlace(T* data, int count);
  // Designs again with the stored type and frequency (and the rate the
  // pointer now reads), clearing the delay line.
  virtual bool Reset();

  bool IsReady() const { return m_bReady; }
  int GetType() const { return m_nType; }
  T GetFrequency() const { return m_frequency; }
  T* GetRatePointer() const { return m_pRate; }
  int GetOrder() const { return m_pState ? m_pState->Order() : 0; }
  // The sections the filter runs (empty when not ready).
  const std::vector<Biquad>& Sections() const;
  // Why the last design was refused; empty after a successful one.
  const std::string& GetError() const { return m_error; }

 protected:
  T Rate() const { return m_pRate ? *m_pRate : T(0); }
  // Frees the old state and creates one from the sections; sets the ready flag.
  bool CreateState(const std::vector<Biquad>& sections, int order);
  void FreeState();
  // Makes the filter not ready with the reason; returns false.
  bool Refuse(std::string reason);

  IirSections* m_pState = nullptr;
  bool m_bReady = false;
  int m_nType = 0;
  T m_frequency = 0;     // effective cut-off, Hz
  T* m_pRate = nullptr;  // not owned
  std::string m_error;
};

extern template class IirFilter<float>;
extern template class IirFilter<double>;

class CCustomIirFiltr : public IirFilter<float> {
 public:
  // The names the array blocks use for the same operations.
  bool SetFrequency(float* rate) { return SetRate(rate); }
  bool Setup(int type, float frequency) { return SetType(type, frequency); }
  bool Reinit() { return Reset(); }
};

// One Butterworth low-pass (13) or high-pass (14) section over the samples of
// Base (T). Section says which cut-off it keeps for a requested one at the
// current rate (ClampFrequency) and which order it chooses for a relative
// cut-off (OrderFor); MaxTaps is room for the taps of its highest order.
template <class Section, class Base, class T, int MaxTaps>
class IirButterworthSection : public Base {
 public:
  static constexpr int kMaxTaps = MaxTaps;

  // A rate not above 0 refuses the design and leaves the cut-off at 0.
  bool SetType(int type, T frequency) override;

  int Order() const { return m_nOrder; }
  // The transfer function of the design, 2 × order + 2 taps, b0..bN then
  // a0..aN. For inspection only: the filter runs the sections.
  const double* DoubleTaps() const { return m_dTaps; }

 private:
  int m_nOrder = 0;
  double m_dTaps[MaxTaps] = {};
};

// One Butterworth low-pass (13) or high-pass (14) section whose order adapts
// to the relative cut-off (up to 10).
class CIirFiltrInternal : public IirButterworthSection<CIirFiltrInternal, CCustomIirFiltr, float, 22> {
 public:
  // The cut-off actually used for a requested one at the current rate.
  float ClampFrequency(float f) const;
  // The order chosen for a relative cut-off (cut-off / rate).
  int OrderFor(float relative) const;

  void SetAdaptiveOrder(bool adaptive) { m_bAdaptiveOrder = adaptive; }
  bool IsAdaptiveOrder() const { return m_bAdaptiveOrder; }

 private:
  bool m_bAdaptiveOrder = true;
};

// Fixed low-order filters: pass-through, derivatives and integrals.
class CIirFiltrSimple : public CCustomIirFiltr {
 public:
  bool SetType(int type, float frequency) override;
  // b0..bN then a0..aN of the current type (N = GetOrder()).
  const double* Taps() const { return m_dTaps; }

 private:
  double m_dTaps[6] = {};
};

// A band-pass (15) or band-stop (16) filter over Section's samples (T). With
// both edges it runs one Butterworth band design whose order is the sum of
// the orders the two sections choose for the edges (each edge keeps its
// section's cut-off clamp; a band-stop made of a high-pass and a low-pass
// summed would not notch). With one edge only, that section alone runs: the
// high-pass at fmin for a band-pass, at fmax for a band-stop; the low-pass at
// fmax for a band-pass, at fmin for a band-stop. With no edge the data pass
// unchanged.
template <class Section, class T>
class IirBandFilter {
 public:
  IirBandFilter() = default;
  IirBandFilter(const IirBandFilter&) = delete;
  IirBandFilter& operator=(const IirBandFilter&) = delete;
  virtual ~IirBandFilter();
  // Makes both edge sections on the rate; false (and no sections) when the
  // rate is not above 0.
  virtual bool Create(T* rate);

  // Designs the band: in mode 15 fmin is the high-pass edge and fmax the
  // low-pass edge, in mode 16 the other way round; an edge not above 0 is
  // left out. False (the filter not ready) for another mode, an inverted or
  // empty band, or a design that is refused.
  bool SetBand(int mode, T fmin, T fmax);
  // Filters in place; each call continues the previous one.
  bool Filter(T* data, int count);

  bool IsReady() const { return m_bReady; }
  int GetMode() const { return m_nMode; }
  bool HasHighPass() const { return m_bHasHigh; }
  bool HasLowPass() const { return m_bHasLow; }
  // The sections hold the effective edges (GetFrequency) and their orders.
  Section* HighPass() const { return m_pHigh; }
  Section* LowPass() const { return m_pLow; }
  // The band design run when both edges are present (empty otherwise).
  const std::vector<Biquad>& BandSections() const { return m_band.Sections(); }
  int GetBandOrder() const { return m_bBand ? m_band.Order() : 0; }
  // Why the last SetBand was refused; empty after a successful one.
  const std::string& GetError() const { return m_error; }

 protected:
  T m_min = 0, m_max = 0;  // the edges last asked for

 private:
  void DeleteSections();
  bool Refuse(std::string reason);

  int m_nMode = 0;
  Section* m_pHigh = nullptr;
  Section* m_pLow = nullptr;
  IirSections m_band;
  bool m_bBand = false;  // both edges: m_band runs
  bool m_bHasHigh = false;
  bool m_bHasLow = false;
  bool m_bReady = false;
  std::string m_error;
};

class CIirFiltrBand : public IirBandFilter<CIirFiltrInternal, float> {};

}  // namespace corvane::dsp
