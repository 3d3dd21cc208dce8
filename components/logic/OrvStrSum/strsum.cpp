// String addition: the first and the second string joined by a divider, sent
// whenever an input whose reaction is on receives a text.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

class COrvStrSumCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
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

    void DoPropExchange(CPropExchange* px) override {
        constexpr std::uint32_t kVersion = 0x30000;
        ExchangeBaseProperties(px, kVersion);
        using textconv::VersionReaches;
        if (VersionReaches(kVersion, px, 0x10000)) {
            px->Exchange("Разделяющий символ", divider_, std::string());
            px->Exchange("Реагировать на 1 вход", firstReaction_, true);
            px->Exchange("Реагировать на 2 вход", secondReaction_, true);
        }
        if (VersionReaches(kVersion, px, 0x10001)) {
            px->Exchange("Первая строка-слагаемое", first_, std::string());
            px->Exchange("Вторая строка-слагаемое", second_, std::string());
        }
        if (VersionReaches(kVersion, px, 0x10002)) px->Exchange("Использование спецсимвола", specSymbol_, false);
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::string GetText() { return text_; }
    void SetText(const std::string& v) { Store(text_, v); }
    std::string GetFirst() { return first_; }
    void SetFirst(const std::string& v) { Store(first_, v); }
    std::string GetSecond() { return second_; }
    void SetSecond(const std::string& v) { Store(second_, v); }
    std::string GetDivider() { return divider_; }
    void SetDivider(const std::string& v) { Store(divider_, v); }
    VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_); }
    void SetFirstReaction(VariantBool v) { Store(firstReaction_, orv::com::fromVariantBool(v)); }
    VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_); }
    void SetSecondReaction(VariantBool v) { Store(secondReaction_, orv::com::fromVariantBool(v)); }
    VariantBool GetSpecSymbol() { return orv::com::toVariantBool(specSymbol_); }
    void SetSpecSymbol(VariantBool v) { Store(specSymbol_, orv::com::fromVariantBool(v)); }
    std::string GetSpecialDivider() {
        if (specialDivider_ == "\t") return "Табуляция";
        if (specialDivider_ == " ") return "Пробел";
        return "Перенос строки";
    }
    void SetSpecialDivider(const std::string& v) {
        Store(specialDivider_, std::string(v == "Табуляция" ? "\t" : v == "Пробел" ? " " : "\r\n"));
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Сложение строк", true, true, false, true, 180, 52) == -1) return -1;
        AddContactPin(1, "Строка 1", "Строка 1", 0.0f, 0.3333f, PIN_INPUT, IN_STRING, VALUE_INT, true, false);
        AddContactPin(2, "Строка 2", "Строка 2", 0.0f, 0.6667f, PIN_INPUT, IN_STRING, VALUE_INT, false, false);
        AddContactPin(3, "Текст", "Cумма 1 и 2 строки", 1.0f, 0.5f, PIN_OUTPUT, OUT_STRING, VALUE_INT, true, false);
        AddPropertyManagerPin();
        return 0;
    }
    template <class T>
    void Store(T& member, const T& v) {
        member = v;
        SetModifiedFlag();
    }

    std::string text_, first_, second_, divider_;
    std::string specialDivider_ = "\t";
    bool firstReaction_ = true, secondReaction_ = true, specSymbol_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvStrSumCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvStrSumCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvStrSumCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Text", GetText, SetText)
ORV_DISP_PROPERTY_EX(2, "FirstString", GetFirst, SetFirst)
ORV_DISP_PROPERTY_EX(3, "SecondString", GetSecond, SetSecond)
ORV_DISP_PROPERTY_EX(4, "FirstReaction", GetFirstReaction, SetFirstReaction)
ORV_DISP_PROPERTY_EX(5, "SecondReaction", GetSecondReaction, SetSecondReaction)
ORV_DISP_PROPERTY_EX(6, "SpecialDivider", GetSpecialDivider, SetSpecialDivider)
ORV_DISP_PROPERTY_EX(7, "SpecSymbol", GetSpecSymbol, SetSpecSymbol)
ORV_DISP_PROPERTY_EX(8, "Divider", GetDivider, SetDivider)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvStrSumCtrl)
