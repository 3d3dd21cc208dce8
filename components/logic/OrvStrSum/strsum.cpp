// String addition: the first and the second string joined by a divider, sent
// whenever an input whose reaction is on receives a text.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Строка 1", .comment = "Строка 1", .x = 0, .y = 0.3333f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Строка 2", .comment = "Строка 2", .x = 0, .y = 0.6667f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_INT},
    {.id = 3, .name = "Текст", .comment = "Cумма 1 и 2 строки", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_STRING, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Сложение строк",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .pins = kPins};

class COrvStrSumCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvStrSumCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) {
            (pinId == 1 ? first_ : second_) = text;
            if (pinId == 1 ? firstReaction_ : secondReaction_) {
                text_ = first_ + (specSymbol_ ? specialDivider_ : divider_) + second_;
                SendValueToLinks(3, text_ + sHelpString, value, valueType);
            }
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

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
    std::string text_, first_, second_, divider_;
    std::string specialDivider_ = "\t";
    bool firstReaction_ = true, secondReaction_ = true, specSymbol_ = false;
};

ORV_BEGIN_MEMBERS(COrvStrSumCtrl, CLogicBlock)
ORV_DISP_MEMBER(1, "Text", text_, nullptr)
ORV_DISP_PROPERTY_EX(6, "SpecialDivider", GetSpecialDivider, SetSpecialDivider)
ORV_PROPERTY(8, "Divider", divider_, "Разделяющий символ", "", .since = 0x10000)
ORV_PROPERTY(4, "FirstReaction", firstReaction_, "Реагировать на 1 вход", true, .since = 0x10000)
ORV_PROPERTY(5, "SecondReaction", secondReaction_, "Реагировать на 2 вход", true, .since = 0x10000)
ORV_PROPERTY(2, "FirstString", first_, "Первая строка-слагаемое", "", .since = 0x10001)
ORV_PROPERTY(3, "SecondString", second_, "Вторая строка-слагаемое", "", .since = 0x10001)
ORV_PROPERTY(7, "SpecSymbol", specSymbol_, "Использование спецсимвола", false, .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStrSumCtrl)
