// Recursive (IIR) filters run over blocks of single-precision samples.
//
// A filter keeps its delay line between calls, so consecutive blocks are
// filtered as one continuous signal. None of the filters owns the sampling
// rate: each holds a pointer to a float kept by its owner and reads it at
// every design, so an owner changes the rate of all its filters at once.
//
// Filtering runs the taps b0..bN, a0..aN in transposed direct form II with a
// double-precision delay line. A block that leaves the delay line non-finite
// (a NaN or an infinite sample) clears it, so one bad block cannot spoil the
// blocks that follow it.
#pragma once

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

// The delay line and the single-precision taps of one direct-form filter.
class IirState {
 public:
  // taps: b0..bN followed by a0..aN. False when a0 is 0 or a tap is not finite.
  bool Init(const float* taps, int order);
  void Clear();
  int Order() const { return order_; }
  void Run(const float* source, float* destination, int count);

 private:
  int order_ = 0;
  std::vector<double> b_, a_, z_;
};

class CCustomIirFiltr {
 public:
  CCustomIirFiltr() = default;
  CCustomIirFiltr(const CCustomIirFiltr&) = delete;
  CCustomIirFiltr& operator=(const CCustomIirFiltr&) = delete;
  virtual ~CCustomIirFiltr();

  // Stores the pointer; true when the rate it points to is above 0.
  virtual bool SetRate(float* rate);
  // The base accepts only type 20 (no filter), which designs nothing.
  virtual bool SetType(int type, float frequency);
  virtual bool Filter(const float* source, float* destination, int count);
  virtual bool FilterInPlace(float* data, int count);
  // Designs again with the stored type and frequency, clearing the delay line.
  virtual bool Reset();

  bool IsReady() const { return m_bReady; }
  int GetType() const { return m_nType; }
  float GetFrequency() const { return m_fFrequency; }
  float* GetRatePointer() const { return m_pRate; }
  int GetOrder() const { return m_pState ? m_pState->Order() : 0; }

 protected:
  float Rate() const { return m_pRate ? *m_pRate : 0.0f; }
  // Frees the old state and creates one from the taps; sets the ready flag.
  bool CreateState(const float* taps, int order);
  void FreeState();

  IirState* m_pState = nullptr;
  bool m_bReady = false;
  int m_nType = 0;
  float m_fFrequency = 0.0f;  // effective cut-off, Hz
  float* m_pRate = nullptr;   // not owned
};

// One Butterworth low-pass (13) or high-pass (14) section whose order adapts
// to the relative cut-off.
class CIirFiltrInternal : public CCustomIirFiltr {
 public:
  static constexpr int kMaxTaps = 22;

  bool SetType(int type, float frequency) override;

  // The cut-off actually used for a requested one at the current rate.
  float ClampFrequency(float f) const;
  // The order chosen for a relative cut-off (cut-off / rate).
  int OrderFor(float relative) const;

  void SetAdaptiveOrder(bool adaptive) { m_bAdaptiveOrder = adaptive; }
  bool IsAdaptiveOrder() const { return m_bAdaptiveOrder; }
  int Order() const { return m_nOrder; }
  // 2 × order + 2 taps each, b0..bN then a0..aN.
  const double* DoubleTaps() const { return m_dTaps; }
  const float* FloatTaps() const { return m_fTaps; }

 private:
  int m_nOrder = 0;
  bool m_bAdaptiveOrder = true;
  float m_fTaps[kMaxTaps] = {};
  double m_dTaps[kMaxTaps] = {};
};

// Fixed low-order filters: pass-through, derivatives and integrals.
class CIirFiltrSimple : public CCustomIirFiltr {
 public:
  bool SetType(int type, float frequency) override;
  const float* Taps() const { return m_fTaps; }

 private:
  float m_fTaps[6] = {};
};

// A high-pass and a low-pass section: in series for band-pass (15), in
// parallel and summed for band-stop (16).
class CIirFiltrBand {
 public:
  CIirFiltrBand() = default;
  CIirFiltrBand(const CIirFiltrBand&) = delete;
  CIirFiltrBand& operator=(const CIirFiltrBand&) = delete;
  virtual ~CIirFiltrBand();
  virtual bool Create(float* rate);

  bool SetBand(int mode, float fmin, float fmax);
  bool Filter(float* data, int count);

  bool IsReady() const { return m_bReady; }
  int GetMode() const { return m_nMode; }
  bool HasHighPass() const { return m_bHasHigh; }
  bool HasLowPass() const { return m_bHasLow; }
  CIirFiltrInternal* HighPass() const { return m_pHigh; }
  CIirFiltrInternal* LowPass() const { return m_pLow; }

 private:
  void DeleteSections();

  int m_nMode = 0;
  float* m_pScratch = nullptr;
  int m_nScratch = 0;
  CIirFiltrInternal* m_pHigh = nullptr;
  CIirFiltrInternal* m_pLow = nullptr;
  bool m_bHasHigh = false;
  bool m_bHasLow = false;
  bool m_bReady = false;
};

// Bilinear Butterworth design: relative cut-off in (0, 0.5) of the sampling
// rate, order 1..10. Writes 2 × order + 2 taps (b0..bN, a0..aN, a0 = 1).
// False on arguments outside those ranges.
bool DesignButterworth(bool highPass, double relative, int order, double* taps);

}  // namespace corvane::dsp
