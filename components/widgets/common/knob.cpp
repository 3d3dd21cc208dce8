/*
 * Draws a round knob with a mark and turns pointer movement around its centre into a value for the
 * kKnobValue output. A press on the mark starts a drag, and each move then goes through Turn,
 * which finds the new angle and adds the change, as a share of a full turn, to the value. TurnBy
 * goes the other way, from a change of value to an angle. Both keep angle_ and quadrant_ in step,
 * since the next Turn measures from them. Painting has two layers: a cached face with body and
 * ticks, and over it the mark, drawn anew at angle_.
 */
#include "components/widgets/common/knob.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/painting.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

namespace orv::ind {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The knob's own constants for a quarter, a half and three quarters of a turn.
constexpr double kQuarter = 1.57, kHalf = 3.14, kThreeQuarters = 4.71, kTurn = 6.28;
constexpr int kMarginXY = 20;  // the body square's fixed margin

QColor Opaque(std::int32_t ref, int alpha = 255) {
    QColor c = orv::paint::FromColorRef(static_cast<std::uint32_t>(ref));
    c.setAlpha(alpha);
    return c;
}

// A lighter tone of the body: each channel raised by `by`, a channel above `cap` full.
QColor Lighter(const QColor& c, int by, int cap) {
    // In the pairs used here `by` and `cap` add up to 255, so the rise is smooth up to full. With
    // 15 and 240, a channel of 100 becomes 115, 240 becomes 255, and 241 is set to 255.
    auto up = [&](int v) { return v > cap ? 255 : std::min(255, v + by); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

QPainterPath Ellipse(const QRectF& r) {
    QPainterPath p;
    p.addEllipse(r);
    return p;
}

// The gradient from white to the colour along the rectangle's forward diagonal.
QBrush Diagonal(const QRectF& r, const QColor& to) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, to);
    return QBrush(g);
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CKnob, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CKnob::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CKnob::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CKnob::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &CKnob::OnLeave)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &CKnob::OnKillFocus)
ORV_END_MESSAGE_MAP()

CKnob::CKnob(const orv::kit::Shape& shape, const Variant& variant)
    : COrvVisualOle(shape),
      variant_(variant),
      form_(variant.form),
      valueOnLap_(variant.valueOnLap),
      valueInStep_(variant.valueInStep),
      stepMove_(variant.stepMove) {}

int CKnob::OnCreateBlock() {
    SetStandardSize(115, 45, 150, 150, true);
    return 0;
}

void CKnob::OnClose(std::uint32_t saveOption) {
    // A drag still going at close gives up the capture before the base closes the component.
    EndDrag();
    COrvVisualOle::OnClose(saveOption);
}

// ---- settings -----------------------------------------------------------------------------

void CKnob::SetGradientBackColor(std::int32_t v) {
    if (v != bodyColour_) {
        bodyColour_ = v;
        Redraw();
    }
    SetModifiedFlag();
}

std::string CKnob::GetSelectorForm() {
    // An encoder has two forms only and presents kDisc under the name of the sphere;
    // SetSelectorForm maps that name back to kDisc.
    if (variant_.encoder) return form_ == kDisc ? "Сфера" : "Цилиндр";
    if (form_ == kDisc) return "Окружность";
    return form_ == kSphere ? "Сфера" : "Цилиндр";
}

void CKnob::SetSelectorForm(const std::string& v) {
    // A name that is not known, or the circle on an encoder, leaves the form as it was.
    if (v == "Цилиндр") form_ = kCylinder;
    else if (v == "Окружность" && !variant_.encoder) form_ = kDisc;
    else if (v == "Сфера") form_ = variant_.encoder ? kDisc : kSphere;
    Redraw();
    SetModifiedFlag();
}

void CKnob::SetCursorForm(const std::string& v) {
    if (v == "Треугольник") markForm_ = kTriangleMark;
    else if (v == "Окружность") markForm_ = kRoundMark;
    Redraw();
    SetModifiedFlag();
}

void CKnob::SetCursorStyle(const std::string& v) {
    if (v == "С заливкой") markStyle_ = kFilledMark;
    else if (v == "Градиент") markStyle_ = kShadedMark;
    Redraw();
    SetModifiedFlag();
}

std::string CKnob::GetShade() {
    // The background is compared first, so on a black background a shade of 0 reads as "Нет" and
    // not as "Темная". A shade that matches none of the three gives an empty string.
    if (shade_ == (m_backColor & 0xFFFFFF)) return "Нет";
    if (shade_ == 0) return "Темная";
    if (shade_ == 0xFFFFFF) return "Светлая";
    return {};
}

void CKnob::SetShade(const std::string& v) {
    if (v == "Нет") shade_ = m_backColor & 0xFFFFFF;
    else if (v == "Темная") shade_ = 0;
    else if (v == "Светлая") shade_ = 0xFFFFFF;
    Redraw();
    SetModifiedFlag();
}

void CKnob::SetLinearStyle(const std::string& v) {
    if (v == "Одной длины") tickStyle_ = kEqualTicks;
    else if (v == "Разной длины") tickStyle_ = kGradedTicks;
    Redraw();
    SetModifiedFlag();
}

void CKnob::SetStepMove(orv::com::VariantBool v) {
    const bool on = orv::com::fromVariantBool(v);
    if (on != stepMove_) {
        stepMove_ = on;
        // Part of a step gathered earlier is dropped, so stepping starts from the current value.
        gathered_ = value_;
    }
    SetModifiedFlag();
}

void CKnob::SetValueInStep(float v) {
    // A step is at most an eighth of a turn: with 100 per turn, a request for 20 is stored as
    // 12.5. The limit uses the value per turn as it stands at this call.
    if (v != valueInStep_) valueInStep_ = std::min(v, valueOnLap_ * 0.125f);
    SetModifiedFlag();
}

// ---- turning ------------------------------------------------------------------------------

LRESULT CKnob::OnLButtonDown(WPARAM, LPARAM lParam) {
    const int x = orv::win::GET_X_LPARAM(lParam), y = orv::win::GET_Y_LPARAM(lParam);
    const QRect s = MarkSquare();
    // Both edges of the square count as inside. A press elsewhere on the knob starts nothing, so
    // the value cannot jump to a distant pointer.
    if (TurnsByMouse() && x >= s.left() && x <= s.left() + s.width() && y >= s.top() && y <= s.top() + s.height()) {
        // The pointer is captured only while the button is down: the button-up,
        // a leave or the focus going ends the drag.
        dragging_ = true;
        orv::ole::SetCapture(*this);
    }
    return 0;
}

LRESULT CKnob::OnLButtonUp(WPARAM, LPARAM) {
    EndDrag();
    return 0;
}

LRESULT CKnob::OnLeave(WPARAM, LPARAM) {
    EndDrag();
    return 0;
}

LRESULT CKnob::OnKillFocus(WPARAM, LPARAM) {
    EndDrag();
    return 0;
}

void CKnob::EndDrag() {
    // Several events may end the same drag; the flag lets only the first of them release the
    // capture.
    if (dragging_) orv::ole::ReleaseCapture(*this);
    dragging_ = false;
}

LRESULT CKnob::OnMouseMove(WPARAM, LPARAM lParam) {
    // The permission is asked again on each move, so a drag already begun stops turning the knob
    // when it is withdrawn.
    if (dragging_ && TurnsByMouse()) Turn(orv::win::GET_X_LPARAM(lParam), orv::win::GET_Y_LPARAM(lParam));
    return 0;
}

void CKnob::Turn(int mx, int my) {
    const QSize size = PictureSize();
    const int w = std::min(size.width(), size.height()) - 2 * kMarginXY;
    // The centre is half the smaller side on both axes, the same point Mark() turns around: 75 for
    // a picture of 150 by 150.
    const int q = (w + 2 * kMarginXY) / 2;
    // The exact centre has no direction, and its quotient would be 0/0, a NaN that would spread to
    // the angle and the value.
    if (mx == q && my == q) return;
    // The press does not touch angle_, so the first move of a drag is measured from where the mark
    // stands.
    previousAngle_ = angle_;
    previousQuadrant_ = quadrant_;
    // The quotients may be infinite; their arc tangent is then a right angle.
    auto atanOf = [](double num, double den) { return std::atan(num / den); };
    // t is the angle from the right-hand axis, counted counter-clockwise; angle_ is its negative,
    // as screen y grows downwards. Right is 0, up is -1.57, left is -3.14, and straight down is
    // where the range ends: about 1.57 from the right side (quadrant 4) and -4.71 from the left
    // (quadrant 3). A pointer up and to the right at 45 degrees gives t = 0.785 and angle_ =
    // -0.785.
    double t = 0;
    if (my < q && mx > q) {
        t = kQuarter - atanOf(mx - q, q - my);
        quadrant_ = 2;
    } else if (my < q) {
        t = kHalf - atanOf(q - my, q - mx);
        quadrant_ = 1;
    } else if (mx > q) {
        t = -atanOf(my - q, mx - q);
        quadrant_ = 4;
    } else {
        t = kThreeQuarters - atanOf(q - mx, my - q);
        quadrant_ = 3;
    }
    angle_ = -t;
    // The raw difference jumps by almost a full turn at straight down. Going clockwise from 1.5 to
    // -4.6 gives -6.1, and adding 6.28 leaves the true change of 0.18.
    double change = angle_ - previousAngle_;
    if (quadrant_ == 3 && previousQuadrant_ == 4) change += kTurn;       // clockwise past straight down
    else if (quadrant_ == 4 && previousQuadrant_ == 3) change -= kTurn;  // counter-clockwise past it
    const double turns = change / kTurn;
    if (!stepMove_) {
        // A quarter turn of 1.57 with 100 per turn adds 25.
        value_ = static_cast<float>(value_ + turns * valueOnLap_);
        SendValue();
        return;
    }
    gathered_ = static_cast<float>(gathered_ + turns * valueOnLap_);
    // Small moves gather until they amount to a step. One move yields at most one step, and the
    // surplus is dropped: with a step of 5 and 7 gathered, the value moves by 5 and gathering
    // starts again from there.
    if (std::fabs(gathered_ - value_) >= valueInStep_ && turns != 0) {
        value_ = turns > 0 ? value_ + valueInStep_ : value_ - valueInStep_;
        gathered_ = value_;
        SendValue();
        return;
    }
    Redraw();  // the mark follows the pointer
}

void CKnob::TurnBy(double change) {
    value_ = static_cast<float>(value_ + change);
    gathered_ = value_;
    // With a zero value per turn there is nothing to convert by, and an infinite or NaN change has
    // no angle, so the mark stays where it is.
    if (valueOnLap_ != 0 && std::isfinite(change)) angle_ += change * kTurn / valueOnLap_;
    if (std::isfinite(angle_)) {
        // Brings the angle back into the range Turn uses, from -4.71 up to 1.57. An angle of 1.9
        // becomes 6.61, then 0.33 after fmod, then -4.38. fmod keeps the sign of its first
        // operand, hence the added turn for negative results.
        angle_ = std::fmod(angle_ + kThreeQuarters, kTurn);
        if (angle_ < 0) angle_ += kTurn;
        angle_ -= kThreeQuarters;
    } else {
        // An angle that is no longer finite cannot be wrapped, so the mark is put straight up.
        angle_ = -kQuarter;
    }
    // The limits give the same quadrants as Turn, so a drag that follows corrects its crossing of
    // straight down properly.
    if (angle_ >= 0) quadrant_ = 4;
    else if (angle_ > -kQuarter) quadrant_ = 2;
    else if (angle_ > -kHalf) quadrant_ = 1;
    else quadrant_ = 3;
    SendValue();
}

void CKnob::SendValue() {
    // A NaN is held back from the output, but the picture is still refreshed.
    if (!std::isnan(value_)) Send(kKnobValue, value_);
    Redraw();
}

// ---- painting -------------------------------------------------------------------------------

const QImage& CKnob::Face(QSize size) {
    // The face is painted again only when something in the key differs. A new setting that alters
    // the body or the ticks must join the key, or the old picture stays on screen.
    const FaceKey key{size.width(), size.height(), bodyColour_, form_, shade_, ticks_, tickStyle_, tickColour_,
                      m_backColor};
    if (!face_.isNull() && key == faceKey_) return face_;
    faceKey_ = key;
    face_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    face_.fill(Qt::transparent);
    QPainter p(&face_);
    p.setRenderHint(QPainter::Antialiasing);
    const int x = kMarginXY, y = kMarginXY;
    // The body is as wide as the smaller side less both margins: 110 for 150 by 150. The margins
    // hold the halo and the ticks.
    const int D = std::min(size.width(), size.height()) - 2 * y, w = D, h = D;
    const QColor body = Opaque(bodyColour_);
    const QColor shade1 = Lighter(body, 15, 240), shade2 = Lighter(body, 35, 220), shade3 = Lighter(body, 55, 200);

    const QRectF halo(0, 0, D + 2 * y, D + 2 * y);
    p.fillPath(Ellipse(halo), orv::paint::PathGradient(halo, QPointF(x + w / 2.0, y + h / 2.0),
                                                       Opaque(static_cast<std::int32_t>(shade_)), body));
    const QRectF whole(x, y, w, h);
    const QPen bodyPen(body, 1);
    if (form_ == kCylinder) {
        // The layers go from the outside in, each covering the middle of the one before: rim,
        // glare, face, top. Changing the order would hide the smaller ones.
        p.fillPath(Ellipse(whole), body);
        p.strokePath(Ellipse(whole), bodyPen);
        const QRectF outer(x + 1, y + 1, w - 8, h - 8);
        const QPointF glare(x + w / 4.0, y + h / 4.0);
        p.fillPath(Ellipse(outer), orv::paint::PathGradient(outer, glare, QColor(255, 255, 255, 230), body));
        p.fillPath(Ellipse(outer), orv::paint::PathGradient(outer, glare, QColor(255, 255, 255, 230), body, 0.5));
        const QRectF face(x + 5, y + 5, w - 10, h - 10);
        p.fillPath(Ellipse(face), shade1);
        p.strokePath(Ellipse(face), QPen(shade2, 1));
        const QRectF top(x + 7, y + 7, w - 14, h - 14);
        const QPointF middle(x + w / 2.0, y + h / 2.0);
        p.fillPath(Ellipse(top), orv::paint::PathGradient(top, middle, shade3, shade1));
        p.fillPath(Ellipse(top), orv::paint::PathGradient(top, middle, shade3, shade1, 0.6));
        p.strokePath(Ellipse(top), QPen(shade1, 1));
    } else if (form_ == kSphere || (variant_.encoder && form_ == kDisc)) {
        // An encoder comes here for its disc form too, which it presents as a sphere.
        if (!variant_.encoder) {
            p.fillPath(Ellipse(whole), body);
            p.strokePath(Ellipse(whole), bodyPen);
        }
        p.fillPath(Ellipse(whole), orv::paint::PathGradient(whole, whole.center(), Qt::white, body));
    } else {
        const QBrush disc = Diagonal(whole, body);
        p.fillPath(Ellipse(whole), disc);
        p.strokePath(Ellipse(whole), QPen(disc, 1));
    }

    if (ticks_ && (tickStyle_ == kEqualTicks || tickStyle_ == kGradedTicks)) {
        p.setPen(QPen(Opaque(tickColour_), 1));
        const double c = x + w / 2.0;
        // Sixteen ticks stand 0.3925 apart, a sixteenth of 6.28. Equal ticks are 12 pixels long;
        // graded ones are 12 at every fourth, 8 at the other even ones and 4 at the odd ones,
        // whatever the knob's size.
        for (int k = 0; k < 16; ++k) {
            const double a = k * 0.3925, cs = std::cos(a), sn = std::sin(a);
            double outer = x + w / 2.0 - 5;
            if (tickStyle_ == kGradedTicks) outer -= k % 2 ? 8 : (k % 4 ? 4 : 0);
            const double inner = w / 2.0 + 3;
            if (outer <= inner) continue;
            p.drawLine(QPointF(c + inner * cs, c + inner * sn), QPointF(c + outer * cs, c + outer * sn));
        }
    }
    return face_;
}

CKnob::MarkPlace CKnob::Mark() const {
    const QSize size = PictureSize();
    MarkPlace k;
    const int x = kMarginXY;
    const int w = std::min(size.width(), size.height()) - 2 * x;
    // Sizes are whole pixels, and the divisions drop the remainder. For 150 by 150: w = 110, b =
    // 96, ch = 10, cw = 9 (16 for a shaded round mark), m = 75, s = 45. A filled round mark at
    // angle 0 then has its centre at (116, 75) and its square at (112, 71), 9 by 9.
    const int b = w - 14;
    k.cw = markStyle_ == kShadedMark && markForm_ == kRoundMark ? b / 6 : b / 10;
    k.ch = b / 9;
    k.m = x + w / 2;
    k.s = (w - 20) / 2;
    const double a = angle_;
    if (markForm_ == kTriangleMark) {
        const double r1 = k.s - k.cw / 2;
        k.centre = QPointF(k.m + (r1 - k.ch / 2) * std::cos(a), k.m + (k.s - k.ch / 2 - k.ch / 2) * std::sin(a));
    } else {
        k.centre = QPointF(k.m + (k.s - k.cw / 2) * std::cos(a), k.m + (k.s - k.ch / 2) * std::sin(a));
    }
    k.square = QRect(int(k.centre.x() - k.cw / 2), int(k.centre.y() - k.cw / 2), k.cw, k.cw);
    return k;
}

void CKnob::OnDraw(QPainter& p) {
    if (m_viewMode == orv::proto::VIEW_DESIGN) return;
    const QSize size = PictureSize();
    p.drawImage(0, 0, Face(size));
    p.setRenderHint(QPainter::Antialiasing);

    const MarkPlace mark = Mark();
    const int cw = mark.cw, ch = mark.ch, m = mark.m, s = mark.s;
    const QColor body = Opaque(bodyColour_);
    const QColor shade2 = Lighter(body, 35, 220), shade3 = Lighter(body, 55, 200);
    const double a = angle_;
    if (markForm_ == kTriangleMark) {
        // The triangle points outwards: two corners at r1 - ch, spread to both sides of the angle,
        // and the tip at r1 + ch / 2. For 150 by 150 these radii are 31 and 46, inside the body's
        // 55.
        const double r1 = s - cw / 2;
        const double spread = variant_.encoder && markStyle_ == kFilledMark ? 0.08 : 0.1;
        auto at = [&](double r, double angle) {
            return QPointF(std::trunc(m + r * std::cos(angle)), std::trunc(m + r * std::sin(angle)));
        };
        QPainterPath path;
        path.addPolygon(QPolygonF({at(r1 - ch, a - spread), at(r1 + ch / 2.0, a), at(r1 - ch, a + spread)}));
        path.closeSubpath();
        p.fillPath(path, markStyle_ == kFilledMark ? Opaque(markColour_) : shade3);
        p.strokePath(path, QPen(shade2, 1));
    } else {
        const QPainterPath path = Ellipse(QRectF(mark.square));
        if (markStyle_ == kFilledMark) {
            p.fillPath(path, Opaque(markColour_));
            p.strokePath(path, QPen(shade2, 2));
        } else if (form_ == kSphere || variant_.encoder) {
            p.fillPath(path, shade2);
        } else {
            p.fillPath(path, Diagonal(QRectF(mark.square), body));
        }
    }
    // Comes last so that whatever it paints lies over both the face and the mark.
    DrawOver(p);
}

}  // namespace orv::ind

ORV_BEGIN_MEMBERS(orv::ind::CKnob, COrvVisualOle)
ORV_DISP_PROPERTY_EX(1, "GradientBackColor", GetGradientBackColor, SetGradientBackColor)
ORV_DISP_PROPERTY_EX(2, "SelectorForm", GetSelectorForm, SetSelectorForm)
ORV_DISP_PROPERTY_EX(3, "CursorForm", GetCursorForm, SetCursorForm)
ORV_DISP_PROPERTY_EX(4, "CursorColor", GetCursorColor, SetCursorColor)
ORV_DISP_PROPERTY_EX(5, "CursorStyle", GetCursorStyle, SetCursorStyle)
ORV_DISP_PROPERTY_EX(6, "Shade", GetShade, SetShade)
ORV_DISP_PROPERTY_EX(7, "LinearVisible", GetLinearVisible, SetLinearVisible)
ORV_DISP_PROPERTY_EX(8, "LinearStyle", GetLinearStyle, SetLinearStyle)
ORV_DISP_PROPERTY_EX(9, "LinearColor", GetLinearColor, SetLinearColor)
ORV_DISP_PROPERTY_EX(10, "ValueOnLap", GetValueOnLap, SetValueOnLap)
ORV_DISP_PROPERTY_EX(11, "CurrentValue", GetCurrentValue, SetCurrentValue)
ORV_DISP_PROPERTY_EX(12, "StepMove", GetStepMove, SetStepMove)
ORV_DISP_PROPERTY_EX(13, "ValueInStep", GetValueInStep, SetValueInStep)
ORV_END_MEMBERS()
