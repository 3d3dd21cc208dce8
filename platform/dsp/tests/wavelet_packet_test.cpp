/*
 * Checks the wavelet packet transform: its filters, the lengths Init chooses, decomposition,
 * thresholding and reconstruction. Expected values come from reference tables, from numbers worked
 * out by hand, or from the property that the inverse returns the input. The usual order is Init,
 * Decompose, then if wanted ComputeThresholds and ApplyThresholds, then Reconstruct, with
 * PrepareNext before an unrelated signal. Several tests run a second signal through the same
 * object, because delay lines outlive a call and could carry one signal into the next.
 */
#include "platform/dsp/wavelet_packet.h"
#include "platform/dsp/tests/iir_test_signals.h"
#include "platform/dsp/tests/reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using namespace corvane::dsp;
using namespace dsp_reference;

TEST(WaveletTaps, PublishedFilters) {
  // Orientation of the tables: db2, the order-4 symlet and coif1 begin as published.
  int L = 0;
  const double* db2 = WaveletTaps(2, &L);
  ASSERT_EQ(L, 4);
  EXPECT_NEAR(db2[0], -0.12940952, 1e-8);
  EXPECT_NEAR(db2[1], 0.22414387, 1e-8);
  const double* sym = WaveletTaps(11, &L);
  ASSERT_EQ(L, 8);
  EXPECT_NEAR(sym[0], 0.032223101, 1e-8);
  EXPECT_NEAR(sym[1], -0.012603967, 1e-8);
  const double* coif1 = WaveletTaps(18, &L);
  ASSERT_EQ(L, 6);
  EXPECT_NEAR(coif1[0], -0.015655728, 1e-8);
  EXPECT_NEAR(coif1[3], 0.852572020, 1e-8);
  // The valid types are 0 to 22, so these are the nearest values outside on both ends.
  EXPECT_EQ(WaveletTaps(23, &L), nullptr);
  EXPECT_EQ(WaveletTaps(-1, &L), nullptr);
  EXPECT_STREQ(kWaveletNames[0], "Haar");
  EXPECT_STREQ(kWaveletNames[11], "sym1");
  EXPECT_STREQ(kWaveletNames[22], "coif5");

  // All four filters of every type equal pywt's filter bank (rounded to
  // single precision), and are an orthogonal bank.
  const int lengths[] = {2, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 8, 10, 12, 14, 16, 18, 20, 6, 12, 18, 24, 30};
  for (const auto& ref : kWaveletBankRefs) {
    SCOPED_TRACE(kWaveletNames[ref.type]);
    COncePacketFDWT w;
    // Init returns flags that are not errors, such as a changed length, so a test that accepts
    // them checks for a result of at least 0.
    ASSERT_GE(w.Init(ref.type, 1, true, 64), 0);
    ASSERT_EQ(w.GetTapsLength(), ref.length);
    EXPECT_EQ(ref.length, lengths[ref.type]);
    double sum = 0, squares = 0;
    for (int i = 0; i < ref.length; ++i) {
      // Exact equality is meant here: both sides are the double value rounded once to float.
      EXPECT_EQ(w.ForwardLow()[i], static_cast<float>(ref.forwardLow[i])) << i;
      EXPECT_EQ(w.ForwardHigh()[i], static_cast<float>(ref.forwardHigh[i])) << i;
      EXPECT_EQ(w.InverseLow()[i], static_cast<float>(ref.inverseLow[i])) << i;
      EXPECT_EQ(w.InverseHigh()[i], static_cast<float>(ref.inverseHigh[i])) << i;
      sum += w.ForwardLow()[i];
      squares += double{w.ForwardLow()[i]} * w.ForwardLow()[i];
    }
    // Haar is scaled as an average, with taps 0.5 and 0.5. They sum to 1 and not to sqrt(2), and
    // their squares to 0.5, so the orthonormality checks below do not apply.
    if (ref.type == 0) {
      EXPECT_NEAR(sum, 1.0, 1e-7);
      continue;
    }
    EXPECT_NEAR(sum, std::sqrt(2.0), 2e-6);
    EXPECT_NEAR(squares, 1.0, 2e-6);
    // Orthogonal to its own even shifts.
    for (int m = 1; 2 * m < ref.length; ++m) {
      double dot = 0;
      // Products are formed in double so that the rounding of the sum does not add to that of the
      // float taps.
      for (int i = 0; i + 2 * m < ref.length; ++i) dot += double{w.ForwardLow()[i]} * w.ForwardLow()[i + 2 * m];
      EXPECT_NEAR(dot, 0.0, 2e-6) << "shift " << 2 * m;
    }
  }
}

TEST(WaveletPacket, InitLevelsAndLengths) {
  // Inputs of Init, then the expected flags and the state it leaves. In the flags 1 is a replaced
  // type, 2 a changed level and 4 a padded length.
  struct Case {
    int type, level, length;
    int result, levelUsed, padded, bitLength;
    int typeUsed;
  };
  // Worked rows: 1000 at level 4 is padded to 63 blocks of 16, that is 1008, which has 10 binary
  // digits. Level 20 is cut to 13, so 1000 grows to 8192. Length 0 leaves nothing to split and
  // brings the level to 0. Length -1 means no signal yet and raises no flag.
  const Case cases[] = {
      {2, 4, 1000, 4, 4, 1008, 10, 2},
      {2, 20, 1000, 2 | 4, 13, 8192, 14, 2},
      {30, 3, 64, 1, 3, 64, 7, 0},
      {-1, 3, 64, 1, 3, 64, 7, 0},
      {2, 5, 8, 4, 5, 32, 6, 2},
      {2, 0, 64, 2, 1, 64, 7, 2},
      {2, -4, 64, 2, 1, 64, 7, 2},
      {22, 13, 8192, 0, 13, 8192, 14, 22},
      {2, 3, -1, 0, 3, 0, 13, 2},
      {2, 3, 0, 2, 0, 0, 0, 2},
      {2, 3, 1, 4, 3, 8, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " level " << c.level << " length " << c.length);
    COncePacketFDWT w;
    EXPECT_EQ(w.Init(c.type, c.level, true, c.length), c.result);
    EXPECT_EQ(w.GetLevel(), c.levelUsed);
    EXPECT_EQ(w.GetPaddedLength(), c.padded);
    EXPECT_EQ(w.GetBitLength(), c.bitLength);
    EXPECT_EQ(w.GetWaveletType(), c.typeUsed);
    // Each level halves the node length, so the padded length must be a multiple of 2 to the power
    // of the level.
    for (int i = 0; i <= c.levelUsed; ++i) EXPECT_EQ(w.GetNodeLength(i), c.padded >> i);
    EXPECT_EQ(w.GetLastLevelNodes(), 1 << c.levelUsed);
  }
  COncePacketFDWT w;
  w.Init(2, 5, true, 8);
  const int expected[] = {32, 16, 8, 4, 2, 1};
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(w.GetNodeLength(i), expected[i]);
}

// Last-level nodes, in node order, against an independent periodic transform.
TEST(WaveletPacket, DecompositionMatchesReference) {
  for (const auto& ref : kPacketRefs) {
    SCOPED_TRACE(::testing::Message() << kWaveletNames[ref.type] << " level " << ref.level);
    COncePacketFDWT w;
    // Decompose reads this flag, so it has to be set before that call and not necessarily before
    // Init.
    w.m_bPeriodic = true;
    ASSERT_EQ(w.Init(ref.type, ref.level, true, 64), 0);
    ASSERT_TRUE(w.Decompose(kPacketInput));
    const int nodes = 1 << ref.level, len = 64 >> ref.level;
    for (int j = 0; j < nodes; ++j) {
      // The reference stores the nodes one after another, so coefficient k of node j is at j * len
      // + k.
      for (int k = 0; k < len; ++k) ASSERT_NEAR(w.Node(ref.level, j)[k], ref.nodes[j * len + k], 2e-5) << j << ":" << k;
    }
    std::vector<float> back(64);
    ASSERT_TRUE(w.Reconstruct(back.data()));
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(back[i], kPacketInput[i], 2e-5);
  }
}

// Without thresholds, decomposition then reconstruction returns the input:
// every wavelet, deep trees, padded lengths, and nodes shorter than the
// filters, with and without periodic extension. Without it the blocks are
// extended by what preceded them, so a second signal through the same object
// (a different left edge) must come back as well.
TEST(WaveletPacket, PerfectReconstruction) {
  struct Shape {
    int level, length;
  };
  // The shapes include nodes of a single sample, as with {1, 2} and {13, 8192}, and lengths that
  // need padding: 40 at level 5 becomes 64.
  const Shape shapes[] = {{1, 2}, {3, 1024}, {4, 1000}, {10, 4096}, {3, 64}, {5, 40}, {13, 8192}};
  for (bool periodic : {true, false}) {
    for (int type = 0; type < kWaveletTypeCount; ++type) {
      for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << kWaveletNames[type] << " level " << shape.level << " length "
                                          << shape.length << (periodic ? " periodic" : " not periodic"));
        COncePacketFDWT w;
        w.m_bPeriodic = periodic;
        ASSERT_GE(w.Init(type, shape.level, true, shape.length), 0);
        for (unsigned seed : {11u, 12u}) {
          const std::vector<float> x = iir_test::Noise<float>(shape.length, seed + 2 * type);
          ASSERT_TRUE(w.Decompose(x.data()));
          // Reconstruct writes the padded length, not the signal's. The start value 99 makes a
          // place that was not written show up as a large error.
          std::vector<float> back(static_cast<size_t>(w.GetPaddedLength()), 99.0f);
          ASSERT_TRUE(w.Reconstruct(back.data()));
          float worst = 0;
          for (int i = 0; i < w.GetPaddedLength(); ++i) {
            // Beyond the signal the padding must come back as zeros: for 1000 samples at level 4
            // these are the last 8 of 1008.
            const float expected = i < shape.length ? x[i] : 0.0f;
            worst = std::max(worst, std::fabs(back[i] - expected));
          }
          EXPECT_LT(worst, 1e-5f) << "signal " << seed;
        }
      }
    }
  }
}

// A sinusoid in the middle of band b of the last level puts most energy in node b.
TEST(WaveletPacket, NodesInOrderOfFrequency) {
  // These are the longest filters of their families, with 20, 20 and 30 taps, so their bands
  // overlap least.
  for (int type : {10, 17, 22}) {
    const int level = 3, n = 4096, bands = 1 << level;
    for (int b = 0; b < bands; ++b) {
      SCOPED_TRACE(::testing::Message() << kWaveletNames[type] << " band " << b);
      // Eight bands share the range 0 to 0.5, each 0.0625 wide, so band 0 is tested at 0.03125.
      // Each tone makes a whole number of cycles in 4096 samples (128 for band 0), so the periodic
      // extension has no jump that would spread its energy.
      const double f = (b + 0.5) / bands * 0.5;  // cycles per sample
      std::vector<float> x(n);
      for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * f * i));
      COncePacketFDWT w;
      w.m_bPeriodic = true;
      ASSERT_EQ(w.Init(type, level, false, n), 0);
      ASSERT_TRUE(w.Decompose(x.data()));
      int best = -1;
      double bestEnergy = -1;
      for (int j = 0; j < bands; ++j) {
        double e = 0;
        for (int k = 0; k < w.GetNodeLength(level); ++k) e += double{w.Node(level, j)[k]} * w.Node(level, j)[k];
        if (e > bestEnergy) {
          bestEnergy = e;
          best = j;
        }
      }
      EXPECT_EQ(best, b);
    }
  }
}

TEST(WaveletPacket, DenoisingMatchesReference) {
  for (const auto& ref : kDenoiseRefs) {
    SCOPED_TRACE(kWaveletNames[ref.type]);
    COncePacketFDWT w;
    w.m_bPeriodic = true;
    ASSERT_EQ(w.Init(ref.type, 3, true, 256), 0);
    ASSERT_TRUE(w.Decompose(kDenoiseInput));
    // 64 samples at level 3 mean the first 8 of the 32 coefficients of each node.
    ASSERT_TRUE(w.ComputeThresholds(64));
    ASSERT_EQ(w.Thresholds().size(), 8u);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(w.Thresholds()[j], ref.thresholds[j], 1e-5 * (1 + ref.thresholds[j]));
    ASSERT_TRUE(w.ApplyThresholds());
    // Writing into the object's own level 0 node is allowed: the last step reads level 1 and the
    // scratch buffer, and writes its output afterwards.
    ASSERT_TRUE(w.Reconstruct(w.Node(0, 0)));
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(w.Node(0, 0)[i], ref.output[i], 2e-4) << i;
  }
}

TEST(WaveletPacket, ThresholdRules) {
  COncePacketFDWT w;
  w.m_bPeriodic = true;
  ASSERT_EQ(w.Init(2, 2, true, 64), 0);  // 4 nodes of 16
  EXPECT_FALSE(w.ApplyThresholds());      // no thresholds yet
  const std::vector<float> x = iir_test::Noise<float>(128, 3);
  ASSERT_TRUE(w.Decompose(x.data()));
  EXPECT_FALSE(w.ComputeThresholds(0));
  EXPECT_FALSE(w.ComputeThresholds(-8));
  // 3 >> 2 is 0 coefficients.
  EXPECT_FALSE(w.ComputeThresholds(3));   // less than one coefficient per node
  EXPECT_FALSE(w.ComputeThresholds(64));  // 16 per node: all of it
  EXPECT_TRUE(w.ComputeThresholds(60));   // 15 per node

  // Noise coefficients all equal: threshold = that value, so they vanish.
  for (int j = 0; j < 4; ++j) {
    // The first four magnitudes are 0.5, the others run from 1.0 to 3.75. With 4 noise
    // coefficients the mean is 0.5 and the deviation 0, so the threshold is exactly 0.5.
    float* c = w.Node(2, j);
    for (int k = 0; k < 16; ++k) c[k] = k < 4 ? (k % 2 ? -0.5f : 0.5f) : 0.25f * k;
  }
  ASSERT_TRUE(w.ComputeThresholds(16));  // 4 per node
  for (float t : w.Thresholds()) EXPECT_EQ(t, 0.5f);
  ASSERT_TRUE(w.ApplyThresholds());
  // A coefficient equal to the threshold is cleared, because only larger magnitudes are kept.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(w.Node(2, 1)[k], k < 4 ? 0.0f : 0.25f * k) << k;

  // mean + 5 deviations (of the magnitudes, n - 1 in the denominator)...
  float* c = w.Node(2, 0);
  for (int k = 0; k < 9; ++k) c[k] = k % 2 ? -(k + 1.0f) : k + 1.0f;
  // The tenth value lies just outside the noise part. If it were counted, the threshold would be
  // far larger.
  c[9] = 1000;
  ASSERT_TRUE(w.ComputeThresholds(36));  // 9 per node: 1..9
  // The mean of 1 to 9 is 5 and the squared differences sum to 60, so the threshold is about 18.7.
  // The peak of 9 is below that, and the first rule holds.
  EXPECT_NEAR(w.Thresholds()[0], 5 + 5 * std::sqrt(60.0 / 8.0), 1e-5);

  // ... or the peak + 2 deviations when the peak is above that.
  COncePacketFDWT p;
  ASSERT_EQ(p.Init(2, 1, true, 128), 0);  // 2 nodes of 64
  ASSERT_TRUE(p.Decompose(x.data()));
  std::vector<double> noise;
  // A single outlier among n values lies at most (n - 1) / sqrt(n) deviations above the mean. Four
  // values allow 1.5 and forty about 6.2, so the peak rule needs a long noise part. Here the mean
  // is 3.95, the deviation about 15.6 and the first rule gives about 82, less than the peak of
  // 100.
  for (int k = 0; k < 39; ++k) noise.push_back(k % 2 ? 2.0 : 1.0);
  noise.push_back(100);
  for (int k = 0; k < 40; ++k) p.Node(1, 0)[k] = static_cast<float>(k % 3 ? noise[k] : -noise[k]);
  ASSERT_TRUE(p.ComputeThresholds(80));
  double mean = 0, dev = 0;
  for (double v : noise) mean += v / 40;
  for (double v : noise) dev += (v - mean) * (v - mean) / 39;
  dev = std::sqrt(dev);
  ASSERT_GT(100, mean + 5 * dev);
  EXPECT_NEAR(p.Thresholds()[0], 100 + 2 * dev, 1e-4);
}

TEST(WaveletPacket, PrepareNextStartsAFreshSignal) {
  // Without periodic extension the delay lines carry from one signal to the next.
  const std::vector<float> a = iir_test::Noise<float>(256, 21), b = iir_test::Noise<float>(256, 22);
  COncePacketFDWT w, fresh;
  ASSERT_EQ(w.Init(4, 3, true, 256), 0);
  ASSERT_EQ(fresh.Init(4, 3, true, 256), 0);
  ASSERT_TRUE(w.Decompose(a.data()));
  ASSERT_TRUE(w.Decompose(b.data()));
  ASSERT_TRUE(fresh.Decompose(b.data()));
  // The second signal was filtered with the end of the first in the delay lines, so its first
  // coefficients must differ from those of a fresh object.
  EXPECT_NE(0, std::memcmp(w.Node(3, 0), fresh.Node(3, 0), 32 * sizeof(float)));
  ASSERT_TRUE(w.PrepareNext());
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 32; ++k) ASSERT_EQ(w.Node(3, j)[k], 0.0f);
  ASSERT_TRUE(w.Decompose(b.data()));
  // Compared bit by bit: after PrepareNext no trace of the earlier signals may be left.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(0, std::memcmp(w.Node(3, j), fresh.Node(3, j), 32 * sizeof(float)));
}

TEST(WaveletPacket, RefusesWhatItCannotDo) {
  // An object without Init has no coefficient levels, and each of the four operations must notice
  // this by itself.
  COncePacketFDWT none;
  float x[8] = {};
  EXPECT_FALSE(none.Decompose(x));
  EXPECT_FALSE(none.Reconstruct(x));
  EXPECT_FALSE(none.ComputeThresholds(4));
  EXPECT_FALSE(none.ApplyThresholds());

  COncePacketFDWT forwardOnly;
  ASSERT_EQ(forwardOnly.Init(3, 2, false, 64), 0);
  EXPECT_TRUE(forwardOnly.IsForwardReady());
  EXPECT_FALSE(forwardOnly.IsInverseReady());
  std::vector<float> y(64);
  EXPECT_TRUE(forwardOnly.Decompose(y.data()));
  EXPECT_FALSE(forwardOnly.Reconstruct(y.data()));

  // A length of -1 is accepted by Init, but there is no signal length to copy, so Decompose
  // refuses.
  COncePacketFDWT noSignal;
  ASSERT_EQ(noSignal.Init(3, 2, true, -1), 0);
  EXPECT_FALSE(noSignal.Decompose(y.data()));

  // Init again at another level and wavelet: states and storage follow.
  COncePacketFDWT again;
  again.m_bPeriodic = true;
  ASSERT_EQ(again.Init(1, 2, true, 64), 0);
  // Both the tree and the delay lines grow: from level 2 with 2 taps to level 6 with 30 taps. The
  // nodes of the last level have 8 samples, fewer than the filter has taps.
  ASSERT_EQ(again.Init(22, 6, true, 512), 0);
  const std::vector<float> s = iir_test::Noise<float>(512, 5);
  std::vector<float> back(512);
  ASSERT_TRUE(again.Decompose(s.data()));
  ASSERT_TRUE(again.Reconstruct(back.data()));
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(back[i], s[i], 2e-5);
}

// Zero-length, one-sample and NaN signals neither crash nor spoil the next signal.
TEST(WaveletPacket, OddSignalsDoNotPoisonTheNext) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Odd {
    const char* name;
    std::vector<float> signal;
  };
  const Odd odds[] = {{"empty", {}}, {"one", {3.5f}}, {"nan", std::vector<float>(100, nan)}, {"one nan", {nan}}};
  for (const auto& odd : odds) {
    SCOPED_TRACE(odd.name);
    const int n = static_cast<int>(odd.signal.size());
    COncePacketFDWT w;
    w.m_bPeriodic = true;
    ASSERT_GE(w.Init(8, 3, true, n), 0);
    EXPECT_TRUE(w.Decompose(odd.signal.data()));
    // Results are ignored on purpose, since a noise part of 0 samples is refused for the shortest
    // signals. The refused call leaves thresholds of 0, and ApplyThresholds then clears nothing
    // but zeros and NaN, so the single sample 3.5 still comes back.
    w.ComputeThresholds(n / 2);
    w.ApplyThresholds();
    // One extra place keeps the pointer from being null when the padded length is 0.
    std::vector<float> out(static_cast<size_t>(w.GetPaddedLength()) + 1);
    EXPECT_TRUE(w.Reconstruct(out.data()));
    if (n == 1 && !std::isnan(odd.signal[0])) {
      EXPECT_NEAR(out[0], 3.5f, 1e-5);
    }
    EXPECT_TRUE(w.PrepareNext());
  }
  // A NaN signal, then a clean one of the same length through the same object.
  COncePacketFDWT w, fresh;
  w.m_bPeriodic = fresh.m_bPeriodic = true;
  ASSERT_EQ(w.Init(8, 3, true, 128), 0);
  ASSERT_EQ(fresh.Init(8, 3, true, 128), 0);
  std::vector<float> bad = iir_test::Noise<float>(128, 1);
  // One NaN spreads through the filters to several coefficients, and from there into the
  // thresholds of the nodes it reaches in the noise part.
  bad[17] = nan;
  ASSERT_TRUE(w.Decompose(bad.data()));
  ASSERT_TRUE(w.ComputeThresholds(64));
  ASSERT_TRUE(w.ApplyThresholds());
  std::vector<float> out(128);
  ASSERT_TRUE(w.Reconstruct(out.data()));
  ASSERT_TRUE(w.PrepareNext());
  const std::vector<float> good = iir_test::Noise<float>(128, 2);
  std::vector<float> a(128), b(128);
  for (auto* t : {&w, &fresh}) {
    ASSERT_TRUE(t->Decompose(good.data()));
    ASSERT_TRUE(t->ComputeThresholds(64));
    ASSERT_TRUE(t->ApplyThresholds());
    // The reused object writes to a and the fresh one to b. They must agree exactly, not just
    // closely.
    ASSERT_TRUE(t->Reconstruct((t == &w ? a : b).data()));
  }
  EXPECT_EQ(a, b);
  for (float v : a) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
