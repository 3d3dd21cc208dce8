// The standard push button: a click (or `press`) sends a pulse, 1 and at
// once 0, on its output and leaves 0 for pulls; the face shows resting, hovered
// and pressed looks in shades of BtnColor, with a fade as the pointer enters.

#include <QPainter>

#include "components/controls/common/push.h"
#include "components/controls/common/pushpaint.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The pulse goes out here; a peer's "setStatus" arrives here too.
constexpr orv::kit::Out<std::int32_t> kPulse{
    {.id = 1, .name = "Импульс", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Кнопка без фиксации", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

// Takes 40 percent off each channel, in whole numbers. For the default 0xE1D646 the channels 225,
// 214 and 70 lose 90, 85 and 28, giving 135, 129 and 42, or 0x87812A. Splitting the channels keeps
// a borrow from running into the next one, and bits above the low 24 are dropped.
std::uint32_t MidShade(std::uint32_t c) {
    auto mid = [](std::uint32_t x) { return x - (40 * x) / 100; };
    return mid(c & 0xFF) | (mid((c >> 8) & 0xFF) << 8) | (mid((c >> 16) & 0xFF) << 16);
}

}  // namespace

// A click and the press method both run Pulse, which raises state_ to 1 and drops it to 0 within
// one call, so the button rests at 0. Status and "setStatus" go through PutStatus instead, which
// records the value on the output without sending it. OnDraw looks at pressed_, hover_ and
// enable_, not at state_.
class COrvStdNewPushCtrl : public CPushBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvStdNewPushCtrl() : CPushBase(kShape, {.first = 95, .last = 60, .period = 15}) {
        // The same grey as the default of rest_, so the fade starts out with the resting colour.
        fade_.SetColour(0xD2D2D2);
        // The member initialisers have run by now, so the shades come from the default btnColor_
        // and are ready before the first painting.
        Shade();
    }

    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(state_ != 0); }
    void SetStatus(orv::com::VariantBool v) { PutStatus(orv::com::fromVariantBool(v) ? 1 : 0); }
    std::int16_t GetTextSize() { return static_cast<std::int16_t>(textSize_); }
    void SetTextSize(std::int16_t v) {
        textSize_ = v;
        SetModifiedFlag();
    }
    std::string GetTextStyle() { return textStyle_; }
    void SetTextStyle(const std::string& v) {
        textStyle_ = v;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetEnable() { return orv::com::toVariantBool(enable_); }
    void SetEnable(orv::com::VariantBool v) {
        // Setting the value it already has keeps the hovered look and asks for no redraw, but
        // still marks the project modified.
        if (const bool on = orv::com::fromVariantBool(v); on != enable_) {
            enable_ = on;
            hover_ = false;
            Redraw();
        }
        SetModifiedFlag();
    }
    std::string GetOnCaption() { return caption_; }
    void SetOnCaption(const std::string& v) {
        caption_ = v;
        Redraw();
        SetModifiedFlag();
    }
    std::int32_t GetBtnColor() { return btnColor_; }
    void SetBtnColor(std::int32_t v) {
        if (v != btnColor_) {
            btnColor_ = v;
            // The shades must be renewed before the redraw, or the face would mix the new colour
            // with shades of the old one.
            Shade();
            Redraw();
        }
        SetModifiedFlag();
    }
    orv::com::VariantBool GetAnimationEnabled() { return orv::com::toVariantBool(animate_); }
    void SetAnimationEnabled(orv::com::VariantBool v) {
        animate_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    void press() { Pulse(false); }

    // A peer's "setStatus" on the output sets the state.
    void OnStatusCommand(std::int32_t v, const orv::kit::Arrival& a) {
        if (const auto command = SetStatusCommand(a.text(), v)) {
            // Stored here first, so a disabled button takes the command too. PutStatus then finds
            // no change and goes on to record the value; a command of 5 is held as 1.
            state_ = *command != 0 ? 1 : 0;
            PutStatus(state_);
        }
    }
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPin, std::int32_t peerWindow,
                                std::int32_t peerPin) override {
        // The base is called for its work; its result is dropped and 0 is answered.
        CPushBase::connectionInfo(ownWindow, ownPin, peerWindow, peerPin);
        return 0;
    }

protected:
    int OnCreateBlock() override {
        CPushBase::OnCreateBlock();
        SetStandardSize(115, 45, 95, 27, true);
        return 0;
    }
    void OnDraw(QPainter& painter) override;

private:
    void Shade() {
        const auto c = static_cast<std::uint32_t>(btnColor_);
        // light_ is the hovered face without animation, mid_ the hovered outline and the pressed
        // shell, dark_ the pressed outline.
        light_ = LightenColor(c, 60);
        mid_ = MidShade(c);
        dark_ = DarkenColor(c);
    }
    // The state put: changes an enabled button's state; always held on the output.
    void PutStatus(std::int32_t v) {
        if (enable_ && v != state_) {
            state_ = v;
            Redraw();
        }
        // Records state_, not v: a disabled button asked for 1 while at 0 goes on holding 0.
        Record(kPulse, state_);
        SetModifiedFlag();
    }
    void Pulse(bool click) {
        // Recorded before it is sent, so the value held on the output already agrees with the 1
        // when a peer receives it. The 0 below keeps the same order.
        PutStatus(1);
        TakeFocus();
        Send(kPulse, 1);
        // Cleared before PutStatus(0), so the redraw it asks for shows a released button.
        if (click) pressed_ = false;
        PutStatus(0);
        Send(kPulse, 0);
    }

    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        // A disabled button does not even note the press, so enabling it before the release does
        // not produce a pulse.
        if (!enable_) return 0;
        pressed_ = true;
        Redraw();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        // A release without a press noted here sends nothing; this covers a press begun elsewhere
        // and one interrupted by focus loss.
        if (enable_ && pressed_) Pulse(true);
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        Hovered(enable_, animate_, static_cast<std::uint32_t>(btnColor_));
        return 0;
    }
    LRESULT OnKillFocus(WPARAM, LPARAM) {
        pressed_ = false;
        hover_ = false;
        PutStatus(0);
        // Sent at every focus loss, even when the state was 0 already, so peers may get a 0 with
        // no 1 before it.
        Send(kPulse, 0);
        // PutStatus redraws on a change of state alone, and after a finished pulse there is none;
        // the cleared flags still have to show.
        Redraw();
        return 0;
    }

    std::int32_t state_ = 0;
    std::int32_t textSize_ = 12;
    std::string textStyle_ = "FontStyleRegular";
    bool enable_ = true;
    std::string caption_ = "Кнопка";
    std::int32_t btnColor_ = 0xE1D646;  // RGB(70,214,225)
    // The face when enabled and neither hovered nor pressed. It is kept with the project through
    // ORV_KEPT and has no property of its own.
    std::int32_t rest_ = 0xD2D2D2;
    bool animate_ = true;
    std::uint32_t light_ = 0, mid_ = 0, dark_ = 0;  // the shades of BtnColor
};

ORV_BEGIN_MESSAGE_MAP(COrvStdNewPushCtrl, CPushBase)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &COrvStdNewPushCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &COrvStdNewPushCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &COrvStdNewPushCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &COrvStdNewPushCtrl::OnKillFocus)
ORV_END_MESSAGE_MAP()

void COrvStdNewPushCtrl::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    const QSize size = PictureSize();
    const int W = size.width(), H = size.height();
    auto colour = [](std::uint32_t c) { return orv::paint::FromColorRef(c); };
    // Pressed wins over disabled, and disabled over resting. A button held while not hovered thus
    // shows BtnColor, though on the larger face of the else branch.
    const QColor X = pressed_ ? colour(static_cast<std::uint32_t>(btnColor_))
                              : (enable_ ? colour(static_cast<std::uint32_t>(rest_)) : QColor(192, 192, 192));
    GlossyFace f;
    f.shell = QRectF(2, 2, W - 4, H - 4);
    f.outlineWithGradient = true;
    f.glossAlpha = 130;
    // The sunk look needs both flags. Its face starts a pixel further in and ends at the same
    // edge: at 95 by 27 it is 88 by 20 from (4,4), against 89 by 21 from (3,3) otherwise.
    if (hover_ && pressed_) {
        f.shellFill = colour(mid_);
        f.shellPen = colour(dark_);
        f.gradient = QRectF(3, 3, W - 6, H - 6);
        f.faceColour = X;
        f.face = QRectF(4, 4, W - 7, H - 7);
        f.gloss = QRectF(4, 4, W - 7, (H - 7) / 2);
    } else {
        f.shellPen = hover_ ? colour(mid_) : QColor(128, 128, 128);
        f.gradient = hover_ ? QRectF(3, 3, W - 5, H - 5) : QRectF(3, 3, W - 6, H - 6);
        // Under the pointer the face follows the fade if animation is on and jumps straight to
        // light_ if not.
        f.faceColour = hover_ ? colour(animate_ ? fade_.Colour() : light_) : X;
        f.face = QRectF(3, 3, W - 6, H - 6);
        // Whole-number division: at a height of 27 the gloss is 10 high, the same as in the
        // pressed look.
        f.gloss = QRectF(3, 3, W - 6, (H - 6) / 2);
    }
    DrawGlossyFace(p, f);
    // The caption shrinks by one size while pressed, 12 to 11 by default.
    DrawCaption(p, W, H, caption_, textSize_ - (pressed_ ? 1 : 0), textStyle_, enable_);
}

// The persisted rows in the order they are stored: the caption, then the
// resting colour, the font and Enable.
ORV_BEGIN_MEMBERS(COrvStdNewPushCtrl, CPushBase)
ORV_ON(kPulse, OnStatusCommand)
ORV_DISP_PROPERTY_EX(2, "Статус", GetStatus, SetStatus)
ORV_PUBLISHED("OnCaption", ORV_PROP_EX(9, "Текст во включенном состоянии", GetOnCaption, SetOnCaption, caption_,
                                       "Название", .since = 0x10000))
ORV_KEPT(rest_, "Цвет Фона во включенном сосотоянии", .since = 0x10001)
ORV_PUBLISHED("TextSize", ORV_PROP_EX(4, "Размер текста надписей", GetTextSize, SetTextSize, textSize_, "Размер шрифта",
                                      .since = 0x10001))
ORV_PUBLISHED("TextStyle", ORV_PROP_EX(5, "Стиль текста надписей", GetTextStyle, SetTextStyle, textStyle_,
                                       "Стиль текста", .since = 0x10001))
ORV_PUBLISHED("Enable", ORV_PROP_EX(8, "Доступность", GetEnable, SetEnable, enable_, "Доступность", .since = 0x10001))
ORV_DISP_PROPERTY_EX(10, "BtnColor", GetBtnColor, SetBtnColor)
ORV_PUBLISHED("press", ORV_DISP_METHOD(11, "Нажатие", press))
ORV_PUBLISHED("AnimationEnabled", ORV_DISP_PROPERTY_EX(12, "Анимация", GetAnimationEnabled, SetAnimationEnabled))
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStdNewPushCtrl)
