// Selector No. 2: the line selector control hosted inside the component; the
// operator moves its mark while the project runs and the value goes out on
// its pin. Every setting is kept here and handed to the control.
#include "components/indicators/common/inner.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

// The only output pin; SetValue and OnInnerChanged both send on it.
constexpr orv::kit::Out<float> kNumber{
    {.id = 1, .name = "Число (Yn)", .comment = "Выходное значение селектора", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber};
constexpr orv::kit::Shape kShape{.displayName = "Селектор №2", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

constexpr const char* kLineSelectorClsid = "{001CEE2A-E7A9-4CB0-AE16-74793C31ACC0}";
constexpr std::int32_t kButtonFace = 0xF0F0F0;

}  // namespace

// Holds the selector's full state and mirrors it on the hosted control. OnCreateBlock hands over
// every setting once the control exists, and from then on each setter passes on its own. A move of
// the mark comes back through OnInnerChanged, which stores the number and sends it on the pin. The
// control is enabled by the run mode, while Status is just one of the settings handed to it.
struct COrvLineSelectorCtrl : orv::ind::CInnerHosted {
    ORV_DECLARE_MEMBERS()
    COrvLineSelectorCtrl() : CInnerHosted(kShape, {110, 110}) {}

// Makes a getter and a setter that stores, hands over and marks the project modified. The put
// argument is pasted into the setter's body, which is why it can name v. The id is the control's
// own number, not the one in the member map: Min is 4 here and 3 there. A new setting also needs
// its Put in OnCreateBlock, or the control would not get the kept value at creation.
#define LINE_SELECTOR_SETTING(Name, Type, member, id, put) \
    Type Get##Name() { return member; }                    \
    void Set##Name(Type v) {                               \
        member = v;                                        \
        Put(id, put);                                      \
        SetModifiedFlag();                                 \
    }
    // The control is given doubles for the float settings. Widening is exact, so a float 0.1
    // arrives as about 0.10000000149 and turns back into the same float.
    LINE_SELECTOR_SETTING(Min, float, min_, 4, Variant(double(v)))
    LINE_SELECTOR_SETTING(Max, float, max_, 5, Variant(double(v)))
    LINE_SELECTOR_SETTING(FontName, std::string, font_, 12, Variant(v))
    LINE_SELECTOR_SETTING(FontSize, std::int32_t, fontSize_, 11, Variant(v))
    LINE_SELECTOR_SETTING(Mark, std::int32_t, mark_, 7, Variant(v))
    LINE_SELECTOR_SETTING(Line, std::int32_t, line_, 8, Variant(v))
    LINE_SELECTOR_SETTING(Unit, std::string, unit_, 13, Variant(v))
    LINE_SELECTOR_SETTING(FonColor, std::int32_t, back_, 14, Variant(v))
    LINE_SELECTOR_SETTING(Color, std::int32_t, colour_, 15, Variant(v))
#undef LINE_SELECTOR_SETTING
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(status_ != 0); }
    // Passes the flag to the control only; enabling it is left to OnRunModeChanged.
    void SetStatus(orv::com::VariantBool v) { Flag(status_, v, 1); }
    orv::com::VariantBool GetFix() { return orv::com::toVariantBool(fix_ != 0); }
    void SetFix(orv::com::VariantBool v) { Flag(fix_, v, 2); }
    orv::com::VariantBool GetPoint() { return orv::com::toVariantBool(point_ != 0); }
    void SetPoint(orv::com::VariantBool v) { Flag(point_, v, 9); }
    float GetValue() { return value_; }
    void SetValue(float v) {
        value_ = v;
        // The control is updated as well as the pin, since this change comes from outside and the
        // control has not seen it.
        Put(3, Variant(double(v)));
        Send(kNumber, value_);
        SetModifiedFlag();
    }

    void OnInnerChanged(double v) override {
        // Comes back as a double and is narrowed to the pin's float. It is not put to the control,
        // which already has it.
        value_ = static_cast<float>(v);
        Send(kNumber, value_);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // The operator can move the mark only in a run; leaving the run disables the control
        // again.
        EnableInner(m_run);
        return 0;
    }

protected:
    int OnCreateBlock() override {
        CInnerHosted::OnCreateBlock();
        // On failure the block is still created with 0, but the lines below, which use
        // m_innerControl, are passed over.
        if (!MakeInner(kLineSelectorClsid, "orv_line_selector")) return 0;
        // On the design page the control exists and takes its settings, but stays hidden.
        if (m_viewMode == VIEW_DESIGN) m_innerControl->showWindow(false);
        Put(1, Variant(status_));
        Put(2, Variant(fix_));
        // Both limits go before the value, so that the control has its range when the value
        // arrives; keep this order when adding settings.
        Put(5, Variant(double(max_)));
        Put(4, Variant(double(min_)));
        Put(3, Variant(double(value_)));
        // The scale kind has no setter, so this is the one place where it reaches the control.
        Put(6, Variant(kind_));
        Put(7, Variant(mark_));
        Put(8, Variant(line_));
        Put(9, Variant(point_));
        Put(13, Variant(unit_));
        Put(14, Variant(back_));
        Put(15, Variant(colour_));
        Put(12, Variant(font_));
        Put(11, Variant(fontSize_));
        return 0;
    }

private:
    void Flag(std::int32_t& member, orv::com::VariantBool v, orv::com::DispId id) {
        // A COM true is -1, so the flag is turned into 1 or 0 before it is stored; the control
        // then gets the same numbers here as from OnCreateBlock.
        member = orv::com::fromVariantBool(v) ? 1 : 0;
        Put(id, Variant(member));
        SetModifiedFlag();
    }

    std::int32_t status_ = 1;
    float value_ = 1.0f, max_ = 9.0f, min_ = 0.0f;
    // kind_ has no property, only a kept entry in the member map, so it changes through the saved
    // settings alone. With these defaults the scale has 10 main divisions with 5 between them.
    std::int32_t fix_ = 0, kind_ = 1, mark_ = 10, line_ = 5, point_ = 0;
    std::string unit_ = "c";
    std::int32_t back_ = kButtonFace, colour_ = 0xCCCCCC;
    std::string font_ = "Arial";
    std::int32_t fontSize_ = 14;
};

// The numbers here are the component's own and differ from the ids given to Put: Value is 1 here
// and 3 for the control, Status 2 here and 1 there.
ORV_BEGIN_MEMBERS(COrvLineSelectorCtrl, orv::ind::CInnerHosted)
ORV_PROP_EX(2, "Status", GetStatus, SetStatus, status_, "Состояние", .since = 0x10000)
ORV_PROP_EX(5, "Fix", GetFix, SetFix, fix_, "Фиксация", .since = 0x10000)
ORV_PROP_EX(1, "Value", GetValue, SetValue, value_, "Текущее значение", .since = 0x10000)
ORV_PROP_EX(4, "Max", GetMax, SetMax, max_, "Максимальное значение", .since = 0x10000)
ORV_PROP_EX(3, "Min", GetMin, SetMin, min_, "Минимальное значение", .since = 0x10000)
ORV_KEPT(kind_, "Вид шкалы", .since = 0x10000)
ORV_PROP_EX(8, "Mark", GetMark, SetMark, mark_, "Колличество основных делений шкалы", .since = 0x10000)
ORV_PROP_EX(9, "Line", GetLine, SetLine, line_, "Колличество промежуточных делений между основными", .since = 0x10000)
ORV_PROP_EX(11, "Unit", GetUnit, SetUnit, unit_, "Единица измерения", .since = 0x10000)
ORV_PROP_EX(12, "FonColor", GetFonColor, SetFonColor, back_, "Цвет фона", .since = 0x10000)
ORV_PROP_EX(13, "Color", GetColor, SetColor, colour_, "Цвет", .since = 0x10000)
ORV_PROP_EX(6, "FontName", GetFontName, SetFontName, font_, "Шрифт", .since = 0x10000)
ORV_PROP_EX(7, "FontSize", GetFontSize, SetFontSize, fontSize_, "Размер шрифта", .since = 0x10000)
ORV_PROP_EX(10, "Point", GetPoint, SetPoint, point_, "Малые метки", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLineSelectorCtrl)
