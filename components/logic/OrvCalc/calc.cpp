// The calculator block: one of ten operations, chosen by name, on two float
// operands, with a reset input that zeroes both operands and the result.
#include <cmath>
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

// The operations by index, as the property "Operation" names them.
const char* const kOperations[] = {"Сложение", "Вычитание", "Умножение", "Деление",  "Степень",
                                   "Логарифм", "Корень",    "Максимум",  "Минимум", "Модуль"};
constexpr std::int32_t kOperationCount = static_cast<std::int32_t>(std::size(kOperations));

float pow2f(float x) { return static_cast<float>(std::pow(static_cast<double>(x), 2.0)); }

float compute(std::int32_t op, float a, float b) {
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return b == 0.0f ? 0.0f : a / b;
    case 4: return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
    case 5:  // the logarithm of the first operand to the base of the second
        if (!(b > 0.0f && a > 0.0f && b != 1.0f)) return 0.0f;
        return static_cast<float>(std::log10(a)) / static_cast<float>(std::log10(b));
    case 6: {  // the a-th root of the second operand
        if (!(a > 0.0f && b > 0.0f)) return 0.0f;
        const float exponent = 1.0f / a;
        return static_cast<float>(std::pow(static_cast<double>(b), static_cast<double>(exponent)));
    }
    case 7: return a >= b ? a : b;
    case 8: return b <= a ? b : a;
    default: {  // the modulus of the vector (a, b)
        const float sum = pow2f(b) + pow2f(a);
        return static_cast<float>(std::pow(static_cast<double>(sum), 0.5));
    }
    }
}

constexpr orv::kit::In<float> kFirst{{.id = 1, .name = "Вход 1", .comment = "На вход подается первое число", .multiLink = true}};
constexpr orv::kit::In<float> kSecond{{.id = 2, .name = "Вход 2", .comment = "На вход подается второе число", .multiLink = true}};
constexpr orv::kit::Out<float> kResult{
    {.id = 3, .name = "Выход", .comment = "На выходе результат действия над числами", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<std::int32_t> kReset{
    {.id = 4, .name = "Сброс", .comment = "Сброс в ноль", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kResult, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "Арифметика",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x30000,
                                 .layout = kPins};

}  // namespace

class COrvCalcCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvCalcCtrl() : CLogicBlock(kShape) {}

    // A stored index that names no operation leaves the current one.
    void ExchangeOperation(CPropExchange* px) {
        if (px->GetVersion() < 0x10000) return;
        std::int32_t op = operation_;
        px->Exchange("Действие", op, 0);
        if (op >= 0 && op < kOperationCount) operation_ = op;
    }

    std::string GetOperation() { return kOperations[operation_]; }
    // An unknown name is refused: the operation stays as it was.
    void SetOperation(const std::string& name) {
        const int op = OptionIndex(kOperations, name);
        if (op < 0) RejectValue("\"" + name + "\" is not an operation");
        operation_ = op;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) {
        firstReaction_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetSecondRaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondRaction(orv::com::VariantBool v) {
        secondReaction_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }
    // Data older than 1.1 has no operands: they stay as they are.
    void ExchangeOperands(CPropExchange* px) {
        if (px->GetVersion() <= 0x10000) return;
        px->Exchange("Первый операнд", first_, 1.0f);
        px->Exchange("Второй операнд", second_, 1.0f);
    }

private:
    void OnFirst(float v) {
        first_ = v;
        Compute(firstReaction_);
    }
    void OnSecond(float v) {
        second_ = v;
        Compute(secondReaction_);
    }
    void OnReset(std::int32_t) { first_ = second_ = result_ = 0.0f; }
    // Computes, and sends when the operand that changed reacts.
    void Compute(std::int32_t reaction) {
        result_ = compute(operation_, first_, second_);
        if (reaction != 0) Send(kResult, result_);
    }

    std::int32_t operation_ = 0;  // always an index of kOperations
    float result_ = 0;
    // 0 as made, which data older than 1.1 leaves them; newer data and a new
    // block have them from the exchange (1 when none is stored).
    float first_ = 0;
    float second_ = 0;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

ORV_BEGIN_MEMBERS(COrvCalcCtrl, CLogicBlock)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_ON(kReset, OnReset)
ORV_DISP_PROPERTY_EX(1, "Operation", GetOperation, SetOperation)
ORV_EXCHANGE(ExchangeOperation)
ORV_PROP_EX(2, "FirstReaction", GetFirstReaction, SetFirstReaction, firstReaction_,
            "Реакция на изменение первого операнда", .since = 0x10000)
ORV_PROP_EX(3, "SecondRaction", GetSecondRaction, SetSecondRaction, secondReaction_,
            "Реакция на изменение второго операнда", .since = 0x10000)
ORV_DISP_MEMBER(4, "First", first_, nullptr)
ORV_DISP_MEMBER(5, "Second", second_, nullptr)
ORV_EXCHANGE(ExchangeOperands)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCalcCtrl)
