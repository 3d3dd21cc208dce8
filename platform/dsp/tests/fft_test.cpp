/*
 * Checks the transforms against a direct sum of their definition and against their own inverses,
 * in both precisions, and counts the plans they make. Signal supplies repeatable input, Dft the
 * expected bins and Tolerance an error bound that grows with the length. The plan counter carries
 * over from test to test, so the tests that use it read it first and compare differences. Their
 * lengths must be new to the process: a test that borrows one for the same shape and precision can
 * upset those counts. Tests of the workspace, the envelope and the correlation follow at the end.
 */
#include "platform/dsp/fft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

namespace dsp = corvane::dsp;

namespace {

using CD = std::complex<double>;

// The transform by its definition, in double precision: sign -1 forward, +1 inverse (unscaled).
std::vector<CD> Dft(const std::vector<CD>& x, int sign) {
    const std::size_t n = x.size();
    std::vector<CD> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        CD acc = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The factor repeats every n, so i * k is reduced first. This keeps the angle below
            // one turn; with i * k in the millions, rounding of the angle would cost digits of the
            // reference itself.
            const double a = sign * 2.0 * std::numbers::pi * static_cast<double>((i * k) % n) / static_cast<double>(n);
            acc += x[i] * CD(std::cos(a), std::sin(a));
        }
        out[k] = acc;
    }
    return out;
}

// The same n and seed give the same values, which lets threads rebuild the signal for themselves.
// The real and imaginary parts differ, so a transform that mixed them up would show.
std::vector<CD> Signal(std::size_t n, double seed) {
    std::vector<CD> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = {std::sin(seed * static_cast<double>(i) + 0.3) + 0.25 * std::cos(3.1 * static_cast<double>(i)),
                std::cos(seed * 0.7 * static_cast<double>(i))};
    return x;
}

template <class T>
double Tolerance(std::size_t n) {
    // For n = 1024 the bound is about 0.02 in float and 1e-8 in double.
    return (sizeof(T) == sizeof(float) ? 2e-5 : 1e-11) * static_cast<double>(n);
}

// The real transforms of one precision on arrays offset by `offset` values from
// FFTW's alignment (0: aligned), against the definition.
template <class T>
void CheckReal(std::size_t n, std::size_t offset) {
    SCOPED_TRACE(testing::Message() << "n " << n << ", offset " << offset << ", " << sizeof(T) * 8 << " bits");
    const auto x = Signal(n, 0.37);
    std::vector<CD> real(n);
    // Only the real part goes into the reference, as that is all the real transform is given.
    for (std::size_t i = 0; i < n; ++i) real[i] = x[i].real();
    const auto want = Dft(real, -1);

    // The extra values leave room to start one element past the aligned beginning of the buffer
    // and still hold n samples.
    dsp::FftBuffer<T> in(n + offset);
    dsp::FftBuffer<std::complex<T>> bins(n / 2 + 1 + offset);
    T* a = in.data() + offset;
    std::complex<T>* b = bins.data() + offset;
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<T>(x[i].real());
    dsp::FftRealForward<T>(n, a, b);
    // For real input the bins above n / 2 are conjugates of those below, so n / 2 + 1 bins hold
    // the whole result.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        EXPECT_NEAR(b[k].real(), want[k].real(), Tolerance<T>(n)) << "bin " << k;
        EXPECT_NEAR(b[k].imag(), want[k].imag(), Tolerance<T>(n)) << "bin " << k;
    }
    // The forward transform leaves its input as it was.
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], static_cast<T>(x[i].real()));

    dsp::FftRealInverse<T>(n, b, a);
    // The inverse does not divide by n, so a round trip returns n times the input. The bound is
    // ten times wider because the result carries the errors of two transforms.
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(a[i], static_cast<double>(n) * x[i].real(), 10 * Tolerance<T>(n)) << "sample " << i;
}

template <class T>
void CheckComplex(std::size_t n, bool inPlace) {
    SCOPED_TRACE(testing::Message() << "n " << n << (inPlace ? ", in place" : ", apart") << ", " << sizeof(T) * 8 << " bits");
    const auto x = Signal(n, 0.61);
    dsp::FftBuffer<std::complex<T>> in(n), out(n);
    for (std::size_t i = 0; i < n; ++i) in.data()[i] = std::complex<T>(x[i]);
    std::complex<T>* to = inPlace ? in.data() : out.data();
    for (int sign : {-1, +1}) {
        // Filled again for each sign, because the in-place forward run has left its bins in the
        // input array.
        for (std::size_t i = 0; i < n; ++i) in.data()[i] = std::complex<T>(x[i]);
        if (sign < 0)
            dsp::FftComplexForward<T>(n, in.data(), to);
        else
            dsp::FftComplexInverse<T>(n, in.data(), to);
        const auto want = Dft(x, sign);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(to[k].real(), want[k].real(), Tolerance<T>(n)) << "sign " << sign << ", value " << k;
            EXPECT_NEAR(to[k].imag(), want[k].imag(), Tolerance<T>(n)) << "sign " << sign << ", value " << k;
        }
    }
}

}  // namespace

// Lengths of every kind FFTW plans differently: one point, powers of two, composites, primes.
constexpr std::size_t kLengths[] = {1, 2, 8, 12, 17, 100, 1024, 1009};

TEST(Fft, EachTransformMatchesItsDefinitionInBothPrecisionsAlignedOrNot) {
    for (std::size_t n : kLengths) {
        for (std::size_t offset : {0u, 1u}) {
            CheckReal<float>(n, offset);
            CheckReal<double>(n, offset);
        }
        for (bool inPlace : {false, true}) {
            CheckComplex<float>(n, inPlace);
            CheckComplex<double>(n, inPlace);
        }
    }
}

TEST(Fft, FixedLengthTransformsRunOnThePlansOfTheirShape) {
    constexpr std::size_t n = 4002;  // a length no other test asks for
    const std::size_t before = dsp::FftPlansMade();
    dsp::RealFft<double> forward(n);
    dsp::RealFft<double> again(n);
    EXPECT_EQ(dsp::FftPlansMade(), before + 1) << "a second transform of one length and shape makes no plan";
    dsp::RealInverseFft<double> inverse(n);
    dsp::RealFft<float> single(n);
    // The three plans are double forward, double inverse and float forward.
    EXPECT_EQ(dsp::FftPlansMade(), before + 3) << "the inverse and the other precision are shapes of their own";

    const auto x = Signal(n, 0.05);
    for (std::size_t i = 0; i < n; ++i) forward.input()[i] = x[i].real();
    forward.run();
    for (std::size_t k = 0; k <= n / 2; ++k) inverse.input()[k] = forward.bins()[k];
    inverse.run();
    // This inverse is unscaled as well, hence the division by n.
    for (std::size_t i = 0; i < n; i += 97) EXPECT_NEAR(inverse.output()[i] / n, x[i].real(), 1e-12) << "sample " << i;
    // The free transform on aligned arrays out of place shares the objects' plan.
    dsp::FftBuffer<double> in(n);
    dsp::FftBuffer<std::complex<double>> out(n / 2 + 1);
    // The input is copied after run() and is still the original signal, since the out-of-place
    // forward transform leaves it alone.
    std::copy(forward.input(), forward.input() + n, in.data());
    dsp::FftRealForward<double>(n, in.data(), out.data());
    EXPECT_EQ(dsp::FftPlansMade(), before + 3);
    // Equality is exact here: one plan on the same values does the same arithmetic.
    for (std::size_t k = 0; k <= n / 2; ++k) ASSERT_EQ(out.data()[k], forward.bins()[k]) << "bin " << k;
}

// The in-place transform is a shape of its own, planned once a length and
// precision, and gives the definition's bins from the array it was filled in.
TEST(Fft, InPlaceTransformGivesTheDefinitionsBinsFromItsOwnArray) {
    // Lengths no other test asks for; odd ones too, whose array holds one value more than n.
    for (std::size_t n : {std::size_t{6}, std::size_t{1005}, std::size_t{1006}, std::size_t{2048}}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        auto x = Signal(n, 0.41);
        // Drops the imaginary part, so the reference sums over the same real signal the transform
        // gets.
        for (auto& v : x) v = v.real();
        const auto want = Dft(x, -1);
        const std::size_t before = dsp::FftPlansMade();
        dsp::RealFftInPlace<double> fft(n);
        dsp::RealFftInPlace<double> again(n);
        dsp::RealFftInPlace<float> single(n);
        // One plan is for double and one for float; the second double object reuses the first
        // one's.
        EXPECT_EQ(dsp::FftPlansMade(), before + 2) << "one plan a length and precision";
        dsp::RealFft<double> outOfPlace(n);
        EXPECT_EQ(dsp::FftPlansMade(), before + 3) << "in place and out of place are shapes of their own";
        for (std::size_t i = 0; i < n; ++i) {
            fft.input()[i] = x[i].real();
            single.input()[i] = static_cast<float>(x[i].real());
        }
        // Twice over: a run spends the input, a new frame in it is transformed anew.
        for (int run = 0; run < 2; ++run) {
            fft.run();
            single.run();
            // The bins lie over the input in one array: n = 6 gives 4 complex bins, which take 8
            // values where the input took 6.
            for (std::size_t k = 0; k <= n / 2; ++k) {
                ASSERT_LE(std::abs(fft.bins()[k] - want[k]), Tolerance<double>(n)) << "bin " << k;
                ASSERT_LE(std::abs(CD(single.bins()[k]) - want[k]), Tolerance<float>(n)) << "bin " << k;
            }
            for (std::size_t i = 0; i < n; ++i) {
                fft.input()[i] = x[i].real();
                single.input()[i] = static_cast<float>(x[i].real());
            }
        }
    }
}

TEST(Fft, ThreadsPlanAndTransformAtOnce) {
    // Lengths no other test plans, so the threads race to plan them.
    constexpr std::size_t kThreadLengths[] = {210, 333, 1536, 2048 + 6, 4096 + 10};
    // The expected bins are complete before any thread starts and are only read afterwards, so
    // they need no lock.
    std::vector<std::vector<CD>> want;
    for (std::size_t n : kThreadLengths) {
        auto x = Signal(n, 0.2);
        for (auto& v : x) v = v.real();
        want.push_back(Dft(x, -1));
    }
    const std::size_t before = dsp::FftPlansMade();
    // The threads only count mismatches; the main thread checks the total once after joining them.
    std::atomic<int> wrong{0};
    // Holds the threads back until all eight exist, so that they start planning together.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < 20; ++round) {
                // Thread t begins at length t mod 5, so threads 0 and 5 both ask for 210 first and
                // compete for one plan. Over 20 rounds each thread takes each of the five lengths
                // four times.
                const std::size_t which = static_cast<std::size_t>(t + round) % std::size(kThreadLengths);
                const std::size_t n = kThreadLengths[which];
                dsp::RealFft<double> fft(n);
                const auto x = Signal(n, 0.2);
                for (std::size_t i = 0; i < n; ++i) fft.input()[i] = x[i].real();
                fft.run();
                for (std::size_t k = 0; k <= n / 2; ++k)
                    if (std::abs(fft.bins()[k] - want[which][k]) > 1e-9 * static_cast<double>(n)) ++wrong;
            }
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // The 160 transform objects may add just five plans; a length planned twice in the race would
    // raise the count.
    EXPECT_EQ(dsp::FftPlansMade(), before + std::size(kThreadLengths)) << "each length planned once";
}

TEST(Fft, WorkspaceInversesScaleBackAndItsBuffersStay) {
    dsp::FftWorkspace<float> fft;
    constexpr int n = 256;
    const auto x = Signal(n, 0.9);
    float* r = fft.Real(n);
    for (int i = 0; i < n; ++i) r[i] = static_cast<float>(x[static_cast<std::size_t>(i)].real());
    fft.ForwardReal(n);
    fft.InverseReal(n);
    // Unlike the free functions and the fixed-length objects, the workspace inverse divides by n,
    // so the samples come back at their own size.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(fft.Real(n)[i], x[static_cast<std::size_t>(i)].real(), 1e-5) << i;

    std::complex<float>* v = fft.Values(n);
    for (int i = 0; i < n; ++i) v[i] = std::complex<float>(x[static_cast<std::size_t>(i)]);
    fft.ForwardComplex(n);
    fft.InverseComplex(n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(std::abs(fft.Values(n)[i] - std::complex<float>(x[static_cast<std::size_t>(i)])), 0, 1e-5) << i;

    // A shorter length transforms on the same buffers.
    float* before = fft.Real(n);
    // A request for 64 values must return the address used for 256, and transforming the shorter
    // length must not move it either, so a pointer taken earlier stays usable.
    EXPECT_EQ(fft.Real(n / 4), before);
    fft.ForwardReal(n / 4);
    EXPECT_EQ(fft.Real(n), before);
}

TEST(Fft, EnvelopeAndCrossCorrelation) {
    dsp::FftWorkspace<float> fft;
    // The envelope of a steady tone of amplitude 3 is 3, away from the ends.
    constexpr int n = 1000;
    std::vector<float> tone(n), envelope(n);
    for (int i = 0; i < n; ++i) tone[static_cast<std::size_t>(i)] = 3.0f * std::sin(0.2f * static_cast<float>(i));
    // Log2Floor(1000) is 9, so the transform length is 2^10 = 1024, the next power of two above n.
    dsp::Envelope(fft, tone.data(), n, 1 << (dsp::Log2Floor(n) + 1), envelope.data());
    // The ends are left out because 1000 samples at 0.2 radians each are not a whole number of
    // periods, which disturbs the envelope there.
    for (int i = 100; i < n - 100; i += 50) EXPECT_NEAR(envelope[static_cast<std::size_t>(i)], 3.0f, 0.05f) << i;

    // The correlation at every lag against its sum.
    constexpr int m = 37;
    std::vector<float> a(m), b(m), y(2 * m);
    for (int i = 0; i < m; ++i) {
        a[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i)) + 0.1f * static_cast<float>(i % 5);
        b[static_cast<std::size_t>(i)] = std::cos(0.17f * static_cast<float>(i)) - 0.05f * static_cast<float>(i % 3);
    }
    dsp::CrossCorrelation(fft, a.data(), b.data(), m, y.data());
    // Lag is stored at y[m + lag], so y[1] to y[73] cover lags -36 to 36. y[0] stands for lag -37,
    // where the two signals no longer overlap.
    EXPECT_EQ(y[0], 0.0f);
    for (int lag = -(m - 1); lag < m; ++lag) {
        double sum = 0;
        // A positive lag reads a later than b: at lag 2, a[2] is multiplied by b[0].
        for (int i = 0; i < m; ++i)
            if (i + lag >= 0 && i + lag < m) sum += a[static_cast<std::size_t>(i + lag)] * b[static_cast<std::size_t>(i)];
        EXPECT_NEAR(y[static_cast<std::size_t>(m + lag)], sum, 1e-4) << "lag " << lag;
    }
    EXPECT_EQ(dsp::Log2Floor(1), 0);
    // 1023 and 1024 lie on either side of a power of two, where a wrongly rounded logarithm would
    // show.
    EXPECT_EQ(dsp::Log2Floor(1023), 9);
    EXPECT_EQ(dsp::Log2Floor(1024), 10);
}
