/*
 * Checks the double-precision section and band filters against stored reference designs and
 * outputs, and against what a Butterworth response must satisfy. The rate is a local variable
 * declared before the filter, because the filter holds a pointer to it and reads it at every
 * design. A section is set up with SetRate and then SetType, a band with Create and then SetBand,
 * and Filter works only after the design has succeeded.
 */
#include "platform/dsp/iir_filters_double.h"
#include "platform/dsp/tests/iir_test_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

#include "platform/dsp/tests/reference_double.inc"

using namespace corvane::dsp;
using Complex = std::complex<double>;
using iir_test::Response;

TEST(DoubleSection, TapsEqualTheReferenceDesign) {
  for (const auto& c : kDoubleButterCases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " type " << c.type << " f " << c.frequency);
    double rate = c.rate;
    CIirFiltrInternalDouble f;
    ASSERT_TRUE(f.SetRate(&rate));
    ASSERT_TRUE(f.SetType(c.type, c.frequency)) << f.GetError();
    EXPECT_DOUBLE_EQ(f.GetFrequency(), c.cutoff);
    ASSERT_EQ(f.Order(), c.order);
    // The taps are two runs of order + 1 values. Each run is compared relative to its own largest
    // tap, so a run of small values is not let through by a bound made for the other.
    const int n = c.order + 1;
    for (int part = 0; part < 2; ++part) {
      double scale = 0.0;
      for (int k = 0; k < n; ++k) scale = std::max(scale, std::fabs(c.taps[part * n + k]));
      for (int k = 0; k < n; ++k)
        EXPECT_NEAR(f.DoubleTaps()[part * n + k], c.taps[part * n + k], 1e-12 * scale) << "tap " << part * n + k;
    }
  }
}

TEST(DoubleSection, HalfPowerAtTheCutOff) {
  for (const auto& c : kDoubleButterCases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " type " << c.type << " f " << c.frequency);
    double rate = c.rate;
    CIirFiltrInternalDouble f;
    f.SetRate(&rate);
    ASSERT_TRUE(f.SetType(c.type, c.frequency));
    // Taken from the section and not from the request, which clamping may have moved. A
    // Butterworth filter has half power at its cut-off whatever its order.
    const double rel = f.GetFrequency() / rate;
    EXPECT_NEAR(std::abs(Response(f.Sections(), rel)), std::sqrt(0.5), 1e-6);
    // Full gain is expected at zero frequency for a low-pass and at half the rate for a high-pass.
    EXPECT_NEAR(std::abs(Response(f.Sections(), c.type == IirLowPass ? 0.0 : 0.5)), 1.0, 1e-6);
  }
}

TEST(DoubleSection, ClampAndOrderRules) {
  struct Clamp {
    double rate, requested, used;
  };
  // At 1000 Hz the lower limit is 1000 / 500000 = 0.002; at 100 Hz it is 0.0333 / 100 = 0.00033,
  // since 100 / 500000 = 0.0002 is smaller. Zero and negative requests give 0 and are not raised
  // to the limit.
  for (const Clamp& c : {Clamp{1000, 0.001, 0.002}, Clamp{100, 0.0001, 0.03333333333333333 / 100},
                         Clamp{100, 60, 50 - 0.03333333333333333 / 100}, Clamp{100, 0.5, 0.5},
                         Clamp{100, 0, 0}, Clamp{100, -3, 0}}) {
    double rate = c.rate;
    CIirFiltrInternalDouble f;
    f.SetRate(&rate);
    EXPECT_DOUBLE_EQ(f.ClampFrequency(c.requested), c.used) << c.rate << " Hz, " << c.requested;
  }
  double rate = 100;
  CIirFiltrInternalDouble f;
  f.SetRate(&rate);
  EXPECT_NEAR(f.ClampFrequency(60), 49.99967, 1e-5);
  struct Order {
    double relative;
    int order;
  };
  // Above 0.25 the folded value decides: 0.44 becomes 0.06 and gets order 10, 0.499 becomes 0.001
  // and gets order 4. The limits are strict, so 0.1 itself gets 10 and not 12.
  for (const Order& o : {Order{0.3, 12}, Order{0.2, 12}, Order{0.06, 10}, Order{0.03, 8}, Order{0.01, 6},
                         Order{0.001, 4}, Order{0.00005, 2}, Order{0.1, 10}, Order{0.44, 10}, Order{0.499, 4}})
    EXPECT_EQ(CIirFiltrInternalDouble::OrderFor(o.relative), o.order) << o.relative;
}

TEST(DoubleSection, RefusesWhatItCannotDesign) {
  double rate = 100;
  CIirFiltrInternalDouble f;
  EXPECT_TRUE(f.SetRate(&rate));
  // 15 is a band type, which a single section refuses. It is then not ready, and Filter returns
  // false with the sample untouched.
  EXPECT_FALSE(f.SetType(15, 1.0));
  EXPECT_FALSE(f.IsReady());
  double out = 7;
  EXPECT_FALSE(f.Filter(&out, &out, 1));
  EXPECT_EQ(out, 7);
  double none = 0;
  CIirFiltrInternalDouble g;
  EXPECT_FALSE(g.SetRate(&none));
  EXPECT_FALSE(g.SetType(IirLowPass, 1.0));
  EXPECT_NE(g.GetError().find("not above 0"), std::string::npos);
  // After a failed design a good one makes it ready again; Reset re-designs on a new rate.
  ASSERT_TRUE(f.SetType(IirLowPass, 30.0));
  // 30 / 100 = 0.3 folds to 0.2, which is above 0.1.
  EXPECT_EQ(f.Order(), 12);
  rate = 1000;
  ASSERT_TRUE(f.Reset());
  EXPECT_EQ(f.Order(), 8);  // 30 / 1000 = 0.03
}

TEST(DoubleBand, FiltersAsTheReferenceBand) {
  for (const auto& c : kDoubleBandCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " " << c.fmin << " to " << c.fmax);
    double rate = c.rate;
    CIirFiltrBandDouble band;
    ASSERT_TRUE(band.Create(&rate));
    ASSERT_TRUE(band.SetBand(c.mode, c.fmin, c.fmax)) << band.GetError();
    std::vector<double> x(std::begin(kDoubleFilterInput), std::end(kDoubleFilterInput));
    // In uneven blocks: each continues the previous one.
    int done = 0;
    // The sizes add up to the 600 stored samples; a delay line lost between blocks would show
    // right after a boundary.
    for (int n : {1, 49, 50, 200, 300}) {
      ASSERT_TRUE(band.Filter(x.data() + done, n));
      done += n;
    }
    ASSERT_EQ(done, 600);
    for (int i = 0; i < 600; ++i) EXPECT_NEAR(x[i], c.output[i], 1e-9) << i;
  }
}

TEST(DoubleBand, TwoBlocksFilterExactlyAsOne) {
  double rate = 25000;
  CIirFiltrBandDouble whole, halves;
  ASSERT_TRUE(whole.Create(&rate) && halves.Create(&rate));
  ASSERT_TRUE(whole.SetBand(IirBandPass, 3000, 9000));
  ASSERT_TRUE(halves.SetBand(IirBandPass, 3000, 9000));
  // 3000 / 25000 = 0.12, and 9000 / 25000 = 0.36 folds to 0.14; both are above 0.1.
  EXPECT_EQ(whole.GetBandOrder(), 24);  // both edges of order 12
  std::vector<double> a = iir_test::Noise<double>(4000, 3), b = a;
  ASSERT_TRUE(whole.Filter(a.data(), 4000));
  ASSERT_TRUE(halves.Filter(b.data(), 1500));
  ASSERT_TRUE(halves.Filter(b.data() + 1500, 2500));
  // Equality is exact, because splitting the data must not change any operation on a sample.
  EXPECT_EQ(a, b);
  // Reset clears the delay lines: the same input then gives the first output again.
  std::vector<double> c = iir_test::Noise<double>(4000, 3);
  ASSERT_TRUE(halves.Reset());
  ASSERT_TRUE(halves.Filter(c.data(), 4000));
  EXPECT_EQ(a, c);
}

TEST(DoubleBand, EdgesAndRefusals) {
  double rate = 100;
  CIirFiltrBandDouble band;
  ASSERT_TRUE(band.Create(&rate));
  // No edge: ready, data unchanged.
  ASSERT_TRUE(band.SetBand(IirBandPass, 0, 0));
  std::vector<double> x = iir_test::Noise<double>(64, 3), y = x;
  ASSERT_TRUE(band.Filter(y.data(), 64));
  EXPECT_EQ(x, y);
  // One edge: that section alone, at its clamped cut-off.
  ASSERT_TRUE(band.SetBand(IirBandPass, 0, 60));
  EXPECT_FALSE(band.HasHighPass());
  EXPECT_NEAR(band.LowPass()->GetFrequency(), 49.99967, 1e-5);
  ASSERT_TRUE(band.SetBand(IirBandPass, 0.0001, 0));
  EXPECT_DOUBLE_EQ(band.HighPass()->GetFrequency(), 0.03333333333333333 / 100);
  // The edges of a band-pass at half power.
  ASSERT_TRUE(band.SetBand(IirBandPass, 0.5, 10));
  // The positions are the edges divided by the rate: 0.5 / 100 and 10 / 100.
  EXPECT_NEAR(std::abs(Response(band.BandSections(), 0.005)), std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(std::abs(Response(band.BandSections(), 0.1)), std::sqrt(0.5), 1e-6);
  // A band-stop notches its centre.
  ASSERT_TRUE(band.SetBand(IirBandStop, 3, 15));
  // The centre is the geometric mean of the edges after the tangent warping of the bilinear
  // transform. For 3 and 15 Hz at a rate of 100 it lies near 6.88 Hz, not at the plain mean of
  // 6.71.
  EXPECT_LT(std::abs(Response(band.BandSections(), std::atan(std::sqrt(std::tan(M_PI * 0.03) * std::tan(M_PI * 0.15))) / M_PI)), 1e-9);
  struct Bad {
    int mode;
    double fmin, fmax;
  };
  // In order: a type that is not a band, reversed edges, equal edges, and two edges that both
  // clamp to 49.99967 and so become equal.
  for (const Bad& b : {Bad{14, 1, 2}, Bad{15, 10, 1}, Bad{15, 5, 5}, Bad{16, 49.9999, 60}}) {
    EXPECT_FALSE(band.SetBand(b.mode, b.fmin, b.fmax)) << b.mode << " " << b.fmin << " " << b.fmax;
    // A refused band also gives up the design that was ready before it.
    EXPECT_FALSE(band.IsReady());
    EXPECT_FALSE(band.GetError().empty());
    EXPECT_FALSE(band.Filter(y.data(), 4));
  }
  double none = 0;
  CIirFiltrBandDouble dead;
  EXPECT_FALSE(dead.Create(&none));
  EXPECT_FALSE(dead.SetBand(IirBandPass, 1, 2));
}

}  // namespace
