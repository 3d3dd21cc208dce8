// The toggle switch: a nut, a lever standing up or lying down from its pivot,
// and the lever's shadow, all from the geometry table of the size and the
// position. A click flips it; the position goes out on its pin at every
// click, resize and Status put, in edit mode as well as in a run.

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "components/controls/common/switchparts.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::Out<std::int32_t> kPosition{
    {.id = 1, .name = "Данные", .comment = "Выходное значение тумблера", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPosition};
constexpr orv::kit::Shape kShape{.displayName = "Тумблер", .sides = {.right = true, .bottom = true}, .width = 115,
                                 .height = 45, .version = 0x30000, .layout = kPins};

}  // namespace

// up_ is the state, and parts_ is the geometry worked out from it and from the size. Clicks,
// Status puts and size changes all run Build, which renews parts_ and sends the position, and then
// ask for a redraw. A new path that changes up_ or the size has to do the same, or OnDraw would
// paint the old lever.
class COrvSwitchUpDownCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    // Runs on the member defaults, lever down at 70 by 70, so parts_ is filled before the first
    // painting.
    COrvSwitchUpDownCtrl() : COrvVisualOle(kShape) { Build(); }

    std::int32_t GetColor() { return color_; }
    void SetColor(std::int32_t v) {
        color_ = v;
        Redraw();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(up_); }
    void SetStatus(orv::com::VariantBool v) {
        up_ = orv::com::fromVariantBool(v);
        // Goes through Resized for its rebuild, send, redraw and modified flag. There is no test
        // for a change, so putting the present value sends it again.
        Resized();
    }
    void OnSize(std::uint32_t type, int cx, int cy) override {
        // The base takes in the new size first; Resized then asks for it through PictureSize.
        COrvVisualOle::OnSize(type, cx, cy);
        Resized();
    }

protected:
    int OnCreateBlock() override {
        SetStandardSize(115, 45, 70, 70, true);
        return 0;
    }
    void OnDraw(QPainter& painter) override;

private:
    // The geometry for the present size; it sends the position.
    void Build() {
        // The position is an input as well as the size: up and down have different outlines, so a
        // flip needs a new table even at the same size.
        parts_ = BuildSwitchParts(w_, h_, up_);
        Send(kPosition, up_ ? 1 : 0);
    }
    void Resized() {
        const QSize size = PictureSize();
        // Kept as members because OnDraw scales its gradients from the same numbers the parts were
        // built with.
        w_ = size.width();
        h_ = size.height();
        Build();
        Redraw();
        SetModifiedFlag();
    }
    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        pressed_ = true;
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        // The flip happens on release, and just for a press that began here and did not leave the
        // switch.
        if (!pressed_) return 0;
        up_ = !up_;
        // Rebuild before redraw, so the painting finds the lever in its new position. Unlike
        // Resized, a click sets no modified flag.
        Build();
        Redraw();
        pressed_ = false;
        return 0;
    }
    LRESULT OnMouseLeave(WPARAM, LPARAM) {
        // Leaving cancels the press: dragging off the switch and letting go does not flip it.
        pressed_ = false;
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        orv::ole::SetPointerShape(*this, orv::ole::PointerShape::Hand);
        return 0;
    }

    std::int32_t color_ = 0x505050;  // RGB(80,80,80)
    bool up_ = false;
    bool pressed_ = false;
    int w_ = 70, h_ = 70;
    SwitchParts parts_;
};

ORV_BEGIN_MESSAGE_MAP(COrvSwitchUpDownCtrl, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &COrvSwitchUpDownCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &COrvSwitchUpDownCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &COrvSwitchUpDownCtrl::OnMouseLeave)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &COrvSwitchUpDownCtrl::OnMouseMove)
ORV_END_MESSAGE_MAP()

void COrvSwitchUpDownCtrl::OnDraw(QPainter& p) {
    if (m_viewMode != VIEW_OPERATOR) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = orv::paint::FromColorRef(static_cast<std::uint32_t>(color_));
    const QPen pen(QColor(5, 5, 5), 1);
    auto v = [&](const char* part) { return parts_.at(part); };

    // The nut.
    const auto n = v("part_1");
    // The table's fractions are cut to whole pixels; the four numbers are x, y, width and height.
    const QRect nut{int(n[0]), int(n[1]), int(n[2]), int(n[3])};
    QLinearGradient nutFill(nut.topLeft(), nut.bottomRight());
    nutFill.setColorAt(0, QColor(225, 225, 225));
    nutFill.setColorAt(1, colour);
    QPainterPath nutPath;
    nutPath.addEllipse(nut);
    p.fillPath(nutPath, nutFill);

    // The shadow.
    const auto s6 = v("part_6"), s7 = v("part_7"), s8 = v("part_8");
    QPainterPath shadow;
    shadow.moveTo(s6[0], s6[1]);
    shadow.lineTo(s6[2], s6[3]);
    // The curve starts from the point just reached, so the first pair of s7 is passed over and its
    // other three pairs are the two control points and the end. The same holds for the lever's l5
    // below.
    shadow.cubicTo(s7[2], s7[3], s7[4], s7[5], s7[6], s7[7]);
    shadow.lineTo(s8[2], s8[3]);
    shadow.closeSubpath();
    // At 70 by 70 the centre is (41,46), from 41.2 and 46.7 cut down, and the radius is 28. Beyond
    // the radius the last colour carries on, at alpha 30.
    QRadialGradient shade(QPointF(int(w_ / 1.7), int(h_ / 1.5)), std::max(w_, h_) / 2.5);
    shade.setColorAt(0, QColor(128, 128, 128, 130));
    shade.setColorAt(1, QColor(187, 187, 187, 30));
    p.fillPath(shadow, shade);

    // The lever: its sides, the pivot arc and the knob.
    const auto l2 = v("part_2"), l3 = v("part_3"), l4 = v("part_4"), l5 = v("part_5");
    QPainterPath lever;
    lever.moveTo(l2[0], l2[1]);
    lever.lineTo(l2[2], l2[3]);
    // Qt counts angles counter-clockwise, so the table's start and sweep are negated to run the
    // other way. arcTo also draws a line from the current point to the start of the arc.
    lever.arcTo(QRectF(l3[0], l3[1], l3[2], l3[3]), -l3[4], -l3[5]);
    lever.lineTo(l4[0], l4[1]);
    lever.lineTo(l4[2], l4[3]);
    lever.cubicTo(l5[2], l5[3], l5[4], l5[5], l5[6], l5[7]);
    lever.closeSubpath();
    // The bright spot moves with the lever: up, its height is 1/2.5 of the first point's y; down,
    // it is the y of the second point.
    const QPointF centre = up_ ? QPointF(int(l2[0] * 1.1f), int(l2[1] / 2.5f)) : QPointF(int(l2[0] * 1.2f), int(l2[3]));
    QRadialGradient fill(centre, std::max(w_, h_) / 2.0);
    fill.setColorAt(0, QColor(225, 225, 225));
    fill.setColorAt(1, colour);
    p.fillPath(lever, fill);
    QPainterPath arc;
    // arcMoveTo goes to the start of the arc without drawing, so the pen outlines the pivot alone
    // and not the sides. It is stroked after the fill, which would otherwise cover it.
    arc.arcMoveTo(QRectF(l3[0], l3[1], l3[2], l3[3]), -l3[4]);
    arc.arcTo(QRectF(l3[0], l3[1], l3[2], l3[3]), -l3[4], -l3[5]);
    p.strokePath(arc, pen);
}

ORV_BEGIN_MEMBERS(COrvSwitchUpDownCtrl, COrvVisualOle)
ORV_DISP_PROPERTY_EX(1, "Color", GetColor, SetColor)
ORV_DISP_PROPERTY_EX(2, "Status", GetStatus, SetStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSwitchUpDownCtrl)
