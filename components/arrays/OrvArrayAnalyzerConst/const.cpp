// Operation with a constant: the constant comes from the Constant property or
// from pin 3, where its arrival runs the operation again on the kept input.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    arrays::ArrayInput(1, "{ Y }", "Входной массив", 1.0f / 3, true),
    arrays::ArrayOutput(2, "A{ Y }", "Выходной массив"),
    {.id = 3, .name = "Константа", .comment = "Значение константы", .x = 0.0f, .y = 2.0f / 3, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Операция с константой", false, true, kPins),
                                     .recomputes = true};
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
        const int op = std::clamp(operation_, 0, 6);
        arrays::WithConstant(x, n, static_cast<arrays::ConstOp>(op), constant_, Out());
        Send(2, Out(), n);
    }
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 3) {
            constant_ = AsFloat(value, valueType, text);
            RunAgain();
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    void Changed() { Recompute(); }
    std::string GetOperationType() { return arrays::OptionText(kOperations, operation_); }
    void SetOperationType(const std::string& v) {
        const int i = arrays::OptionIndex(kOperations, v);
        operation_ = i >= 0 && i < 6 ? i : 6;
        SetModifiedFlag();
        Recompute();
    }

    float constant_ = 0.0f;
    std::int32_t operation_ = 0;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerConstCtrl, arrays::CArrayAnalyzer)
ORV_PROPERTY_NOTIFY(1, "Constant", constant_, "Константа для арифметических действий", 0.0f, Changed, .since = 0x10000)
ORV_PROPERTY_EX(2, "OperationType", GetOperationType, SetOperationType, operation_, "Арифметическое действие", 0,
                .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerConstCtrl)
