// Program exit button: a click on the button, or a value other than 0 on its
// pulse pin in a run, posts WM_CLOSE to the program's main window, which then
// asks its close question as for any close. It paints its own face on the
// operator page: a grey gradient button (grey 192 when not enabled or while
// pressed) with its caption in the middle; the click works whatever Enable says.
#include <QPainter>
#include <QWidget>

#include "framework/fontstyle.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<float> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Импульс на выход из программы", .y = 0.5f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Выход из программы",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 45,
                                 .version = 0x10000,
                                 .layout = kPins};

// Posted to the poster itself behind the close: until it comes, another
// close of the library (the twin of the other page) is the same one.
constexpr orv::win::UINT kClosePosted = 0x0400 + 0x1E5;
// Shared by every exit button in the library, not kept per control: true from a posted close until
// the poster's own kClosePosted comes back or an exit button is closed.
bool g_closePending = false;

}  // namespace

// Clicks and pulses meet in PostClose, which lets one WM_CLOSE through at a time. The mouse and
// focus handlers otherwise only switch pressed_, from which OnDraw picks the raised or the sunken
// face.
class CORVExitCtrl : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVExitCtrl() : COrvVisualOle(kShape) {}

    int OnCreateBlock() override {
        SetStandardSize(115, 45, 110, 40, true);
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    std::int16_t GetTextSize() { return textSize_; }
    void SetTextSize(std::int16_t v) { Shown(textSize_, v); }
    std::string GetTextStyle() { return textStyle_; }
    void SetTextStyle(const std::string& v) { Shown(textStyle_, v); }
    orv::com::VariantBool GetEnable() { return orv::com::toVariantBool(enable_); }
    void SetEnable(orv::com::VariantBool v) { Shown(enable_, orv::com::fromVariantBool(v)); }
    std::string GetButtonCaption() { return caption_; }
    void SetButtonCaption(const std::string& v) { Shown(caption_, v); }

protected:
    void OnPulse(float v) {
        // Any value but 0 counts, negative and fractional ones included.
        if (Running() && v != 0) PostClose();
    }

    void OnDraw(QPainter& p) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        const int g = pressed_ || !enable_ ? 192 : 210;
        // Halfway from the base grey to white, in whole numbers: 210 gives 232, and 192 gives 223.
        const int light = (g + 255) / 2;
        const QColor grey(g, g, g), lighter(light, light, light), white(255, 255, 255);
        // The black fill comes first because its uncovered edge is the frame. At 110 by 40, outer
        // covers 108 by 38 and leaves a black line one pixel wide; inner covers 104 by 34 and
        // leaves two pixels of outer as the bevel.
        p.fillRect(QRect(0, 0, w, h), Qt::black);
        const QRect outer(1, 1, w - 2, h - 2), inner(3, 3, w - 6, h - 6);
        // Outer and inner run in opposite directions, which gives the raised look; while pressed
        // both are reversed and the button looks sunken.
        p.fillRect(outer, Vertical(outer, pressed_ ? lighter : grey, pressed_ ? grey : lighter));
        p.fillRect(inner, Vertical(inner, pressed_ ? grey : white, pressed_ ? white : grey));
        p.setPen(Qt::black);
        // The caption shrinks by one while pressed, 12 to 11 at the default size.
        p.setFont(orv::paint::MakeFont("System", textSize_ - (pressed_ ? 1 : 0), FontStyleFromName(textStyle_)));
        orv::paint::DrawText(p, QRect(2, 2, w - 4, h - 4), QString::fromStdString(caption_), orv::paint::Place::Centre,
                             orv::paint::Place::Centre);
    }

private:
    static QLinearGradient Vertical(const QRect& r, const QColor& top, const QColor& bottom) {
        // Both ends share one x, so the colour changes only from top to bottom. QRect::bottom() is
        // the last row inside the rectangle, so that row gets the full bottom colour.
        QLinearGradient gradient(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        return gradient;
    }

    // Common path of the property setters: the value is stored before the redraw that shows it,
    // and the project is marked as changed. pressed_ does not go through here, since a press is no
    // change to the project.
    template <class T, class V>
    void Shown(T& member, const V& v) {
        member = v;
        Redraw();
        SetModifiedFlag();
    }

    // WM_CLOSE to the main window, once for the presses of one turn.
    void PostClose() {
        const orv::win::HWND main = orv::win::MainWindow();
        if (!main || g_closePending) return;
        // The order matters: the marker is queued behind WM_CLOSE, and && posts it only if the
        // close was posted. If either post fails the flag stays false, so a later press can try
        // again instead of waiting for a marker that will not come.
        g_closePending = orv::win::PostMessage(main, orv::win::WM_CLOSE, 0, 0) &&
                         orv::win::PostMessage(handle(), kClosePosted, 0, 0);
    }
    LRESULT OnClosePosted(WPARAM, LPARAM) {
        // From here on the next press or pulse may post a new close, for instance after the
        // operator declined the last one.
        g_closePending = false;
        return 0;
    }

    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        pressed_ = true;
        Redraw();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        pressed_ = false;
        Redraw();
        // The close belongs to the release, not to the press, and unlike OnPulse it does not
        // depend on Running().
        PostClose();
        return 0;
    }
    // With the focus lost, the release may go elsewhere; the face is raised again here without
    // posting a close.
    LRESULT OnKillFocus(WPARAM, LPARAM) {
        pressed_ = false;
        Redraw();
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        // The control may have no widget at this moment, hence the test.
        if (QWidget* w = widget()) w->setCursor(Qt::PointingHandCursor);
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        // Once this control is closed its marker may never be delivered; a flag left true would
        // block the exit buttons that remain.
        g_closePending = false;
        COrvVisualOle::OnClose(saveOption);
    }

    std::int16_t textSize_ = 12;
    std::string textStyle_ = "FontStyleBold";
    bool enable_ = true;
    std::string caption_ = "Выход";
    // Affects only the drawn face; PostClose does not look at it.
    bool pressed_ = false;
};

ORV_BEGIN_MESSAGE_MAP(CORVExitCtrl, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVExitCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVExitCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &CORVExitCtrl::OnKillFocus)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CORVExitCtrl::OnMouseMove)
ORV_ON_MESSAGE(kClosePosted, &CORVExitCtrl::OnClosePosted)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVExitCtrl, COrvVisualOle)
ORV_ON(kPulse, OnPulse)
ORV_DISP_PROPERTY_EX_NAMED(1, "Размер текста надписей", "TextSize", GetTextSize, SetTextSize)
ORV_DISP_PROPERTY_EX_NAMED(2, "Стиль текста надписей", "TextStyle", GetTextStyle, SetTextStyle)
ORV_DISP_PROPERTY_EX_NAMED(3, "Доступность", "Enable", GetEnable, SetEnable)
ORV_DISP_PROPERTY_EX_NAMED(4, "Название кнопки выхода", "ButtonCaption", GetButtonCaption, SetButtonCaption)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVExitCtrl)
