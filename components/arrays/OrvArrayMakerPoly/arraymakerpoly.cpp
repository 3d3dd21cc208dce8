// The two-array maker: one array formed from two (joined, element by element,
// correlated, or elements of the first picked by indices in the second).
// Where one array is shorter, the element-wise forms take the longer array's
// elements beyond it; nothing is read past either array.
#include <algorithm>
#include <cmath>

#include "components/arrays/common/pair.h"
#include "framework/glue/module.h"
#include "platform/dsp/fft.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<orv::kit::Floats> kFirst{{.id = 1, .name = "{ Y1 }", .comment = "Массив 1"}};
constexpr orv::kit::In<orv::kit::Floats> kSecond{{.id = 2, .name = "{ Y2 }", .comment = "Массив 2"}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 3, .name = "F{ Y1;Y2 }", .comment = "Сформированный массив", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kOut};
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Формировщик массивов (массив-массив)", true, true, kPins)};
// Indexed by form_, so the texts must stand in the same order as the Form enumerators; Average,
// for one, is entry 6.
constexpr const char* kForms[] = {"Объединение",
                                  "Поэлементное сложение",
                                  "Поэлементное вычитание",
                                  "Поэлементное умножение",
                                  "Поэлементное деление",
                                  "Взаимная корреляция",
                                  "Поэлементное среднее",
                                  "Выборка по индексам",
                                  "Поэлементный максимум",
                                  "Поэлементный минимум",
                                  "Поэлементный максимум (абс. знач.)",
                                  "Поэлементный минимум (абс. знач.)"};
// The number itself is what form_ holds as a property, so inserting a form in the middle would
// change the meaning of stored values. MinAbs must stay last: GetFormType and SetFormType use it
// as the upper bound.
enum Form { Join, Add, Subtract, Multiply, Divide, Correlate, Average, Select, Max, Min, MaxAbs, MinAbs };
constexpr int kMax = orv::proto::kMaxArrayCount;
}  // namespace

// Pair computes into the Out() buffer and records the length in result_; the script methods
// GetArraySize and GetValueFromIndex later read that same buffer and length.
class COrvArrayMakerPolyCtrl : public arrays::CArrayPairAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayMakerPolyCtrl() : CArrayPairAnalyzer(kSpec) {}

    // Takes m values of a and k values of b, writes the result to Out() and sends it. Each case
    // must set count to exactly the number of elements it has filled, since count becomes both the
    // sent length and the limit for GetValueFromIndex.
    void Pair(const float* a, int m, const float* b, int k) override {
        float* y = Out();
        const int common = std::min(m, k);
        // With equal lengths this is a, and the tail copied after the common part is empty.
        const float* longer = m >= k ? a : b;
        const int most = std::max(m, k);
        // The element-wise forms over the common length, the longer array's tail after it.
        auto elementwise = [&](auto op) {
            // For Add, {1, 2} and {10, 20, 30} give 11 and 22 here, then the copy below appends
            // 30, so three values are returned.
            for (int i = 0; i < common; ++i) y[i] = op(a[i], b[i]);
            std::copy(longer + common, longer + most, y + common);
            return most;
        };
        int count = 0;
        switch (form_) {
        case Join:
            // The sum is capped at the buffer size, so an overlong join loses the end of the
            // second array, never of the first. Three values and two give five, with b starting at
            // y[3].
            count = std::min(m + k, kMax);
            std::copy(a, a + m, y);
            std::copy(b, b + (count - m), y + m);
            break;
        case Add: count = elementwise([](float p, float q) { return p + q; }); break;
        // Unlike Add, the difference stops at the shorter array: {5, 7, 9} less {1, 2} gives {4,
        // 5}.
        case Subtract:
            for (int i = 0; i < common; ++i) y[i] = a[i] - b[i];
            count = common;
            break;
        case Multiply: count = elementwise([](float p, float q) { return p * q; }); break;
        case Divide:
            // A missing operand counts as 1 in the tails, and only one of the two loops below can
            // run. {6} over {2, 4} gives {3, 0.25}; {6, 8} over {2} gives {3, 8}.
            for (int i = 0; i < common; ++i) y[i] = a[i] / b[i];
            for (int i = common; i < k; ++i) y[i] = 1.0f / b[i];
            for (int i = common; i < m; ++i) y[i] = a[i];
            count = most;
            break;
        // The early return skips both result_ and Send, so the previous result stays readable and
        // nothing goes out.
        case Correlate:
            // Only arrays of one length, and only lags that fit a buffer.
            if (m != k || 2 * m > kMax) return;
            // Equal lengths of m produce 2 * m values, which is why the test above compares twice
            // the length with kMax.
            corvane::dsp::CrossCorrelation(fft_, a, b, m, y);
            count = 2 * m;
            break;
        // The result is as long as the index array. With a = {10, 20, 30}, the indices {2.9, -0.5,
        // 7} give {30, 10, 0}: fractions are cut toward zero, and an index outside the first array
        // yields 0.
        case Select:
            for (int i = 0; i < k; ++i) {
                const float v = b[i];
                // NaN is mapped to -1 so that it fails the range test. The test is made in double,
                // before the cast, because converting a huge float to int is undefined.
                const double j = std::isnan(v) ? -1.0 : std::trunc(static_cast<double>(v));
                y[i] = j >= 0 && j < m ? a[static_cast<int>(j)] : 0.0f;
            }
            count = k;
            break;
        case Max:
        case Min: {
            const bool larger = form_ == Max;
            const float* other = m >= k ? b : a;
            std::copy(longer, longer + most, y);
            // y already holds the longer array, so its tail needs no work. Comparisons with NaN
            // are false, so where either element is NaN the longer array's element stays.
            for (int i = 0; i < common; ++i) y[i] = larger ? std::max(y[i], other[i]) : std::min(y[i], other[i]);
            count = most;
            break;
        }
        case MaxAbs:
        case MinAbs: {
            // The second array is copied when the counts are equal.
            const float* copied = m > k ? a : b;
            const float* other = m > k ? b : a;
            std::copy(copied, copied + most, y);
            for (int i = 0; i < common; ++i) {
                const float o = std::fabs(other[i]), c = std::fabs(y[i]);
                // Magnitudes are compared but the signed element is stored: {-5, 1} and {3, 2}
                // give {-5, 2} for MaxAbs. The comparison is strict, so on a tie the copied array
                // wins; for {-3} and {3} that is 3.
                if (form_ == MaxAbs ? o > c : o < c) y[i] = other[i];
            }
            count = most;
            break;
        }
        // Serves Average and also a form_ outside the enumeration, matching the name GetFormType
        // reports for it. The longer array's tail is passed on unhalved.
        default: count = elementwise([](float p, float q) { return (p + q) * 0.5f; }); break;
        }
        // Set before sending, so a script asking for the size during the send already gets the new
        // one.
        result_ = count;
        Send(kOut, y, count);
    }
    // Zeroing the length makes GetValueFromIndex answer 0 for every index, although the buffer
    // itself is not cleared here.
    void SendEmpty() override {
        result_ = 0;
        CArrayPairAnalyzer::SendEmpty();
    }
    // Input 0 is the first array; any other number is taken as the second.
    bool Reacts(int input) const override { return (input == 0 ? first_ : second_) != 0; }

    std::string GetFormType() { return form_ >= 0 && form_ <= MinAbs && form_ != Average ? kForms[form_] : kForms[Average]; }
    // An index below 0 or beyond the list ends up as MinAbs, whereas a bad number already in form_
    // is reported as Average.
    void SetFormType(const std::string& v) {
        const int i = arrays::OptionIndex(kForms, v);
        form_ = i >= 0 && i < MinAbs ? i : MinAbs;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(first_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) {
        first_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(second_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) {
        second_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }
    std::int32_t GetArraySize() { return result_; }
    // Counts from 1, unlike the number maker, and does not clamp: after a result of {11, 22, 30},
    // index 1 gives 11, while 0 and 4 give 0.
    float GetValueFromIndex(std::int32_t index) {
        return index >= 1 && index <= result_ ? Out()[index - 1] : 0.0f;
    }

    std::int32_t first_ = 1;
    std::int32_t second_ = 1;
    std::int32_t form_ = Join;

private:
    // Length of the last result in Out(); 0 until Pair has completed once and after SendEmpty.
    std::int32_t result_ = 0;
    // Kept as a member so that successive correlations work with one workspace.
    corvane::dsp::FftWorkspace<float> fft_;
};

// OnFirst and OnSecond are inherited; this class supplies just the computation, the reaction
// switches and the script access.
ORV_BEGIN_MEMBERS(COrvArrayMakerPolyCtrl, arrays::CArrayAnalyzer)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_PROP_EX(1, "FirstReaction", GetFirstReaction, SetFirstReaction, first_, "Реакция на изменение входа 1",
            .since = 0x10001)
ORV_PROP_EX(2, "SecondReaction", GetSecondReaction, SetSecondReaction, second_, "Реакция на изменение входа 2",
            .since = 0x10001)
ORV_PROP_EX(3, "FormType", GetFormType, SetFormType, form_, "Способ формировки", .since = 0x10000)
ORV_DISP_METHOD(4, "GetArraySize", GetArraySize)
ORV_DISP_METHOD(5, "GetValueFromIndex", GetValueFromIndex)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayMakerPolyCtrl)
