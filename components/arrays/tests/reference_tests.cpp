// Every single-operation analyser on random arrays of 1000 and 500000 values
// against results made once with numpy and scipy (make_fixtures.py); the
// median's interior against scipy's medfilt.
#include <cmath>
#include <cstring>
#include <limits>

#include "components/arrays/tests/arrays_testing.h"

using arraytest::AnalyzerBench;
using orv::com::Variant;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
#include "components/arrays/tests/reference_data.inc"

struct Operation {
    const char* name;  // of the reference
    const char* deliverable;
    std::vector<std::pair<std::string, Variant>> props;
    int pin = 2;
};

std::vector<Operation> Operations() {
    const auto t = orv::com::toVariantBool(true);
    std::vector<Operation> ops = {
        {"Inv", "OrvArrayAnalyzerInv", {}},
        {"Diff", "OrvArrayAnalyzerDiff", {}},
        {"Integ", "OrvArrayAnalyzerInteg", {{"dTime", 0.5f}}},
        {"IntegMean", "OrvArrayAnalyzerInteg", {{"dTime", 0.5f}, {"MeanSubstruction", t}}},
        {"Median5", "OrvArrayAnalyzerMedian", {{"WindowLength", std::int32_t(5)}}},
        {"Median101", "OrvArrayAnalyzerMedian", {{"WindowLength", std::int32_t(101)}}},
        {"Abs", "OrvArrayAnalyzerAbs", {}},
        {"DB", "OrvArrayAnalyzerDB", {}},
        {"DBHalf", "OrvArrayAnalyzerDB", {{"Referense", 0.5f}, {"factor", 10.0f}}},
        {"RestrictExtremum", "OrvArrayAnalyzerRestrict", {{"Level", 1.0f}, {"LevelWidth", 4.0f}}},
        {"RestrictLevel", "OrvArrayAnalyzerRestrict",
         {{"Level", 1.0f}, {"LevelWidth", 4.0f}, {"ChangeType", std::string("Уровень")}}},
        {"HistCounts", "OrvArrayAnalyzerHist",
         {{"Start", -5.0f}, {"Finish", 5.0f}, {"Quantity", std::int32_t(20)}}},
        {"HistCentres", "OrvArrayAnalyzerHist",
         {{"Start", -5.0f}, {"Finish", 5.0f}, {"Quantity", std::int32_t(20)}}, 3},
        {"HistNorm", "OrvArrayAnalyzerHist",
         {{"Start", -5.0f}, {"Finish", 5.0f}, {"Quantity", std::int32_t(20)}, {"Norm", t}}},
        {"SortDown", "OrvArrayAnalyzerSort", {}},
        {"SortUp", "OrvArrayAnalyzerSort", {{"SortType", std::string("По возрастанию")}}},
    };
    const char* kOps[] = {"Сложение", "Вычитание", "Умножение", "Деление", "Константа в степени элементов массива",
                          "Элементы массива в степени константы",
                          "Логарифм элементов массива по основанию константы"};
    for (int op = 0; op < 7; ++op) {
        static std::string names[7];
        names[op] = "Const" + std::to_string(op);
        ops.push_back({names[op].c_str(), "OrvArrayAnalyzerConst",
                       {{"Constant", 1.5f}, {"OperationType", std::string(kOps[op])}}});
    }
    return ops;
}

const Reference* Find(const Reference* table, std::size_t n, const std::string& name) {
    for (std::size_t i = 0; i < n; ++i)
        if (name == table[i].name) return &table[i];
    return nullptr;
}

void Check(const Reference* table, std::size_t tableSize, std::uint32_t seed, int count, int stride) {
    const std::vector<float> input = arraytest::RandomArray(seed, count);
    for (const auto& op : Operations()) {
        SCOPED_TRACE(op.name);
        const Reference* ref = Find(table, tableSize, op.name);
        ASSERT_NE(ref, nullptr);
        AnalyzerBench b(op.deliverable, {op.pin});
        ASSERT_TRUE(b.ok()) << b.error();
        b.set(op.props);
        b.pushArray(1, input);
        ASSERT_EQ(b.sent(op.pin).size(), 1u);
        const auto& got = b.sent(op.pin)[0].array;
        ASSERT_EQ(static_cast<int>(got.size()), ref->count);
        int mismatches = 0;
        for (std::size_t k = 0; k < ref->values.size(); ++k) {
            const float want = ref->values[k];
            const float have = got[k * static_cast<std::size_t>(stride)];
            const bool same = std::isnan(want) ? std::isnan(have)
                              : std::isinf(want) ? have == want
                                                 : std::fabs(have - want) <= 1e-5f * std::max(1.0f, std::fabs(want));
            if (!same && ++mismatches <= 5) ADD_FAILURE() << "element " << k * stride << ": " << have << " != " << want;
        }
    }
}

TEST(ArrayReferences, ThousandValues) { Check(kSmall, std::size(kSmall), kSmallSeed, kSmallCount, 1); }

TEST(ArrayReferences, HalfAMillionValues) { Check(kLarge, std::size(kLarge), kLargeSeed, kLargeCount, kStride); }

}  // namespace
