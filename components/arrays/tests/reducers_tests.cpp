// The analysers that reduce an array to numbers, through their plugins: the
// members' examples, empty and lent arrays, the element members' index, the
// edge analysis, the older multi-operation processor and its notice.
#include <QMessageBox>

#include <cmath>
#include <numbers>

#include "components/arrays/tests/arrays_testing.h"
#include "framework/helptext.h"
#include "framework/testing/dialogs.h"

using namespace orv::proto;
using arraytest::AnalyzerBench;
using orv::com::Variant;

namespace {

using Props = std::vector<std::pair<std::string, Variant>>;

#include "components/arrays/tests/reduction_data.inc"

// A bench whose output is a number on the given pin.
struct ReducerBench : AnalyzerBench {
    explicit ReducerBench(const std::string& deliverable, int out = 2) : AnalyzerBench(deliverable, {}), out_(out) {
        if (ok()) capture(out);
    }
    std::vector<float> values() const {
        std::vector<float> v;
        for (const auto& c : sent(out_)) v.push_back(c.asFloat());
        return v;
    }
    int out_;
};

TEST(ArrayReducers, MembersReduceTheirExamples) {
    struct Example {
        const char* deliverable;
        Props props;
        std::vector<float> input;
        std::vector<float> sent;
    };
    const Example examples[] = {
        {"OrvArrayAnalyzerSum", {}, {1, 2, 3.5f}, {6.5f}},
        {"OrvArrayAnalyzerAverage", {}, {1, 2, 6}, {3}},
        {"OrvArrayAnalyzerSweep", {}, {3, -1, 7}, {8}},
        // The sample deviation: the divisor is n - 1.
        {"OrvArrayAnalyzerStdDev", {}, {1, 2, 3, 4}, {1.2909944f}},
        {"OrvArrayAnalyzerMax", {}, {3, 9, 9, 1}, {9}},
        {"OrvArrayAnalyzerMax", {{"MaxType", std::string("Индекс в массиве")}}, {3, 9, 9, 1}, {1}},
        {"OrvArrayAnalyzerMin", {}, {3, -9, -9, 1}, {-9}},
        {"OrvArrayAnalyzerMin", {{"MinType", std::string("x")}}, {3, -9, -9, 1}, {1}},
        {"OrvArrayAnalyzerUpindex", {{"ReperLevel", 5.0f}}, {1, 6, 7, 8}, {1}},
        {"OrvArrayAnalyzerUpindex", {{"ReperLevel", 5.0f}}, {6, 1, 6, 1}, {-1}},
        {"OrvArrayAnalyzerUpindex", {{"ReperLevel", 5.0f}}, {6}, {-1}},
        {"OrvArrayAnalyzerSize", {}, {4, 4, 4}, {3}},
        // Too few elements: nothing.
        {"OrvArrayAnalyzerStdDev", {}, {5}, {}},
        {"OrvArrayAnalyzerRMS", {}, {5}, {}},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.deliverable);
        ReducerBench b(e.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(e.props);
        b.pushArray(1, e.input);
        const auto got = b.values();
        ASSERT_EQ(got.size(), e.sent.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], e.sent[i], 1e-5f);
    }
}

// Count 0 or less is an empty array: nothing is read; the sum and the size
// are 0, every other reducer sends nothing. The size needs no address.
TEST(ArrayReducers, RandomArraysMatchTheReferences) {
    for (const auto& r : kReductions) {
        SCOPED_TRACE(std::string(r.deliverable) + " " + r.type + " " + std::to_string(r.count));
        ReducerBench b(r.deliverable);
        ASSERT_TRUE(b.ok()) << b.error();
        if (*r.type) b.put(std::string(r.deliverable) == "OrvArrayAnalyzerMax" ? "MaxType" : "MinType", std::string(r.type));
        b.pushArray(1, arraytest::RandomArray(r.seed, r.count));
        ASSERT_EQ(b.values().size(), 1u);
        EXPECT_NEAR(b.values()[0], r.value, 1e-4 * std::max(1.0, std::fabs(r.value)));
    }
}

TEST(ArrayReducers, EmptyArraysAreNotRead) {
    std::vector<float> sender{1, 2, 3};
    const float* end = sender.data() + sender.size();
    struct Case {
        const char* deliverable;
        std::vector<float> sent;
    };
    for (const Case& c : {Case{"OrvArrayAnalyzerSum", {0}}, Case{"OrvArrayAnalyzerSize", {0}},
                          Case{"OrvArrayAnalyzerAverage", {}}, Case{"OrvArrayAnalyzerMax", {}},
                          Case{"OrvArrayAnalyzerMin", {}}, Case{"OrvArrayAnalyzerSweep", {}},
                          Case{"OrvArrayAnalyzerUpindex", {}}, Case{"OrvArrayAnalyzerValue", {}}}) {
        SCOPED_TRACE(c.deliverable);
        const bool value = std::string(c.deliverable) == "OrvArrayAnalyzerValue";
        ReducerBench b(c.deliverable, value ? 3 : 2);
        ASSERT_TRUE(b.ok()) << b.error();
        b.pushArray(end, 0);
        EXPECT_EQ(b.values(), c.sent);
    }
    ReducerBench size("OrvArrayAnalyzerSize");
    size.pushArray(nullptr, 5);
    size.pushArray(sender.data(), -2);
    EXPECT_EQ(size.values(), (std::vector<float>{5, 0}));
}

TEST(ArrayReducers, StringArraySizeCountsTheStrings) {
    orv::testing::ComponentBench b("ORVArrayAnalyzerStrSize");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_PARRAY_STRING, 104);
    b.capture(2);
    const int feeder = b.page().count() - 2;
    const std::vector<std::string> strings{"a", "b", "c"};
    b.page().component(feeder)->SendArrayToLinks(1, "", strings.data(), 3, 104);
    b.page().component(feeder)->SendArrayToLinks(1, "", nullptr, 0, 104);
    ASSERT_EQ(b.sent(2).size(), 2u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 3.0f);
    EXPECT_EQ(b.sent(2)[1].asFloat(), 0.0f);
}

TEST(ArrayReducers, RmsOfAnOffsetSineIsItsAmplitudeOverRootTwo) {
    for (const float amplitude : {1.0f, 3.5f}) {
        ReducerBench b("OrvArrayAnalyzerRMS");
        ASSERT_TRUE(b.ok()) << b.error();
        std::vector<float> x(2000);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = 10.0f + amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * i / 173.0 + 0.3));
        b.pushArray(1, x);
        ASSERT_EQ(b.values().size(), 1u);
        EXPECT_NEAR(b.values()[0], amplitude / std::sqrt(2.0f), 1e-3f * amplitude);
    }
}

TEST(ArrayReducers, ExtremeTypeSetsRecomputeOnlyWhileRunning) {
    ReducerBench b("OrvArrayAnalyzerMax");
    ASSERT_TRUE(b.ok()) << b.error();
    std::vector<float> sender{3, 9, 1};
    b.pushArray(1, sender);
    b.put("MaxType", std::string("Индекс в массиве"));  // edit mode: stored only
    EXPECT_EQ(b.values(), std::vector<float>{9});
    b.run(true);  // the input survives the switch
    sender.assign({0, 0, 0});
    b.put("MaxType", std::string("Значение"));
    EXPECT_EQ(b.values(), (std::vector<float>{9, 9}));
    b.put("MaxType", std::string("Индекс в массиве"));
    EXPECT_EQ(b.values(), (std::vector<float>{9, 9, 1}));
    EXPECT_EQ(b.get("MaxType"), Variant(std::string("Индекс в массиве")));
}

TEST(ArrayReducers, ElementValueReadsItsIndexByType) {
    ReducerBench b("OrvArrayAnalyzerValue", 3);
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(2, OUT_SIGNAL, VALUE_FLOAT);
    std::vector<float> sender{10, 20, 30};
    b.put("IndexOfValue", 1.9f);
    EXPECT_EQ(b.get("IndexOfValue"), Variant(1.0f));
    b.pushArray(1, sender);
    sender.assign({-1, -1, -1});  // the sender reuses its buffer
    b.pushFloat(2, -0.5f);
    b.pushInt(2, 2);  // an integer index is its value, not its bits
    b.pushFloat(2, 3.0f);  // past the end: nothing
    b.pushFloat(2, std::nanf(""));  // NaN reads as 0
    EXPECT_EQ(b.values(), (std::vector<float>{20, 10, 30, 10}));
    // Without FirstReaction an array sends nothing; without SecondReaction an index neither.
    b.put("FirstReaction", orv::com::toVariantBool(false));
    b.put("SecondReaction", orv::com::toVariantBool(false));
    b.clearSent();
    b.pushArray(1, {5, 6});
    b.pushInt(2, 1);
    EXPECT_TRUE(b.values().empty());
}

TEST(ArrayReducers, StringElementSendsTheTextWithTheIdentifier) {
    orv::testing::ComponentBench b("OrvArrayAnalyzerStrValue");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_PARRAY_STRING, 104);
    const int feeder = b.page().count() - 1;
    b.feed(2, OUT_SIGNAL, VALUE_INT);
    b.capture(3, IN_STRING, VALUE_TEXT);
    b.put("sHelpString", std::string());
    std::vector<std::string> strings{"ab", "cd"};
    b.page().component(feeder)->SendArrayToLinks(1, "", strings.data(), 2, 104);
    strings.assign({"xx", "yy"});
    b.put("sHelpString", std::string("S"));
    b.pushInt(2, 1);
    b.put("IndexOfValue", 0.0f);
    orv::SetHelpTextAppended(false);
    b.pushInt(2, 0);
    orv::SetHelpTextAppended(true);
    b.pushInt(2, 2);  // past the end: nothing
    ASSERT_EQ(b.sent(3).size(), 4u);
    EXPECT_EQ(b.sent(3)[0].text, "ab");
    EXPECT_EQ(b.sent(3)[1].text, "cdS");
    EXPECT_EQ(b.sent(3)[2].text, "abS");
    EXPECT_EQ(b.sent(3)[3].text, "ab");
    EXPECT_EQ(b.sent(3)[0].valueType, VALUE_TEXT);
}

TEST(ArraySynchro, MeasuresPulsesEdgesAndCounts) {
    struct Case {
        std::string type, method;
        std::vector<float> input;
        std::vector<float> sent;
    };
    const std::vector<float> pulses{0, 1, 1, 1, 0, 0, 1, 1, 0};
    std::vector<float> ramp(10);
    for (int i = 0; i < 10; ++i) ramp[static_cast<std::size_t>(i)] = i / 9.0f;
    ramp.insert(ramp.end(), 5, 1.0f);
    ramp.insert(ramp.begin(), 3, 0.0f);  // low long enough to start low
    // A long train, starting high, whose edges fall on both sides of every
    // few thousand samples: high for 3, low for 4, 2000 times over.
    std::vector<float> train;
    for (int p = 0; p < 2000; ++p) train.insert(train.end(), {1, 1, 1, 0, 0, 0, 0});
    const Case cases[] = {
        {"По нарастающему фронту", "Ширина импульса", pulses, {3}},
        {"По нарастающему фронту", "Количество фронтов", pulses, {2}},
        {"По ниспадающему фронту", "Количество фронтов", pulses, {2}},
        {"По ниспадающему фронту", "Ширина импульса", pulses, {2}},
        // A start above the band is no rise.
        {"По нарастающему фронту", "Количество фронтов", {1, 1, 0, 1}, {1}},
        // From the last point below lo (index 3) to the first above hi (index 12).
        {"По нарастающему фронту", "Длительность фронта", ramp, {9}},
        {"По нарастающему фронту", "Ширина импульса", {1}, {}},
        {"По нарастающему фронту", "Длительность фронта", {1}, {}},
        {"По нарастающему фронту", "Количество фронтов", {1}, {0}},
        {"По нарастающему фронту", "Количество фронтов", train, {1999}},
        {"По ниспадающему фронту", "Количество фронтов", train, {2000}},
        {"По нарастающему фронту", "Ширина импульса", train, {3}},
        {"По ниспадающему фронту", "Ширина импульса", train, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + c.method);
        ReducerBench b("OrvArrayAnalyzerSynchro");
        ASSERT_TRUE(b.ok()) << b.error();
        b.set({{"SynchroLevel", 0.5f}, {"SynchroWidth", 0.2f}, {"SynchroType", c.type}, {"SynchroMethod", c.method}});
        b.pushArray(1, c.input);
        EXPECT_EQ(b.values(), c.sent);
    }
}

TEST(ArraySynchro, MethodSetInRunModeAnalysesTheKeptArrayAgain) {
    ReducerBench b("OrvArrayAnalyzerSynchro");
    ASSERT_TRUE(b.ok()) << b.error();
    b.set({{"SynchroLevel", 0.5f}, {"SynchroWidth", 0.2f}});
    std::vector<float> sender{0, 1, 1, 1, 0, 0, 1, 1, 0};
    b.pushArray(1, sender);
    b.put("SynchroMethod", std::string("Количество фронтов"));  // edit mode: stored only
    b.run(true);  // the array survives the switch
    sender.assign(sender.size(), 0.0f);
    b.put("SynchroMethod", std::string("что-то"));
    EXPECT_EQ(b.values(), (std::vector<float>{3, 2}));
    EXPECT_EQ(b.get("SynchroMethod"), Variant(std::string("Количество фронтов")));
}

TEST(ArrayProcessorToNumber, ComputesTheChosenReduction) {
    struct Case {
        Props props;
        std::vector<float> input;
        std::vector<float> sent;
    };
    const Props synchro{{"AnalysisType", std::string("Обработка через синхронизацию")},
                        {"SynchroLevel", 0.5f},
                        {"SynchroWidth", 0.2f}};
    auto with = [&](Props extra) {
        Props p = synchro;
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    };
    const Case cases[] = {
        {synchro, {0, 1, 1, 0, 0, 1, 0}, {2, 1}},
        {with({{"SynchroType", std::string("По ниспадающему фронту")}}), {0, 1, 1, 0, 0, 1, 0}, {2}},
        {synchro, {1, 1, 0, 1}, {}},
        {{{"AnalysisType", std::string("Размерность")}}, {4, 5}, {2}},
        {{{"AnalysisType", std::string("СКО")}}, {4}, {0}},
        {{{"AnalysisType", std::string("СКО")}}, {1, 2, 3, 4}, {1.2909944f}},
        {{{"AnalysisType", std::string("Значение элемента")}, {"IndexOfValue", 5.0f}}, {1, 2, 3}, {}},
        {{{"AnalysisType", std::string("Значение элемента")}, {"IndexOfValue", 1.0f}}, {1, 2, 3}, {2}},
        {{{"AnalysisType", std::string("Максимум")}, {"MaxType", std::string("Индекс в массиве")}}, {3, 9, 9}, {1}},
        {{{"AnalysisType", std::string("Индекс превышения")}, {"ReperLevel", 5.0f}}, {1, 6, 7, 8}, {1}},
        {{{"AnalysisType", std::string("Размах")}}, {3, -1, 7}, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props[0].second.to<std::string>().value_or(""));
        ReducerBench b("OrvArrayAnalyzerSimple");
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(c.props);
        b.pushArray(1, c.input);
        const auto got = b.values();
        ASSERT_EQ(got.size(), c.sent.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.sent[i], 1e-5f);
    }
}

TEST(ArrayProcessorToNumber, SetsRecomputeOnlyTheCurrentReduction) {
    ReducerBench b("OrvArrayAnalyzerSimple");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("AnalysisType", std::string("неизвестно"));
    EXPECT_EQ(b.get("AnalysisType"), Variant(std::string("СКЗ")));
    b.put("AnalysisType", std::string("Минимум"));
    std::vector<float> sender{3, -2, 5};
    b.pushArray(1, sender);
    b.put("MaxType", std::string("Индекс в массиве"));  // not the current reduction
    b.put("MinType", std::string("Индекс в массиве"));  // recomputes, in edit mode too
    b.put("AnalysisType", std::string("Размерность"));
    b.pushArray(sender.data(), 0);  // empty: the size is 0
    EXPECT_EQ(b.values(), (std::vector<float>{-2, 1, 3, 0}));
}

TEST(ArrayProcessorToNumber, OutdatedNoticeOnlyWhenLoadingIntoALiveWindow) {
    ReducerBench b("OrvArrayAnalyzerSimple");
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("AnalysisType", std::string("Сумма элементов"));
    QString shown;
    orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        orv::testing::ClickButton(box, QMessageBox::Ok);
    });
    CPropertyBag saved;
    b.control()->Save(saved);
    // A new instance loaded before its window exists says nothing.
    std::string error;
    auto fresh = createControl(orv::testing::registerComponentLibrary("OrvArrayAnalyzerSimple", {}, &error), &error);
    ASSERT_TRUE(fresh) << error;
    CPropertyBag copy = saved;
    copy.rewind();
    fresh->Load(copy);
    EXPECT_TRUE(shown.isEmpty());
    saved.rewind();
    b.control()->Load(saved);
    EXPECT_EQ(shown.toStdString(),
              "Обнаружен устаревший элемент \"Обработчик массивов (массив-число)\".\n"
              "Рекомендуется использовать обновленные версии компонентов.");
    EXPECT_EQ(b.get("AnalysisType"), Variant(std::string("Сумма элементов")));
}

}  // namespace
