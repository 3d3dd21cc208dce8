// Logic to string: a logical 1 as the true text, anything else as the false
// text (value 1 and 0 with them); a switch input turns the block on and off
// and says so with its own texts (values 3 and 2).
#include <span>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

constexpr orv::kit::In<std::int32_t> kValue{{.id = 1, .name = "Вход", .comment = "Значение", .y = 0.3333f, .multiLink = true}};
constexpr orv::kit::Out<std::string> kText{
    {.id = 2, .name = "Выход", .comment = "Интерпретация значения", .multiLink = true, .hostMark = true}};
// The switch input: a pin of its own only for data of version 3.2 and later.
constexpr orv::kit::InGroup<std::int32_t> kSwitch{
    {.name = "Вкл./Выкл.", .comment = "Включение/выключение компонента", .y = 0.6667f, .multiLink = true}, {}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kText, &kSwitch};
constexpr orv::kit::Shape kShape{.displayName = "Конвертер (логика - строка)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30002,
                                 .layout = kPins};

class COrvBoolInterpreterCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::int32_t kNoInput = 2;

    COrvBoolInterpreterCtrl() : CLogicBlock(kShape) {}

    int PinCount(const orv::kit::PinHandle&) const override { return switchPin_ ? 1 : 0; }
    // The version of the data loaded decides whether the switch input is there.
    void ExchangeOwn(CPropExchange* px) override {
        if (px->IsLoading()) switchPin_ = px->GetVersion() >= 0x30002;
    }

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
    void OnValue(std::int32_t v) {
        if (!enable_ || (!repeat_ && v == last_)) return;
        last_ = v;
        if (v == 1)
            SendAs(kText, 0, trueString_ + sHelpString, 1, VALUE_TEXT);
        else
            SendAs(kText, 0, falseString_ + sHelpString, 0, VALUE_TEXT);
    }
    void OnSwitch(int, std::int32_t v) { SwitchTo(v == 1); }
    void ForgetLast() { last_ = kNoInput; }

    void SwitchTo(bool on) {
        if (on == enable_) return;
        enable_ = on;
        if (on)
            SendAs(kText, 0, activeText_ + sHelpString, 3, VALUE_TEXT);
        else
            SendAs(kText, 0, inactiveText_ + sHelpString, 2, VALUE_TEXT);
    }
    std::string trueString_ = kTrue, falseString_ = kFalse, inactiveText_ = kInactive, activeText_ = kActive;
    bool repeat_ = true, enable_ = true;
    bool switchPin_ = true;  // the switch input: only with data of version 3.2 and later
    std::int32_t last_ = kNoInput;
};

ORV_BEGIN_MEMBERS(COrvBoolInterpreterCtrl, CLogicBlock)
ORV_ON(kValue, OnValue)
ORV_ON(kSwitch, OnSwitch)
ORV_PROP(2, "FalseString", falseString_, "Строка, интерпретирующая логический 0", .since = 0x10000)
ORV_PROP(1, "TrueString", trueString_, "Строка, интерпретирующая логическую 1", .since = 0x10000)
ORV_PROP_NOTIFY(3, "RepeatData", repeat_, "Реакция на повторные данные", ForgetLast, .since = 0x10001)
ORV_PROP_EX(4, "Enable", GetEnable, SetEnable, enable_, "Состояние компонента", .since = 0x10002)
ORV_PROP(5, "InactiveText", inactiveText_, "Текст при переходе в неактивное состояние", .since = 0x10002)
ORV_PROP(6, "ActiveText", activeText_, "Текст при переходе в активное состояние", .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBoolInterpreterCtrl)
