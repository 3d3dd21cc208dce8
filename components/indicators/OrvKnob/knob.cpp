// Selector No. 3: the knob control hosted inside the component; each turn
// of the operator sends Scale times the knob's position on its pin. The knob
// turns while Status is on, in edit mode too.
#include <cmath>

#include "components/indicators/common/inner.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

// The knob's only output pin: both OnInnerChanged and SetPosition send the scaled value through
// it.
constexpr orv::kit::Out<float> kNumber{
    {.id = 1, .name = "Число (Yn)", .comment = "Выходное значение", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber};
constexpr orv::kit::Shape kShape{.displayName = "Селектор №3", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .layout = kPins};

constexpr const char* kKnobClsid = "{8352EDFE-28C3-4012-90BC-43B0AF7B7E57}";
constexpr std::int32_t kButtonFace = 0xF0F0F0;

// A number as the knob's 16-bit position: truncated toward zero and kept
// within the range, so no value (NaN, infinities, far numbers) wraps.
std::int16_t Position(double v) {
    // NaN compares false with both bounds below, so without this test it would reach the integer
    // cast, whose result is then undefined.
    if (std::isnan(v)) return 0;
    // The bounds are tested before the cast because converting a number that does not fit 16 bits
    // is undefined: 40000.0 gives 32767, while -2.7 passes both tests and gives -2.
    if (v <= -32768.0) return -32768;
    if (v >= 32767.0) return 32767;
    return static_cast<std::int16_t>(std::trunc(v));
}

}  // namespace

// Keeps the settings and mirrors them on the hosted knob: a setter stores its value, then hands it
// over with Put. The other way, a turn arrives in OnInnerChanged, is multiplied by Scale, held in
// current_ and sent on the pin. PutAll repeats the whole state whenever the control is new or the
// settings have been applied.
struct COrvKnobCtrl : orv::ind::CInnerHosted {
    ORV_DECLARE_MEMBERS()
    COrvKnobCtrl() : CInnerHosted(kShape, {70, 70}) {}

    std::int32_t GetMin() { return min_; }
    void SetMin(std::int32_t v) {
        // The limit is an int32 outside but 16 bits here, so 40000 is held, handed over and read
        // back as 32767.
        min_ = Position(v);
        Put(1, Variant(min_));
        SetModifiedFlag();
    }
    std::int32_t GetMax() { return max_; }
    void SetMax(std::int32_t v) {
        max_ = Position(v);
        Put(2, Variant(max_));
        SetModifiedFlag();
    }
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(status_ != 0); }
    void SetStatus(orv::com::VariantBool v) {
        status_ = orv::com::fromVariantBool(v) ? 1 : 0;
        EnableInner(status_ != 0);
        SetModifiedFlag();
    }
    // Derived from current_, in which Scale is already counted: after a turn to 3 with Scale 2.5
    // it holds 7.5 and this gives 7.
    std::int32_t GetPosition() { return static_cast<std::int32_t>(Position(current_)); }
    void SetPosition(std::int32_t v) {
        current_ = static_cast<float>(v);
        // The control gets the unscaled position and the pin the scaled one: with Scale 2, setting
        // 5 puts 5 on the knob and sends 10.
        const std::int16_t position = Position(current_);
        Put(3, Variant(position));
        current_ = scale_ * position;
        Send(kNumber, current_);
        SetModifiedFlag();
    }
    std::string GetUnitName() { return unit_; }
    void SetUnitName(const std::string& v) {
        unit_ = v;
        Put(4, Variant(unit_));
        SetModifiedFlag();
    }
    float GetScale() { return scale_; }
    void SetScale(float v) {
        // current_ is not recomputed and nothing is sent; the new factor counts from the next turn
        // or SetPosition.
        scale_ = v;
        Put(5, Variant(scale_));
        SetModifiedFlag();
    }
    std::int32_t GetBackColor() { return back_; }
    void SetBackColor(std::int32_t v) {
        back_ = v;
        Put(6, Variant(static_cast<std::uint32_t>(back_)));
        SetModifiedFlag();
    }

    void OnInnerChanged(double position) override {
        // Nothing is put back, since the change came from the control itself.
        current_ = scale_ * Position(position);
        Send(kNumber, current_);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Status alone decides, with no test of the run mode, so the knob stays usable when a run
        // ends.
        EnableInner(status_ != 0);
        return 0;
    }

protected:
    int OnCreateBlock() override {
        CInnerHosted::OnCreateBlock();
        // Without a control creation still returns 0, but leaves before m_innerControl is used.
        if (!MakeInner(kKnobClsid, "Knob Control 2.0")) return 0;
        if (m_viewMode == VIEW_DESIGN) m_innerControl->showWindow(false);
        PutAll();
        EnableInner(status_ != 0);  // the knob follows Status alone, from the start
        return 0;
    }
    // The knob shows what was loaded or put.
    void OnSettingsApplied() override { PutAll(); }

private:
    // The limits go before the position, so the control has its range by the time the position
    // arrives.
    void PutAll() {
        Put(6, Variant(static_cast<std::uint32_t>(back_)));
        Put(2, Variant(max_));
        Put(1, Variant(min_));
        Put(3, Variant(Position(current_)));
        Put(5, Variant(scale_));
        Put(4, Variant(unit_));
    }

    std::int32_t back_ = kButtonFace;
    // The last value for the pin, Scale included; it is listed in the member map, so it belongs to
    // the kept state.
    float current_ = 1.0f;
    std::int16_t max_ = 10, min_ = 0;
    float scale_ = 1.0f;
    std::int32_t status_ = 1;
    std::string unit_ = "mV";
};

ORV_BEGIN_MEMBERS(COrvKnobCtrl, orv::ind::CInnerHosted)
ORV_PROP_EX(7, "FonColor", GetBackColor, SetBackColor, back_, "Цвет фона", .since = 0x10000)
ORV_KEPT(current_, "Текущее значение", .since = 0x10000)
ORV_PROP_EX(2, "Max", GetMax, SetMax, max_, "Максимальное значение", .since = 0x10000)
ORV_PROP_EX(1, "Min", GetMin, SetMin, min_, "Минимальное значение", .since = 0x10000)
ORV_PROP_EX(6, "Scale", GetScale, SetScale, scale_, "Множитель", .since = 0x10000)
ORV_PROP_EX(3, "Status", GetStatus, SetStatus, status_, "Состояние", .since = 0x10000)
ORV_PROP_EX(5, "UnitName", GetUnitName, SetUnitName, unit_, "Единица измерения", .since = 0x10000)
ORV_DISP_PROPERTY_EX(4, "Position", GetPosition, SetPosition)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvKnobCtrl)
