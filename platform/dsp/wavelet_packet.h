// Fast discrete wavelet-packet transform over single-precision signals and
// the background-noise removal built on it: decompose a signal into every
// node of one level, estimate a threshold per node from the coefficients of
// the noise before an event, zero the coefficients at or below it, and
// reconstruct.
//
// The output is exactly as long as the (padded) input. With m_bPeriodic set,
// each node's block is extended by its own tail; without it, by the samples
// that preceded it (the tail of the previous signal through the same object;
// zeros for a new object and after PrepareNext), so consecutive signals form
// one stream.
// Either way Reconstruct inverts exactly the Decompose that preceded it.
// Nodes of the last level are kept in order of frequency.
#pragma once

#include <vector>

namespace corvane::dsp {

// Wavelet type codes: 0 Haar, 1..10 db1..db10, 11..17 sym1..sym7 (symlets of
// order 4..10), 18 coif1, 19..22 coif2..coif5.
using WaveletType = int;

inline constexpr int kWaveletTypeCount = 23;
inline constexpr int kMaxWaveletTaps = 30;
extern const char* const kWaveletNames[kWaveletTypeCount];

// The forward low-pass taps of a wavelet type (nullptr and 0 when invalid).
const double* WaveletTaps(WaveletType type, int* length);

// One node's forward filter pair with its delay line (the samples that
// precede the node's block).
struct WtForwardState {
  std::vector<float> delay;
  // What the delay line added to the first low and high outputs of the last
  // block beyond what the block's own tail would have added (zero when the
  // block was extended periodically). Reconstruct takes it off again, so the
  // block inverts exactly whatever preceded it.
  float boundaryLow[kMaxWaveletTaps / 2] = {};
  float boundaryHigh[kMaxWaveletTaps / 2] = {};
};

// Marks a node pair's inverse filters as set up; the inverse transform
// extends each block periodically and carries nothing between calls.
struct WtInverseState {};

class CCustomFDWT {
 public:
  static constexpr int kInitInvalidType = 1;
  static constexpr int kInitLevelChanged = 2;
  static constexpr int kInitPadded = 4;
  static constexpr int kInitAllocFailed = static_cast<int>(0x80000000u);

  CCustomFDWT();
  CCustomFDWT(const CCustomFDWT&) = delete;
  CCustomFDWT& operator=(const CCustomFDWT&) = delete;
  virtual ~CCustomFDWT() = default;

  virtual void RecreateStates() {}
  virtual void Reallocate() {}
  virtual void ReallocateCoefficients() {}
  virtual void SetInverse(bool inverse) { m_bWantInverse = inverse; }
  // Returns a set of kInit* bits; only a negative result is a failure.
  virtual int Init(int type, int level, bool inverse, int length);

  int GetLevel() const { return m_nLevel; }
  int GetBitLength() const { return m_nBitLength; }
  int GetTapsLength() const { return m_nTapsLength; }
  int GetPaddedLength() const { return m_nPaddedLength; }
  int GetSignalLength() const { return m_nSignalLength; }
  int GetWaveletType() const { return m_nType; }
  int GetNodeLength(int level) const { return level >= 0 && level < 32 ? m_nLengths[level] : 0; }
  bool IsForwardReady() const { return m_bForwardReady; }
  bool IsInverseReady() const { return m_bInverseReady; }
  const float* ForwardLow() const { return m_fFwdLow; }
  const float* ForwardHigh() const { return m_fFwdHigh; }
  const float* InverseLow() const { return m_fInvLow; }
  const float* InverseHigh() const { return m_fInvHigh; }
  const char* GetName(int type) const {
    return type >= 0 && type < m_nNames ? m_names[type] : nullptr;
  }

 protected:
  int m_nNames = kWaveletTypeCount;
  const char* m_names[kWaveletTypeCount];
  int m_nForwardOffset = -1;
  int m_nInverseOffset = 0;
  bool m_bForwardReady = false;
  bool m_bInverseReady = false;
  bool m_bWantInverse = false;
  int m_nLevel = 0;
  int m_nBitLength = 0;
  int m_nMaxLevel = 13;
  int m_nTapsLength = 0;
  int m_nPaddedLength = 0;
  int m_nSignalLength = 0;
  int m_nType = kWaveletTypeCount;
  float m_fFwdLow[kMaxWaveletTaps] = {};
  float m_fFwdHigh[kMaxWaveletTaps] = {};
  float m_fInvLow[kMaxWaveletTaps] = {};
  float m_fInvHigh[kMaxWaveletTaps] = {};
  int m_nLengths[32] = {};
};

class CCustomPacketFDWT : public CCustomFDWT {
 public:
  CCustomPacketFDWT();
  void RecreateStates() override;
  void Reallocate() override;
  int Init(int type, int level, bool inverse, int length) override;

  int GetStateLevels() const { return m_nStateLevels; }
  int GetLastLevelNodes() const { return m_nLastNodes; }

 protected:
  // Length of a forward delay line: taps length + forward offset - 1.
  int DelayLength() const { return m_nTapsLength + m_nForwardOffset - 1; }
  bool AllocateStates();
  void FreeStates();

  int m_nStateLevels = 0;
  int m_nLastNodes = 0;
  int m_nPowers[31] = {};
  std::vector<std::vector<WtForwardState>> m_forward;
  std::vector<std::vector<WtInverseState>> m_inverse;
};

class COncePacketFDWT : public CCustomPacketFDWT {
 public:
  void Reallocate() override;
  void ReallocateCoefficients() override;
  int Init(int type, int level, bool inverse, int length) override;

  bool Decompose(const float* source);
  bool ComputeThresholds(int noiseLength);
  bool ApplyThresholds();
  // Writes the padded length of samples.
  bool Reconstruct(float* destination);
  bool PrepareNext();

  // Node j of level i (0 <= i <= level); level 0's single node is the
  // transform's input and output buffer.
  float* Node(int level, int node);
  const std::vector<float>& Thresholds() const { return m_thresholds; }

  bool m_bPeriodic = false;

 private:
  bool AllocateCoefficients();
  void ForwardNode(int level, int node);
  void InverseNode(const float* low, const float* high, int inLength, const WtForwardState& forward, float* out);

  int m_nCoefLevels = 0;
  std::vector<float> m_thresholds;
  std::vector<std::vector<std::vector<float>>> m_coefficients;
  std::vector<float> m_scratch;
};

}  // namespace corvane::dsp
