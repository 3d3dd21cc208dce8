// String addition: the first and the second string joined by a divider, sent
// whenever an input whose reaction is on receives a text.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<std::string> kFirst{
    {.id = 1, .name = "Строка 1", .comment = "Строка 1", .y = 0.3333f, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<std::string> kSecond{
    {.id = 2, .name = "Строка 2", .comment = "Строка 2", .y = 0.6667f, .value = VALUE_INT}};
constexpr orv::kit::Out<std::string> kText{
    {.id = 3, .name = "Текст", .comment = "Cумма 1 и 2 строки", .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kText};
constexpr orv::kit::Shape kShape{.displayName = "Сложение строк",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

class COrvStrSumCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvStrSumCtrl() : CLogicBlock(kShape) {}

    // Not persisted: a project starts with a tabulation.
    std::string GetSpecialDivider() {
        if (specialDivider_ == "\t") return "Табуляция";
        if (specialDivider_ == " ") return "Пробел";
        return "Перенос строки";
    }
    // A text that names no divider is refused: the divider stays as it was.
    void SetSpecialDivider(const std::string& v) {
        static constexpr const char* kNames[] = {"Табуляция", "Пробел", "Перенос строки"};
        static constexpr const char* kDividers[] = {"\t", " ", "\r\n"};
        const int i = OptionIndex(kNames, v);
        if (i < 0) RejectValue("\"" + v + "\" is not a divider");
        specialDivider_ = kDividers[i];
        SetModifiedFlag();
    }

private:
    void OnFirst(const std::string& text, const orv::kit::Arrival& a) {
        first_ = text;
        if (firstReaction_) SendSum(a);
    }
    void OnSecond(const std::string& text, const orv::kit::Arrival& a) {
        second_ = text;
        if (secondReaction_) SendSum(a);
    }
    // The sum goes with the 32 bits and the value type that came with the text.
    void SendSum(const orv::kit::Arrival& a) {
        text_ = first_ + (specSymbol_ ? specialDivider_ : divider_) + second_;
        SendAs(kText, 0, text_ + sHelpString, a.value, a.valueType);
    }

    std::string text_, first_, second_, divider_;
    std::string specialDivider_ = "\t";
    bool firstReaction_ = true, secondReaction_ = true, specSymbol_ = false;
};

ORV_BEGIN_MEMBERS(COrvStrSumCtrl, CLogicBlock)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_DISP_MEMBER(1, "Text", text_, nullptr)
ORV_DISP_PROPERTY_EX(6, "SpecialDivider", GetSpecialDivider, SetSpecialDivider)
ORV_PROP(8, "Divider", divider_, "Разделяющий символ", .since = 0x10000)
ORV_PROP(4, "FirstReaction", firstReaction_, "Реагировать на 1 вход", .since = 0x10000)
ORV_PROP(5, "SecondReaction", secondReaction_, "Реагировать на 2 вход", .since = 0x10000)
ORV_PROP(2, "FirstString", first_, "Первая строка-слагаемое", .since = 0x10001)
ORV_PROP(3, "SecondString", second_, "Вторая строка-слагаемое", .since = 0x10001)
ORV_PROP(7, "SpecSymbol", specSymbol_, "Использование спецсимвола", .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStrSumCtrl)
