/*
 * Splits a signal into a full binary tree of frequency bands and puts it together again, with
 * optional noise removal in between. CCustomFDWT picks the filters, the level and the padded
 * length; CCustomPacketFDWT adds a state with a delay line for each node that is split;
 * COncePacketFDWT holds the coefficients and does the filtering. Decompose fills the tree from the
 * top, ComputeThresholds and ApplyThresholds work on the last level, and Reconstruct goes back up.
 * The forward pass also stores boundary terms that the inverse needs, so the two must run on the
 * same object.
 */
#include "platform/dsp/wavelet_packet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace corvane::dsp {

// Indexed by wavelet type, in the same order as kTaps. A change to one table needs the same change
// to the other.
const char* const kWaveletNames[kWaveletTypeCount] = {
    "Haar", "db1",  "db2",  "db3",  "db4",  "db5",   "db6",   "db7",   "db8",   "db9",   "db10",  "sym1",
    "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "coif1", "coif2", "coif3", "coif4", "coif5"};

namespace {

// One filter, with room for the longest one. Only the first length entries count.
struct TapsRow {
  int length;
  double taps[kMaxWaveletTaps];
};

// Forward low-pass filters. Daubechies and coiflets in the order of the usual
// decomposition low-pass tables (largest taps at the end); symlets in the
// order of the usual reconstruction low-pass tables.
const TapsRow kTaps[kWaveletTypeCount] = {
#include "platform/dsp/wavelet_taps.inc"
};

}  // namespace

// Returns null and length 0 for a type outside the table. The length pointer may be null if the
// caller does not need it.
const double* WaveletTaps(WaveletType type, int* length) {
  if (type < 0 || type >= kWaveletTypeCount) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = kTaps[type].length;
  return kTaps[type].taps;
}

// ------------------------------------------------------------- CCustomFDWT

CCustomFDWT::CCustomFDWT() {
  for (int i = 0; i < kWaveletTypeCount; ++i) m_names[i] = kWaveletNames[i];
}

// Sets filters, level and lengths and reports as flags what it had to change: a bad type becomes
// 0, the level is brought into range and the length is rounded up. It allocates nothing; the
// derived classes do that from the values left here.
int CCustomFDWT::Init(int type, int level, bool inverse, int length) {
  int result = 0;
  m_bWantInverse = inverse;
  int L = 0;
  if (!WaveletTaps(type, &L)) {
    type = 0;
    result |= kInitInvalidType;
  }
  m_nType = type;
  // Looked up again because a bad type has left L at 0 and was replaced by type 0.
  const double* h = WaveletTaps(type, &L);
  m_nTapsLength = L;
  std::fill(std::begin(m_fFwdLow), std::end(m_fFwdLow), 0.0f);
  std::fill(std::begin(m_fFwdHigh), std::end(m_fFwdHigh), 0.0f);
  std::fill(std::begin(m_fInvLow), std::end(m_fInvLow), 0.0f);
  std::fill(std::begin(m_fInvHigh), std::end(m_fInvHigh), 0.0f);
  // Haar averages on the way down and adds on the way up. The pair 3, 5 gives low 4 and high -1,
  // and the inverse gives 4 - 1 = 3 and 4 + 1 = 5. The general rule below would use one scale for
  // both directions.
  if (type == 0) {
    const float fl[] = {0.5f, 0.5f}, fh[] = {-0.5f, 0.5f}, il[] = {1.0f, 1.0f}, ih[] = {1.0f, -1.0f};
    std::memcpy(m_fFwdLow, fl, sizeof fl);
    std::memcpy(m_fFwdHigh, fh, sizeof fh);
    std::memcpy(m_fInvLow, il, sizeof il);
    std::memcpy(m_fInvHigh, ih, sizeof ih);
  } else {
    for (int i = 0; i < L; ++i) {
      m_fFwdLow[i] = static_cast<float>(h[i]);
      // The high-pass is the low-pass reversed with alternating signs. Four taps h0, h1, h2, h3
      // give -h3, h2, -h1, h0.
      m_fFwdHigh[L - 1 - i] = static_cast<float>((i & 1) ? -h[i] : h[i]);
    }
    for (int i = 0; i < L; ++i) {
      // For an orthogonal bank the inverse filters are the forward ones reversed in time.
      m_fInvLow[i] = m_fFwdLow[L - 1 - i];
      m_fInvHigh[i] = m_fFwdHigh[L - 1 - i];
    }
  }

  int used = std::clamp(level, 1, m_nMaxLevel);
  std::fill(std::begin(m_nLengths), std::end(m_nLengths), 0);
  if (length < 0) {
    // No signal yet.
    m_nSignalLength = -1;
    m_nPaddedLength = 0;
    m_nBitLength = m_nMaxLevel;
  } else {
    m_nSignalLength = length;
    // Rounds the length up to a multiple of 2 to the power lvl, so that each level can halve it
    // exactly. 1000 at level 4 gives 1015 / 16 = 63 blocks, or 1008. The sum is formed in 64 bits
    // because length may be close to the largest int.
    auto padTo = [length](int lvl) {
      const std::int64_t block = std::int64_t{1} << lvl;
      return (std::int64_t{length} + block - 1) / block * block;
    };
    std::int64_t padded = padTo(used);
    // Counts binary digits: 0 for 0, 10 for 1008, 14 for 8192.
    auto bits = [](std::int64_t v) {
      int n = 0;
      while (v > 0) {
        ++n;
        v >>= 1;
      }
      return n;
    };
    m_nBitLength = bits(padded);
    // A positive length is padded to at least 2 to the power used, which has used + 1 digits. So
    // this applies to length 0 alone, where the level becomes 0.
    if (used > m_nBitLength) {
      used = m_nBitLength;
      padded = padTo(used);
    }
    // This return comes before m_nLengths is filled, so the lengths stay 0. The signal length of
    // -1 makes Decompose refuse.
    if (padded > (std::int64_t{1} << 30)) {
      // Far beyond any signal this transform serves; refuse rather than overflow.
      m_nLevel = used;
      m_nPaddedLength = 0;
      m_nSignalLength = -1;
      m_bForwardReady = false;
      m_bInverseReady = false;
      return result | kInitAllocFailed;
    }
    m_nPaddedLength = static_cast<int>(padded);
    for (int i = 0; i <= used; ++i) m_nLengths[i] = m_nPaddedLength >> i;
    if (m_nPaddedLength != length) result |= kInitPadded;
  }
  // Compared with the level asked for, so both the clamp and the cut for an empty signal are
  // reported.
  if (used != level) result |= kInitLevelChanged;
  m_nLevel = used;
  return result;
}

// ------------------------------------------------------- CCustomPacketFDWT

CCustomPacketFDWT::CCustomPacketFDWT() {
  // Powers of two up to 2 to the 30th, the largest that fits a 32-bit int.
  for (int i = 0; i < 31; ++i) m_nPowers[i] = 1 << i;
}

void CCustomPacketFDWT::FreeStates() {
  m_forward.clear();
  m_inverse.clear();
  m_nStateLevels = 0;
  m_bForwardReady = false;
  m_bInverseReady = false;
}

// Builds one state for each node that is split. The last level is not split, so level 3 needs 1 +
// 2 + 4 = 7 states. Delay lines start at zero. If memory runs out everything is freed and both
// ready flags are false, so no half-built tree remains.
bool CCustomPacketFDWT::AllocateStates() {
  FreeStates();
  try {
    const size_t delay = static_cast<size_t>(std::max(0, DelayLength()));
    m_forward.resize(static_cast<size_t>(m_nLevel));
    for (int i = 0; i < m_nLevel; ++i) {
      m_forward[i].resize(static_cast<size_t>(m_nPowers[i]));
      for (auto& state : m_forward[i]) state.delay.assign(delay, 0.0f);
    }
    m_bForwardReady = true;
    if (m_bWantInverse) {
      m_inverse.resize(static_cast<size_t>(m_nLevel));
      for (int i = 0; i < m_nLevel; ++i) m_inverse[i].resize(static_cast<size_t>(m_nPowers[i]));
      m_bInverseReady = true;
    }
    m_nStateLevels = m_nLevel;
    return true;
  } catch (const std::bad_alloc&) {
    FreeStates();
    return false;
  }
}

// Gives no result of its own. Callers read the ready flags, as PrepareNext does.
void CCustomPacketFDWT::RecreateStates() { AllocateStates(); }

void CCustomPacketFDWT::Reallocate() {
  m_nLastNodes = m_nPowers[m_nLevel];
  AllocateStates();
}

// States that still fit are kept together with the samples in their delay lines. A second Init
// with the same level and taps is therefore no reset; PrepareNext is.
int CCustomPacketFDWT::Init(int type, int level, bool inverse, int length) {
  int result = CCustomFDWT::Init(type, level, inverse, length);
  if (result < 0) return result;
  m_nLastNodes = m_nPowers[m_nLevel];
  // Existing states are kept only when they fit this level and these taps.
  const bool fit = m_bForwardReady && m_nStateLevels == m_nLevel &&
                   (m_forward.empty() || m_forward[0][0].delay.size() ==
                                             static_cast<size_t>(std::max(0, DelayLength()))) &&
                   (!m_bWantInverse || m_bInverseReady);
  // A negative result from the base class has returned above, so the level and powers used here
  // are valid.
  if (!fit && !AllocateStates()) result |= kInitAllocFailed;
  return result;
}

// --------------------------------------------------------- COncePacketFDWT

bool COncePacketFDWT::AllocateCoefficients() {
  m_coefficients.clear();
  // Stays 0 until the whole tree exists. The public operations compare it with m_nLevel + 1 and
  // refuse when it does not match.
  m_nCoefLevels = 0;
  try {
    m_coefficients.resize(static_cast<size_t>(m_nLevel) + 1);
    for (int i = 0; i <= m_nLevel; ++i) {
      m_coefficients[i].resize(static_cast<size_t>(m_nPowers[i]));
      for (auto& node : m_coefficients[i]) node.assign(static_cast<size_t>(m_nLengths[i]), 0.0f);
    }
    // One buffer serves both directions. ForwardNode puts the delay line and the block in it,
    // InverseNode the block plus L - 2 samples, so the margin beyond the longest node must cover
    // the longest filter.
    m_scratch.assign(static_cast<size_t>(m_nPaddedLength) + 2 * kMaxWaveletTaps, 0.0f);
    m_nCoefLevels = m_nLevel + 1;
    return true;
  } catch (const std::bad_alloc&) {
    m_coefficients.clear();
    m_scratch.clear();
    return false;
  }
}

void COncePacketFDWT::ReallocateCoefficients() { AllocateCoefficients(); }

void COncePacketFDWT::Reallocate() {
  CCustomPacketFDWT::Reallocate();
  AllocateCoefficients();
}

int COncePacketFDWT::Init(int type, int level, bool inverse, int length) {
  int result = CCustomPacketFDWT::Init(type, level, inverse, length);
  if (result < 0) return result;
  if (!AllocateCoefficients()) result |= kInitAllocFailed;
  // Old thresholds belong to the former signal and wavelet. An empty list makes ApplyThresholds
  // refuse until new ones are computed.
  m_thresholds.clear();
  return result;
}

// Returns null outside the tree. The pointer goes stale when the coefficients are allocated again,
// as Init does.
float* COncePacketFDWT::Node(int level, int node) {
  if (level < 0 || level >= m_nCoefLevels || node < 0 || node >= m_nPowers[level]) return nullptr;
  return m_coefficients[level][node].data();
}

// Filters one node and keeps each second output, giving two children of half the length. It puts
// the delay line in front of the block, records how the result differs from that of a periodic
// extension, and leaves the end of the block in the delay line for the next signal.
void COncePacketFDWT::ForwardNode(int level, int node) {
  const int L = m_nTapsLength;
  const int D = std::max(0, DelayLength());
  const int len = m_nLengths[level];
  const int outLen = m_nLengths[level + 1];
  const float* in = m_coefficients[level][node].data();
  WtForwardState& state = m_forward[level][node];
  std::vector<float>& delay = state.delay;
  float* ext = m_scratch.data();
  // The block's own tail, the samples a periodic extension puts before it. A
  // node shorter than the delay line wraps around more than once.
  float wrap[kMaxWaveletTaps] = {};
  if (len > 0) {
    // The double remainder keeps the index positive. With len 4 and D 6, t = 0 gives -2, which
    // becomes 2, so wrap holds in[2], in[3] and then in[0] to in[3].
    for (int t = 0; t < D; ++t) wrap[t] = in[((len - D + t) % len + len) % len];
  }
  // With periodic extension the delay line equals wrap, so for finite samples the boundary terms
  // below come out as 0.
  if (m_bPeriodic) std::copy(wrap, wrap + D, delay.begin());
  float lowRev[kMaxWaveletTaps], highRev[kMaxWaveletTaps];
  for (int j = 0; j < L; ++j) {
    // Reversed taps turn the convolution into a plain forward sum over the samples.
    lowRev[j] = m_fFwdLow[L - 1 - j];
    highRev[j] = m_fFwdHigh[L - 1 - j];
  }
  // Output n reads ext[2n .. 2n + L - 1]; the first D / 2 outputs reach into
  // the delay line. Keep what it added beyond the periodic extension.
  const int edge = std::min(D / 2, outLen);
  // Runs over the whole array and not just to edge, so terms of an earlier signal are overwritten
  // with 0.
  for (int n = 0; n < kMaxWaveletTaps / 2; ++n) {
    float lo = 0.0f, hi = 0.0f;
    if (n < edge) {
      // Stops at D because from there on both extensions read the same block samples and the
      // difference is 0.
      for (int j = 0; 2 * n + j < D; ++j) {
        const float difference = delay[2 * n + j] - wrap[2 * n + j];
        lo += lowRev[j] * difference;
        hi += highRev[j] * difference;
      }
    }
    state.boundaryLow[n] = lo;
    state.boundaryHigh[n] = hi;
  }
  // This copy must come before the delay line is overwritten at the end. Old delay and block lie
  // side by side, so the last D samples of the pair are right even when the block is shorter than
  // the delay line.
  std::copy(delay.begin(), delay.end(), ext);
  std::copy(in, in + len, ext + D);
  // Child order keeps the nodes of every level in order of frequency.
  const bool even = (node & 1) == 0;
  // Keeping every second sample of a high-pass output reverses its frequency order. Odd nodes
  // therefore swap their children: for node 1 the low part goes to node 3 and the high part to
  // node 2.
  float* low = m_coefficients[level + 1][even ? 2 * node : 2 * node + 1].data();
  float* high = m_coefficients[level + 1][even ? 2 * node + 1 : 2 * node].data();
  for (int n = 0; n < outLen; ++n) {
    const float* x = ext + 2 * n;
    float lo = 0.0f, hi = 0.0f;
    for (int j = 0; j < L; ++j) {
      lo += lowRev[j] * x[j];
      hi += highRev[j] * x[j];
    }
    low[n] = lo;
    high[n] = hi;
  }
  // The stream's last samples precede the next block of this node.
  std::copy(ext + len, ext + len + D, delay.begin());
}

// Undoes ForwardNode for one pair of children. Each coefficient adds its scaled filters at step 2
// into the scratch buffer, and the part outside the block is folded back. The output is written
// after both inputs have been read.
void COncePacketFDWT::InverseNode(const float* low, const float* high, int inLength, const WtForwardState& forward,
                                  float* out) {
  const int L = m_nTapsLength;
  const int N = 2 * inLength;
  const int span = N + L - 2;
  const int edge = std::min(inLength, std::max(0, DelayLength()) / 2);
  float* t = m_scratch.data();
  std::fill(t, t + span, 0.0f);
  for (int n = 0; n < inLength; ++n) {
    float a = low[n], b = high[n];
    if (n < edge) {
      // Taking off the boundary terms leaves the coefficients of a purely periodic transform. The
      // fold below is exact for that one alone.
      a -= forward.boundaryLow[n];
      b -= forward.boundaryHigh[n];
    }
    float* y = t + 2 * n;
    for (int j = 0; j < L; ++j) y[j] += m_fInvLow[j] * a + m_fInvHigh[j] * b;
  }
  // Fold the periodic extension back onto the block.
  const int shift = L - 2;
  // Entry idx of the buffer belongs to output idx - shift, taken modulo N. With N = 8 and 4 taps
  // the shift is 2: entries 2 to 9 become outputs 0 to 7, and entries 0 and 1 are added to outputs
  // 6 and 7.
  if (N >= shift) {
    std::copy(t + shift, t + shift + N, out);
    for (int idx = 0; idx < shift; ++idx) out[N - shift + idx] += t[idx];
    for (int idx = shift + N; idx < span; ++idx) out[idx - shift - N] += t[idx];
  } else {
    std::fill(out, out + N, 0.0f);
    // A block shorter than the shift is wrapped around more than once. With N = 2 and 8 taps, four
    // buffer entries add up in each output.
    for (int idx = 0; idx < span; ++idx) out[((idx - shift) % N + N) % N] += t[idx];
  }
}

// Copies the signal to level 0, fills the rest with zeros and splits level by level, as each node
// needs its parent finished. The source may be null when the signal is empty. Thresholds from an
// earlier call are left as they are.
bool COncePacketFDWT::Decompose(const float* source) {
  if (!m_bForwardReady || m_nSignalLength < 0 || m_nCoefLevels != m_nLevel + 1) return false;
  if (m_nSignalLength > 0 && !source) return false;
  float* base = m_coefficients[0][0].data();
  std::copy(source, source + m_nSignalLength, base);
  std::fill(base + m_nSignalLength, base + m_nPaddedLength, 0.0f);
  for (int i = 0; i < m_nLevel; ++i) {
    for (int j = 0; j < m_nPowers[i]; ++j) ForwardNode(i, j);
  }
  return true;
}

// Takes the first noiseLength samples as pure noise and derives one threshold for each node of the
// last level. A refusal of the length still leaves a full list of zeros, with which
// ApplyThresholds keeps each nonzero number.
bool COncePacketFDWT::ComputeThresholds(int noiseLength) {
  if (m_nCoefLevels != m_nLevel + 1) return false;
  try {
    m_thresholds.assign(static_cast<size_t>(m_nPowers[m_nLevel]), 0.0f);
  } catch (const std::bad_alloc&) {
    m_thresholds.clear();
    return false;
  }
  if (noiseLength <= 0) return false;
  const int n = noiseLength >> m_nLevel;
  // The noise part must give at least one coefficient for each node but not the whole node.
  if (n < 1 || n >= m_nLengths[m_nLevel]) return false;
  std::vector<float> magnitudes;
  try {
    magnitudes.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int node = 0; node < m_nPowers[m_nLevel]; ++node) {
    const float* c = m_coefficients[m_nLevel][node].data();
    double sum = 0.0;
    float peak = 0.0f;
    for (int k = 0; k < n; ++k) {
      magnitudes[k] = std::fabs(c[k]);
      sum += magnitudes[k];
      if (k == 0 || magnitudes[k] > peak) peak = magnitudes[k];
    }
    const double mean = sum / n;
    double squares = 0.0;
    for (int k = 0; k < n; ++k) squares += (magnitudes[k] - mean) * (magnitudes[k] - mean);
    // A single value has no spread, and n - 1 would divide by zero.
    const float deviation = n > 1 ? static_cast<float>(std::sqrt(squares / (n - 1))) : 0.0f;
    // For magnitudes 1 and 3 the mean is 2 and the deviation about 1.41, so the threshold is about
    // 9.07. The next line raises it when a noise peak would otherwise pass.
    float threshold = static_cast<float>(mean) + 5.0f * deviation;
    if (peak > threshold) threshold = peak + 2.0f * deviation;
    m_thresholds[node] = threshold;
  }
  return true;
}

bool COncePacketFDWT::ApplyThresholds() {
  if (m_nCoefLevels != m_nLevel + 1 ||
      m_thresholds.size() != static_cast<size_t>(m_nPowers[m_nLevel]))
    return false;
  for (int node = 0; node < m_nPowers[m_nLevel]; ++node) {
    const float threshold = m_thresholds[node];
    for (float& c : m_coefficients[m_nLevel][node]) {
      // The negated comparison also clears NaN coefficients, and clears the whole node when its
      // threshold is NaN. Kept values are not reduced.
      if (!(std::fabs(c) > threshold)) c = 0.0f;
    }
  }
  return true;
}

// Merges the tree from the last level up. It overwrites levels m_nLevel - 1 down to 1, so
// afterwards these hold rebuilt values, while the last level is unchanged. The destination needs
// room for the padded length.
bool COncePacketFDWT::Reconstruct(float* destination) {
  if (!m_bInverseReady || m_nCoefLevels != m_nLevel + 1 || m_forward.size() != static_cast<size_t>(m_nLevel))
    return false;
  if (m_nPaddedLength > 0 && !destination) return false;
  if (m_nLevel == 0) {
    std::copy(m_coefficients[0][0].begin(), m_coefficients[0][0].end(), destination);
    return true;
  }
  for (int i = m_nLevel; i >= 2; --i) {
    for (int k = 0; k < m_nPowers[i - 1]; ++k) {
      // The same swap as in ForwardNode. If the two differed, low and high parts would be
      // exchanged in odd nodes.
      const bool even = (k & 1) == 0;
      const float* low = m_coefficients[i][even ? 2 * k : 2 * k + 1].data();
      const float* high = m_coefficients[i][even ? 2 * k + 1 : 2 * k].data();
      InverseNode(low, high, m_nLengths[i], m_forward[i - 1][k], m_coefficients[i - 1][k].data());
    }
  }
  // The last merge goes straight to the caller's buffer, so level 0 keeps the input unless that
  // node itself is the destination.
  InverseNode(m_coefficients[1][0].data(), m_coefficients[1][1].data(), m_nLengths[1], m_forward[0][0], destination);
  return true;
}

// Zeroes delay lines, boundary terms and coefficients, but keeps wavelet, lengths and thresholds.
// The return value comes from the ready flags, because RecreateStates does not report a failed
// allocation.
bool COncePacketFDWT::PrepareNext() {
  RecreateStates();
  for (auto& level : m_coefficients) {
    for (auto& node : level) std::fill(node.begin(), node.end(), 0.0f);
  }
  return m_bForwardReady && (!m_bWantInverse || m_bInverseReady) && m_nCoefLevels == m_nLevel + 1;
}

}  // namespace corvane::dsp
