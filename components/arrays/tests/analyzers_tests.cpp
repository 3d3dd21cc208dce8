// The single-operation array analysers through their plugins: the members'
// examples, the frame's handling of empty and lent arrays, recomputes on sets.
#include <cmath>
#include <limits>

#include "components/arrays/tests/arrays_testing.h"

using namespace orv::proto;
using arraytest::AnalyzerBench;
using orv::com::Variant;

namespace {

using Props = std::vector<std::pair<std::string, Variant>>;

struct Example {
    const char* deliverable;
    Props props;
    std::vector<float> input;
    std::vector<float> expected;
};

TEST(ArrayAnalyzers, MembersComputeTheirExamples) {
    const float nearly7 = std::nextafter(7.0f, 0.0f);
    const Example examples[] = {
        {"OrvArrayAnalyzerInv", {}, {1, 2, 3}, {3, 2, 1}},
        {"OrvArrayAnalyzerDiff", {}, {1, 4, 9}, {3, 5}},
        {"OrvArrayAnalyzerInteg", {{"dTime", 2.0f}}, {1, 1, 1}, {0, 2, 4}},
        {"OrvArrayAnalyzerInteg", {{"dTime", 2.0f}, {"MeanSubstruction", orv::com::toVariantBool(true)}},
         {1, 1, 1}, {-2, 0, 2}},
        {"OrvArrayAnalyzerAbs", {}, {-1.5f, 0, 2}, {1.5f, 0, 2}},
        {"OrvArrayAnalyzerDB", {}, {1.0f, 0.001f, 0.0f, -3.0f}, {60, 0, 0, 0}},
        {"OrvArrayAnalyzerRestrict", {{"Level", 0.0f}, {"LevelWidth", 2.0f}}, {-5, 0.5f, 5}, {-1, 0.5f, 1}},
        {"OrvArrayAnalyzerRestrict", {{"Level", 0.0f}, {"LevelWidth", 2.0f}, {"ChangeType", std::string("Уровень")}},
         {-5, 0.5f, 5}, {0, 0.5f, 0}},
        {"OrvArrayAnalyzerConst", {{"Constant", 2.0f}}, {1, 2}, {3, 4}},
        {"OrvArrayAnalyzerConst", {{"Constant", 2.0f}, {"OperationType", std::string("Деление")}}, {1, 4}, {0.5f, 2}},
        {"OrvArrayAnalyzerConst", {{"Constant", 2.0f}, {"OperationType", std::string("Константа в степени элементов массива")}},
         {3}, {8}},
        {"OrvArrayAnalyzerConst", {{"Constant", 10.0f}, {"OperationType", std::string("неизвестно")}}, {100}, {2}},
        {"OrvArrayAnalyzerHist", {}, {1.0f, 0.0f, 10.0f}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        // A value just below the end whose band rounds to the count lands in the last band.
        {"OrvArrayAnalyzerHist", {{"Finish", 7.0f}, {"Quantity", std::int32_t(3)}}, {nearly7}, {0, 0, 1}},
        {"OrvArrayAnalyzerHist", {{"Norm", orv::com::toVariantBool(true)}}, {1, 1, 2, 20}, {0, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0}},
        {"OrvArrayAnalyzerSort", {}, {2, 9, -1}, {9, 2, -1}},
        {"OrvArrayAnalyzerSort", {{"SortType", std::string("По возрастанию")}}, {2, 9, -1}, {-1, 2, 9}},
        {"OrvArrayAnalyzerSort", {}, {2, std::numeric_limits<float>::quiet_NaN(), 5}, {5, 2, std::numeric_limits<float>::quiet_NaN()}},
        {"OrvArrayAnalyzerMedian", {}, {5, 1, 9, 2, 7}, {5, 5, 2, 7, 7}},
        {"OrvArrayAnalyzerMedian", {{"WindowLength", std::int32_t(5)}}, {5, 1, 9, 2, 7, 3}, {5, 1, 5, 3, 7, 3}},
        {"OrvArrayAnalyzerTrim", {{"CutSize", std::int32_t(2)}}, {1, 2, 3, 4, 5}, {1, 2, 3}},
        {"OrvArrayAnalyzerTrim", {{"CutSize", std::int32_t(2)}, {"CutType", std::string("Слева")}}, {1, 2, 3, 4, 5}, {3, 4, 5}},
        {"OrvArrayAnalyzerTrim", {{"CutSize", std::int32_t(5)}}, {1, 2, 3, 4, 5}, {}},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.deliverable);
        AnalyzerBench b(e.deliverable, {2});
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(e.props);
        b.pushArray(1, e.input);
        ASSERT_EQ(b.sent(2).size(), 1u);
        const auto& got = b.sent(2)[0];
        EXPECT_EQ(got.value, static_cast<int>(e.expected.size()));
        ASSERT_EQ(got.array.size(), e.expected.size());
        for (std::size_t i = 0; i < e.expected.size(); ++i) {
            if (std::isnan(e.expected[i]))
                EXPECT_TRUE(std::isnan(got.array[i])) << i;
            else
                EXPECT_NEAR(got.array[i], e.expected[i], 1e-5f * std::max(1.0f, std::fabs(e.expected[i]))) << i;
        }
    }
}

TEST(ArrayAnalyzers, InputsThatDoNotQualifySendNothing) {
    struct Case {
        const char* deliverable;
        Props props;
        std::vector<float> input;
    };
    const Case cases[] = {
        {"OrvArrayAnalyzerDiff", {}, {1}},
        {"OrvArrayAnalyzerMedian", {{"WindowLength", std::int32_t(3)}}, {1, 2, 3}},
        {"OrvArrayAnalyzerHist", {{"Start", 5.0f}, {"Finish", 5.0f}}, {1, 2}},
        {"OrvArrayAnalyzerHist", {{"Quantity", std::int32_t(0)}}, {1, 2}},
        {"OrvArrayAnalyzerTrim", {{"CutSize", std::int32_t(6)}}, {1, 2, 3, 4, 5}},
        {"OrvArrayAnalyzerDB", {{"Referense", 0.0f}}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deliverable);
        AnalyzerBench b(c.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(c.props);
        b.pushArray(1, c.input);
        EXPECT_TRUE(b.sent(2).empty());
    }
}

// A count of 0 or less is an empty array: nothing is read at the address (a
// trimmed array of none ends where its sender's array ends), and every array
// output sends count 0. A null address with a count sends nothing.
TEST(ArrayAnalyzers, EmptyArraysAreNotRead) {
    for (const char* d : {"OrvArrayAnalyzerInv", "OrvArrayAnalyzerDiff", "OrvArrayAnalyzerAbs", "OrvArrayAnalyzerSort",
                          "OrvArrayAnalyzerTrim", "OrvArrayAnalyzerMedian"}) {
        SCOPED_TRACE(d);
        AnalyzerBench b(d);
        ASSERT_TRUE(b.ok()) << b.error();
        // One past the end of a real array: reading it is a fault ASan sees.
        std::vector<float> sender{1, 2, 3};
        b.pushArray(sender.data() + sender.size(), 0);
        b.pushArray(sender.data(), -4);
        b.pushArray(nullptr, 5);
        EXPECT_EQ(b.counts(), (std::vector<int>{0, 0}));
    }
    AnalyzerBench hist("OrvArrayAnalyzerHist", {2, 3});
    ASSERT_TRUE(hist.ok()) << hist.error();
    hist.pushArray(nullptr, 0);
    EXPECT_EQ(hist.counts(2), std::vector<int>{0});
    EXPECT_EQ(hist.counts(3), std::vector<int>{0});
}

TEST(ArrayAnalyzers, HistogramSendsCountsThenCentresAndBoundsItsBands) {
    AnalyzerBench b("OrvArrayAnalyzerHist", {2, 3});
    ASSERT_TRUE(b.ok()) << b.error();
    b.pushArray(1, {1.0f});
    ASSERT_EQ(b.arrays(3).size(), 1u);
    const auto centres = b.arrays(3)[0];
    ASSERT_EQ(centres.size(), 10u);
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(centres[k], 0.5f + k);
    // More bands than a buffer holds: the bands stop at 500000.
    b.clearSent();
    b.put("Quantity", std::int32_t(600000));
    b.pushArray(1, {1.0f, 9.99999f});
    ASSERT_EQ(b.counts(2), std::vector<int>{kMaxArrayCount});
    EXPECT_EQ(b.counts(3), std::vector<int>{kMaxArrayCount});
    EXPECT_EQ(b.arrays(2)[0][kMaxArrayCount - 1], 1.0f);
}

// Ranges a project may give near the float's limits: the bands are cut
// without a width or index overflowing; a range that is not finite has none.
TEST(ArrayAnalyzers, HistogramRangesNearTheFloatLimitsCountInTheirBands) {
    const float big = 3e38f, inf = std::numeric_limits<float>::infinity();
    struct Case {
        float start, finish;
        std::vector<float> input;
        std::vector<float> counts;  // empty: nothing is sent
    };
    const Case cases[] = {
        {-big, big, {-2.9e38f, -1e37f, 1e37f, 2.9e38f, big}, {1, 0, 0, 0, 1, 1, 0, 0, 0, 1}},
        {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), {1e37f}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {-inf, big, {1.0f}, {}},
        {-big, inf, {1.0f}, {}},
        {std::numeric_limits<float>::quiet_NaN(), big, {1.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " .. " + std::to_string(c.finish));
        AnalyzerBench b("OrvArrayAnalyzerHist", {2, 3});
        ASSERT_TRUE(b.ok()) << b.error();
        b.set({{"Start", c.start}, {"Finish", c.finish}});
        b.pushArray(1, c.input);
        if (c.counts.empty()) {
            EXPECT_TRUE(b.sent(2).empty());
            continue;
        }
        ASSERT_EQ(b.arrays(2).size(), 1u);
        EXPECT_EQ(b.arrays(2)[0], c.counts);
        const auto centres = b.arrays(3);
        ASSERT_EQ(centres.size(), 1u);
        for (float centre : centres[0]) EXPECT_TRUE(std::isfinite(centre) && centre > c.start && centre < c.finish);
    }
}

TEST(ArrayAnalyzers, SetsRecomputeFromTheKeptCopyOnlyWhileRunning) {
    struct Case {
        const char* deliverable;
        std::string property;
        Variant value;
        std::vector<float> expected;  // from the input {1, -2, 4}
    };
    const Case cases[] = {
        {"OrvArrayAnalyzerConst", "Constant", 1.0f, {2, -1, 5}},
        {"OrvArrayAnalyzerRestrict", "LevelWidth", 4.0f, {1, -2, 2}},
        {"OrvArrayAnalyzerTrim", "CutSize", std::int32_t(1), {1, -2}},
        {"OrvArrayAnalyzerMedian", "WindowLength", std::int32_t(1), {1, -2, 4}},
        {"OrvArrayAnalyzerDB", "factor", 10.0f, {30, 0, 36.0206f}},
        {"OrvArrayAnalyzerHist", "Start", -3.0f, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deliverable);
        AnalyzerBench b(c.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        std::vector<float> sender{1, -2, 4};
        // Edit mode: an array is processed, a set only stores.
        b.pushArray(1, sender);
        b.clearSent();
        b.put(c.property, c.value);
        EXPECT_TRUE(b.sent(2).empty());
        // Run mode: after a switch nothing until an array has come.
        b.run(true);
        b.put(c.property, c.value);
        EXPECT_TRUE(b.sent(2).empty());
        b.pushArray(1, sender);
        // The sender reuses its buffer; the set still works on what arrived.
        std::fill(sender.begin(), sender.end(), 100.0f);
        b.clearSent();
        b.put(c.property, c.value);
        ASSERT_EQ(b.sent(2).size(), 1u);
        const auto got = b.sent(2)[0].array;
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-4f) << i;
        // Back to edit: the input is forgotten.
        b.run(false);
        b.run(true);
        b.clearSent();
        b.put(c.property, c.value);
        EXPECT_TRUE(b.sent(2).empty());
    }
}

TEST(ArrayAnalyzers, ConstantOnPinThreeRunsTheOperationAgain) {
    AnalyzerBench b("OrvArrayAnalyzerConst");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(3);
    b.put("OperationType", std::string("Умножение"));
    std::vector<float> sender{1, 2};
    b.pushArray(1, sender);
    sender.assign({7, 7});
    b.pushFloat(3, 3.0f);
    b.pushInt(3, 2);  // an integer output feeding the pin is its value, not its bits
    ASSERT_EQ(b.arrays().size(), 3u);
    EXPECT_EQ(b.arrays()[1], (std::vector<float>{3, 6}));
    EXPECT_EQ(b.arrays()[2], (std::vector<float>{2, 4}));
    EXPECT_EQ(b.get("Constant"), Variant(2.0f));
}

TEST(ArrayAnalyzers, OptionPropertiesReadBackTheirTexts) {
    struct Case {
        const char* deliverable;
        const char* property;
        const char* set;
        const char* reads;
    };
    const Case cases[] = {
        {"OrvArrayAnalyzerConst", "OperationType", "что-то", "Логарифм элементов массива по основанию константы"},
        {"OrvArrayAnalyzerConst", "OperationType", "Вычитание", "Вычитание"},
        {"OrvArrayAnalyzerRestrict", "ChangeType", "x", "Уровень"},
        {"OrvArrayAnalyzerSort", "SortType", "", "По возрастанию"},
        {"OrvArrayAnalyzerTrim", "CutType", "Справа", "Справа"},
        {"OrvArrayAnalyzerTrim", "CutType", "?", "Слева"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.deliverable) + " " + c.set);
        AnalyzerBench b(c.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        b.put(c.property, std::string(c.set));
        EXPECT_EQ(b.get(c.property), Variant(std::string(c.reads)));
    }
}

TEST(ArrayAnalyzers, SettersHoldTheirRanges) {
    AnalyzerBench integ("OrvArrayAnalyzerInteg");
    ASSERT_TRUE(integ.ok()) << integ.error();
    for (float bad : {0.0f, -3.0f}) {
        integ.put("dTime", bad);
        EXPECT_EQ(integ.get("dTime"), Variant(0.000002f));
    }
    AnalyzerBench median("OrvArrayAnalyzerMedian");
    median.put("WindowLength", std::int32_t(-4));
    EXPECT_EQ(median.get("WindowLength"), Variant(std::int32_t(0)));
    median.put("WindowLength", std::int32_t(900000));
    EXPECT_EQ(median.get("WindowLength"), Variant(std::int32_t(kMaxArrayCount)));
    AnalyzerBench trim("OrvArrayAnalyzerTrim");
    trim.put("CutSize", std::int32_t(-2));
    EXPECT_EQ(trim.get("CutSize"), Variant(std::int32_t(0)));
}

TEST(ArrayAnalyzers, AWatchingHostSeesEveryResult) {
    AnalyzerBench b("OrvArrayAnalyzerInv");
    ASSERT_TRUE(b.ok()) << b.error();
    orv::win::SendMessage(b.control()->handle(), WM_ORV_WATCH, 0, 1);
    b.page().clearEvents();
    b.pushArray(1, {1, 2, 3});
    const auto echoes = b.page().eventsWithId(EV_EchoArrayValue);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].args[1], Variant(std::int32_t(2)));
    EXPECT_EQ(echoes[0].args[2], Variant(std::int32_t(3)));
}

}  // namespace
