// Spectra and complex arrays through their plugins: the Fourier transform and
// its inverse, the envelope, the coordinate conversions and the two-array
// maker, against numpy and scipy where the numbers are not small examples.
#include <cmath>
#include <numbers>

#include "components/arrays/tests/arrays_testing.h"

using namespace orv::proto;
using arraytest::AnalyzerBench;
using orv::com::Variant;

namespace {

#include "components/arrays/tests/fourier_data.inc"

// A bench for a member with two array inputs.
struct PairBench : AnalyzerBench {
    // The base gets an empty output list, so only the pins named here are captured. The second
    // input is added by hand, and after a failed setup nothing is connected, leaving ok() to
    // report it.
    PairBench(const std::string& deliverable, std::initializer_list<int> outputs) : AnalyzerBench(deliverable, {}) {
        if (!ok()) return;
        feed(2, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        for (int pin : outputs) capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance) {
    // A fatal assertion returns from this helper only, so the calling test goes on after a size
    // mismatch. The check also keeps the loop from reading past the shorter array.
    ASSERT_EQ(got.size(), want.size());
    int bad = 0;
    // The negated <= counts a NaN as a mismatch, which a plain > would miss. Only the first five
    // are reported, so a wrong spectrum does not flood the log.
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance) && ++bad <= 5)
            ADD_FAILURE() << "element " << i << ": " << got[i] << " != " << want[i];
}

// Serves as the scale for tolerances on whole arrays. An empty array gives 0.
float Largest(const std::vector<float>& v) {
    float m = 0;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(ArrayFourier, SendsHalfTheCoefficientsOfThePowerOfTwoHead) {
    AnalyzerBench b("OrvArrayAnalyzerFourier", {2, 3});
    ASSERT_TRUE(b.ok()) << b.error();
    // Eight ones add up to 8 in coefficient 0 and cancel in the others, so the forward transform
    // is not divided by N. Four of the eight coefficients are sent.
    b.pushArray(1, std::vector<float>(8, 1.0f));
    EXPECT_EQ(b.arrays(2), (std::vector<std::vector<float>>{{8, 0, 0, 0}}));
    EXPECT_EQ(b.arrays(3), (std::vector<std::vector<float>>{{0, 0, 0, 0}}));
    b.clearSent();
    // 1000 samples are cut to the first 512, the largest power of two that fits, and half of those
    // coefficients go out.
    b.pushArray(1, std::vector<float>(1000, 0.5f));
    EXPECT_EQ(b.counts(2), std::vector<int>{256});
    EXPECT_EQ(b.counts(3), std::vector<int>{256});
    EXPECT_EQ(b.arrays(2)[0][0], 256.0f);  // 512 samples of 0.5
    b.clearSent();
    // A single sample makes N = 1, which has no half to send.
    b.pushArray(1, {3.0f});
    EXPECT_TRUE(b.sent(2).empty());
}

TEST(ArrayFourier, RandomArraysMatchNumpy) {
    for (const auto& s : kSpectra) {
        SCOPED_TRACE(s.count);
        AnalyzerBench b("OrvArrayAnalyzerFourier", {2, 3});
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushArray(1, arraytest::RandomArray(s.seed, s.count));
        ASSERT_EQ(b.sent(2).size(), 1u);
        std::vector<float> re, im;
        // The reference holds only one coefficient in every stride, so the sent arrays are thinned
        // in the same way. The size check in ExpectNear then also covers the number of
        // coefficients sent.
        for (std::size_t k = 0; k < b.arrays(2)[0].size(); k += static_cast<std::size_t>(s.stride)) {
            re.push_back(b.arrays(2)[0][k]);
            im.push_back(b.arrays(3)[0][k]);
        }
        // Relative to the spectrum's scale: single precision over the whole transform.
        const float scale = std::max(Largest(s.re), Largest(s.im));
        ExpectNear(re, s.re, 1e-4f * scale);
        ExpectNear(im, s.im, 1e-4f * scale);
    }
}

TEST(ArrayInverseFourier, TurnsCoefficientsBackIntoSamples) {
    PairBench b("OrvArrayAnalyzerIFourier", {3});
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushArray(1, {8, 0, 0, 0});
    EXPECT_TRUE(b.sent(3).empty()) << "one input alone sends nothing";
    b.pushArray(2, {0, 0, 0, 0});
    ASSERT_EQ(b.arrays(3).size(), 1u);
    // Four coefficients give eight samples. The 8 at zero frequency comes back as ones, so the
    // inverse is the side that divides by the length.
    ExpectNear(b.arrays(3)[0], std::vector<float>(8, 1.0f), 1e-6f);
    b.clearSent();
    // Pin 1 still holds its four coefficients. The smaller count, 3, is rounded down to a power of
    // two, 2, and twice that many samples are sent.
    b.pushArray(2, {0, 0, 0});  // 4 and 3 coefficients: N = 2
    EXPECT_EQ(b.counts(3), std::vector<int>{4});
    // After a switch both must come again.
    b.run(true);
    b.clearSent();
    b.pushArray(1, {8, 0, 0, 0});
    EXPECT_TRUE(b.sent(3).empty());
}

TEST(ArrayInverseFourier, ForwardThenInverseReturnsTheInput) {
    AnalyzerBench forward("OrvArrayAnalyzerFourier", {2, 3});
    PairBench inverse("OrvArrayAnalyzerIFourier", {3});
    ASSERT_TRUE(forward.ok() && inverse.ok());
    // 4096 is a power of two, so the forward transform drops no samples and the 2048 coefficients
    // on each pin give back the full length.
    const auto x = arraytest::RandomArray(11, 4096);
    forward.pushArray(1, x);
    inverse.pushArray(1, forward.arrays(2)[0]);
    inverse.pushArray(2, forward.arrays(3)[0]);
    ASSERT_EQ(inverse.arrays(3).size(), 1u);
    const auto y = inverse.arrays(3)[0];
    ASSERT_EQ(y.size(), x.size());
    // The coefficient at N/2 is not sent: the round trip holds without the
    // Nyquist component, which a random signal carries little of.
    std::vector<float> want(x);
    double nyquist = 0;
    // The sum of the samples with alternating signs is the coefficient at N/2. Taking its share,
    // sum / N with the same alternating sign, from each sample removes that component. For {1, 0}
    // the sum is 1, which leaves {0.5, 0.5}.
    for (std::size_t i = 0; i < x.size(); ++i) nyquist += (i % 2 ? -1.0 : 1.0) * x[i];
    for (std::size_t i = 0; i < x.size(); ++i)
        want[i] = static_cast<float>(x[i] - (i % 2 ? -1.0 : 1.0) * nyquist / x.size());
    ExpectNear(y, want, 1e-5f * Largest(x));
}

TEST(ArrayInverseFourier, LargeSpectraStopAtWhatTheBufferHolds) {
    PairBench b("OrvArrayAnalyzerIFourier", {3});
    ASSERT_TRUE(b.ok()) << b.error();
    // The largest power of two in 300000 is 262144, but that many coefficients would need 524288
    // samples, more than the 500000 an array may hold. The next lower one, 131072, gives the
    // 262144 samples expected.
    const std::vector<float> zeros(300000, 0.0f);
    b.pushArray(1, zeros);
    b.pushArray(2, zeros);
    EXPECT_EQ(b.counts(3), std::vector<int>{262144});
}

TEST(ArrayEnvelope, IsTheMagnitudeOfTheAnalyticSignal) {
    AnalyzerBench b("OrvArrayAnalyzerEnvelope");
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushArray(1, std::vector<float>(10, 1.0f));
    EXPECT_TRUE(b.sent(2).empty()) << "10 samples are too few";
    // A sine of constant amplitude, also close to a quarter of the rate.
    for (const double cycles : {0.013, 0.4}) {
        SCOPED_TRACE(cycles);
        b.clearSent();
        std::vector<float> x(3000);
        // The frequency is in cycles per sample: 0.013 is about 77 samples per period, 0.4 only
        // 2.5. The envelope must be the flat 2.5 in both cases, although at 0.4 hardly any sample
        // falls on a crest.
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = 2.5f * static_cast<float>(std::sin(2 * std::numbers::pi * cycles * i));
        // The received array stays as it was, also past its count.
        std::vector<float> sender = x;
        // The extra value stands just behind the announced count. Padding or transforming inside
        // the sender's memory would change it or the samples before it.
        sender.push_back(-7.0f);
        b.pushArray(sender.data(), static_cast<std::int32_t>(x.size()));
        EXPECT_EQ(std::vector<float>(sender.begin(), sender.end() - 1), x);
        EXPECT_EQ(sender.back(), -7.0f);
        ASSERT_EQ(b.arrays().size(), 1u);
        const auto y = b.arrays()[0];
        // The padding's zeros disturb the ends; 500 samples in, the error is below 1 %.
        for (std::size_t i = 500; i < 2500; ++i) ASSERT_NEAR(y[i], 2.5f, 0.025f) << i;
    }
    b.clearSent();
    b.pushArray(1, arraytest::RandomArray(kEnvelopeSeed, 1000));
    ExpectNear(b.arrays()[0], kEnvelope, 1e-4f * Largest(kEnvelope));
}

TEST(ArrayCoordinates, ConvertBetweenCartesianAndPolar) {
    PairBench polar("ORVArrayAnalyzerCartToPolar", {3, 4});
    ASSERT_TRUE(polar.ok()) << polar.error();
    // Five values here against three on pin 2: only the first three form pairs. (3, 4) has radius
    // 5 and angle atan2(4, 3) = 0.927, and (0, -2) gives radius 2 and -π/2, so the angle covers
    // all quadrants.
    polar.pushArray(1, {3, 0, 1, 1, 1});
    EXPECT_TRUE(polar.sent(3).empty());
    polar.pushArray(2, {4, -2, 1});
    ExpectNear(polar.arrays(3)[0], {5, 2, std::sqrt(2.0f)}, 1e-6f);
    ExpectNear(polar.arrays(4)[0], {0.9272952f, -1.5707964f, 0.7853982f}, 1e-6f);

    PairBench back("ORVArrayAnalyzerPolarToCart", {3, 4});
    ASSERT_TRUE(back.ok()) << back.error();
    const auto re = arraytest::RandomArray(21, 200), im = arraytest::RandomArray(22, 200);
    polar.pushArray(1, re);  // forms with the kept {4, -2, 1}
    // The push before this one already sent a result of three values. It has to be cleared, or
    // element 0 below would be that one and not the 200 converted pairs.
    polar.clearSent();
    polar.pushArray(2, im);
    back.pushArray(1, polar.arrays(3)[0]);
    back.pushArray(2, polar.arrays(4)[0]);
    ExpectNear(back.arrays(3)[0], re, 1e-5f);
    ExpectNear(back.arrays(4)[0], im, 1e-5f);
    // After a switch both must come again.
    back.run(true);
    back.clearSent();
    // Pin 1 has received nothing since the switch, so its 200 values from before must no longer
    // count as a partner.
    back.pushArray(2, {1});
    EXPECT_TRUE(back.sent(3).empty());
}

TEST(ArrayMakerPoly, FormsOneArrayFromTwo) {
    struct Case {
        const char* form;
        // An empty y means that nothing may be sent for the case.
        std::vector<float> a, b, y;
    };
    // Subtraction stops at the shorter array. In a division a missing partner acts as 1: the tail
    // 5 of the divisor gives 0.2, the tail 9 of the dividend stays 9. Indices count from 0, 1.7
    // picks element 1, and those outside give 0. The absolute forms compare magnitudes but return
    // the signed value. Correlation of {1, 2} and {3, 4} gives 0 for no overlap, then 1·4, 1·3 +
    // 2·4 and 2·3; it needs equal counts.
    const Case cases[] = {
        {"Объединение", {1, 2}, {3}, {1, 2, 3}},
        {"Поэлементное вычитание", {5, 5, 5}, {1, 2}, {4, 3}},
        {"Поэлементное деление", {6, 8}, {3, 4, 5}, {2, 2, 0.2f}},
        {"Поэлементное деление", {6, 8, 9}, {3, 4}, {2, 2, 9}},
        // Unequal counts: the longer array's tail, never a read past the shorter.
        {"Поэлементное сложение", {1, 2}, {10, 20, 30}, {11, 22, 30}},
        {"Поэлементное умножение", {2, 3, 4}, {5}, {10, 3, 4}},
        {"Поэлементное среднее", {2, 4}, {4}, {3, 4}},
        {"Выборка по индексам", {10, 20, 30}, {2, 0, 5, -1, 1.7f}, {30, 10, 0, 0, 20}},
        {"Поэлементный максимум", {1, 5}, {3, 2, 7}, {3, 5, 7}},
        {"Поэлементный минимум", {1, 5}, {3, 2, 7}, {1, 2, 7}},
        {"Поэлементный максимум (абс. знач.)", {-4, 1}, {3, -2}, {-4, -2}},
        {"Поэлементный минимум (абс. знач.)", {-4, 1}, {3, -2}, {3, 1}},
        {"Взаимная корреляция", {1, 2}, {3, 4}, {0, 4, 11, 6}},
        {"Взаимная корреляция", {1, 2}, {3, 4, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        PairBench b("OrvArrayMakerPoly", {3});
        ASSERT_TRUE(b.ok()) << b.error();
        // The form must be chosen before the arrays arrive, since the second push forms and sends
        // the result at once.
        b.put("FormType", std::string(c.form));
        b.pushArray(1, c.a);
        b.pushArray(2, c.b);
        if (c.y.empty()) {
            EXPECT_TRUE(b.sent(3).empty());
            continue;
        }
        ASSERT_EQ(b.arrays(3).size(), 1u);
        ExpectNear(b.arrays(3)[0], c.y, 1e-6f);
    }
}

TEST(ArrayMakerPoly, CorrelatesThroughTheTransformAsNumpyDoes) {
    PairBench b("OrvArrayMakerPoly", {3});
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("FormType", std::string("Взаимная корреляция"));
    b.pushArray(1, arraytest::RandomArray(kCorrelationSeeds[0], 500));
    b.pushArray(2, arraytest::RandomArray(kCorrelationSeeds[1], 500));
    ASSERT_EQ(b.arrays(3).size(), 1u);
    std::vector<float> want{0.0f};  // lag -n: no overlap
    // Two arrays of 500 overlap at 999 lags; with the leading zero that makes the 2n = 1000 values
    // sent.
    want.insert(want.end(), kCorrelation.begin(), kCorrelation.end());
    ExpectNear(b.arrays(3)[0], want, 1e-4f * Largest(kCorrelation));
}

TEST(ArrayMakerPoly, ReactionsResultsAndLimits) {
    PairBench b("OrvArrayMakerPoly", {3});
    ASSERT_TRUE(b.ok()) << b.error();
    // With this off, only pin 2 triggers a result. The first {3} finds no partner, {1, 2} is
    // merely stored, and {4} then joins the stored array.
    b.put("FirstReaction", orv::com::toVariantBool(false));
    b.pushArray(2, {3});
    b.pushArray(1, {1, 2});  // kept only
    EXPECT_TRUE(b.sent(3).empty());
    b.pushArray(2, {4});
    EXPECT_EQ(b.arrays(3), (std::vector<std::vector<float>>{{1, 2, 4}}));
    EXPECT_EQ(b.call("GetArraySize"), Variant(std::int32_t(3)));
    // Indices count from 1 here: 3 is the last of {1, 2, 4}, while 0 and 4 lie outside and read as
    // 0.
    EXPECT_EQ(b.call("GetValueFromIndex", {std::int32_t(3)}), Variant(4.0f));
    EXPECT_EQ(b.call("GetValueFromIndex", {std::int32_t(0)}), Variant(0.0f));
    EXPECT_EQ(b.call("GetValueFromIndex", {std::int32_t(4)}), Variant(0.0f));
    // A join past the buffer stops at 500000.
    b.clearSent();
    b.put("FirstReaction", orv::com::toVariantBool(true));
    b.pushArray(1, std::vector<float>(300000, 1.0f));  // joins the kept {4}
    EXPECT_EQ(b.counts(3), std::vector<int>{300001});
    b.clearSent();
    // The two arrays of 300000 would make 600000 values, so the join is cut at the limit and still
    // sent.
    b.pushArray(2, std::vector<float>(300000, 2.0f));
    EXPECT_EQ(b.counts(3), std::vector<int>{kMaxArrayCount});
    // A correlation whose lags would not fit sends nothing.
    b.clearSent();
    b.put("FormType", std::string("Взаимная корреляция"));
    // The correlation would need 2 · 300000 values. Unlike the join it is dropped whole instead of
    // being cut short.
    b.pushArray(2, std::vector<float>(300000, 2.0f));
    EXPECT_TRUE(b.sent(3).empty());
    // Option texts.
    b.put("FormType", std::string("нет такого"));
    // An unknown text does not keep the previous form: the property reads back as this option. A
    // known one, as below, reads back unchanged.
    EXPECT_EQ(b.get("FormType"), Variant(std::string("Поэлементный минимум (абс. знач.)")));
    b.put("FormType", std::string("Поэлементное среднее"));
    EXPECT_EQ(b.get("FormType"), Variant(std::string("Поэлементное среднее")));
}

}  // namespace
