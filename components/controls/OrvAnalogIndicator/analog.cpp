// The analog pointer indicator: the value on its pin shown by a needle over a
// 300° dial in the framed panel of the number indicators. In a run the needle
// follows a new value in steps at every tick of the library's soft timer
// (every 100 ms), covering 40 % of the remaining way each time.

#include <QPainter>

#include <cmath>

#include "components/controls/common/dial.h"
#include "components/widgets/common/scale.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/ticks.h"
#include "framework/visual.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<float> kData{{.id = 1, .name = "Данные", .comment = "Данные для отображенния"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kData};
constexpr orv::kit::Shape kShape{.displayName = "Стрелочный индикатор", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

constexpr unsigned kTickMs = 100;

}  // namespace

// The methods meet in motion_: OnData sets its target, OnSoftTimer moves the needle with Step, and
// OnDraw hands shown to DrawDial. An arriving value is therefore seen only from the next tick on.
class COrvAnalogIndicatorCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvAnalogIndicatorCtrl() : COrvVisualOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // Reads the value the needle is heading for, not where it stands at the moment.
    float GetValue() { return motion_.target; }
    void SetValue(float v) {
        // Sets all three fields alike, so the needle jumps to the value with no way left to cover.
        // This works outside a run too and, unlike OnData, does not hold the value within 0 … Max.
        motion_ = {v, v, v};
        Changed();
    }
    // digits_ is also listed directly in the member table, past SetDigits, so an index outside 1 …
    // 6 is read here as entry 0.
    std::string GetDigits() { return orv::controls::AccuracyText(digits_ >= 1 && digits_ <= 6 ? digits_ : 0); }
    void SetDigits(const std::string& v) {
        // A text for which AccuracyIndex gives a negative index keeps the former setting.
        if (const int i = orv::controls::AccuracyIndex(v); i >= 0) digits_ = i;
        Changed();
    }
    std::int32_t GetAmplifyer() { return amplifyer_; }
    void SetAmplifyer(std::int32_t v) {
        amplifyer_ = v;  // held at 1 at least by its row
        Changed();
    }
    void Repaint() { Redraw(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 45, 200, 200, true);
        auto ticks = orv::ticks::ticksOf(moduleState());
        ticks->softTimers.configure(50, true);
        // Registers this window for the ticks; OnClose has to undo it with the same module state
        // and handle.
        AddSoftTimer(moduleState(), handle(), kTickMs);
        return 0;
    }
    void OnClose(std::uint32_t saveOption) override {
        // Taken off the timer before the base class handles the close, so ticks stop first.
        RemoveSoftTimer(moduleState(), handle());
        COrvVisualOle::OnClose(saveOption);
    }

    // In a run the needle heads for the value, held within 0 … Max.
    void OnData(float v) {
        // NaN has to be stopped here: both comparisons below are false for it, so it would become
        // the target. A value that comes outside a run or while disabled is dropped, not kept for
        // later.
        if (!Running() || !enable_ || std::isnan(v)) return;
        // With Max at 10, -3 gives 0, 12 gives 10 and 7 stays 7.
        motion_.target = v < 0 ? 0.0f : (v >= max_ ? max_ : v);
    }

    LRESULT OnSoftTimer(WPARAM, LPARAM) {
        // enable_ is not asked here, so a needle on its way when the indicator is disabled still
        // finishes its move.
        if (!Running()) return 0;
        motion_.Step();
        Redraw();
        return 0;
    }

protected:
    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        // Filled anew at each paint, so a changed property needs only a redraw to show.
        orv::controls::DialLook look;
        look.max = max_;
        look.divisions = divCount_;
        look.digits = digits_;
        look.amplify = amplifyer_;
        look.textPoints = textSize_;
        look.textStyle = textStyle_;
        look.unit = unit_;
        // While disabled the dial and needle turn grey, but backColor_ and arrowColor_ keep their
        // values for when it is enabled again.
        look.dial = enable_ ? orv::paint::FromColorRef(std::uint32_t(backColor_)) : QColor(210, 210, 210);
        look.needle = enable_ ? orv::paint::FromColorRef(std::uint32_t(arrowColor_)) : QColor(192, 192, 192);
        look.needleWidth = arrowWidth_;
        look.arrowHead = haveArrow_;
        look.page = orv::paint::FromColorRef(m_backColor);
        orv::controls::DrawDial(painter, look, PictureSize(), motion_.shown);
    }

private:
    void Changed() {
        Redraw();
        SetModifiedFlag();
    }

    orv::controls::NeedleMotion motion_;
    std::string unit_ = "мВ";
    std::int32_t divCount_ = 10;
    std::int32_t textSize_ = 9;
    // Both the end of the dial and the upper limit for arriving values.
    float max_ = 10.0f;
    // Colours are in COLORREF order, with blue in the high byte: 0xFF0000 is blue, and the 255 of
    // arrowColor_ is red.
    std::int32_t backColor_ = 0xFF0000;
    std::int32_t digits_ = 1;
    bool enable_ = true;
    std::int32_t arrowColor_ = 255;
    std::string textStyle_ = "FontStyleBoldItalic";
    std::int32_t arrowWidth_ = 4;
    std::int32_t amplifyer_ = 1;
    bool haveArrow_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvAnalogIndicatorCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_SOFT_TIMER, &COrvAnalogIndicatorCtrl::OnSoftTimer)
ORV_END_MESSAGE_MAP()

// ArrowWidth and Digits are stored under one name, in this order: the bag
// gives each reading of the name its own entry.
ORV_BEGIN_MEMBERS(COrvAnalogIndicatorCtrl, COrvVisualOle)
ORV_ON(kData, OnData)
ORV_PROP_NOTIFY(3, "Max", max_, "property Max", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(1, "DivCount", divCount_, "property DivCount", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(2, "TextSize", textSize_, "property TextSize", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(5, "BackColor", backColor_, "property BackColor", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(8, "ArrowColor", arrowColor_, "property ArrowColor", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(10, "ArrowWidth", arrowWidth_, "Точность", Repaint, .since = 0x30000)
ORV_KEPT(digits_, "Точность", .since = 0x30000)
ORV_DISP_PROPERTY_EX(7, "Digits", GetDigits, SetDigits)
ORV_PROP_NOTIFY(6, "Enable", enable_, "Активность", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(9, "TextStyle", textStyle_, "Стиль текста", Repaint, .since = 0x30000)
ORV_PROP_EX(11, "Amplifyer", GetAmplifyer, SetAmplifyer, amplifyer_, "Усиление", .since = 0x30000, .min = 1)
ORV_PROP_NOTIFY(12, "haveArrow", haveArrow_, "Разрешить стрелочку", Repaint, .since = 0x30000)
ORV_PROP_NOTIFY(13, "EdIzm", unit_, "Единицы измерения", Repaint, .since = 0x30000)
ORV_DISP_PROPERTY_EX(4, "Value", GetValue, SetValue)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvAnalogIndicatorCtrl)
