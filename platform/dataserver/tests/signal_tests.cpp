#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dataserver/signal.h"
#include "platform/dataserver/tests/dataservertest.h"

using orv::dataserver::Signal;

namespace {

using dstest::kPi;

TEST(Signal, EachShapeFollowsItsFormula) {
    const double fs = 25000;
    struct Case {
        const char* what;
        Signal signal;
        double (*expected)(double t, std::int64_t n);
    };
    const Case cases[] = {
        {"constant", Signal::constant(-3.25), [](double, std::int64_t) { return -3.25; }},
        {"sine", Signal::sine(1000, 2.5, kPi / 3, 0.5),
         [](double t, std::int64_t) { return 0.5 + 2.5 * std::sin(2 * kPi * 1000 * t + kPi / 3); }},
        {"square, 25 % duty", Signal::square(50, 4, 0.25, 0, 1),
         [](double t, std::int64_t) {
             const double x = 50 * t;
             return 1 + 4 * ((x - std::floor(x)) < 0.25 ? 1.0 : -1.0);
         }},
        {"chirp", Signal::chirp(10, 110, 2, 3),
         [](double t, std::int64_t) {
             const double tau = std::fmod(t, 2.0);
             return 3 * std::sin(2 * kPi * (10 * tau + 100 * tau * tau / 4));
         }},
        {"sum", Signal::sum({Signal::sine(100, 1), Signal::constant(2), Signal::sine(300, 0.5)}),
         [](double t, std::int64_t) {
             return std::sin(2 * kPi * 100 * t) + 2 + 0.5 * std::sin(2 * kPi * 300 * t);
         }},
    };
    const std::int64_t indices[] = {0, 1, 7, 12499, 25000, 49999, 123457, 3'000'000'001LL};
    for (const Case& c : cases) {
        for (std::int64_t n : indices) {
            const double t = static_cast<double>(n) / fs;
            EXPECT_NEAR(c.signal.at(n, fs), c.expected(t, n), 1e-9) << c.what << " at sample " << n;
        }
    }
}

TEST(Signal, ChirpSweepsFromStartToEndFrequencyEachPeriod) {
    // Zero crossings over 50 ms count twice the mean frequency there:
    // about 125 Hz at the start of the 100 -> 1100 Hz sweep, 1075 Hz at its end.
    const Signal c = Signal::chirp(100, 1100, 1.0, 1);
    const double fs = 100000;
    auto crossings = [&](std::int64_t from) {
        int n = 0;
        for (std::int64_t i = from; i < from + 5000; ++i)
            n += (c.at(i, fs) < 0) != (c.at(i + 1, fs) < 0);
        return n;
    };
    EXPECT_NEAR(crossings(0), 2 * 125 * 0.05, 1.5);
    EXPECT_NEAR(crossings(95000), 2 * 1075 * 0.05, 1.5);
    EXPECT_NEAR(crossings(300000), 2 * 125 * 0.05, 1.5);  // restarted three periods later
}

TEST(Signal, NoiseIsRepeatableBySeedAndShapedByDistribution) {
    const Signal a = Signal::noise(42, 2.0);
    const Signal b = Signal::noise(42, 2.0);
    const Signal other = Signal::noise(43, 2.0);
    int differ = 0;
    double sum = 0, lo = 1e9, hi = -1e9;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double v = a.at(i, 1000);
        ASSERT_EQ(v, b.at(i, 1000));
        differ += v != other.at(i, 1000);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(differ, n - 10);
    EXPECT_GE(lo, -2.0);
    EXPECT_LT(hi, 2.0);
    EXPECT_LT(lo, -1.99);
    EXPECT_GT(hi, 1.99);
    EXPECT_NEAR(sum / n, 0.0, 0.02);

    const Signal g = Signal::noise(7, 3.0, true, 10.0);
    double m = 0, m2 = 0;
    for (int i = 0; i < n; ++i) {
        const double v = g.at(i, 1000);
        ASSERT_TRUE(std::isfinite(v));
        m += v;
        m2 += v * v;
    }
    m /= n;
    const double sd = std::sqrt(m2 / n - m * m);
    EXPECT_NEAR(m, 10.0, 0.05);
    EXPECT_NEAR(sd, 3.0, 0.05);
}

TEST(Signal, FillGivesExactlyTheSamplesOfAt) {
    const Signal s = Signal::sum({Signal::sine(1000, 1), Signal::noise(3, 0.1), Signal::square(7, 1)});
    std::vector<float> block(1000);
    s.fill(987654, 10, 1000, 25000, block.data());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], static_cast<float>(s.at(987654 + 10 * i, 25000))) << i;
}

}  // namespace
