// Selector No. 1: the operator sets a number on the suite's indicator
// control, which the component hosts on the operator page; the number, its
// limits, its digits and colours go to the control, and the value goes out
// on pin 1 whenever the control reports a change or it is set from outside.
#include <algorithm>
#include <cstdint>

#include "components/indicators/common/inner.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

// Pin 1 is addressed by its number in RecordFloat and SendFloat, so the id here and those calls
// must change together.
constexpr orv::kit::PinSpec kPins[] = {{.id = 1, .name = "Число (Yn)", .comment = "Выходное значение", .x = 1,
                                        .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT,
                                        .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Селектор №1", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .pins = kPins, .queOnRun = 1};

constexpr const char* kIndicatorClsid = "{AC57B299-749C-4D02-81B3-1A8D1BB9C0E9}";
// Shown in place of the chosen colours while Status is off; see Colours.
constexpr std::uint32_t kGreyBack = 0xD2D2D2, kGreyText = 0x646464;

}  // namespace

// Keeps the number and its appearance, and mirrors them on a control that exists on the operator
// page only. A change made by the operator comes in through OnInnerChanged to Take, which records
// and sends it; a change from outside goes through SetValue or Increment, which also put it to the
// control. PutAll gives the control the full state after creation and at each exchange.
struct COrvSelectorCtrl : orv::ind::CInnerHosted {
    ORV_DECLARE_MEMBERS()
    COrvSelectorCtrl() : CInnerHosted(kShape, {100, 40}) {}

    float GetMin() { return min_; }
    void SetMin(float v) { Keep(min_, v, 11, Variant(v)); }
    float GetMax() { return max_; }
    void SetMax(float v) { Keep(max_, v, 10, Variant(v)); }
    std::int32_t GetNumCount() { return digits_; }
    void SetNumCount(std::int32_t v) { Keep(digits_, v, 14, Total()); }
    std::int32_t GetNumDivCount() { return precision_; }
    void SetNumDivCount(std::int32_t v) {
        // Stored first because Total reads the member: going from 2 to 3 with 5 whole digits makes
        // the total 8, and both counts are handed over.
        precision_ = v;
        Put(14, Total());
        Put(15, Variant(static_cast<std::int16_t>(precision_)));
        SetModifiedFlag();
    }
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        // Recorded in every mode, so a pull finds the new value, but sent on the pin only in a
        // run.
        RecordFloat(1, value_, sHelpString);
        if (m_run) SendFloat(1, value_);
        Put(12, Variant(value_));
        SetModifiedFlag();
    }
    void Increment(float step) {
        // A negative step lowers the number: 1 with a step of -0.25 becomes 0.75. Take then
        // records and sends it, and the Put is needed because the control did not make this
        // change.
        value_ += step;
        Take(value_);
        Put(12, Variant(value_));
    }
    std::int32_t GetColor() { return text_; }
    void SetColor(std::int32_t v) { Keep(text_, v, 5, Variant(static_cast<std::uint32_t>(v))); }
    std::int32_t GetFonColor() { return back_; }
    void SetFonColor(std::int32_t v) { Keep(back_, v, 6, Variant(static_cast<std::uint32_t>(v))); }
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(status_ != 0); }
    void SetStatus(orv::com::VariantBool v) {
        status_ = orv::com::fromVariantBool(v) ? 1 : 0;
        // Outside a run the control is left as it is; OnRunModeChanged applies Status when the run
        // starts. The colours change in either mode.
        if (m_run) EnableInner(status_ != 0);
        Colours();
        SetModifiedFlag();
    }

    // No Put here: the control reported the number and already shows it.
    void OnInnerChanged(double v) override { Take(static_cast<float>(v)); }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Both conditions are needed, so the end of a run disables the control even with Status
        // on.
        EnableInner(m_run && status_ != 0);
        if (m_run && m_viewMode == VIEW_OPERATOR) SetComponentSize(m_width, m_height);
        return 0;
    }

protected:
    int OnCreateBlock() override {
        CInnerHosted::OnCreateBlock();
        SetModifiedFlag();
        // No control is made on other pages, nor are the settings put when making it fails. The
        // setters call Put without asking, so Put has to cope with there being no control.
        if (m_viewMode == VIEW_OPERATOR && MakeInner(kIndicatorClsid, "")) PutAll();
        return 0;
    }
    // The direction is not looked at: after a load this brings the control up to date, and after a
    // save it repeats what was already put.
    void ExchangeOwn(CPropExchange*) override { PutAll(); }

private:
    // The indicator's digit count: held within what it takes, whatever the two counts are.
    Variant Total() const {
        // Whole digits plus decimals, 5 + 2 = 7 by default. The sum is made in 64 bits, since two
        // large 32-bit counts could overflow, and clamped before the cast so that it cannot wrap.
        return Variant(static_cast<std::int16_t>(
            std::clamp<std::int64_t>(std::int64_t(precision_) + digits_, INT16_MIN, INT16_MAX)));
    }
    // T is deduced from the member and from v alike, so both must have exactly the same type or
    // the call does not compile.
    template <class T>
    void Keep(T& member, T v, orv::com::DispId id, const Variant& put) {
        member = v;
        Put(id, put);
        SetModifiedFlag();
    }
    // The value held for pulls and sent on pin 1.
    void Take(float v) {
        // Sends with no test of the run mode, unlike SetValue.
        value_ = v;
        RecordFloat(1, value_, sHelpString);
        SendFloat(1, value_);
    }
    // The colours, or the greys of an inactive selector.
    void Colours() {
        // Only what the control shows is swapped; back_ and text_ stay untouched, so turning
        // Status on again brings the chosen colours back.
        Put(6, Variant(status_ ? static_cast<std::uint32_t>(back_) : kGreyBack));
        Put(5, Variant(status_ ? static_cast<std::uint32_t>(text_) : kGreyText));
    }
    // The limits and digit counts go before the value, so the control has them when the number
    // arrives.
    void PutAll() {
        Colours();
        Put(15, Variant(static_cast<std::int16_t>(precision_)));
        Put(10, Variant(max_));
        Put(11, Variant(min_));
        Put(14, Total());
        Put(12, Variant(value_));
    }

    std::int32_t status_ = 1, back_ = 0, text_ = 0x8000, precision_ = 2;
    float max_ = 1000, min_ = 0;
    std::int32_t digits_ = 5;
    float value_ = 1;
};

// The number after each description repeats the field's initialiser, such as 1000 for Max and 5
// for NumCount, so change both together. "Activate" is a second name for Status, over the same
// accessors.
ORV_BEGIN_MEMBERS(COrvSelectorCtrl, orv::ind::CInnerHosted)
ORV_PROPERTY_EX(9, "Status", GetStatus, SetStatus, status_, "Состояние", 1, .since = 0x10000)
ORV_PROPERTY_EX(8, "FonColor", GetFonColor, SetFonColor, back_, "Цвет Фона", 0, .since = 0x10000)
ORV_PROPERTY_EX(7, "Color", GetColor, SetColor, text_, "Цвет текста", 0x8000, .since = 0x10000)
ORV_PROPERTY_EX(4, "NumDivCount", GetNumDivCount, SetNumDivCount, precision_, "Точность", 2, .since = 0x10000)
ORV_PROPERTY_EX(2, "Max", GetMax, SetMax, max_, "Верхний предел", 1000.0f, .since = 0x10000)
ORV_PROPERTY_EX(1, "Min", GetMin, SetMin, min_, "Нижний предел", 0.0f, .since = 0x10000)
ORV_PROPERTY_EX(3, "NumCount", GetNumCount, SetNumCount, digits_, "Колличество знаков до запятой", 5, .since = 0x10000)
ORV_PROPERTY_EX(5, "Value", GetValue, SetValue, value_, "Текущее значение", 1.0f, .since = 0x10000)
ORV_DISP_METHOD(6, "Increment", Increment)
ORV_DISP_PROPERTY_EX(10, "Activate", GetStatus, SetStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSelectorCtrl)
