/*
 * Checks the IIR filters from two sides: the designs, whose taps and sections are compared with
 * reference tables or turned into a frequency response, and the filters, which are fed steps,
 * sinusoids and repeatable noise. The helpers at the top compute responses, tolerances and step
 * settling for the tests below them. A filter object is driven in a fixed order: it is given the
 * address of a sample rate, then a type or band, and then data, which it filters mostly in place.
 * The rate is read again at later designs, so the float behind that address has to stay alive as
 * long as the filter is designed.
 */
#include "platform/dsp/iir_filters.h"
#include "platform/dsp/tests/iir_test_signals.h"
#include "platform/dsp/tests/reference_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace corvane::dsp;
using namespace dsp_reference;
using Complex = std::complex<double>;
using iir_test::Response;

// Feeds a unit step through the sections until the output has stayed within
// 1e-7 of its final value for a whole block. Returns the number of samples
// that took (0 when it never settled within the cap) and the largest output.
struct Step {
  // Counted in whole blocks up to and including the settled one, so the smallest non-zero value is
  // 8192.
  long samples = 0;
  double peak = 0;
  double last = 0;
};
// One IirSections object runs all blocks, so the delay line carries over and the blocks form a
// single long step. The target is the expected final value: 1 for a low-pass, 0 for a high-pass.
Step RunStep(const std::vector<Biquad>& sections, double target) {
  IirSections run;
  Step step;
  // A failed Init returns the default Step, whose zero sample count fails the callers' check that
  // the step settled. The second argument follows the section count, so an order 3 design with 2
  // sections passes 4.
  if (!run.Init(sections, 2 * static_cast<int>(sections.size()))) return step;
  const int block = 8192;
  std::vector<float> ones(block, 1.0f), y(block);
  // The cap is tested before a block starts, so 977 blocks can run and the largest count that can
  // be returned is 977 * 8192 = 8003584.
  for (long done = 0; done < 8000000; done += block) {
    run.Run(ones.data(), y.data(), block);
    bool settled = true;
    for (float v : y) {
      // std::max keeps the old peak when the new value is NaN, so a NaN output does not show up
      // here; it shows up as a step that does not settle, because the comparison on the next line
      // is false for NaN.
      step.peak = std::max(step.peak, std::fabs(double{v}));
      // The bound has an absolute and a relative part: 1.1e-6 for a target of 1, and 1e-7 for a
      // target of 0, where a relative bound alone could not be met.
      settled = settled && std::fabs(v - target) < 1e-7 + 1e-6 * std::fabs(target);
    }
    step.last = y.back();
    if (settled) {
      step.samples = done + block;
      return step;
    }
  }
  return step;
}

// Frequency response of taps b0..bN, a0..aN at a relative frequency.
Complex Response(const double* taps, int order, double relative) {
  // The relative frequency is frequency over rate, so 0 gives z1 = 1 (DC) and 0.5 gives z1 = -1
  // (Nyquist). The variable p then steps through the powers of z1.
  const Complex z1 = std::exp(Complex(0.0, -2.0 * M_PI * relative));
  Complex num = 0.0, den = 0.0, p = 1.0;
  for (int k = 0; k <= order; ++k) {
    num += taps[k] * p;
    // The denominator taps start right after the order + 1 numerator taps. For order 2, b0..b2 are
    // taps 0 to 2 and a0..a2 are taps 3 to 5; a0 is used as stored, not assumed to be 1.
    den += taps[order + 1 + k] * p;
    p *= z1;
  }
  return num / den;
}

// The same length and seed give the same samples, which lets tests build identical inputs for two
// filters.
std::vector<float> TestSignal(int n, unsigned seed = 1) { return iir_test::Noise<float>(n, seed); }

TEST(ButterworthSection, TapsEqualReferenceDesign) {
  for (const auto& c : kButterCases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " type " << c.type << " f " << c.frequency
                                      << (c.adaptive ? " adaptive" : " fixed"));
    // The filter takes an address, so the table's rate is copied into a local that is declared
    // before the filter and outlives it.
    float rate = c.rate;
    CIirFiltrInternal f;
    ASSERT_TRUE(f.SetRate(&rate));
    f.SetAdaptiveOrder(c.adaptive);
    ASSERT_TRUE(f.SetType(c.type, c.frequency));
    EXPECT_TRUE(f.IsReady());
    EXPECT_EQ(f.GetFrequency(), c.cutoff);
    ASSERT_EQ(f.Order(), c.order);
    const int n = c.order + 1;
    // Part 0 holds the numerator taps and part 1 the denominator taps. Each part gets its own
    // scale, because at low cut-offs the numerator of a low-pass is many orders smaller than its
    // denominator and a shared scale would hide errors in it.
    for (int part = 0; part < 2; ++part) {
      double scale = 0.0;
      for (int k = 0; k < n; ++k) scale = std::max(scale, std::fabs(c.taps[part * n + k]));
      for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(f.DoubleTaps()[part * n + k], c.taps[part * n + k], 1e-10 * scale) << "tap " << part * n + k;
      }
    }
  }
}

// Evaluating the response sums taps of order 1 into a denominator that can
// be tiny (cut-offs near 0 or the Nyquist frequency); the tolerance follows
// that conditioning.
double Tolerance(const double* taps, int order, double relative) {
  const Complex z1 = std::exp(Complex(0.0, -2.0 * M_PI * relative));
  Complex den = 0.0, p = 1.0;
  double size = 0.0;
  for (int k = 0; k <= order; ++k) {
    den += taps[order + 1 + k] * p;
    size += std::fabs(taps[order + 1 + k]);
    p *= z1;
  }
  // The ratio says how strongly the terms cancel. Denominator taps 1, -1.998, 0.998001 at DC sum
  // to 1e-6 while their sizes sum to about 4, which gives a tolerance of about 4e-8; without
  // cancellation the floor of 1e-10 applies.
  return std::max(1e-10, 1e-14 * size / std::abs(den));
}

TEST(ButterworthSection, HalfPowerAtCutoffUnitGainInPassBand) {
  for (const auto& c : kButterCases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " type " << c.type << " f " << c.frequency);
    float rate = c.rate;
    CIirFiltrInternal f;
    f.SetRate(&rate);
    f.SetAdaptiveOrder(c.adaptive);
    ASSERT_TRUE(f.SetType(c.type, c.frequency));
    const double* taps = f.DoubleTaps();
    const int order = f.Order();
    // Uses the cut-off the filter reports, not the requested one, because a clamped request moves
    // the half-power point.
    const double rel = static_cast<double>(f.GetFrequency() / rate);
    EXPECT_NEAR(std::abs(Response(taps, order, rel)), 1.0 / std::sqrt(2.0), Tolerance(taps, order, rel));
    // A low-pass has unit gain at DC and a high-pass at the Nyquist frequency; the stop check
    // below uses the opposite end.
    const double pass = c.type == IirLowPass ? 0.0 : 0.5;
    EXPECT_NEAR(std::abs(Response(taps, order, pass)), 1.0, Tolerance(taps, order, pass));
    const double stop = c.type == IirLowPass ? 0.5 : 0.0;
    EXPECT_NEAR(std::abs(Response(taps, order, stop)), 0.0, 1e-12);
  }
}

TEST(ButterworthSection, OrderAndClampTables) {
  struct Case {
    float rate;
    float requested;
    bool adaptive;
    float effective;
    int order;
  };
  // The limits lie 4e-5 of the rate inside the range: 0.004 and 49.996 at rate 100, 0.04 at rate
  // 1000. The last row differs, with a lowest cut-off of 0.0667 at rate 0.5. With adaptive order,
  // the order climbs from 2 to 10 as the cut-off nears a quarter of the rate and falls again
  // beyond it; 5 Hz still gets order 4 while 5.01 Hz gets 6. With a fixed order it stays 2.
  const Case cases[] = {
      {100, 0.5f, true, 0.5f, 2},      {100, 3, true, 3, 4},        {100, 10, true, 10, 6},
      {100, 20, true, 20, 8},          {100, 25, true, 25, 10},     {100, 30, true, 30, 8},
      {100, 0.001f, true, 0.004f, 2},  {100, 60, true, 49.996f, 2}, {100, 0.5f, false, 0.5f, 2},
      {100, 25, false, 25, 2},         {100, 30, false, 30, 2},     {100, 5, true, 5, 4},
      {100, 5.01f, true, 5.01f, 6},    {100, 1, true, 1, 2},        {1000, 0.01f, true, 0.04f, 2},
      {0.5f, 0.01f, true, 0.0666666701f, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " f " << c.requested);
    float rate = c.rate;
    CIirFiltrInternal f;
    f.SetRate(&rate);
    f.SetAdaptiveOrder(c.adaptive);
    // Clamping needs the rate but no type, so it can be asked before SetType. The comparison is
    // exact, so the limits must come out as the very floats in the table.
    EXPECT_EQ(f.ClampFrequency(c.requested), c.effective);
    ASSERT_TRUE(f.SetType(IirHighPass, c.requested));
    EXPECT_EQ(f.GetFrequency(), c.effective);
    EXPECT_EQ(f.Order(), c.order);
  }
  float rate = 100;
  CIirFiltrInternal f;
  f.SetRate(&rate);
  // Zero, negative and NaN requests give 0 instead of the lowest cut-off 0.004. Zero stands for
  // "no cut-off", which the band filter relies on to leave out an edge.
  EXPECT_EQ(f.ClampFrequency(0.0f), 0.0f);
  EXPECT_EQ(f.ClampFrequency(-3.0f), 0.0f);
  EXPECT_EQ(f.ClampFrequency(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(ButterworthSection, RateIsReadAtEachDesign) {
  float rate = 100;
  CIirFiltrInternal f;
  ASSERT_TRUE(f.SetRate(&rate));
  ASSERT_TRUE(f.SetType(IirLowPass, 30));
  EXPECT_EQ(f.GetFrequency(), 30.0f);
  // Changing the float alone does not redesign the filter; the new rate takes effect at the
  // following Reset.
  rate = 50;
  ASSERT_TRUE(f.Reset());
  // The margin scales with the rate: 4e-5 * 50 = 0.002, so the upper limit is 24.998.
  EXPECT_EQ(f.GetFrequency(), 25.0f - 0.002f);  // clamped again at the new rate

  rate = 0;
  EXPECT_FALSE(f.SetType(IirLowPass, 10));
  // A failed SetType also drops the earlier design. The filter is not ready, and filtering returns
  // false and leaves the buffer as it was.
  EXPECT_FALSE(f.IsReady());
  EXPECT_EQ(f.GetFrequency(), 0.0f);  // no cut-off without a rate
  float x[4] = {1, 2, 3, 4};
  EXPECT_FALSE(f.FilterInPlace(x, 4));
  EXPECT_EQ(x[3], 4.0f);
  rate = -100;
  EXPECT_FALSE(f.SetType(IirLowPass, 10));
  EXPECT_EQ(f.GetFrequency(), 0.0f);
  EXPECT_FALSE(f.SetRate(&rate));
  EXPECT_FALSE(f.SetRate(nullptr));
  EXPECT_FALSE(f.SetType(IirBandPass, 10));
}

// Across the whole accepted range of cut-offs a low-pass keeps unit gain at
// DC and a high-pass at the Nyquist frequency, both are 3 dB down at the
// cut-off, and a step settles. The listed cut-offs are the ones where taps
// rounded to single precision lost the gain (0.53 at 0.04 Hz, 0.946 at
// 0.1 Hz), summed to zero (0.0432856 Hz) or had infinite gain (49.996 Hz).
TEST(ButterworthSection, SweepHoldsGainAndSettles) {
  struct Cut {
    float rate, frequency;
  };
  std::vector<Cut> cuts = {{1000, 0.04f}, {1000, 0.1f}, {1000, 0.0432856f}, {100, 49.996f}, {100, 0.004f}};
  // 256 cut-offs at 1 kHz: log-spaced from the lowest up to a quarter of the
  // rate, and mirrored towards the highest.
  const float rate = 1000, lo = 0.04f, hi = 499.96f;
  // i = 0 gives the lowest cut-off and i = 127 about 250 Hz, whose mirror image is 250 Hz again.
  // The mirrored half tests the taps near the Nyquist frequency as densely as those near DC.
  for (int i = 0; i < 128; ++i) {
    const float f = static_cast<float>(lo * std::pow(250.0 / lo, i / 127.0));
    cuts.push_back({rate, f});
    cuts.push_back({rate, i == 0 ? hi : rate / 2 - f});
  }
  long slowest = 0;
  for (int type : {IirLowPass, IirHighPass}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(::testing::Message() << (type == IirLowPass ? "low-pass " : "high-pass ") << cut.frequency
                                        << " Hz at " << cut.rate << " Hz");
      float r = cut.rate;
      CIirFiltrInternal f;
      f.SetRate(&r);
      ASSERT_TRUE(f.SetType(type, cut.frequency)) << f.GetError();
      const auto& sections = f.Sections();
      // The orders met here are even, so two poles go into each section and no section is left
      // half used.
      ASSERT_EQ(static_cast<int>(sections.size()), f.Order() / 2);
      for (const Biquad& s : sections) EXPECT_TRUE(IsStable(s));
      const double rel = static_cast<double>(f.GetFrequency() / r);
      const double pass = type == IirLowPass ? 0.0 : 0.5;
      EXPECT_NEAR(std::abs(Response(sections, pass)), 1.0, 1e-6);
      // This quotient was rounded to float. Near 0.49996 a float step is about 3e-8, some 0.07
      // percent of the 4e-5 left to the Nyquist frequency, so the gain at the cut-off gets a wider
      // tolerance than the gain in the pass band.
      EXPECT_NEAR(std::abs(Response(sections, rel)), 1.0 / std::sqrt(2.0), 1e-3);
      // The final value of a step is the gain at DC, hence 1 for a low-pass and 0 for a high-pass.
      const Step step = RunStep(sections, type == IirLowPass ? 1.0 : 0.0);
      EXPECT_GT(step.samples, 0) << "the step did not settle; last output " << step.last;
      EXPECT_LT(step.peak, 1.5);
      slowest = std::max(slowest, step.samples);
    }
  }
  // A step that settled only in the last block before the cap reports 8003584 and fails here;
  // settling one block earlier gives 7995392 and passes.
  EXPECT_LT(slowest, 8000000);
}

// Every order the design accepts, at the ends of the range and at 0.01, where
// single-precision taps put poles outside the unit circle.
TEST(ButterworthDesign, EveryOrderIsStableAtTheEndsOfTheRange) {
  for (bool high : {false, true}) {
    for (int order = 1; order <= 10; ++order) {
      // The outer values are the clamp limits of the filter class as relative frequencies: 0.004 /
      // 100 = 4e-5 and 49.996 / 100 = 0.49996.
      for (double rel : {4e-5, 1e-4, 0.01, 0.25, 0.49, 0.49996}) {
        SCOPED_TRACE(::testing::Message() << (high ? "high" : "low") << " order " << order << " at " << rel);
        std::vector<Biquad> sections;
        std::string error;
        ASSERT_TRUE(DesignButterworth(high, rel, order, &sections, &error)) << error;
        // An odd order leaves one real pole without a partner, and it takes a section of its own:
        // order 5 gives 3 sections.
        EXPECT_EQ(static_cast<int>(sections.size()), (order + 1) / 2);
        for (const Biquad& s : sections) EXPECT_TRUE(IsStable(s));
        EXPECT_NEAR(std::abs(Response(sections, high ? 0.5 : 0.0)), 1.0, 1e-7);
        EXPECT_NEAR(std::abs(Response(sections, rel)), 1.0 / std::sqrt(2.0), 1e-6);
        EXPECT_GT(RunStep(sections, high ? 0.0 : 1.0).samples, 0);
      }
    }
  }
}

// What cannot be designed is refused with a reason, and a refused filter
// does not run.
TEST(ButterworthDesign, RefusesWhatItCannotDesign) {
  struct Case {
    bool high;
    double rel;
    int order;
    const char* reason;
  };
  // The reason is a fragment looked up in the error text, so changing the wording of a message can
  // break these rows. NaN has to be refused like a value outside the range, although it compares
  // false with both limits.
  const Case cases[] = {
      {false, 1e-18, 2, "unit circle"},  // every pole rounds onto z = 1
      {true, 1e-18, 3, "unit circle"},
      {false, 0.0, 2, "not inside (0, 0.5)"},
      {true, 0.5, 2, "not inside (0, 0.5)"},
      {false, -0.1, 2, "not inside (0, 0.5)"},
      {false, std::nan(""), 2, "not inside (0, 0.5)"},
      {false, 0.1, 0, "outside 1 to 12"},
      {true, 0.1, 13, "outside 1 to 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rel " << c.rel << " order " << c.order);
    // Starts with three entries so that the check for an empty vector proves that a refused design
    // clears the output instead of leaving old sections behind.
    std::vector<Biquad> sections(3);
    std::string error;
    EXPECT_FALSE(DesignButterworth(c.high, c.rel, c.order, &sections, &error));
    EXPECT_TRUE(sections.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  // A section refused at design keeps no state: nothing runs.
  float rate = std::numeric_limits<float>::infinity();
  CIirFiltrInternal f;
  f.SetRate(&rate);
  EXPECT_FALSE(f.SetType(IirLowPass, 10));
  EXPECT_FALSE(f.IsReady());
  EXPECT_TRUE(f.Sections().empty());
  EXPECT_NE(f.GetError().find("low-pass at 10 Hz"), std::string::npos) << f.GetError();
  float x[3] = {1, 2, 3};
  EXPECT_FALSE(f.FilterInPlace(x, 3));
  EXPECT_EQ(x[2], 3.0f);
  // The same object recovers once the rate behind its pointer is usable again, and the successful
  // design clears the earlier error text.
  rate = 100;
  ASSERT_TRUE(f.SetType(IirLowPass, 10));
  EXPECT_TRUE(f.GetError().empty());

  // Rate too low for any band between the clamped limits.
  rate = 0.1f;
  // Half of this rate is 0.05 Hz, already below the 0.0667 Hz that the clamp table expects as the
  // lowest cut-off at rate 0.5.
  EXPECT_FALSE(f.SetType(IirHighPass, 1));
  EXPECT_NE(f.GetError().find("not inside (0, 0.5)"), std::string::npos) << f.GetError();
}

// Band designs of prototype orders 1 to 5 and 10 against scipy's butter
// band-pass and band-stop: |H| on 512 frequencies.
TEST(ButterworthBand, MatchesReferenceDesigns) {
  for (const auto& ref : kBandDesignRefs) {
    SCOPED_TRACE(::testing::Message() << (ref.stop ? "band-stop " : "band-pass ") << ref.low << " to " << ref.high
                                      << " order " << ref.order);
    std::vector<Biquad> sections;
    std::string error;
    ASSERT_TRUE(DesignButterworthBand(ref.stop, ref.low, ref.high, ref.order, &sections, &error)) << error;
    // The band transform turns each prototype pole into two, so a prototype of order n has 2n
    // poles and fills n sections.
    ASSERT_EQ(static_cast<int>(sections.size()), ref.order);
    std::vector<Biquad> expected;
    for (int k = 0; k < ref.count; ++k) {
      const double* row = ref.sos[k];
      // A reference row is b0 b1 b2 a0 a1 a2. Biquad has no a0, so the other five values are
      // divided by it.
      expected.push_back({row[0] / row[3], row[1] / row[3], row[2] / row[3], row[4] / row[3], row[5] / row[3]});
    }
    for (const Biquad& s : sections) EXPECT_TRUE(IsStable(s));
    for (int i = 0; i < 512; ++i) {
      // Runs from DC to 0.5 * 511 / 512 = 0.499, just short of the Nyquist frequency. Comparing
      // magnitudes of the whole cascade leaves the order of the sections and the split of the gain
      // among them free.
      const double rel = 0.5 * i / 512;
      ASSERT_NEAR(std::abs(Response(sections, rel)), std::abs(Response(expected, rel)), 1e-6) << "at " << rel;
    }
  }
}

TEST(ButterworthBand, RefusesInvertedEmptyAndTouchingBands) {
  struct Case {
    double low, high;
    int order;
    const char* reason;
  };
  // A NaN edge must be reported as an inverted band, and equal edges as an empty one. An edge
  // exactly on 0 or 0.5 is refused, not clamped, since clamping belongs to the filter class.
  const Case cases[] = {
      {0.2, 0.1, 2, "inverted band"}, {0.1, 0.1, 2, "empty band"},     {0.0, 0.1, 2, "touches 0 or the Nyquist"},
      {-0.1, 0.1, 2, "touches 0"},    {0.1, 0.5, 2, "touches 0"},      {0.1, 0.7, 2, "touches 0"},
      {0.1, 0.2, 0, "outside 1 to 12"}, {0.1, 0.2, 13, "outside 1 to 12"},
      {std::nan(""), 0.2, 2, "inverted band"},
  };
  for (bool stop : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high << " order " << c.order);
      std::vector<Biquad> sections(2);
      std::string error;
      EXPECT_FALSE(DesignButterworthBand(stop, c.low, c.high, c.order, &sections, &error));
      EXPECT_TRUE(sections.empty());
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }

  // The band filter refuses the same, says why, and does not run until a
  // good band is set.
  struct BandCase {
    int mode;
    float rate, fmin, fmax;
    const char* reason;
  };
  const BandCase bands[] = {
      {IirBandPass, 100, 20, 10, "inverted band"},
      {IirBandStop, 100, 20, 10, "inverted band"},
      {IirBandPass, 100, 10, 10, "empty"},
      {IirBandStop, 100, 0.001f, 0.002f, "no band"},  // both edges clamp to 0.004 Hz
      {IirBandPass, 100, 55, 60, "no band"},          // both edges clamp to 49.996 Hz
  };
  for (const auto& c : bands) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " " << c.fmin << " to " << c.fmax);
    float rate = c.rate;
    CIirFiltrBand band;
    ASSERT_TRUE(band.Create(&rate));
    EXPECT_FALSE(band.SetBand(c.mode, c.fmin, c.fmax));
    EXPECT_FALSE(band.IsReady());
    EXPECT_NE(band.GetError().find(c.reason), std::string::npos) << band.GetError();
    // The copy shows that a refused filter leaves the samples untouched, so a caller that ignores
    // the result still holds the raw signal.
    std::vector<float> x = TestSignal(64), kept = x;
    EXPECT_FALSE(band.Filter(x.data(), 64));
    EXPECT_EQ(x, kept);
    // A valid band on the same object must bring it back and clear the error.
    ASSERT_TRUE(band.SetBand(c.mode, 5, 15));
    EXPECT_TRUE(band.GetError().empty());
    EXPECT_TRUE(band.Filter(x.data(), 64));
  }
}

// Gains of the band filters measured by filtering sinusoids to steady state:
// a 49 to 51 Hz band-stop at 1 kHz notches 50 Hz (the sum of a low-pass and
// a high-pass did not: |H| stayed between 0.81 and 1.13), and band-passes
// pass their band and stop the rest.
TEST(IirFilters, BandGainsOnSinusoids) {
  struct Case {
    int mode;
    float rate, fmin, fmax;
    int order;  // of the whole band filter
    double probe, low, high;  // probe frequency and the allowed range of the gain
  };
  const Case cases[] = {
      {IirBandStop, 1000, 49, 51, 10, 50.0, 0, 0.01},  {IirBandStop, 1000, 49, 51, 10, 10.0, 0.999, 1.001},
      {IirBandStop, 1000, 49, 51, 10, 200.0, 0.999, 1.001}, {IirBandPass, 1000, 49, 51, 10, 50.0, 0.999, 1.001},
      {IirBandPass, 1000, 49, 51, 10, 40.0, 0, 1e-3},  {IirBandPass, 100, 0.5f, 20, 10, 5.0, 0.999, 1.001},
      {IirBandPass, 100, 0.5f, 20, 10, 40.0, 0, 1e-3}, {IirBandPass, 100, 0.5f, 20, 10, 0.05, 0, 0.02},
      {IirBandStop, 100, 3, 15, 12, 6.7, 0, 0.01},     {IirBandStop, 100, 3, 15, 12, 40.0, 0.999, 1.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.mode == IirBandPass ? "band-pass " : "band-stop ") << c.fmin << " to "
                                      << c.fmax << " Hz at " << c.rate << " Hz, probe " << c.probe << " Hz");
    float rate = c.rate;
    CIirFiltrBand band;
    ASSERT_TRUE(band.Create(&rate));
    ASSERT_TRUE(band.SetBand(c.mode, c.fmin, c.fmax)) << band.GetError();
    EXPECT_EQ(band.GetBandOrder(), c.order);
    // Only the last 20000 samples are measured, after the start transient has died away. They hold
    // a whole number of periods for each probe, 10 for 0.05 Hz at 100 Hz and 1340 for 6.7 Hz, so
    // the phase shift of the filter does not bias the energy.
    const int n = 400000, tail = 20000;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(2 * M_PI * c.probe / c.rate * i));
    ASSERT_TRUE(band.Filter(x.data(), n));
    double in = 0, out = 0;
    for (int i = n - tail; i < n; ++i) {
      // The input is computed again because filtering has overwritten x.
      const double s = std::sin(2 * M_PI * c.probe / c.rate * i);
      in += s * s;
      out += double{x[i]} * x[i];
    }
    // The ratio of the two energies is the squared gain, so the root gives |H| at the probe
    // frequency.
    const double gain = std::sqrt(out / in);
    EXPECT_GE(gain, c.low);
    EXPECT_LE(gain, c.high);
  }
}

TEST(IirFilters, FilteringEqualsReference) {
  for (const auto& c : kFilterCases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type);
    float rate = c.rate;
    // Filtering works in place, so each case starts from its own copy of the input.
    std::vector<float> x(std::begin(kFilterInput), std::end(kFilterInput));
    if (c.type == IirBandPass || c.type == IirBandStop) {
      CIirFiltrBand band;
      ASSERT_TRUE(band.Create(&rate));
      ASSERT_TRUE(band.SetBand(c.type, c.fmin, c.fmax));
      ASSERT_TRUE(band.Filter(x.data(), static_cast<int>(x.size())));
    } else {
      CIirFiltrInternal f;
      f.SetRate(&rate);
      // A low-pass takes the upper edge as its cut-off; the other single-section types take the
      // lower one.
      ASSERT_TRUE(f.SetType(c.type, c.type == IirLowPass ? c.fmax : c.fmin));
      ASSERT_TRUE(f.FilterInPlace(x.data(), static_cast<int>(x.size())));
    }
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], c.output[i], 5e-6) << "sample " << i;
  }
}

TEST(IirFilters, BandReadsBackItsEdges) {
  float rate = 100;
  CIirFiltrBand band;
  ASSERT_TRUE(band.Create(&rate));
  ASSERT_TRUE(band.SetBand(IirBandPass, 0.001f, 60));
  EXPECT_EQ(band.HighPass()->GetFrequency(), 0.004f);
  EXPECT_EQ(band.LowPass()->GetFrequency(), 49.996f);
  ASSERT_TRUE(band.SetBand(IirBandStop, 3, 15));
  // The roles swap with the mode. In a band-pass the high-pass holds the lower edge; in a
  // band-stop it holds the upper edge, here 15, and the low-pass the lower edge, 3.
  EXPECT_EQ(band.HighPass()->GetFrequency(), 15.0f);
  EXPECT_EQ(band.LowPass()->GetFrequency(), 3.0f);
  EXPECT_EQ(band.GetMode(), IirBandStop);

  // Only one edge: that section alone.
  ASSERT_TRUE(band.SetBand(IirBandPass, 0, 10));
  EXPECT_FALSE(band.HasHighPass());
  std::vector<float> a = TestSignal(300), b = a;
  ASSERT_TRUE(band.Filter(a.data(), 300));
  CIirFiltrInternal low;
  low.SetRate(&rate);
  low.SetType(IirLowPass, 10);
  low.FilterInPlace(b.data(), 300);
  // With one edge absent the band filter must match a lone low-pass bit for bit, not just closely.
  EXPECT_EQ(a, b);

  // No edge at all: ready, data unchanged.
  ASSERT_TRUE(band.SetBand(IirBandPass, 0, -5));
  std::vector<float> c = TestSignal(50), d = c;
  EXPECT_TRUE(band.Filter(c.data(), 50));
  EXPECT_EQ(c, d);

  // An unknown mode is refused and also ends the pass-through state set above, so the following
  // call returns false.
  EXPECT_FALSE(band.SetBand(17, 1, 10));
  EXPECT_FALSE(band.Filter(c.data(), 50));
  EXPECT_EQ(c, d);

  float bad = 0;
  CIirFiltrBand none;
  // When Create refuses the rate, no sections exist: the accessor returns null, and the later
  // calls must return false without using them.
  EXPECT_FALSE(none.Create(&bad));
  EXPECT_EQ(none.HighPass(), nullptr);
  EXPECT_FALSE(none.SetBand(IirBandPass, 1, 10));
  EXPECT_FALSE(none.Filter(c.data(), 50));
}

TEST(IirFilters, FixedFilters) {
  const float fs = 50;
  struct Case {
    int type;
    float (*input)(int);
    float (*expected)(int);  // from sample 2 on
  };
  // The expected values follow from the rate of 50. A ramp of 0.5 per sample has slope 0.5 * 50 =
  // 25, and 0.01 n^2 has second difference 0.02, times 50^2 = 50. The integrals use the trapezoid
  // rule from a zero history, so the first sample counts half: a constant 2 gives 0.02 at n = 0
  // and 0.1 at n = 2.
  const Case cases[] = {
      {IirPass, [](int n) { return 0.25f * n - 3; }, [](int n) { return 0.25f * n - 3; }},
      {IirDerivative, [](int n) { return 0.5f * n; }, [](int) { return 0.5f * 50; }},
      {IirSecondDerivative, [](int n) { return 0.01f * n * n; }, [](int) { return 0.02f * 50 * 50; }},
      {IirIntegral, [](int) { return 2.0f; }, [](int n) { return 2.0f * (n + 0.5f) / 50; }},
      {IirIntegralGToMmPerS, [](int) { return 1.0f; }, [](int n) { return 9807.0f * (n + 0.5f) / 50; }},
      {IirIntegral1000, [](int) { return 1.0f; }, [](int n) { return 1000.0f * (n + 0.5f) / 50; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    float rate = fs;
    CIirFiltrSimple f;
    f.SetRate(&rate);
    // The cut-off passed here enters none of the expected values; these filters have to ignore it.
    ASSERT_TRUE(f.SetType(c.type, 123.0f));
    EXPECT_EQ(f.GetType(), c.type);
    std::vector<float> x(100), y(100);
    for (int n = 0; n < 100; ++n) x[n] = c.input(n);
    ASSERT_TRUE(f.Filter(x.data(), y.data(), 100));
    // The first two samples still see the cleared history, which a second difference reaches back
    // into. The tolerance is relative, with an absolute floor of 1e-3 for values below 1.
    for (int n = 2; n < 100; ++n) EXPECT_NEAR(y[n], c.expected(n), 1e-3 * std::max(1.0f, std::fabs(c.expected(n))));
  }
  for (int type : {1, 7, 12, 13, 19, 20}) {
    float rate = fs;
    CIirFiltrSimple f;
    f.SetRate(&rate);
    EXPECT_FALSE(f.SetType(type, 0));
    EXPECT_FALSE(f.IsReady());
    // The sevens in y are markers that show a refused call writes no output.
    float x[3] = {1, 2, 3}, y[3] = {7, 7, 7};
    EXPECT_FALSE(f.Filter(x, y, 3));
    EXPECT_EQ(y[0], 7.0f);
    EXPECT_FALSE(f.Reset());
  }
}

TEST(IirFilters, BaseFilterKnowsOnlyNoFilter) {
  CCustomIirFiltr f;
  EXPECT_TRUE(f.SetType(IirNone, 0));
  EXPECT_EQ(f.GetType(), IirNone);
  // Setting "no filter" succeeds but does not make the filter ready, so filtering is refused. A
  // band without edges differs: it is ready and passes the data through.
  EXPECT_FALSE(f.IsReady());
  EXPECT_FALSE(f.Reset());
  EXPECT_FALSE(f.SetType(IirLowPass, 10));
  float x[2] = {1, 2};
  EXPECT_FALSE(f.FilterInPlace(x, 2));
}

// Every filter kind, fed in blocks of assorted sizes, gives exactly the
// output of one call; after Reset it starts again from a cleared delay line.
TEST(IirFilters, BlocksContinueOneSignal) {
  struct Kind {
    const char* name;
    int type;
    float a, b;
  };
  const Kind kinds[] = {{"low", IirLowPass, 0, 12}, {"high", IirHighPass, 0.7f, 0},   {"pass", IirBandPass, 0.7f, 12},
                        {"stop", IirBandStop, 3, 15}, {"integral", IirIntegral, 0, 0}, {"derivative", IirDerivative, 0, 0}};
  const std::vector<float> signal = TestSignal(1000, 5);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    float rate = 100;
    // Each call builds a new filter with a cleared delay line. The returned function holds a
    // shared pointer to it, which keeps the filter alive after make returns; the rate is used by
    // address and must outlive both.
    auto make = [&]() {
      auto run = std::make_shared<std::function<bool(float*, int)>>();
      if (kind.type == IirBandPass || kind.type == IirBandStop) {
        auto band = std::make_shared<CIirFiltrBand>();
        band->Create(&rate);
        EXPECT_TRUE(band->SetBand(kind.type, kind.a, kind.b));
        *run = [band](float* d, int n) { return band->Filter(d, n); };
      } else {
        std::shared_ptr<CCustomIirFiltr> f;
        if (kind.type == IirLowPass || kind.type == IirHighPass)
          f = std::make_shared<CIirFiltrInternal>();
        else
          f = std::make_shared<CIirFiltrSimple>();
        f->SetRate(&rate);
        EXPECT_TRUE(f->SetType(kind.type, kind.type == IirLowPass ? kind.b : kind.a));
        *run = [f](float* d, int n) { return f->FilterInPlace(d, n); };
      }
      return run;
    };
    std::vector<float> once = signal;
    ASSERT_TRUE((*make())(once.data(), 1000));
    std::vector<float> blocks = signal;
    auto run = make();
    int pos = 0;
    // The sizes add up to 1000. Empty blocks must succeed without disturbing the delay line, and
    // blocks of one sample make the filter depend on its stored state alone.
    for (int size : {0, 1, 1, 137, 0, 400, 61, 1, 399}) {
      ASSERT_TRUE((*run)(blocks.data() + pos, size));
      pos += size;
    }
    ASSERT_EQ(pos, 1000);
    // Exact equality means that the block size may not change the arithmetic, for instance by
    // rounding the state to float between calls.
    EXPECT_EQ(blocks, once);
  }

  float rate = 100;
  CIirFiltrInternal f, fresh;
  f.SetRate(&rate);
  fresh.SetRate(&rate);
  f.SetType(IirHighPass, 2);
  fresh.SetType(IirHighPass, 2);
  std::vector<float> first = TestSignal(300, 8), second = TestSignal(300, 9), expected = second;
  f.FilterInPlace(first.data(), 300);
  // Reset has to clear the delay line as well as repeat the design; otherwise the tail of the
  // first signal would leak into the second.
  ASSERT_TRUE(f.Reset());
  f.FilterInPlace(second.data(), 300);
  fresh.FilterInPlace(expected.data(), 300);
  EXPECT_EQ(second, expected);
}

// A block carrying NaN or infinity must not spoil the blocks after it.
TEST(IirFilters, BadBlocksDoNotPoisonLaterBlocks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Bad {
    const char* name;
    std::vector<float> block;
  };
  // The blocks place the bad value in the middle, at the start, alone and throughout. In the
  // second, zeros follow the infinity, yet in a recursive filter the feedback would keep it in the
  // state.
  const Bad bads[] = {{"nan", {0.1f, nan, 0.3f}}, {"inf", {inf, 0, 0, 0}}, {"-inf", {-inf}}, {"all nan", std::vector<float>(64, nan)}};
  for (const auto& bad : bads) {
    for (int type : {IirLowPass, IirHighPass, IirIntegral, IirBandPass, IirBandStop}) {
      SCOPED_TRACE(::testing::Message() << bad.name << " type " << type);
      float rate = 100;
      CIirFiltrBand band;
      band.Create(&rate);
      CIirFiltrInternal section;
      CIirFiltrSimple simple;
      section.SetRate(&rate);
      simple.SetRate(&rate);
      std::function<bool(float*, int)> run;
      if (type == IirBandPass || type == IirBandStop) {
        ASSERT_TRUE(band.SetBand(type, 2, 20));
        run = [&](float* d, int n) { return band.Filter(d, n); };
      } else if (type == IirIntegral) {
        ASSERT_TRUE(simple.SetType(type, 0));
        run = [&](float* d, int n) { return simple.FilterInPlace(d, n); };
      } else {
        ASSERT_TRUE(section.SetType(type, 5));
        run = [&](float* d, int n) { return section.FilterInPlace(d, n); };
      }
      std::vector<float> before = TestSignal(100, 3);
      // A good block runs first, so the bad one meets a delay line that is already filled.
      ASSERT_TRUE(run(before.data(), 100));
      std::vector<float> poisoned = bad.block;
      run(poisoned.data(), static_cast<int>(poisoned.size()));
      // The next blocks are filtered as after a cleared delay line.
      std::vector<float> after = TestSignal(200, 4);
      ASSERT_TRUE(run(after.data(), 200));
      for (float v : after) ASSERT_TRUE(std::isfinite(v));
    }
  }
  // After a cleared delay line the output equals that of a fresh filter.
  float rate = 100;
  CIirFiltrInternal f, fresh;
  f.SetRate(&rate);
  fresh.SetRate(&rate);
  f.SetType(IirLowPass, 7);
  fresh.SetType(IirLowPass, 7);
  // The last sample is finite, so looking at the end of the input alone would miss the NaN that
  // feedback keeps in the state.
  float bad[2] = {nan, 1};
  f.FilterInPlace(bad, 2);
  std::vector<float> a = TestSignal(50, 6), b = a;
  f.FilterInPlace(a.data(), 50);
  fresh.FilterInPlace(b.data(), 50);
  EXPECT_EQ(a, b);
  // Negative counts and missing buffers are refused.
  EXPECT_FALSE(f.FilterInPlace(a.data(), -1));
  EXPECT_FALSE(f.FilterInPlace(nullptr, 5));
  // A null buffer is accepted when the count is zero, since nothing is read; with a positive count
  // it is refused.
  EXPECT_TRUE(f.FilterInPlace(nullptr, 0));
}

}  // namespace
