// Logic to string: a logical 1 as the true text, anything else as the false
// text (value 1 and 0 with them); a switch input turns the block on and off
// and says so with its own texts (values 3 and 2).
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

class COrvBoolInterpreterCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t kNoInput = 2;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const std::int32_t v = AsInt(value, valueType, text);
        if (pinId == 1 && enable_ && (repeat_ || v != last_)) {
            last_ = v;
            if (v == 1)
                SendValueToLinks(2, trueString_ + sHelpString, 1, VALUE_TEXT);
            else
                SendValueToLinks(2, falseString_ + sHelpString, 0, VALUE_TEXT);
        }
        if (pinId == 3) SwitchTo(v == 1);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        constexpr std::uint32_t kVersion = 0x30002;
        ExchangeBaseProperties(px, kVersion);
        using textconv::VersionReaches;
        if (VersionReaches(kVersion, px, 0x10000)) {
            px->Exchange("Строка, интерпретирующая логический 0", falseString_, std::string(kFalse));
            px->Exchange("Строка, интерпретирующая логическую 1", trueString_, std::string(kTrue));
        }
        if (VersionReaches(kVersion, px, 0x10001)) px->Exchange("Реакция на повторные данные", repeat_, true);
        if (VersionReaches(kVersion, px, 0x10002)) {
            px->Exchange("Состояние компонента", enable_, true);
            px->Exchange("Текст при переходе в неактивное состояние", inactiveText_, std::string(kInactive));
            px->Exchange("Текст при переходе в активное состояние", activeText_, std::string(kActive));
        }
        switchPin_ = VersionReaches(kVersion, px, 0x30002);
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::string GetTrueString() { return trueString_; }
    void SetTrueString(const std::string& v) { Store(trueString_, v); }
    std::string GetFalseString() { return falseString_; }
    void SetFalseString(const std::string& v) { Store(falseString_, v); }
    std::string GetInactiveText() { return inactiveText_; }
    void SetInactiveText(const std::string& v) { Store(inactiveText_, v); }
    std::string GetActiveText() { return activeText_; }
    void SetActiveText(const std::string& v) { Store(activeText_, v); }
    VariantBool GetRepeat() { return orv::com::toVariantBool(repeat_); }
    void SetRepeat(VariantBool v) {
        repeat_ = orv::com::fromVariantBool(v);
        last_ = kNoInput;
        SetModifiedFlag();
    }
    VariantBool GetEnable() { return orv::com::toVariantBool(enable_); }
    void SetEnable(VariantBool v) {
        SwitchTo(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }

private:
    static constexpr const char* kTrue = "Логическая 1";
    static constexpr const char* kFalse = "Логический 0";
    static constexpr const char* kInactive = "Компонент в неактивном состоянии";
    static constexpr const char* kActive = "Компонент в активном состоянии";

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Конвертер (логика - строка)", true, true, false, true, 180, 52) == -1) return -1;
        AddContactPin(1, "Вход", "Значение", 0.0f, 0.3333f, PIN_INPUT, IN_BOOL, VALUE_INT, true, false);
        AddContactPin(2, "Выход", "Интерпретация значения", 1.0f, 0.5f, PIN_OUTPUT, OUT_STRING, VALUE_TEXT, true,
                      true);
        if (switchPin_)
            AddContactPin(3, "Вкл./Выкл.", "Включение/выключение компонента", 0.0f, 0.6667f, PIN_INPUT, IN_BOOL,
                          VALUE_INT, true, false);
        AddPropertyManagerPin();
        return 0;
    }

    void SwitchTo(bool on) {
        if (on == enable_) return;
        enable_ = on;
        if (on)
            SendValueToLinks(2, activeText_ + sHelpString, 3, VALUE_TEXT);
        else
            SendValueToLinks(2, inactiveText_ + sHelpString, 2, VALUE_TEXT);
    }
    template <class T>
    void Store(T& member, const T& v) {
        member = v;
        SetModifiedFlag();
    }

    std::string trueString_ = kTrue, falseString_ = kFalse, inactiveText_ = kInactive, activeText_ = kActive;
    bool repeat_ = true, enable_ = true;
    bool switchPin_ = true;  // the switch input: only with data of version 3.2 and later
    std::int32_t last_ = kNoInput;
};

ORV_BEGIN_MESSAGE_MAP(COrvBoolInterpreterCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvBoolInterpreterCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBoolInterpreterCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "TrueString", GetTrueString, SetTrueString)
ORV_DISP_PROPERTY_EX(2, "FalseString", GetFalseString, SetFalseString)
ORV_DISP_PROPERTY_EX(3, "RepeatData", GetRepeat, SetRepeat)
ORV_DISP_PROPERTY_EX(4, "Enable", GetEnable, SetEnable)
ORV_DISP_PROPERTY_EX(5, "InactiveText", GetInactiveText, SetInactiveText)
ORV_DISP_PROPERTY_EX(6, "ActiveText", GetActiveText, SetActiveText)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvBoolInterpreterCtrl)
