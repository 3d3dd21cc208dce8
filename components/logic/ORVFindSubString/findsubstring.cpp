// Word search: while running, the position of the first occurrence of the
// word in the string (in characters, from 0) and a match pulse.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Строка", .comment = "Строка", .x = 0, .y = 0.3333f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_TEXT},
    {.id = 2, .name = "Слово", .comment = "Слово", .x = 0, .y = 0.6667f, .direction = PIN_INPUT, .type = IN_STRING,
     .value = VALUE_TEXT},
    {.id = 3, .name = "Cимвол", .comment = "Номер символа в случае совпадения", .x = 1, .y = 0.3333f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 4, .name = "Импульс", .comment = "Логическое значение (слово есть в строке или его нет)", .x = 1,
     .y = 0.6667f, .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true,
     .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Поиск слова в строке",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .pins = kPins};

class CORVFindSubStringCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVFindSubStringCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SetString(text);
        if (pinId == 2) SetWord(text);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::string GetString() { return string_; }
    void SetString(const std::string& v) {
        string_ = v;
        SetModifiedFlag();
        if (firstReaction_) Search();
    }
    std::string GetWord() { return word_; }
    void SetWord(const std::string& v) {
        word_ = v;
        SetModifiedFlag();
        if (secondReaction_) Search();
    }
    static constexpr const char* kBoth = "Оба события";

private:
    static constexpr const char* kMatch = "Соответствие";
    static constexpr const char* kMismatch = "Несоответствие";

    void Search() {
        if (!Running()) return;
        const bool onMatch = reactionType_ == kBoth || reactionType_ == kMatch;
        const bool onMismatch = reactionType_ == kBoth || reactionType_ == kMismatch;
        if (string_.empty() || word_.empty()) {
            if (onMismatch) {
                SendFloat(3, -1.0f);
                SendInt(4, 0);
            }
            return;
        }
        const std::size_t at = string_.find(word_);
        if (at != std::string::npos) {
            if (onMatch) {
                SendInt(4, 1);
                SendFloat(3, static_cast<float>(textconv::CodePointIndex(string_, at)));
            }
        } else if (onMismatch) {
            SendInt(4, 0);
            SendFloat(3, -1.0f);
        }
    }

    std::string string_, word_;
    bool firstReaction_ = true, secondReaction_ = true;
    std::string reactionType_ = kBoth;
};

ORV_BEGIN_MEMBERS(CORVFindSubStringCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "String", GetString, SetString, string_, "Строка для поиска слова", "", .since = 0x10000)
ORV_PROPERTY_EX(2, "Word", GetWord, SetWord, word_, "слово для поиска в строке", "", .since = 0x10000)
ORV_PROPERTY(3, "FirstReaction", firstReaction_, "Реакция на первый контакт", true, .since = 0x10000)
ORV_PROPERTY(4, "SecondReaction", secondReaction_, "Реакция на второй контакт", true, .since = 0x10000)
ORV_PROPERTY(5, "ReactionType", reactionType_, "Тип реакции", CORVFindSubStringCtrl::kBoth, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFindSubStringCtrl)
