// The latching push button: each click toggles it between on (1) and off (0),
// shows the state's colour and caption and sends the state on its output; every
// press that is sent is reported to the host (event 112). A peer presses it
// with "setStatus", a script with Press or status. Focus loss releases it and
// sends the 0, so the face and the peers agree.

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

// The state goes out here; a peer's "setStatus" arrives here too.
constexpr orv::kit::Out<std::int32_t> kState{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kState};
constexpr orv::kit::Shape kShape{.displayName = "Кнопка с фиксацией", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

}  // namespace

// A click, a script and a peer all end in Press, which stores the state, records it on the output,
// sends it and reports it to the host. A click arrives with the opposite of state_; status and
// "setStatus" come through PutStatus, which first checks the page and the run. Focus loss goes its
// own way: it records and sends the 0 itself, without a report.
class COrvPushCtrl : public CPushBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvPushCtrl() : CPushBase(kShape, {.first = 30, .last = 0, .period = 20}) {}

    void Press(std::int32_t newVal) {
        state_ = newVal != 0 ? 1 : 0;  // what is stored is what is sent
        // Recorded before the check below, so a disabled button, a design view or a stopped
        // project still updates the state and the value held on the output; the redraw, the send
        // and the report are skipped.
        Record(kState, state_);
        if (!enable_ || m_viewMode == VIEW_DESIGN || !Running()) return;
        Redraw();
        Send(kState, state_);
        // Tab-separated: caption, kind, method, argument type, argument. It carries the argument
        // as given, so Press(5) stores and sends 1 but reports 5.
        FireMessageFromComponent(Caption + "\tmethod\tPress\tlong\t" + std::to_string(newVal), m_ownWindow);
    }
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(state_ != 0); }
    void SetStatus(orv::com::VariantBool v) { PutStatus(orv::com::fromVariantBool(v) ? 1 : 0); }
    std::int16_t GetTextSize() { return static_cast<std::int16_t>(textSize_); }
    void SetTextSize(std::int16_t v) {
        // No redraw is asked for here, unlike the captions and colours; OnDraw picks the size up
        // at the next painting.
        textSize_ = v;
        SetModifiedFlag();
    }
    std::string GetTextStyle() { return textStyle_; }
    void SetTextStyle(const std::string& v) {
        textStyle_ = v;
        SetModifiedFlag();
    }
    std::int32_t GetOnBackColor() { return onColor_; }
    void SetOnBackColor(std::int32_t v) { Shown(onColor_, v); }
    std::int32_t GetOffBackColor() { return offColor_; }
    void SetOffBackColor(std::int32_t v) { Shown(offColor_, v); }
    orv::com::VariantBool GetEnable() { return orv::com::toVariantBool(enable_); }
    void SetEnable(orv::com::VariantBool v) {
        // Cleared before the redraw that Shown asks for, so a button just enabled is painted in
        // its plain look rather than a leftover hovered one.
        hover_ = false;
        Shown(enable_, orv::com::fromVariantBool(v));
    }
    std::string GetOnCaption() { return onCaption_; }
    void SetOnCaption(const std::string& v) { Shown(onCaption_, v); }
    std::string GetOffCaption() { return offCaption_; }
    void SetOffCaption(const std::string& v) { Shown(offCaption_, v); }
    orv::com::VariantBool GetAnimationEnable() { return orv::com::toVariantBool(animate_); }
    void SetAnimationEnable(orv::com::VariantBool v) {
        animate_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }

    // A peer's "setStatus" on the output sets the state while the project runs.
    void OnStatusCommand(std::int32_t v, const orv::kit::Arrival& a) {
        // Acts when the text is recognised as a status command and the project runs; other
        // arrivals leave the button alone.
        if (const auto command = SetStatusCommand(a.text(), v); command && Running()) {
            // Reduced to 0 or 1 before it goes on, so a command of 7 becomes 1. It is stored ahead
            // of PutStatus, which returns early off the operator page; there the state changes but
            // nothing is recorded or sent.
            state_ = *command != 0 ? 1 : 0;
            PutStatus(state_);
        }
    }

protected:
    int OnCreateBlock() override {
        CPushBase::OnCreateBlock();
        SetStandardSize(115, 45, 95, 27, true);
        return 0;
    }
    void OnDraw(QPainter& painter) override;

private:
    // Shared by the setters whose value shows on the face: store first, then redraw, so the
    // painting uses the new value. Two type parameters let the value's type differ from the
    // member's.
    template <class T, class V>
    void Shown(T& member, const V& v) {
        member = v;
        Redraw();
        SetModifiedFlag();
    }
    // The status put: only on the operator page in a run.
    void PutStatus(std::int32_t v) {
        if (!OnOperatorPage() || !Running()) return;
        state_ = v;
        // Press stores, records and sends for an enabled button. A disabled one gets the new state
        // from the lines around this one and sends nothing.
        if (enable_) Press(v);
        Redraw();
        Record(kState, state_);
        SetModifiedFlag();
    }
    std::uint32_t Base() const { return static_cast<std::uint32_t>(state_ != 0 ? onColor_ : offColor_); }

    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        // Remembered even when disabled; just the repaint depends on enable_.
        pressed_ = true;
        if (enable_) Redraw();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        // A release counts if the press began on this button and focus was not lost in between,
        // since OnKillFocus clears the flag.
        if (!pressed_) return 0;
        // Cleared before Press, so the redraw it asks for no longer sees a held button.
        pressed_ = false;
        if (enable_) Press(state_ == 0 ? 1 : 0);
        // Comes after Press on purpose: Base() now gives the colour of the new state. With the off
        // colour showing, a click that turns the button on hands over onColor_.
        FadeOrRedraw(animate_, Base());
        Redraw();
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        Hovered(enable_, animate_, Base());
        return 0;
    }
    LRESULT OnKillFocus(WPARAM, LPARAM) {
        pressed_ = false;
        hover_ = false;
        // A button already off sends nothing on focus loss and just drops its pressed and hovered
        // look.
        if (state_ != 0) {
            state_ = 0;
            Record(kState, 0);
            // The 0 is recorded in any case, but sent under the same conditions as a status put on
            // an enabled button.
            if (enable_ && OnOperatorPage() && Running()) Send(kState, 0);
        }
        Redraw();
        return 0;
    }

    // Holds 0 or 1 and nothing else. Some tests ask for != 0 and OnDraw asks for == 1, so any
    // other value would mix the two looks.
    std::int32_t state_ = 0;
    std::int32_t textSize_ = 12;
    std::string textStyle_ = "FontStyleRegular";
    // COLORREF order, with red in the low byte: 0x00FF00 is green and 0x0000FF is red.
    std::int32_t onColor_ = 0x00FF00, offColor_ = 0x0000FF;
    bool enable_ = true;
    std::string onCaption_ = "Вкл", offCaption_ = "Выкл";
    bool animate_ = false;
    QRectF face_;  // of the last enabled painting
};

ORV_BEGIN_MESSAGE_MAP(COrvPushCtrl, CPushBase)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &COrvPushCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &COrvPushCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &COrvPushCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &COrvPushCtrl::OnKillFocus)
ORV_END_MESSAGE_MAP()

void COrvPushCtrl::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    const QSize size = PictureSize();
    const int W = size.width(), H = size.height();
    // Both faces end at the same right and bottom edge. At 95 by 27 the raised one is 89 by 21
    // from (3,3) and the sunk one 88 by 20 from (4,4), both ending at (92,24), so pressing moves
    // just the top left corner by a pixel.
    const QRectF raised(3, 3, W - 6, H - 6), sunk(4, 4, W - 7, H - 7);
    // A button that is disabled at its first painting has no earlier face to reuse and takes the
    // raised one.
    if (face_.isEmpty()) face_ = raised;
    GlossyFace f;
    f.shell = QRectF(2, 2, W - 4, H - 4);
    f.shellPen = QColor(100, 100, 100);
    auto colour = [](std::uint32_t c) { return orv::paint::FromColorRef(c); };
    const std::uint32_t base = Base();
    const std::uint32_t hovered = animate_ ? fade_.Colour() : base;
    if (!enable_) {
        f.faceColour = QColor(192, 192, 192);
        f.shellFill = QColor(192, 192, 192);
    } else if (state_ == 1) {
        // An on button looks sunk whether or not the mouse holds it, which is what shows the
        // latch. Away from the pointer the colour is the base lightened by 30; under it, the
        // fade's colour or the plain base.
        f.faceColour = colour(hover_ ? hovered : LightenColor(base, 30));
        f.shellFill = colour(DarkenColor(base));
        face_ = sunk;
    } else if (!hover_ || !pressed_) {
        // An off button stays raised unless it is both hovered and held; the last branch handles
        // that pair.
        f.faceColour = colour(hover_ ? hovered : LightenColor(base, 30));
        face_ = raised;  // the edge stays transparent
    } else {
        f.faceColour = colour(hovered);
        f.shellFill = colour(DarkenColor(base));
        face_ = sunk;
    }
    f.gradient = f.face = face_;
    // Needs faceColour already chosen above. In the off state the outline takes the face's own
    // colour.
    if (state_ == 0) f.faceOutline = f.faceColour;
    // The gloss covers the upper half in whole pixels: a face 21 high gets 10.
    f.gloss = QRectF(face_.x(), face_.y(), face_.width(), static_cast<int>(face_.height()) / 2);
    f.glossAlpha = 100;
    DrawGlossyFace(p, f);
    // The caption is one size smaller while on, 11 instead of the default 12, to go with the
    // smaller sunk face.
    DrawCaption(p, W, H, state_ == 1 ? onCaption_ : offCaption_, textSize_ - (state_ == 1 ? 1 : 0), textStyle_,
                enable_);
}

// The persisted rows in the order they are stored: the captions, then the font and Enable.
ORV_BEGIN_MEMBERS(COrvPushCtrl, CPushBase)
ORV_ON(kState, OnStatusCommand)
ORV_PUBLISHED("Press", ORV_DISP_METHOD(1, "Нажатие", Press))
ORV_PUBLISHED("status", ORV_DISP_PROPERTY_EX(2, "Статус", GetStatus, SetStatus))
ORV_PUBLISHED("OnCaption", ORV_PROP_EX(8, "Текст во включенном состоянии", GetOnCaption, SetOnCaption, onCaption_,
                                       "Текст во включенном состоянии", .since = 0x10000))
ORV_PUBLISHED("OffCaption", ORV_PROP_EX(9, "Текст в выключенном состоянии", GetOffCaption, SetOffCaption, offCaption_,
                                        "Текст в выключенном состоянии", .since = 0x10000))
ORV_PUBLISHED("TextSize", ORV_PROP_EX(3, "Размер текста надписей", GetTextSize, SetTextSize, textSize_, "Размер шрифта",
                                      .since = 0x10002))
ORV_PUBLISHED("TextStyle", ORV_PROP_EX(4, "Стиль текста надписей", GetTextStyle, SetTextStyle, textStyle_,
                                       "Стиль текста", .since = 0x10002))
ORV_PUBLISHED("Enable", ORV_PROP_EX(7, "Доступность", GetEnable, SetEnable, enable_, "Доступность", .since = 0x10002))
ORV_PUBLISHED("OnBackColor", ORV_DISP_PROPERTY_EX(5, "Цвет во включенном состоянии", GetOnBackColor, SetOnBackColor))
ORV_PUBLISHED("OffBackColor",
              ORV_DISP_PROPERTY_EX(6, "Цвет в выключенном состоянии", GetOffBackColor, SetOffBackColor))
ORV_DISP_PROPERTY_EX(10, "AnimationEnable", GetAnimationEnable, SetAnimationEnable)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPushCtrl)
