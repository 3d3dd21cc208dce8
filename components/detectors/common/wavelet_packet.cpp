#include "components/detectors/common/wavelet_packet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace corvane::dsp {

const char* const kWaveletNames[kWaveletTypeCount] = {
    "Haar", "db1",  "db2",  "db3",  "db4",  "db5",   "db6",   "db7",   "db8",   "db9",   "db10",  "sym1",
    "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "coif1", "coif2", "coif3", "coif4", "coif5"};

namespace {

struct TapsRow {
  int length;
  float taps[kMaxWaveletTaps];
};

// Forward low-pass filters. Daubechies and coiflets 2..5 in the order of the
// usual decomposition low-pass tables (largest taps at the end); symlets in
// the order of the usual reconstruction low-pass tables.
const TapsRow kTaps[kWaveletTypeCount] = {
    // Haar (forward low-pass)
    {2, {0.5f, 0.5f}},
    // db1
    {2, {0.70710678118654757f, 0.70710678118654757f}},
    // db2
    {4, {-0.12940952255126037f, 0.22414386804201339f, 0.83651630373780794f, 0.48296291314453416f}},
    // db3
    {6, {0.035226291885709533f, -0.085441273882026658f, -0.13501102001025458f, 0.45987750211849154f, 0.80689150931109255f, 0.33267055295008263f}},
    // db4
    {8, {-0.010597401785069032f, 0.032883011666885197f, 0.030841381835560764f, -0.18703481171909309f, -0.027983769416859854f, 0.63088076792985892f, 0.71484657055291567f, 0.23037781330889651f}},
    // db5
    {10, {0.0033357252854737712f, -0.012580751999081999f, -0.0062414902127982744f, 0.077571493840045719f, -0.032244869584638375f, -0.24229488706638203f, 0.13842814590132074f, 0.72430852843777294f, 0.60382926979718965f, 0.16010239797419293f}},
    // db6
    {12, {-0.0010773010853084796f, 0.0047772575109455108f, 0.00055384220116149613f, -0.03158203931748603f, 0.027522865530305727f, 0.097501605587323043f, -0.12976686756726194f, -0.22626469396543983f, 0.31525035170919763f, 0.75113390802109536f, 0.49462389039845306f, 0.11154074335010947f}},
    // db7
    {14, {0.00035371379997452024f, -0.0018016407040474908f, 0.00042957797292136651f, 0.01255099855609984f, -0.016574541630666881f, -0.038029936935014413f, 0.080612609151083078f, 0.071309219266830259f, -0.22403618499387498f, -0.14390600392856498f, 0.46978228740519312f, 0.72913209084623509f, 0.39653931948191729f, 0.077852054085009184f}},
    // db8
    {16, {-0.00011747678412476953f, 0.00067544940645056933f, -0.00039174037337694705f, -0.0048703529934515741f, 0.0087460940474057766f, 0.013981027917398282f, -0.044088253930794755f, -0.017369301001807547f, 0.12874742662047847f, 0.00047248457391328279f, -0.28401554296154691f, -0.015829105256349306f, 0.58535468365420673f, 0.67563073629728976f, 0.31287159091429995f, 0.054415842243104008f}},
    // db9
    {18, {3.9347320316271603e-05f, -0.00025196318894271012f, 0.00023038576352319597f, 0.0018476468830562265f, -0.0042815036824634303f, -0.0047232047577513972f, 0.022361662123679096f, 0.00025094711483145197f, -0.067632829061329974f, 0.03072568147933338f, 0.14854074933810638f, -0.096840783222976456f, -0.29327378327917492f, 0.13319738582500756f, 0.65728807805130052f, 0.60482312369011115f, 0.24383467461259034f, 0.038077947363878345f}},
    // db10
    {20, {-1.3264202894521244e-05f, 9.3588670320069592e-05f, -0.00011646685512928545f, -0.00068585669495971162f, 0.0019924052951850561f, 0.0013953517470529011f, -0.010733175483330575f, 0.0036065535669561697f, 0.033212674059341002f, -0.029457536821875813f, -0.071394147166397082f, 0.093057364603572348f, 0.12736934033579325f, -0.19594627437737705f, -0.24984642432731538f, 0.28117234366057747f, 0.68845903945360354f, 0.52720118893172563f, 0.1881768000776915f, 0.026670057900555554f}},
    // sym1, order 4
    {8, {0.032223100604042702f, -0.012603967262037833f, -0.099219543576847216f, 0.29785779560527736f, 0.80373875180591614f, 0.49761866763201545f, -0.02963552764599851f, -0.075765714789273325f}},
    // sym2, order 5
    {10, {0.019538882735286728f, -0.021101834024758855f, -0.17532808990845047f, 0.016602105764522319f, 0.63397896345821192f, 0.72340769040242059f, 0.1993975339773936f, -0.039134249302383094f, 0.029519490925774643f, 0.027333068345077982f}},
    // sym3, order 6
    {12, {-0.007800708325034148f, 0.0017677118642428036f, 0.044724901770665779f, -0.021060292512300564f, -0.072637522786462516f, 0.3379294217276218f, 0.787641141030194f, 0.49105594192674662f, -0.048311742585632998f, -0.11799011114819057f, 0.0034907120842174702f, 0.015404109327027373f}},
    // sym4, order 7
    {14, {0.010268176708511255f, 0.0040102448715336634f, -0.10780823770381774f, -0.14004724044296152f, 0.28862963175151463f, 0.76776431700316405f, 0.5361019170917628f, 0.017441255086855827f, -0.049552834937127255f, 0.067892693501372697f, 0.03051551316596357f, -0.01263630340325193f, -0.0010473848886829163f, 0.0026818145682578781f}},
    // sym5, order 8
    {16, {0.0018899503327594609f, -0.0003029205147213668f, -0.014952258337048231f, 0.0038087520138906151f, 0.049137179673607506f, -0.027219029917056003f, -0.051945838107709037f, 0.3644418948353314f, 0.77718575170052351f, 0.48135965125837221f, -0.061273359067658524f, -0.14329423835080971f, 0.0076074873249176054f, 0.031695087811492981f, -0.00054213233179114812f, -0.0033824159510061256f}},
    // sym6, order 9
    {18, {0.0010694900329086053f, -0.00047315449868008311f, -0.010264064027633142f, 0.0088592674934004842f, 0.06207778930288603f, -0.018233770779395985f, -0.19155083129728512f, 0.035272488035271894f, 0.61733844914093583f, 0.717897082764412f, 0.238760914607303f, -0.054568958430834071f, 0.00058346274612580684f, 0.03022487885827568f, -0.01152821020767923f, -0.013271967781817119f, 0.00061978088898558676f, 0.0014009155259146807f}},
    // sym7, order 10
    {20, {-0.00045932942100465878f, 5.7036083618494284e-05f, 0.0045931735853118284f, -0.00080435893201654491f, -0.02035493981231129f, 0.0057649120335819086f, 0.049994972077376687f, -0.0319900568824278f, -0.035536740473817552f, 0.38382676106708546f, 0.7695100370211071f, 0.47169066693843925f, -0.070880535783243853f, -0.15949427888491757f, 0.011609893903711381f, 0.045927239231092203f, -0.0014653825813050513f, -0.0086412992770224222f, 9.5632670722894754e-05f, 0.00077015980911449011f}},
    // coif1
    {6, {0.226584271f, 0.74568754400000004f, 0.60749161200000001f, -0.077161558000000005f, -0.12696912899999999f, 0.038580779000000003f}},
    // coif2
    {12, {-0.00072054944552034698f, -0.0018232088709110323f, 0.0056114348193688343f, 0.02368017194684777f, -0.059434418646431092f, -0.076488599078280761f, 0.41700518442323908f, 0.81272363544941351f, 0.38611006682276289f, -0.067372554723725595f, -0.041464936786871777f, 0.016387336463203641f}},
    // coif3
    {18, {-3.4599773197272781e-05f, -7.0983302506379004e-05f, 0.00046621695982040288f, 0.0011175187708306303f, -0.0025745176881367972f, -0.0090079761367306242f, 0.015880544863669452f, 0.034555027573297738f, -0.082301927106299827f, -0.071799821619154838f, 0.42848347637737f, 0.79377722262608719f, 0.40517690240911824f, -0.061123390002972552f, -0.065771911281469364f, 0.023452696142077168f, 0.0077825964256727463f, -0.0037935128643808019f}},
    // coif4
    {24, {-1.7849909144933469e-06f, -3.259647940030751e-06f, 3.1229861599195265e-05f, 6.2338854312787192e-05f, -0.00025997433712225682f, -0.00058902022463321654f, 0.0012665610789256603f, 0.0037514346971460866f, -0.0056582838001308835f, -0.015211728187697211f, 0.025082253337949612f, 0.039334422605589149f, -0.096220424535952642f, -0.066627472366817167f, 0.43438603311435653f, 0.78223893442428261f, 0.41530842700068227f, -0.056077319603569258f, -0.081266710249193727f, 0.02668230466960483f, 0.016068947131575029f, -0.0073461679362680507f, -0.001629492425226786f, 0.00089231390253700297f}},
    // coif5
    {30, {-9.6040101127678941e-08f, -1.6237995172048338e-07f, 2.0612203985788783e-06f, 3.7007277113394796e-06f, -2.1270221672515614e-05f, -4.1219861924265501e-05f, 0.00014035632812373243f, 0.00030185794166824478f, -0.00063755892612588115f, -0.0016616273039298788f, 0.0024315754425382886f, 0.0067615202206204169f, -0.0091595073386761625f, -0.019758391600965465f, 0.032674799467057355f, 0.041287530472117834f, -0.10556315130733723f, -0.06203775157498196f, 0.43798230665916338f, 0.77429362286032744f, 0.42157126673075435f, -0.052046670253554764f, -0.091921588060086087f, 0.028169744270532353f, 0.023408322118927783f, -0.010131584846900276f, -0.0041593126275786402f, 0.0021782943778456947f, 0.00035857774116175768f, -0.000212081862067494f}},

};

}  // namespace

const float* WaveletTaps(WaveletType type, int* length) {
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

int CCustomFDWT::Init(int type, int level, bool inverse, int length) {
  int result = 0;
  m_bWantInverse = inverse;
  int L = 0;
  if (!WaveletTaps(type, &L)) {
    type = 0;
    result |= kInitInvalidType;
  }
  m_nType = type;
  const float* h = WaveletTaps(type, &L);
  m_nTapsLength = L;
  std::fill(std::begin(m_fFwdLow), std::end(m_fFwdLow), 0.0f);
  std::fill(std::begin(m_fFwdHigh), std::end(m_fFwdHigh), 0.0f);
  std::fill(std::begin(m_fInvLow), std::end(m_fInvLow), 0.0f);
  std::fill(std::begin(m_fInvHigh), std::end(m_fInvHigh), 0.0f);
  if (type == 0) {
    const float fl[] = {0.5f, 0.5f}, fh[] = {-0.5f, 0.5f}, il[] = {1.0f, 1.0f}, ih[] = {1.0f, -1.0f};
    std::memcpy(m_fFwdLow, fl, sizeof fl);
    std::memcpy(m_fFwdHigh, fh, sizeof fh);
    std::memcpy(m_fInvLow, il, sizeof il);
    std::memcpy(m_fInvHigh, ih, sizeof ih);
  } else {
    for (int i = 0; i < L; ++i) {
      m_fFwdLow[i] = h[i];
      m_fFwdHigh[L - 1 - i] = (i & 1) ? -h[i] : h[i];
    }
    for (int i = 0; i < L; ++i) {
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
    auto padTo = [length](int lvl) {
      const std::int64_t block = std::int64_t{1} << lvl;
      return (std::int64_t{length} + block - 1) / block * block;
    };
    std::int64_t padded = padTo(used);
    auto bits = [](std::int64_t v) {
      int n = 0;
      while (v > 0) {
        ++n;
        v >>= 1;
      }
      return n;
    };
    m_nBitLength = bits(padded);
    if (used > m_nBitLength) {
      used = m_nBitLength;
      padded = padTo(used);
    }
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
  if (used != level) result |= kInitLevelChanged;
  m_nLevel = used;
  return result;
}

// ------------------------------------------------------- CCustomPacketFDWT

CCustomPacketFDWT::CCustomPacketFDWT() {
  for (int i = 0; i < 31; ++i) m_nPowers[i] = 1 << i;
}

void CCustomPacketFDWT::FreeStates() {
  m_forward.clear();
  m_inverse.clear();
  m_nStateLevels = 0;
  m_bForwardReady = false;
  m_bInverseReady = false;
}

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

void CCustomPacketFDWT::RecreateStates() { AllocateStates(); }

void CCustomPacketFDWT::Reallocate() {
  m_nLastNodes = m_nPowers[m_nLevel];
  AllocateStates();
}

int CCustomPacketFDWT::Init(int type, int level, bool inverse, int length) {
  int result = CCustomFDWT::Init(type, level, inverse, length);
  if (result < 0) return result;
  m_nLastNodes = m_nPowers[m_nLevel];
  // Existing states are kept only when they fit this level and these taps.
  const bool fit = m_bForwardReady && m_nStateLevels == m_nLevel &&
                   (m_forward.empty() || m_forward[0][0].delay.size() ==
                                             static_cast<size_t>(std::max(0, DelayLength()))) &&
                   (!m_bWantInverse || m_bInverseReady);
  if (!fit && !AllocateStates()) result |= kInitAllocFailed;
  return result;
}

// --------------------------------------------------------- COncePacketFDWT

bool COncePacketFDWT::AllocateCoefficients() {
  m_coefficients.clear();
  m_nCoefLevels = 0;
  try {
    m_coefficients.resize(static_cast<size_t>(m_nLevel) + 1);
    for (int i = 0; i <= m_nLevel; ++i) {
      m_coefficients[i].resize(static_cast<size_t>(m_nPowers[i]));
      for (auto& node : m_coefficients[i]) node.assign(static_cast<size_t>(m_nLengths[i]), 0.0f);
    }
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
  m_thresholds.clear();
  return result;
}

float* COncePacketFDWT::Node(int level, int node) {
  if (level < 0 || level >= m_nCoefLevels || node < 0 || node >= m_nPowers[level]) return nullptr;
  return m_coefficients[level][node].data();
}

void COncePacketFDWT::ForwardNode(int level, int node) {
  const int L = m_nTapsLength;
  const int D = std::max(0, DelayLength());
  const int len = m_nLengths[level];
  const int outLen = m_nLengths[level + 1];
  const float* in = m_coefficients[level][node].data();
  std::vector<float>& delay = m_forward[level][node].delay;
  float* ext = m_scratch.data();
  if (m_bPeriodic && len > 0) {
    // The samples before the block are the block's own tail. A node shorter
    // than the delay line wraps around more than once.
    for (int t = 0; t < D; ++t) {
      const int m = ((len - D + t) % len + len) % len;
      delay[t] = in[m];
    }
  }
  std::copy(delay.begin(), delay.end(), ext);
  std::copy(in, in + len, ext + D);
  // Child order keeps the nodes of every level in order of frequency.
  const bool even = (node & 1) == 0;
  float* low = m_coefficients[level + 1][even ? 2 * node : 2 * node + 1].data();
  float* high = m_coefficients[level + 1][even ? 2 * node + 1 : 2 * node].data();
  float lowRev[kMaxWaveletTaps], highRev[kMaxWaveletTaps];
  for (int j = 0; j < L; ++j) {
    lowRev[j] = m_fFwdLow[L - 1 - j];
    highRev[j] = m_fFwdHigh[L - 1 - j];
  }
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

void COncePacketFDWT::InverseNode(const float* low, const float* high, int inLength, float* out) {
  const int L = m_nTapsLength;
  const int N = 2 * inLength;
  const int span = N + L - 2;
  float* t = m_scratch.data();
  std::fill(t, t + span, 0.0f);
  for (int n = 0; n < inLength; ++n) {
    const float a = low[n], b = high[n];
    float* y = t + 2 * n;
    for (int j = 0; j < L; ++j) y[j] += m_fInvLow[j] * a + m_fInvHigh[j] * b;
  }
  // Fold the periodic extension back onto the block.
  const int shift = L - 2;
  if (N >= shift) {
    std::copy(t + shift, t + shift + N, out);
    for (int idx = 0; idx < shift; ++idx) out[N - shift + idx] += t[idx];
    for (int idx = shift + N; idx < span; ++idx) out[idx - shift - N] += t[idx];
  } else {
    std::fill(out, out + N, 0.0f);
    for (int idx = 0; idx < span; ++idx) out[((idx - shift) % N + N) % N] += t[idx];
  }
}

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
    const float deviation = n > 1 ? static_cast<float>(std::sqrt(squares / (n - 1))) : 0.0f;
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
      if (!(std::fabs(c) > threshold)) c = 0.0f;
    }
  }
  return true;
}

bool COncePacketFDWT::Reconstruct(float* destination) {
  if (!m_bInverseReady || m_nCoefLevels != m_nLevel + 1) return false;
  if (m_nPaddedLength > 0 && !destination) return false;
  if (m_nLevel == 0) {
    std::copy(m_coefficients[0][0].begin(), m_coefficients[0][0].end(), destination);
    return true;
  }
  for (int i = m_nLevel; i >= 2; --i) {
    for (int k = 0; k < m_nPowers[i - 1]; ++k) {
      const bool even = (k & 1) == 0;
      const float* low = m_coefficients[i][even ? 2 * k : 2 * k + 1].data();
      const float* high = m_coefficients[i][even ? 2 * k + 1 : 2 * k].data();
      InverseNode(low, high, m_nLengths[i], m_coefficients[i - 1][k].data());
    }
  }
  InverseNode(m_coefficients[1][0].data(), m_coefficients[1][1].data(), m_nLengths[1], destination);
  return true;
}

bool COncePacketFDWT::PrepareNext() {
  RecreateStates();
  for (auto& level : m_coefficients) {
    for (auto& node : level) std::fill(node.begin(), node.end(), 0.0f);
  }
  return m_bForwardReady && (!m_bWantInverse || m_bInverseReady) && m_nCoefLevels == m_nLevel + 1;
}

}  // namespace corvane::dsp
