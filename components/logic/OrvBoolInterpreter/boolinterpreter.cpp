// Logic to string: a logical 1 as the true text, anything else as the false
// text (value 1 and 0 with them); a switch input turns the block on and off
// and says so with its own texts (values 3 and 2).
#include <span>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "Значение", .x = 0, .y = 0.3333f, .direction = PIN_INPUT, .type = IN_BOOL,
     .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Выход", .comment = "Интерпретация значения", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_STRING, .value = VALUE_TEXT, .multiLink = true, .hostMark = true},
    {.id = 3, .name = "Вкл./Выкл.", .comment = "Включение/выключение компонента", .x = 0, .y = 0.6667f,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (логика - строка)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30002,
                                 .pins = kPins};

class COrvBoolInterpreterCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kNoInput = 2;

    COrvBoolInterpreterCtrl() : CLogicBlock(kShape) {}

    // A block loaded from data older than 3.2 has no switch input.
    int OnCreateBlock() override {
        if (switchPin_) return 0;
        m_pins.clear();
        AddPins(std::span(kPins).first(2));
        AddPropertyManagerPin();
        return 0;
    }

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

    void ExchangeOwn(CPropExchange* px) override { switchPin_ = px->GetVersion() >= 0x30002; }

    VariantBool GetEnable() { return orv::com::toVariantBool(enable_); }
    void SetEnable(VariantBool v) {
        SwitchTo(orv::com::fromVariantBool(v));
        SetModifiedFlag();
    }

    static constexpr const char* kTrue = "Логическая 1";
    static constexpr const char* kFalse = "Логический 0";
    static constexpr const char* kInactive = "Компонент в неактивном состоянии";
    static constexpr const char* kActive = "Компонент в активном состоянии";

private:
    void ForgetLast() { last_ = kNoInput; }

    void SwitchTo(bool on) {
        if (on == enable_) return;
        enable_ = on;
        if (on)
            SendValueToLinks(2, activeText_ + sHelpString, 3, VALUE_TEXT);
        else
            SendValueToLinks(2, inactiveText_ + sHelpString, 2, VALUE_TEXT);
    }
    std::string trueString_ = kTrue, falseString_ = kFalse, inactiveText_ = kInactive, activeText_ = kActive;
    bool repeat_ = true, enable_ = true;
    bool switchPin_ = true;  // the switch input: only with data of version 3.2 and later
    std::int32_t last_ = kNoInput;
};

ORV_BEGIN_MEMBERS(COrvBoolInterpreterCtrl, CLogicBlock)
ORV_PROPERTY(2, "FalseString", falseString_, "Строка, интерпретирующая логический 0", ThisClass::kFalse,
             .since = 0x10000)
ORV_PROPERTY(1, "TrueString", trueString_, "Строка, интерпретирующая логическую 1", ThisClass::kTrue,
             .since = 0x10000)
ORV_PROPERTY_NOTIFY(3, "RepeatData", repeat_, "Реакция на повторные данные", true, ForgetLast, .since = 0x10001)
ORV_PROPERTY_EX(4, "Enable", GetEnable, SetEnable, enable_, "Состояние компонента", true, .since = 0x10002)
ORV_PROPERTY(5, "InactiveText", inactiveText_, "Текст при переходе в неактивное состояние", ThisClass::kInactive,
             .since = 0x10002)
ORV_PROPERTY(6, "ActiveText", activeText_, "Текст при переходе в активное состояние", ThisClass::kActive,
             .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBoolInterpreterCtrl)
