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

}  // namespace

class COrvCalcCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? first_ : second_) = AsFloat(value, valueType, text);
            result_ = compute(operation_, first_, second_);
            if ((pinId == 1 ? firstReaction_ : secondReaction_) != 0) SendFloat(3, result_);
        } else if (pinId == 4) {
            first_ = second_ = result_ = 0.0f;
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x10000) {
            // A stored index that names no operation leaves the current one.
            std::int32_t op = operation_;
            px->Exchange("Действие", op, 0);
            if (op >= 0 && op < kOperationCount) operation_ = op;
            px->Exchange("Реакция на изменение первого операнда", firstReaction_, 1);
            px->Exchange("Реакция на изменение второго операнда", secondReaction_, 1);
        }
        if (px->GetVersion() > 0x10000) {
            px->Exchange("Первый операнд", first_, 1.0f);
            px->Exchange("Второй операнд", second_, 1.0f);
        }
        m_basePersist = false;
        SetModifiedFlag();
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
    float GetFirst() { return first_; }
    void SetFirst(float v) {
        first_ = v;
        SetModifiedFlag();
    }
    float GetSecond() { return second_; }
    void SetSecond(float v) {
        second_ = v;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Арифметика", true, true, false, true, 180, 68) == -1) return -1;
        AddContactPin(1, "Вход 1", "На вход подается первое число", 0.0f, 0.25f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT,
                      true, false);
        AddContactPin(2, "Вход 2", "На вход подается второе число", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT,
                      true, false);
        AddContactPin(3, "Выход", "На выходе результат действия над числами", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, true);
        AddContactPin(4, "Сброс", "Сброс в ноль", 0.0f, 0.75f, PIN_INPUT, IN_BOOL, VALUE_INT, true, true);
        AddPropertyManagerPin();
        return 0;
    }

    std::int32_t operation_ = 0;  // always an index of kOperations
    float result_ = 0;
    float first_ = 0;
    float second_ = 0;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

ORV_BEGIN_MESSAGE_MAP(COrvCalcCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvCalcCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvCalcCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Operation", GetOperation, SetOperation)
ORV_DISP_PROPERTY_EX(2, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(3, "SecondRaction", GetSecondRaction, SetSecondRaction)
ORV_DISP_PROPERTY_EX(4, "First", GetFirst, SetFirst)
ORV_DISP_PROPERTY_EX(5, "Second", GetSecond, SetSecond)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvCalcCtrl)
