// Word search: while running, the position of the first occurrence of the
// word in the string (in characters, from 0) and a match pulse.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<std::string> kString{{.id = 1, .name = "Строка", .comment = "Строка", .y = 0.3333f, .value = VALUE_TEXT}};
constexpr orv::kit::In<std::string> kWord{{.id = 2, .name = "Слово", .comment = "Слово", .y = 0.6667f, .value = VALUE_TEXT}};
constexpr orv::kit::Out<float> kPosition{{.id = 3,
                                          .name = "Cимвол",
                                          .comment = "Номер символа в случае совпадения",
                                          .y = 0.3333f,
                                          .multiLink = true,
                                          .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kFound{{.id = 4,
                                              .name = "Импульс",
                                              .comment = "Логическое значение (слово есть в строке или его нет)",
                                              .y = 0.6667f,
                                              .multiLink = true,
                                              .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kString, &kWord, &kPosition, &kFound};
constexpr orv::kit::Shape kShape{.displayName = "Поиск слова в строке",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

class CORVFindSubStringCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVFindSubStringCtrl() : CLogicBlock(kShape) {}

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
                Send(kPosition, -1.0f);
                Send(kFound, 0);
            }
            return;
        }
        const std::size_t at = string_.find(word_);
        if (at != std::string::npos) {
            if (onMatch) {
                Send(kFound, 1);
                Send(kPosition, static_cast<float>(textconv::CodePointIndex(string_, at)));
            }
        } else if (onMismatch) {
            Send(kFound, 0);
            Send(kPosition, -1.0f);
        }
    }

    std::string string_, word_;
    bool firstReaction_ = true, secondReaction_ = true;
    std::string reactionType_ = kBoth;
};

ORV_BEGIN_MEMBERS(CORVFindSubStringCtrl, CLogicBlock)
ORV_ON(kString, SetString)
ORV_ON(kWord, SetWord)
ORV_PROP_EX(1, "String", GetString, SetString, string_, "Строка для поиска слова", .since = 0x10000)
ORV_PROP_EX(2, "Word", GetWord, SetWord, word_, "слово для поиска в строке", .since = 0x10000)
ORV_PROP(3, "FirstReaction", firstReaction_, "Реакция на первый контакт", .since = 0x10000)
ORV_PROP(4, "SecondReaction", secondReaction_, "Реакция на второй контакт", .since = 0x10000)
ORV_PROP(5, "ReactionType", reactionType_, "Тип реакции", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFindSubStringCtrl)
