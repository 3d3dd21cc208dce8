/*
 * Paints a thermometer or a flask whose liquid column stands for a value, and moves that column in
 * time with the clock. A value from the pin or from a property is clamped to the scale's two ends,
 * then either shown at once or made the target of a run between two pixel levels. The run advances
 * on timer messages and again just before painting; both go through one catch-up routine, which
 * also turns the pixel reached back into the value shown. One geometry routine derives the layout
 * from the picture size and settings, and the run, the scale and both painters rely on it agreeing
 * with the shapes drawn.
 */
#include "components/indicators/common/vessel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/fontstyle.h"
#include "framework/painting.h"

namespace orv::ind {

using orv::controls::Axis;
using orv::controls::FormatScaleValue;
using orv::controls::PixelToValue;
using orv::controls::ValueToPixel;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr int kTickLength = 7;  // the scale's gap (4) and tick length are fixed
const QColor kGreyDark(128, 128, 128), kGreyLight(192, 192, 192);

QColor Opaque(std::int32_t ref, int alpha = 255) {
    QColor c = orv::paint::FromColorRef(static_cast<std::uint32_t>(ref));
    c.setAlpha(alpha);
    return c;
}

// The gradient is laid across the rectangle given, not the shape filled later, so one brush used
// for a tube and its rounded ends shades them in line.
QBrush Across(const QRectF& r, const QColor& edge, const QColor& middle, double focus, double scale) {
    return QBrush(orv::paint::ThreeStopBlend(r.topLeft(), r.topRight(), edge, middle, focus, scale));
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CVessel, CIndicator)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CVessel::OnTimerMessage)
ORV_END_MESSAGE_MAP()

CVessel::CVessel(const orv::kit::Shape& shape, QSize operatorSize, Kind kind)
    : CIndicator(shape, operatorSize), kind_(kind), liquidUp_(kind.liquidUp), liquidDown_(kind.liquidDown) {}

// The run's timer is killed before the base class closes, because the timer belongs to the
// control's window.
void CVessel::OnClose(std::uint32_t saveOption) {
    run_.Stop();
    CIndicator::OnClose(saveOption);
}

void CVessel::SetTextSize(std::int16_t v) { Store(textSize_, std::max<std::int16_t>(v, 5)); }

void CVessel::SetTextStyle(const std::string& v) {
    textStyle_ = v;
    SetModifiedFlag();
}

std::string CVessel::GetAccuracy() { return orv::controls::AccuracyText(accuracy_); }

// A text that AccuracyIndex does not know (a negative index) leaves the old accuracy in place.
void CVessel::SetAccuracy(const std::string& v) {
    if (const int i = orv::controls::AccuracyIndex(v); i >= 0) accuracy_ = i;
    Changed();
}

// The ends may stand in either order: with DigitFrom 10 and DigitTo 0, a value of 12 becomes 10.
// NaN is caught first because std::clamp would hand it back unchanged.
double CVessel::Clamp(double v) const {
    const double lo = std::min(from_, to_), hi = std::max(from_, to_);
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// The end is a reference to from_ or to_ and must be written before SetCurrentValue, whose clamp
// reads both. Putting the shown value again pulls it inside the new range: 8 becomes 5 when the
// upper end drops from 10 to 5.
void CVessel::SetEnd(float& end, float v) {
    // An end of no number would leave no range to keep values in.
    if (!std::isfinite(v)) {
        SetModifiedFlag();
        return;
    }
    const bool changed = end != v;
    end = v;
    if (changed || kind_.flask) SetCurrentValue(shown_);
    else SetModifiedFlag();
}

// A flask put this way always jumps. A thermometer jumps on the first put that differs from what
// it shows, or with animation off, and otherwise starts a run. A thermometer value equal to the
// one shown only marks the control modified.
void CVessel::SetCurrentValue(float v) {
    const float value = static_cast<float>(Clamp(v));
    if (kind_.flask) {
        run_.Stop();
        target_ = shown_ = value;
        Redraw();
    } else if (value != shown_) {
        if (!animate_ || firstPut_) {
            run_.Stop();
            target_ = shown_ = value;
            firstPut_ = false;
            Redraw();
        } else {
            target_ = value;
            Animate();
        }
    }
    SetModifiedFlag();
}

// Unlike a put of the property, an arrival can set the flask running too. A disabled vessel drops
// the value and keeps its old target.
void CVessel::OnLevel(float value) {
    if (!enabled_) return;
    const float v = static_cast<float>(Clamp(value));
    target_ = v;
    if (animate_)
        Animate();
    else
        SetCurrentValue(v);
}

// ---- geometry and the run -------------------------------------------------------------------

const QFont& CVessel::ScaleFont() {
    // The font is rebuilt only when size or style changes; the starting key of -1, -1 matches no
    // real size, so the first call builds it.
    const std::pair<int, int> key{textSize_, FontStyleFromName(textStyle_)};
    if (key != fontKey_) {
        font_ = orv::paint::MakeFont("Arial", key.first, key.second);
        fontKey_ = key;
    }
    return font_;
}

CVessel::Layout CVessel::Geometry() {
    const QSize size = PictureSize();
    Layout g;
    int tube = size.width() - 10;
    if (scaleVisible_) {
        const double wider = std::max(std::fabs(from_), std::fabs(to_));
        // The tube gets what remains after tick, gaps and the widest label: a picture 100 wide
        // with a 20-pixel label leaves 100 - 7 - 4 - 20 - 4 = 65.
        tube = size.width() - kTickLength - 4 -
               QFontMetrics(ScaleFont()).horizontalAdvance(FormatScaleValue(wider, accuracy_)) - 4;
    }
    g.tube = std::max(tube, kind_.flask ? 5 : 10);
    g.h = std::max(size.height(), kind_.flask ? 44 : g.tube);
    g.x0 = left_ ? size.width() - g.tube - 5 : 5;
    g.a = kind_.flask ? g.tube / 3 : g.tube / 6;
    // These offsets mirror the shapes in the two painters. For a thermometer with h 200 and a 10,
    // the axis runs from 34 to 155, exactly the tube rectangle drawn; change one and the column no
    // longer meets the scale.
    const int top = kind_.flask ? g.a / 2 + 2 : 14 + 2 * g.a;
    const int bottom = kind_.flask ? g.h - g.a / 2 - 4 : g.h - 4 * g.a - 5;
    g.axis = Axis{top, bottom - top, to_, from_, false, 0};
    return g;
}

float CVessel::ValueAt(const Layout& g, int level) const {
    // A vessel too small for any height has one level for every value.
    if (g.axis.length <= 0) return target_;
    return static_cast<float>(Clamp(PixelToValue(g.axis, level)));
}

void CVessel::Animate() {
    CatchUp();  // a new run starts from the level reached by now
    const Layout g = Geometry();
    const int from = run_.Running() ? level_ : ValueToPixel(g.axis, shown_);
    const int to = ValueToPixel(g.axis, target_);
    if (!kind_.flask && std::abs(from - to) <= 10) {
        run_.Stop();
        shown_ = target_;
        Redraw();
        return;
    }
    runFrom_ = from;
    runTo_ = to;
    level_ = from;
    // Start resets the step count, so the distance in pixels does not change the one-second limit.
    run_.Start(handle());
}

LRESULT CVessel::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id != StepTimer::kId) return OnTimer(id, lParam);
    // The level moves in whole pixels: a step that left it where it was
    // changes nothing on the picture.
    const int before = level_;
    // The end of a run is painted even if the pixel stayed, since the shown value then becomes the
    // exact target.
    if (CatchUp() && (!run_.Running() || level_ != before)) Redraw();
    return 0;
}

bool CVessel::CatchUp() {
    bool moved = false;
    while (const int t = run_.NextDue()) {
        moved = true;
        // Truncation makes the two directions differ. From 100 to 40 the first 5 ms give 99.7, so
        // 99, and 40 is reached at 985 ms; from 40 to 100 the first step stays at 40 and the
        // target comes only at 1000 ms.
        level_ = static_cast<int>(std::trunc(runFrom_ + (runTo_ - runFrom_) * (t / 1000.0)));
        shown_ = ValueAt(Geometry(), level_);
        if (level_ == runTo_ || t >= 1000) {
            level_ = runTo_;
            // A pixel stands for a span of values, so the target itself is taken instead of the
            // value read back from the level. Stop makes NextDue return 0, which ends the loop.
            shown_ = target_;
            run_.Stop();
        }
    }
    return moved;
}

// ---- painting --------------------------------------------------------------------------------

void CVessel::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    p.setRenderHint(QPainter::Antialiasing);
    CatchUp();
    const Layout g = Geometry();
    // At rest the level is worked out afresh from the value, so it follows a new size or range;
    // during a run the pixel counts.
    const int level = run_.Running() ? level_ : ValueToPixel(g.axis, shown_);
    if (kind_.flask)
        DrawFlask(p, g, level);
    else
        DrawThermometer(p, g, level);
}

// The line is the x position of the scale's upright; each painter passes one 4 pixels outside its
// vessel, on the side left_ selects.
void CVessel::DrawScaleAt(QPainter& p, const Layout& g, int line) {
    if (!scaleVisible_) return;
    const QPen pen(enabled_ ? QColor(0, 0, 0) : kGreyDark, 1);
    const QPen text(enabled_ ? Opaque(textColor_) : kGreyDark);
    orv::controls::UprightScaleGeometry s;
    s.axis = g.axis;
    s.line = line;
    s.left = left_;
    s.tickLength = kTickLength;
    s.baseLine = underline_;
    s.accuracy = accuracy_;
    orv::controls::DrawUprightScale(p, s, pen, pen, text, ScaleFont());
}

void CVessel::DrawThermometer(QPainter& p, const Layout& g, int level) {
    const int TW = g.tube, x0 = g.x0, a = g.a, h = g.h;
    const QRectF tube(x0 + TW / 4, 14 + 2 * a, TW / 2, h - 6 * a - 19);
    const QBrush glass = enabled_ ? Across(tube, Opaque(glassUp_), Opaque(glassDown_), 0.4, 0.6)
                                  : Across(tube, kGreyDark, kGreyLight, 0.4, 0.6);
    const QBrush liquid = enabled_ ? Across(tube, Opaque(liquidDown_), Opaque(liquidUp_), 0.7, 0.9)
                                   : Across(tube, kGreyDark, kGreyLight, 0.7, 0.9);
    const QPen bulbPen(enabled_ ? Opaque(glassUp_) : kGreyDark, 2);

    QPainterPath top;
    // The ellipse is centred about on the tube's top edge, so its upper half makes the rounded cap
    // and the tube covers the rest.
    top.addEllipse(QRectF(x0 + TW / 4, 14 + a / 2, TW / 2, 3 * a));
    p.fillPath(top, glass);

    const QRectF bulb(x0 + TW / 8, h - 5 - 4.5 * a, 0.75 * TW, 4 * a);
    QPainterPath bulbPath;
    bulbPath.addEllipse(bulb);
    p.fillPath(bulbPath, orv::paint::PathGradient(bulb, QPointF(x0 + TW / 1.5, h - 5 - 1.5 * a),
                                                  enabled_ ? Opaque(liquidUp_) : kGreyLight,
                                                  enabled_ ? Opaque(liquidDown_) : kGreyDark));
    p.strokePath(bulbPath, bulbPen);

    // The tube goes over the bulb, hiding the outline where they overlap: with h 200 and a 10 the
    // bulb starts at 150 and the tube ends at 155.
    p.fillRect(tube, glass);
    // The extra pixel carries the liquid one row past the lowest level, so even a value at
    // DigitFrom leaves a thin strip above the bulb.
    const int bottom = ValueToPixel(g.axis, from_) + 1;
    if (bottom > level) p.fillRect(QRectF(x0 + TW / 4 + 2, level, TW / 2 - 4, bottom - level), liquid);

    if (!unit_.empty()) {
        const QFont& font = ScaleFont();
        const QFontMetrics m(font);
        const QString text = QString::fromStdString(unit_);
        p.setFont(font);
        p.setPen(enabled_ ? Opaque(textColor_) : kGreyDark);
        const int x = x0 + TW / 4 - m.horizontalAdvance(text);
        const int y = 14 + 2 * a - m.height() - textSize_ / 5;
        // drawText takes the baseline, hence the ascent added to the top; the text ends at the
        // tube's left edge.
        p.drawText(QPoint(x, y + m.ascent()), text);
    }
    DrawScaleAt(p, g, left_ ? x0 + TW / 4 - 4 : x0 + 3 * TW / 4 + 4);
}

void CVessel::DrawFlask(QPainter& p, const Layout& g, int level) {
    const int TW = g.tube, x0 = g.x0, a = g.a, h = g.h;
    // Half the ellipse's height is taken off so that its middle lies on the level. At DigitTo the
    // level is a / 2 + 2, so the surface starts at 2, level with the rim.
    const int L = level - a / 2;  // the top of the liquid's surface
    const QRectF body(x0, 2 + a / 2, TW, h - 4 - a);
    const QRectF surface(x0 + 1, L, TW - 2, a);
    const QBrush glass = enabled_ ? Across(body, Opaque(glassUp_), Opaque(glassDown_), 0.4, 0.6)
                                  : Across(body, kGreyLight, kGreyDark, 0.4, 0.6);
    const QBrush liquid = enabled_ ? Across(body, Opaque(liquidDown_), Opaque(liquidUp_), 0.7, 0.9)
                                   : Across(body, kGreyDark, kGreyLight, 0.7, 0.9);
    // The surface's gradient runs at 135 degrees across its ellipse.
    const QColor surfaceA = enabled_ ? Opaque(liquidDown_) : kGreyDark;
    const QColor surfaceB = enabled_ ? Opaque(liquidUp_) : kGreyLight;
    const QBrush surfaceBrush(orv::paint::ThreeStopBlend(surface.topRight(), surface.bottomLeft(), surfaceA,
                                                         surfaceB, 0.5, 0.6));
    const QPen rimPen(enabled_ ? Opaque(glassUp_) : kGreyLight, 1);
    const QPen scalePen(enabled_ ? QColor(0, 0, 0) : kGreyDark, 1);
    auto ellipse = [](const QRectF& r) {
        QPainterPath path;
        path.addEllipse(r);
        return path;
    };

    // Painting runs from back to front: glass, bottom, column, surface, then the rim once more.
    p.fillRect(body, glass);
    const QRectF rim(x0, 2, TW, a);
    p.fillPath(ellipse(rim), glass);
    const QPainterPath bottomRim = ellipse(QRectF(x0 + 1, h - a - 2, TW - 2, a));
    p.fillPath(bottomRim, liquid);
    p.strokePath(bottomRim, scalePen);
    const int bottom = ValueToPixel(g.axis, from_);
    if (bottom > level) p.fillRect(QRectF(x0 + 1, level, TW - 2, bottom - level), liquid);
    // The surface comes after the column to cover its straight top edge, and is drawn even when
    // the column has no height.
    p.fillPath(ellipse(surface), surfaceBrush);

    const QPointF glare(std::trunc(x0 + TW / 1.25), 2 + a);
    // This second rim fill has alpha 150, so a surface risen to the top still shows through the
    // glass.
    p.fillPath(ellipse(rim), orv::paint::PathGradient(rim, glare, enabled_ ? Opaque(glassUp_, 150) : QColor(192, 192, 192, 150),
                                                      enabled_ ? Opaque(glassDown_, 150) : QColor(128, 128, 128, 150)));
    p.strokePath(ellipse(rim), rimPen);
    DrawScaleAt(p, g, left_ ? x0 - 4 : x0 + TW + 4);
}

}  // namespace orv::ind

// The pin leads to OnLevel and the CurrentValue property to SetCurrentValue, which is why the same
// number may glide in from one and jump from the other.
ORV_BEGIN_MEMBERS(orv::ind::CVessel, CIndicator)
ORV_ON(kLevel, OnLevel)
ORV_DISP_PROPERTY_EX(1, "TextSize", GetTextSize, SetTextSize)
ORV_DISP_PROPERTY_EX(2, "TextStyle", GetTextStyle, SetTextStyle)
ORV_DISP_PROPERTY_EX(3, "TextColor", GetTextColor, SetTextColor)
ORV_DISP_PROPERTY_EX(4, "CurrentValue", GetCurrentValue, SetCurrentValue)
ORV_DISP_PROPERTY_EX(5, "DigitFrom", GetDigitFrom, SetDigitFrom)
ORV_DISP_PROPERTY_EX(6, "DigitTo", GetDigitTo, SetDigitTo)
ORV_DISP_PROPERTY_EX(7, "Accuracy", GetAccuracy, SetAccuracy)
ORV_DISP_PROPERTY_EX(8, "LinearsUnderline", GetLinearsUnderline, SetLinearsUnderline)
ORV_DISP_PROPERTY_EX(9, "LinearVisible", GetLinearVisible, SetLinearVisible)
ORV_DISP_PROPERTY_EX(10, "LinearOrientation", GetLinearOrientation, SetLinearOrientation)
ORV_DISP_PROPERTY_EX(11, "BackColorUp", GetBackColorUp, SetBackColorUp)
ORV_DISP_PROPERTY_EX(12, "BackColorDown", GetBackColorDown, SetBackColorDown)
ORV_DISP_PROPERTY_EX(13, "LiquidUpColor", GetLiquidUpColor, SetLiquidUpColor)
ORV_DISP_PROPERTY_EX(14, "LiquidDownColor", GetLiquidDownColor, SetLiquidDownColor)
ORV_DISP_PROPERTY_EX(15, "Enabled", GetEnabled, SetEnabled)
ORV_END_MEMBERS()
