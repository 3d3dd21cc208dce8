// Word search: while running, the position of the first occurrence of the
// word in the string (in characters, from 0) and a match pulse.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

class CORVFindSubStringCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SetString(text);
        if (pinId == 2) SetWord(text);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        constexpr std::uint32_t kVersion = 0x30000;
        ExchangeBaseProperties(px, kVersion);
        if (textconv::VersionReaches(kVersion, px, 0x10000)) {
            px->Exchange("Строка для поиска слова", string_, std::string());
            px->Exchange("слово для поиска в строке", word_, std::string());
            px->Exchange("Реакция на первый контакт", firstReaction_, true);
            px->Exchange("Реакция на второй контакт", secondReaction_, true);
            px->Exchange("Тип реакции", reactionType_, std::string(kBoth));
        }
        m_basePersist = false;
        SetModifiedFlag();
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
    VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_); }
    void SetFirstReaction(VariantBool v) {
        firstReaction_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_); }
    void SetSecondReaction(VariantBool v) {
        secondReaction_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    std::string GetReactionType() { return reactionType_; }
    void SetReactionType(const std::string& v) {
        reactionType_ = v;
        SetModifiedFlag();
    }

private:
    static constexpr const char* kBoth = "Оба события";
    static constexpr const char* kMatch = "Соответствие";
    static constexpr const char* kMismatch = "Несоответствие";

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Поиск слова в строке", true, true, false, true, 180, 52) == -1) return -1;
        AddContactPin(1, "Строка", "Строка", 0.0f, 0.3333f, PIN_INPUT, IN_STRING, VALUE_TEXT, false, false);
        AddContactPin(2, "Слово", "Слово", 0.0f, 0.6667f, PIN_INPUT, IN_STRING, VALUE_TEXT, false, false);
        AddContactPin(3, "Cимвол", "Номер символа в случае совпадения", 1.0f, 0.3333f, PIN_OUTPUT, OUT_SIGNAL,
                      VALUE_FLOAT, true, true);
        AddContactPin(4, "Импульс", "Логическое значение (слово есть в строке или его нет)", 1.0f, 0.6667f, PIN_OUTPUT,
                      OUT_BOOL, VALUE_INT, true, true);
        AddPropertyManagerPin();
        return 0;
    }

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

ORV_BEGIN_MESSAGE_MAP(CORVFindSubStringCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVFindSubStringCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVFindSubStringCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "String", GetString, SetString)
ORV_DISP_PROPERTY_EX(2, "Word", GetWord, SetWord)
ORV_DISP_PROPERTY_EX(3, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(4, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_DISP_PROPERTY_EX(5, "ReactionType", GetReactionType, SetReactionType)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVFindSubStringCtrl)
