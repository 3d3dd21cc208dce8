// The frequency filter, the least-squares fit and the array processor of
// older projects, through their plugins.
#include <QMessageBox>

#include <cmath>
#include <numbers>

#include "components/arrays/tests/arrays_testing.h"
#include "framework/testing/dialogs.h"

using namespace orv::proto;
using arraytest::AnalyzerBench;
using orv::com::Variant;

namespace {

#include "components/arrays/tests/fit_data.inc"

// Each phase is computed from the index instead of being summed step by step, so long arrays
// gather no rounding drift. At 50 Hz and a rate of 25000 one period is 500 samples.
std::vector<float> Sine(double amplitude, double hz, double rate, int n, double offset = 0, bool cosine = false) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double phase = 2 * std::numbers::pi * hz * i / rate;
        x[static_cast<std::size_t>(i)] = static_cast<float>(offset + amplitude * (cosine ? std::cos(phase) : std::sin(phase)));
    }
    return x;
}

// The largest |value| and the mean of the last `tail` values.
std::pair<float, float> Tail(const std::vector<float>& y, std::size_t tail) {
    float peak = 0;
    double sum = 0;
    // The tail must not be longer than y: the subtraction is unsigned and would wrap. Reading only
    // the end leaves out the filter's transient at the start.
    for (std::size_t i = y.size() - tail; i < y.size(); ++i) {
        peak = std::max(peak, std::fabs(y[i]));
        sum += y[i];
    }
    return {peak, static_cast<float>(sum / tail)};
}

// Clearing first makes the returned array the answer to this push alone. If nothing was sent the
// result is empty, which the callers' size checks catch. The filter's own states are not touched,
// so consecutive calls continue one signal.
std::vector<float> Filtered(AnalyzerBench& b, const std::vector<float>& x) {
    b.clearSent();
    b.pushArray(1, x);
    return b.arrays().empty() ? std::vector<float>{} : b.arrays().back();
}

TEST(ArrayFilter, DefaultsPassTheBandAndRemoveTheOffset) {
    AnalyzerBench b("OrvArrayAnalyzerLPF");
    ASSERT_TRUE(b.ok()) << b.error();
    // The 50000 samples last 2 s. The tail of 10000 samples covers 0.4 s, exactly 20 periods of 50
    // Hz, so the sine averages to zero there and the mean shows only what is left of the offset 3.
    const auto y = Filtered(b, Sine(1.0, 50, 25000, 50000, 3.0));
    ASSERT_EQ(y.size(), 50000u);
    const auto [peak, mean] = Tail(y, 10000);
    EXPECT_NEAR(peak, 1.0f, 0.05f);
    EXPECT_NEAR(mean, 0.0f, 0.01f);
    // Without edges the array passes unchanged.
    b.set({{"fMin", 0.0f}, {"fMax", 0.0f}});
    b.run(true);
    const auto x = Sine(1.0, 50, 25000, 1000, 3.0);
    // The comparison is exact on purpose: with both edges at zero the values must come through
    // untouched, offset included.
    EXPECT_EQ(Filtered(b, x), x);
}

// A lower edge above the upper one turns the band-pass into a band-stop: fMin 200 with fMax 100
// removes what lies between 100 and 200 Hz. 150 Hz must lose at least 6 dB, while 10 and 1000 Hz
// stay within half a decibel.
TEST(ArrayFilter, BandStopTakesOutTheMiddle) {
    struct Case {
        double hz;
        // Bounds of the gain against an input amplitude of 1. The floor of -100 also fails a
        // silent output, because log10(0) is minus infinity.
        double minDb, maxDb;
    };
    for (const Case c : {Case{150, -100, -6}, Case{10, -0.5, 0.5}, Case{1000, -0.5, 0.5}}) {
        SCOPED_TRACE(c.hz);
        AnalyzerBench b("OrvArrayAnalyzerLPF");
        ASSERT_TRUE(b.ok()) << b.error();
        b.set({{"fMin", 200.0f}, {"fMax", 100.0f}});
        b.run(true);
        const auto y = Filtered(b, Sine(1.0, c.hz, 25000, 75000));
        // The peak is taken from samples, not from the continuous sine. At 1000 Hz a period has 25
        // samples and the highest is about 0.998, or -0.02 dB, well inside the 0.5 dB allowed.
        const double db = 20 * std::log10(Tail(y, 25000).first);
        EXPECT_GE(db, c.minDb);
        EXPECT_LE(db, c.maxDb);
    }
}

// Integrating 2 cos(wt) gives (2 / w) sin(wt), and a second time an amplitude of 2 / w². With w
// about 1256.6 these are about 1.59e-3 and 1.27e-6, hence the relative tolerance of 2 %.
TEST(ArrayFilter, IntegratesOnceOrTwice) {
    constexpr double kRate = 100000, kHz = 200;
    const double w = 2 * std::numbers::pi * kHz;
    struct Case {
        const char* type;
        double amplitude;
    };
    for (const Case c : {Case{"интегрирующий", 2.0 / w}, Case{"интегрирующий 2", 2.0 / (w * w)}}) {
        SCOPED_TRACE(c.type);
        AnalyzerBench b("OrvArrayAnalyzerLPF");
        ASSERT_TRUE(b.ok()) << b.error();
        // Zero edges keep the band filter out of the result, so only the integration is measured.
        // The rate has to match the one Sine uses, since it gives the time step of the integral.
        b.set({{"fMin", 0.0f}, {"fMax", 0.0f}, {"frequency", static_cast<float>(kRate)}, {"filterType", std::string(c.type)}});
        b.run(true);
        const auto y = Filtered(b, Sine(2.0, kHz, kRate, 300000, 0, true));
        // The peak also shows a leftover offset. Integrated twice from rest, the cosine would give
        // (2 / w²)(1 - cos(wt)), which peaks at double the expected value, so that constant must
        // have died out before the last 0.3 s.
        EXPECT_NEAR(Tail(y, 30000).first, c.amplitude, 0.02 * c.amplitude);
        // Set outside a run, the type holds for the next array without a switch.
        AnalyzerBench idle("OrvArrayAnalyzerLPF");
        ASSERT_TRUE(idle.ok()) << idle.error();
        idle.set({{"fMin", 0.0f}, {"fMax", 0.0f}, {"frequency", static_cast<float>(kRate)}, {"filterType", std::string(c.type)}});
        const auto z = Filtered(idle, Sine(2.0, kHz, kRate, 300000, 0, true));
        ASSERT_EQ(z.size(), y.size());
        EXPECT_NEAR(Tail(z, 30000).first, c.amplitude, 0.02 * c.amplitude);
    }
}

TEST(ArrayFilter, ArraysInARowAreOneSignal) {
    AnalyzerBench whole("OrvArrayAnalyzerLPF"), parts("OrvArrayAnalyzerLPF");
    ASSERT_TRUE(whole.ok() && parts.ok());
    // Both benches need the same type and a fresh start, because their outputs are compared sample
    // by sample. An integrator suits this test: its output depends on everything received before.
    for (auto* b : {&whole, &parts}) {
        b->put("filterType", std::string("интегрирующий"));
        b->run(true);
    }
    const auto x = Sine(1.0, 37, 25000, 4000, 0.5);
    const auto all = Filtered(whole, x);
    // At 37 Hz a period is about 676 samples, so the cut at 1500 falls inside a wave. States lost
    // between the two arrays would show as a step at the join.
    auto first = Filtered(parts, std::vector<float>(x.begin(), x.begin() + 1500));
    const auto second = Filtered(parts, std::vector<float>(x.begin() + 1500, x.end()));
    first.insert(first.end(), second.begin(), second.end());
    ASSERT_EQ(first.size(), all.size());
    // The tolerance is absolute near zero and grows with the value, so small outputs are not held
    // to a precision that float cannot give.
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_NEAR(first[i], all[i], 1e-6f * (1 + std::fabs(all[i]))) << i;
    // A switch starts from empty states: the same array, the same output.
    parts.run(false);
    parts.run(true);
    const auto again = Filtered(parts, x);
    ASSERT_EQ(again.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_NEAR(again[i], all[i], 1e-6f * (1 + std::fabs(all[i]))) << i;
}

TEST(ArrayFilter, RateSetsRefilterAndAMissingRateSendsNothing) {
    AnalyzerBench b("OrvArrayAnalyzerLPF");
    ASSERT_TRUE(b.ok()) << b.error();
    b.run(true);
    std::vector<float> sender = Sine(1.0, 50, 25000, 2000);
    b.pushArray(1, sender);
    // The sender's values are overwritten after the push. A filter that had kept only a pointer to
    // them would now work on zeros and miss the 0.1 threshold below.
    sender.assign(sender.size(), 0.0f);
    b.clearSent();
    b.put("frequency", 5000.0f);  // the kept copy again, at once
    ASSERT_EQ(b.arrays().size(), 1u);
    EXPECT_GT(Tail(b.arrays()[0], 500).first, 0.1f);
    b.clearSent();
    // NaN compares false with everything, so a check for a rate <= 0 alone would let it through.
    // Both the change of rate and the push that follows must stay silent.
    for (float bad : {0.0f, -10.0f, std::nanf("")}) {
        b.put("frequency", bad);
        b.pushArray(1, {1, 2, 3});
    }
    EXPECT_TRUE(b.sent(2).empty()) << "no rate, no filter, nothing sent";
    b.put("frequency", 25000.0f);
    // One array of 3 values shows two things: an array received under a bad rate is still kept,
    // replacing the earlier 2000 values, and a valid rate sends it at once.
    EXPECT_EQ(b.counts(), std::vector<int>{3});
}

TEST(ArrayFilter, SettingsSurviveASaveAndReload) {
    AnalyzerBench b("OrvArrayAnalyzerLPF");
    ASSERT_TRUE(b.ok()) << b.error();
    b.set({{"fMax", 321.0f}, {"fMin", 12.0f}, {"frequency", 4000.0f}, {"filterType", std::string("интегрирующий 2")}});
    CPropertyBag saved;
    b.control()->Save(saved);
    std::string error;
    // A second control is loaded instead of the first, so the values read back can only come from
    // the bag or from its own defaults.
    auto fresh = createControl(orv::testing::registerComponentLibrary("OrvArrayAnalyzerLPF", {}, &error), &error);
    ASSERT_TRUE(fresh) << error;
    saved.rewind();
    fresh->Load(saved);
    Variant v;
    for (const auto& [name, want] : std::vector<std::pair<std::string, Variant>>{
             {"fMax", 321.0f}, {"fMin", 12.0f}, {"frequency", 4000.0f}, {"filterType", std::string("интегрирующий 2")}}) {
        fresh->getProperty(fresh->idOfName(name), v);
        EXPECT_EQ(v, want) << name;
    }
}

// Pin 1 takes y and pin 2 takes x; pin 3 gives the fitted values and pin 4 the x they belong to.
// The base gets no outputs, since this constructor connects them itself.
struct FitBench : AnalyzerBench {
    FitBench() : AnalyzerBench("OrvArrayAnalyzerLSFit", {}) {
        // After a failed setup there is nothing to connect. The failure stays visible through
        // ok(), which the tests assert first.
        if (!ok()) return;
        feed(2, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        capture(3, IN_PARRAY, VALUE_FLOAT_ARRAY);
        capture(4, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
};

TEST(ArrayFit, FitsEachForm) {
    struct Case {
        const char* form;
        std::vector<float> x, y, fitted;
    };
    // The points lie exactly on a curve of their form, so the fit must return y itself. The first
    // three are y = 2x + 1, y = 2x² and y = 1 / (x + 1).
    const Case cases[] = {
        {"Линейная", {0, 1, 2, 3}, {1, 3, 5, 7}, {1, 3, 5, 7}},
        {"Степенная", {1, 2, 4}, {2, 8, 32}, {2, 8, 32}},
        {"Дробно-линейная", {0, 1, 3}, {1, 0.5f, 0.25f}, {1, 0.5f, 0.25f}},
        // y = 2 ln x + 1 and y = 3 / x - 1, fitted rather than the old buffers sent again.
        {"Логарифмическая", {1, std::numbers::e_v<float>, 10}, {1, 3, 2 * std::log(10.0f) + 1},
         {1, 3, 2 * std::log(10.0f) + 1}},
        {"Гиперболическая", {1, 2, 3}, {2, 0.5f, 0}, {2, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        FitBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Type", std::string(c.form));
        // The form is set before the arrays, and y alone sends nothing. The push of x completes
        // the pair, which is why exactly one result is expected.
        b.pushArray(1, c.y);
        b.pushArray(2, c.x);
        ASSERT_EQ(b.arrays(3).size(), 1u);
        const auto got = b.arrays(3)[0];
        ASSERT_EQ(got.size(), c.fitted.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.fitted[i], 1e-4f * (1 + c.fitted[i]));
        EXPECT_EQ(b.arrays(4)[0], c.x);
    }
}

TEST(ArrayFit, RandomPairsMatchNumpyPolyfit) {
    // Taking 1 + |e| puts x and y at 1 or above, so the logarithms and reciprocals that the forms
    // need are defined for all pairs.
    std::vector<float> x = arraytest::RandomArray(kFitSeeds[0], kFitCount), y = arraytest::RandomArray(kFitSeeds[1], kFitCount);
    for (auto* v : {&x, &y})
        for (float& e : *v) e = 1 + std::fabs(e);
    for (const auto& f : kFits) {
        SCOPED_TRACE(f.form);
        FitBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Type", std::string(f.form));
        b.pushArray(1, y);
        b.pushArray(2, x);
        ASSERT_EQ(b.arrays(3).size(), 1u);
        const auto got = b.arrays(3)[0];
        ASSERT_EQ(got.size(), f.fitted.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], f.fitted[i], 1e-4f * std::max(1.0f, std::fabs(f.fitted[i]))) << i;
    }
}

TEST(ArrayFit, UnequalCountsWaitForAMatchingArray) {
    FitBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushArray(1, std::vector<float>(10, 2.0f));
    // Ten y against nine x is no pair, so nothing is sent. The y values stay kept, and the later
    // ten x complete the fit without y being pushed again.
    b.pushArray(2, std::vector<float>(9, 1.0f));
    EXPECT_TRUE(b.sent(3).empty());
    std::vector<float> x(10);
    for (int i = 0; i < 10; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i);
    b.pushArray(2, x);
    EXPECT_EQ(b.counts(3), std::vector<int>{10});
    EXPECT_EQ(b.counts(4), std::vector<int>{10});
    b.pushArray(x.data(), 0);  // empty: no fit
    // The earlier sends were not cleared, so a size still at 1 means that the empty array added
    // none.
    EXPECT_EQ(b.counts(3).size(), 1u);
    b.run(true);
    // Without the switch these ten y would pair with the ten x kept from before and send a second
    // result. The switch must therefore drop both kept arrays.
    b.pushArray(1, std::vector<float>(10, 2.0f));
    EXPECT_EQ(b.counts(3).size(), 1u) << "after a switch one array alone sends nothing";
}

TEST(ArrayProcessor, ComputesTheChosenOperationWithItsIndexAxis) {
    struct Case {
        std::vector<std::pair<std::string, Variant>> props;
        std::vector<float> input, result, axis;
    };
    // Integration is a running sum (1, 1 + 2, 1 + 2 + 3). Differentiation gives neighbour
    // differences, one value fewer (4 - 1, 9 - 4). Normalisation divides by the maximum and leaves
    // an all-zero array at zero. Cutting 2 of 5 values drops the right end unless the left is
    // chosen, and sorting is descending. The axis counts from 0 to the length of the result, so
    // after a left cut it still starts at 0.
    const Case cases[] = {
        {{}, {1, 2, 3}, {1, 2, 3}, {0, 1, 2}},
        {{{"AnalizeType", std::string("Интегрирование")}}, {1, 2, 3}, {1, 3, 6}, {0, 1, 2}},
        {{{"AnalizeType", std::string("Дифференцирование")}}, {1, 4, 9}, {3, 5}, {0, 1}},
        {{{"AnalizeType", std::string("Инвертирование")}}, {1, -2}, {-1, 2}, {0, 1}},
        {{{"AnalizeType", std::string("Нормализация к максимуму")}}, {2, 4}, {0.5f, 1}, {0, 1}},
        {{{"AnalizeType", std::string("Нормализация к максимуму")}}, {0, 0}, {0, 0}, {0, 1}},
        {{{"AnalizeType", std::string("Сокращение")}, {"CutSize", std::int32_t(2)}}, {0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1, 2}},
        {{{"AnalizeType", std::string("Сокращение")}, {"CutSize", std::int32_t(2)}, {"CutType", std::string("Слева")}},
         {0, 1, 2, 3, 4}, {2, 3, 4}, {0, 1, 2}},
        {{{"AnalizeType", std::string("Сортировка")}}, {1, 3, 2}, {3, 2, 1}, {0, 1, 2}},
        {{{"AnalizeType", std::string("?")}}, {1}, {60}, {0}},
    };
    for (const auto& c : cases) {
        AnalyzerBench b("OrvArrayAnalyzer", {2, 3});
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(c.props);
        b.pushArray(1, c.input);
        ASSERT_EQ(b.arrays(2).size(), 1u);
        const auto got = b.arrays(2)[0];
        ASSERT_EQ(got.size(), c.result.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.result[i], 1e-4f);
        EXPECT_EQ(b.arrays(3), std::vector<std::vector<float>>{c.axis});
    }
    // Trimming all or nothing sends only the axis of the received count.
    for (std::int32_t cut : {0, 5}) {
        AnalyzerBench b("OrvArrayAnalyzer", {2, 3});
        b.set({{"AnalizeType", std::string("Сокращение")}, {"CutSize", cut}});
        b.pushArray(1, {0, 1, 2, 3, 4});
        EXPECT_TRUE(b.sent(2).empty());
        EXPECT_EQ(b.arrays(3), (std::vector<std::vector<float>>{{0, 1, 2, 3, 4}}));
    }
}

TEST(ArrayProcessor, SetsNeverSendAndLoadingIntoALiveWindowTellsItIsOutdated) {
    AnalyzerBench b("OrvArrayAnalyzer", {2, 3});
    ASSERT_TRUE(b.ok()) << b.error();
    // This array gives the processor something it could send again when a property changes. The
    // frequency filter does that on a new rate; here the sets must stay silent.
    b.pushArray(1, {1, 2});
    b.clearSent();
    b.run(true);
    b.set({{"AnalizeType", std::string("Инвертирование")}, {"Constant", 4.0f}, {"CutSize", std::int32_t(1)}});
    EXPECT_TRUE(b.sent(2).empty());
    QString shown;
    // The handler must be in place before Load, because a modal box holds up the call until it is
    // closed. Installing it before Save as well lets the empty text below prove that saving shows
    // no message.
    orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        orv::testing::ClickButton(box, QMessageBox::Ok);
    });
    CPropertyBag saved;
    b.control()->Save(saved);
    EXPECT_TRUE(shown.isEmpty());
    saved.rewind();
    b.control()->Load(saved);
    EXPECT_EQ(shown.toStdString(),
              "Обнаружен устаревший элемент \"Обработчик массивов (массив-массив)\".\n"
              "Рекомендуется использовать обновленные версии компонентов.");
    // The message is only a notice: once it is closed the settings hold their values.
    EXPECT_EQ(b.get("AnalizeType"), Variant(std::string("Инвертирование")));
    EXPECT_EQ(b.get("Constant"), Variant(4.0f));
}

}  // namespace
