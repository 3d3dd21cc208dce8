// Operation with a constant: the constant comes from the Constant property or
// from its pin, where its arrival runs the operation again on the kept input.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .y = 1.0f / 3, .multiLink = true}};
constexpr orv::kit::In<float> kConstant{
    {.id = 3, .name = "Константа", .comment = "Значение константы", .y = 2.0f / 3, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kArrayOut, &kConstant};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Операция с константой", false, true, kPins),
                                     .recomputes = true};
// The position of each name is the value held in operation_ and cast to arrays::ConstOp in
// Process, so this order must match that enumeration. Moving an entry would also change what an
// already stored number means.
constexpr const char* kOperations[] = {"Сложение",
                                       "Вычитание",
                                       "Умножение",
                                       "Деление",
                                       "Константа в степени элементов массива",
                                       "Элементы массива в степени константы",
                                       "Логарифм элементов массива по основанию константы"};
}  // namespace

class COrvArrayAnalyzerConstCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerConstCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The field can hold a number outside the list, because only the text setter limits it.
        // The clamp keeps the cast in range: -1 runs as 0 (addition) and 9 runs as 6 (logarithm).
        const int op = std::clamp(operation_, 0, 6);
        arrays::WithConstant(x, n, static_cast<arrays::ConstOp>(op), constant_, Out());
        Send(arrays::kArrayOut, Out(), n);
    }
    // A value from the pin overwrites the same field as the Constant property, so whichever came
    // last is used. Unlike the operation setter, this path does not set the modified flag.
    void OnConstant(float v) {
        constant_ = v;
        RunAgain();
    }
    void Changed() { Recompute(); }
    std::string GetOperationType() { return arrays::OptionText(kOperations, operation_); }
    void SetOperationType(const std::string& v) {
        const int i = arrays::OptionIndex(kOperations, v);
        // Any index outside 0 to 5 becomes 6, so a text that gives no index in that range selects
        // the logarithm instead of keeping the former operation.
        operation_ = i >= 0 && i < 6 ? i : 6;
        SetModifiedFlag();
        Recompute();
    }

    float constant_ = 0.0f;
    // Index into kOperations; 0 is addition.
    std::int32_t operation_ = 0;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerConstCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_ON(kConstant, OnConstant)
ORV_PROP_NOTIFY(1, "Constant", constant_, "Константа для арифметических действий", Changed, .since = 0x10000)
ORV_PROP_EX(2, "OperationType", GetOperationType, SetOperationType, operation_, "Арифметическое действие",
            .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerConstCtrl)
