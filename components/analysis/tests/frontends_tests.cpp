// The correlation, histogram and pulse-analysis front-ends through their
// plugins: settings and what they send, the programs' results on the pins,
// what is kept with the project, and a start that never holds up the page.
#include <QFileDialog>

#include <chrono>

#include "components/analysis/tests/analysistest.h"
#include "framework/testing/dialogs.h"

using namespace analysistest;
using namespace orv::proto;

namespace {

// The length is saved as its power of two: 1024 points are stored as 10 and 128 as 7. A text that
// is not a choice, such as 100 points, ends at 16, which reads as 65536.
TEST_F(AnalysisTest, CorrelationLengthIsAPowerOfTwoAndTheSetComesASecondAfterTheStart) {
    Front f(host, "OrvCorr");
    struct Case {
        const char* text;
        std::int32_t stored;
        const char* reads;
    } cases[] = {{"1024 точек", 10, "1024 точек"}, {"128 точек", 7, "128 точек"}, {"100 точек", 16, "65536 точек"}};
    for (const auto& c : cases) {
        f.bench.put("Length", Variant(std::string(c.text)));
        EXPECT_EQ(asInt(f.saved("Размер корреляционной функции")), c.stored) << c.text;
        EXPECT_EQ(show(f.bench.get("Length")), c.reads) << c.text;
    }
    f.bench.put("Length", Variant(std::string("1024 точек")));
    // Measured on the real clock, whereas the second before the set is sent passes in stand time.
    // The test thus tells a delay that is scheduled from one that blocks the caller.
    const auto before = std::chrono::steady_clock::now();
    f.bench.run();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(f.log(), std::vector<std::string>{"7 corr"});
    // 990 ms and then 20 more straddle the one-second mark: nothing may be sent at 990, and the
    // complete set must be there at 1010.
    host.advance(990);
    EXPECT_TRUE(f.params().empty());
    host.advance(20);
    const auto sent = f.params();
    ASSERT_EQ(sent.size(), 13u);
    // Parameter 11 gets twice the length, 2 * 1024 = 2048. The positions are fixed because the
    // order matters: the switch 255 comes after the settings, and 8 comes last.
    EXPECT_EQ(sent[7], (std::pair<int, double>{11, 2048}));
    EXPECT_EQ(sent[11], (std::pair<int, double>{255, 0}));
    EXPECT_EQ(sent[12], (std::pair<int, double>{8, 0}));
    EXPECT_EQ(f.log().back(), "12 0");
    // Length while running: the set and 8.
    StandHost::clearUnitLog(f.control());
    // A new length resends all 13 parameters, not just the changed one, now with 2 * 2048 = 4096.
    f.bench.put("Length", Variant(std::string("2048 точек")));
    EXPECT_EQ(f.params().size(), 13u);
    EXPECT_EQ(f.params()[7], (std::pair<int, double>{11, 4096}));
    EXPECT_EQ(f.params().back(), (std::pair<int, double>{8, 0}));
}

// A 50 Hz period lasts 20 ms, so 36 degrees are 36 / 360 * 20 = 2 ms. The delay axis is in
// milliseconds.
TEST_F(AnalysisTest, CorrelationOfA50HzLineAgainstItself36DegreesLaterPeaksAt2Ms) {
    Front f(host, "OrvCorr");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Сеть 0;");
    f.bench.pushText(2, "Сеть -36;");
    f.bench.capture(3, IN_PARRAY, VALUE_FLOAT_ARRAY);
    f.bench.capture(4, IN_PARRAY, VALUE_FLOAT_ARRAY);
    f.bench.put("sHelpString", Variant(std::string("k")));
    f.bench.put("Length", Variant(std::string("1024 точек")));
    f.bench.put("AverageTime", Variant(0.5f));
    f.bench.run();
    host.advance(3000);
    ASSERT_FALSE(f.bench.sent(3).empty());
    ASSERT_FALSE(f.bench.sent(4).empty());
    const auto& y = f.bench.sent(3).back().array;
    const auto& t = f.bench.sent(4).back().array;
    // Both arrays hold twice the chosen length, 2 * 1024 values, and share their indices, so the
    // place of the maximum in y gives its delay in t.
    ASSERT_EQ(y.size(), 2048u);
    ASSERT_EQ(t.size(), 2048u);
    EXPECT_EQ(f.bench.sent(3).back().text, "k");
    const auto top = std::max_element(y.begin(), y.end()) - y.begin();
    EXPECT_NEAR(t[std::size_t(top)], 2.0f, 0.1f);
    // The peak is near 1 although the lines have an amplitude of 10, so the function arrives
    // normalised.
    EXPECT_NEAR(y[std::size_t(top)], 1.0f, 0.05f);
    // Each delay axis was answered with 9.
    const auto params = f.params();
    EXPECT_NE(std::find(params.begin(), params.end(), std::pair<int, double>{9, 0}), params.end());
}

TEST_F(AnalysisTest, HistogramOfUniformNoiseAndItsFitsGoOutAsAsked) {
    Front f(host, "ORVHistograph");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Шум;");
    for (int pin = 4; pin <= 8; ++pin) f.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    for (int pin = 9; pin <= 21; ++pin) f.bench.capture(pin, IN_SIGNAL, VALUE_FLOAT);
    f.bench.put("sHelpString", Variant(std::string("a;b")));
    f.bench.put("ColumnWidth", Variant(0.1f));
    f.bench.put("AverageTime", Variant(1.0f));
    f.bench.put("CalcNormal", Variant(orv::com::toVariantBool(true)));
    f.bench.run();
    // The channel goes by its identifier.
    const auto params = f.params();
    // Parameters are numbers, so the channel named on the pin is sent as its numeric identifier,
    // in parameter 2.
    EXPECT_NE(std::find(params.begin(), params.end(), std::pair<int, double>{2, double(host.id("Шум"))}), params.end());
    StandHost::clearUnitLog(f.control());
    f.bench.put("CalcHiSquare", Variant(orv::com::toVariantBool(true)));
    // A true flag goes out as -1 here, whereas the spectrum components send 1.
    EXPECT_EQ(f.params(), (std::vector<std::pair<int, double>>{{8, -1}}));
    // Switched off again before the stand advances, so this fit takes no part in the results
    // checked below.
    f.bench.put("CalcHiSquare", Variant(orv::com::toVariantBool(false)));
    host.advance(2500);
    ASSERT_FALSE(f.bench.sent(9).empty());
    // Uniform noise on [-1, 1) has mean 0, deviation 1 / sqrt(3) = 0.577 and variance 1/3, which
    // pins 9, 10 and 11 should approach. The tolerance of 0.02 allows for a finite sample.
    EXPECT_NEAR(*f.bench.lastFloat(9), 0.0f, 0.02f);
    EXPECT_NEAR(*f.bench.lastFloat(10), 0.577f, 0.02f);
    EXPECT_NEAR(*f.bench.lastFloat(11), 1.0f / 3, 0.02f);
    // The parts of the help text name the curves on pins 4 and 5, while the axis on pin 8 and the
    // single values take the whole text.
    EXPECT_EQ(f.bench.sent(4).back().text, "a");
    EXPECT_EQ(f.bench.sent(5).back().text, "b");
    EXPECT_EQ(f.bench.sent(8).back().text, "a;b");
    EXPECT_EQ(f.bench.sent(4).back().array.size(), f.bench.sent(8).back().array.size());
    EXPECT_EQ(f.bench.sent(9).back().text, "a;b");
    // Fitted: the normal deviation goes out; the others not asked for never do.
    EXPECT_FALSE(f.bench.sent(17).empty());
    EXPECT_TRUE(f.bench.sent(18).empty());
    EXPECT_TRUE(f.bench.sent(19).empty());
    EXPECT_TRUE(f.bench.sent(6).empty());
}

TEST_F(AnalysisTest, HistogramWithoutTheNormalFitNeverSendsItsDeviation) {
    Front f(host, "ORVHistograph");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Шум;");
    f.bench.capture(9, IN_SIGNAL, VALUE_FLOAT);
    f.bench.capture(17, IN_SIGNAL, VALUE_FLOAT);
    f.bench.put("ColumnWidth", Variant(0.1f));
    f.bench.run();
    host.advance(2500);
    // Shows that results did arrive, so the silence of pin 17 comes from the fit not being
    // requested.
    EXPECT_FALSE(f.bench.sent(9).empty());
    EXPECT_TRUE(f.bench.sent(17).empty());
}

// Both inputs get the same channel, so the comparisons between them have known answers: an
// amplitude ratio of 1 and a delay of 0. The square wave swings 2.5 V about an offset of 2.5 V,
// hence pulses of 5 V from zero.
TEST_F(AnalysisTest, PulseAnalysisMeasuresThePulsesOfBothChannels) {
    Front f(host, "ORVPrqsAnalysis");
    f.bench.feed(1, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.feed(2, OUT_POLYSIGNAL, VALUE_TEXT);
    f.bench.pushText(1, "Импульсы;");
    f.bench.pushText(2, "Импульсы;");
    for (int pin = 5; pin <= 34; ++pin) f.bench.capture(pin, IN_SIGNAL, VALUE_FLOAT);
    for (int pin = 35; pin <= 37; ++pin) f.bench.capture(pin, IN_PARRAY, VALUE_FLOAT_ARRAY);
    // At 5 kHz, 0.2 s are 1000 samples, the array size expected below, and with ten pulses a
    // second the interval spans two periods.
    f.bench.put("Interval", Variant(0.2f));
    f.bench.run();
    host.advance(1000);
    for (int pin : {5, 6}) {
        ASSERT_FALSE(f.bench.sent(pin).empty()) << pin;
        EXPECT_NEAR(*f.bench.lastFloat(pin), 5.0f, 0.1f) << pin;
    }
    EXPECT_NEAR(*f.bench.lastFloat(7), 0.01f, 0.001f);  // 10 ms at half height
    EXPECT_NEAR(*f.bench.lastFloat(25), 1.0f, 1e-4f);   // A2 / A1
    EXPECT_NEAR(*f.bench.lastFloat(26), 0.0f, 1e-4f);   // dT
    for (int pin = 35; pin <= 37; ++pin) EXPECT_EQ(f.bench.sent(pin).back().array.size(), 1000u) << pin;
    // The axis is in seconds with a step of 1 / 5000 = 0.0002, so index 5 is 0.001.
    EXPECT_FLOAT_EQ(f.bench.sent(37).back().array[5], 0.001f);
}

// In each case the stored value differs from the construction value, so a setting lost on saving
// or wrongly taken from old data would show. The unknown text "x" ends at a choice other than the
// initial one and serves the same purpose.
TEST_F(AnalysisTest, HistogramAndPulseAnalysisKeepTheirSettingsFromTheNewVersionOn) {
    struct Case {
        const char* library;
        const char* property;
        Variant value;
        const char* reads;
        const char* fresh;
    } cases[] = {{"ORVHistograph", "CalcType", Variant(std::string("x")), "Вероятность", "Гистограмма"},
                 {"ORVHistograph", "ColumnWidth", Variant(0.25f), "0.25", "1"},
                 {"ORVPrqsAnalysis", "ThresholdType", Variant(std::string("x")), "Абсолютный", "Адаптивный (СКЗ * К)"},
                 {"ORVPrqsAnalysis", "Coefficient", Variant(3.0f), "3", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.property);
        Front f(host, c.library);
        f.bench.put(c.property, c.value);
        const CPropertyBag bag = savedBag(f.control());
        Reloaded now(host, c.library, bag);
        EXPECT_EQ(show(now.get(c.property)), c.reads);
        Reloaded old(host, c.library, withEntry(bag, "_Version", Variant(std::int32_t(0x10000))));
        EXPECT_EQ(show(old.get(c.property)), c.fresh);
    }
}

// Each component has its own write pin and its own parameter number, but all three share the rule:
// ignored in edit mode, and after a cancelled dialog the line is still sent, with nothing between
// its two spaces.
TEST_F(AnalysisTest, AWritePulseInEditModeDoesNothingAndACancelledDialogSendsAnEmptyPath) {
    struct Case {
        const char* library;
        int pin;
        const char* line;
    } cases[] = {{"ORVHistograph", 3, "28 10  0"}, {"ORVPrqsAnalysis", 4, "28 15  0"}, {"OrvCorr", 6, "28 16  0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        f.bench.feed(c.pin, OUT_SIGNAL, VALUE_INT);
        f.bench.pushInt(c.pin, 1);
        EXPECT_TRUE(f.log().empty());
        f.bench.run();
        StandHost::clearUnitLog(f.control());
        // Has to be set before the push, which stays inside the modal dialog until something
        // closes it.
        orv::testing::WhenModalShows<QFileDialog>([](QFileDialog& d) { d.reject(); });
        f.bench.pushInt(c.pin, 1);
        EXPECT_EQ(f.log(), std::vector<std::string>{c.line});
    }
}

}  // namespace

// With the first channel at 25 kHz, the correlation's list starts at half the rate, 12500, and the
// pulse analysis's at the full rate, 25000; both go down by tens. Nothing is started, so the
// choices must be available in edit mode too.
TEST_F(AnalysisAt25kHz, CorrelationAndPulseAnalysisOfferTheirRangesAndTreatUnknownTextsTheirOwnWay) {
    struct Case {
        const char* library;
        std::vector<const char*> choices;
        bool refusesUnknown;
    } cases[] = {{"OrvCorr", {"12500.000", "1250.000", "125.000", "12.500", "1.250"}, false},
                 {"ORVPrqsAnalysis", {"25000.000", "2500.000", "250.000", "25.000", "2.500"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        Front f(host, c.library);
        for (const char* text : c.choices) {
            EXPECT_EQ(f.bench.put("FreqRange", Variant(std::string(text))), orv::com::S_OK);
            EXPECT_EQ(show(f.bench.get("FreqRange")), text);
        }
        EXPECT_EQ(f.bench.put("FreqRange", Variant(std::string("7"))),
                  c.refusesUnknown ? orv::com::E_INVALIDARG : orv::com::S_OK);
        // The loop left the last choice set, which tells the two outcomes apart: a refused text
        // leaves that choice in place, while an accepted unknown one moves the range to the first.
        EXPECT_EQ(show(f.bench.get("FreqRange")), c.refusesUnknown ? c.choices.back() : c.choices.front());
    }
}
