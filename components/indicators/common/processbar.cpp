/*
 * Draws a value as a horizontal or vertical bar in one of five styles and moves it smoothly to
 * each new value. A value arriving on the pin or set as a property becomes percent_, and Show then
 * either repaints at once or starts a timed run towards target_. CatchUp advances length_ through
 * the steps that are due, both on timer messages and before painting. OnDraw settles the final
 * length and passes it to the drawing method for the style, which paints the track, the fill and,
 * last, the percentage.
 */
#include "components/indicators/common/processbar.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "components/widgets/common/shapes.h"
#include "framework/painting.h"

namespace orv::ind {

using orv::controls::DrawRoundedRect;
using orv::controls::kAllCorners;
using orv::controls::kLeftCorners;
using orv::controls::kTopCorners;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// Inset in pixels between the control's edge and the track, also used as spacing inside the fills.
constexpr int kMargin = 2;
// The order must match the values of BarStyle, because GetStyle and SetStyle convert between index
// and style. Solid has to stay last, since a vertical bar offers only the first four.
constexpr const char* kStyleNames[] = {"Косые линии", "Раздробленный", "Выпуклый", "Виста", "Объемный"};
const QColor kGreyDark(0x80, 0x80, 0x80), kGreyLight(0xC0, 0xC0, 0xC0);
// Black at alpha 0x96, that is 150 of 255, so what lies beneath still shows.
const QColor kFramePen = QColor::fromRgba(0x96000000);
// A length no screen shows, where a bar past its track stops being drawn.
constexpr double kFarLength = 1e5;

QColor Opaque(std::int32_t ref) { return orv::paint::FromColorRef(static_cast<std::uint32_t>(ref)); }

// A gradient over the rectangle along the given direction (degrees,
// clockwise from the x axis), from `edge` at both ends to `scale` of the
// way to `middle` at `focus`; its ends touch the rectangle's far corners.
QLinearGradient AngledBlend(const QRectF& r, double degrees, const QColor& edge, const QColor& middle, double focus,
                            double scale) {
    // Each corner is projected on the direction, and the smallest and largest results become the
    // ends of the gradient. For a 20 by 40 rectangle at the origin and 150 degrees the direction
    // is about (-0.87, 0.5), so the ends lie at -17.3 and 20.
    const double a = degrees * M_PI / 180.0;
    const QPointF d(std::cos(a), std::sin(a));
    double lo = 1e300, hi = -1e300;
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        const double t = c.x() * d.x() + c.y() * d.y();
        lo = std::min(lo, t), hi = std::max(hi, t);
    }
    return orv::paint::ThreeStopBlend(d * lo, d * hi, edge, middle, focus, scale);
}

// A gradient at an angle repeated every tile (wrap tile): a picture of one tile.
QBrush TiledBlend(const QRectF& tile, double degrees, const QColor& edge, const QColor& middle, double focus,
                  double scale) {
    // At least one pixel each way, because an image of zero size cannot be painted on.
    const int w = std::max(1, static_cast<int>(tile.width())), h = std::max(1, static_cast<int>(tile.height()));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the brush takes the image.
        QPainter p(&image);
        p.fillRect(QRectF(0, 0, w, h), AngledBlend(QRectF(0, 0, w, h), degrees, edge, middle, focus, scale));
    }
    QBrush brush(image);
    // A texture brush repeats from the origin; the shift makes the tiles start at the given
    // rectangle instead.
    brush.setTransform(QTransform::fromTranslate(tile.x(), tile.y()));
    return brush;
}

// A gradient along one axis of the rectangle: top to bottom, or left to right.
QBrush AxisBlend(const QRectF& r, bool downward, const QColor& edge, const QColor& middle, double focus,
                 double scale) {
    const QPointF from = r.topLeft();
    const QPointF to = downward ? r.bottomLeft() : r.topRight();
    return QBrush(orv::paint::ThreeStopBlend(from, to, edge, middle, focus, scale));
}

// Runs from a to b by `at` and then stays at b, because the last three stops have the same colour.
// With 0.25 the last three quarters are plain b.
std::array<orv::paint::BlendStop, 4> Preset(const QColor& a, const QColor& b, double at) {
    return {{{0.0, a}, {at, b}, {at, b}, {1.0, b}}};
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CProcessBar, CIndicator)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CProcessBar::OnTimerMessage)
ORV_END_MESSAGE_MAP()

int CProcessBar::OnCreateBlock() {
    CIndicator::OnCreateBlock();
    SetModifiedFlag();
    return 0;
}

void CProcessBar::OnSize(std::uint32_t type, int cx, int cy) {
    CIndicator::OnSize(type, cx, cy);
    if (OnOperatorPage()) {
        // length_ still belongs to the old size; the flag makes the next paint work it out again
        // from percent_.
        resized_ = true;
        Redraw();
    }
}

void CProcessBar::OnClose(std::uint32_t saveOption) {
    // The run dies with the control: no tick reaches a closed window.
    run_.Stop();
    CIndicator::OnClose(saveOption);
}

void CProcessBar::SetmaxValue(float v) {
    // A full scale below 1 (or none) would make the share meaningless.
    full_ = v >= 1.0f ? v : 1.0f;
    // percent_ is derived from both value_ and full_, so a change to either must recompute it: 50
    // of 200 gives 25.
    percent_ = value_ * 100.0f / full_;
    Changed();
}

// Unlike OnValue this also works on a disabled bar, records the limited value and marks the
// control modified. Only the upper end is limited; a negative or NaN value passes through and is
// caught by the least length in OnDraw.
void CProcessBar::SetcurrValue(float v) {
    value_ = v > full_ ? full_ : v;
    Record(kBarValue, value_);
    percent_ = value_ * 100.0f / full_;
    Show();
    SetModifiedFlag();
}

std::string CProcessBar::GetStyle() {
    const int s = static_cast<int>(style_);
    // Convex is the answer for whatever is left over, including Solid on a vertical bar, which
    // does not offer it.
    if (s == 0 || s == 1 || s == 3 || (s == 4 && !vertical_)) return kStyleNames[s];
    return kStyleNames[2];
}

void CProcessBar::SetStyle(const std::string& text) {
    if (text != styleText_) {
        styleText_ = text;
        const int offered = vertical_ ? 4 : 5;
        // A text that matches none of the offered names is remembered in styleText_, but style_
        // keeps its previous value.
        for (int i = 0; i < offered; ++i)
            if (text == kStyleNames[i]) style_ = static_cast<BarStyle>(i);
        Redraw();
    }
    SetModifiedFlag();
}

void CProcessBar::OnValue(float v, const orv::kit::Arrival& a) {
    // Bad and uncertain values are dropped here and do not switch the bar inactive, since
    // TakeValue is not used.
    if (a.valueType != orv::proto::VALUE_FLOAT || !enabled_) return;
    // Records the value as it arrived, before it is limited to full_.
    Record(kBarValue, v, a.text());
    value_ = v > full_ ? full_ : v;
    percent_ = value_ * 100.0f / full_;
    Show();
}

// The length that stands for 100 percent. A control of 300 by 40 gives 296, but 279 in the Solid
// style, where half the height is kept for the slanted end face.
double CProcessBar::FullLength() const {
    const QSize size = PictureSize();
    if (vertical_) return size.height() - kMargin - 2;
    if (style_ == BarStyle::Solid) return size.width() - size.height() / 2 - 1;
    return size.width() - kMargin - 2;
}

void CProcessBar::Show() {
    // Without animation only a repaint is needed, because OnDraw then takes the length straight
    // from percent_.
    if (!animate_) {
        run_.Stop();
        Redraw();
        return;
    }
    CatchUp();  // the new run starts from the length reached by now
    // With a full length of 296, 25 percent gives a target of 74 pixels.
    target_ = FullLength() * percent_ / 100.0;
    run_.Start(handle());
}

LRESULT CProcessBar::OnTimerMessage(WPARAM id, LPARAM lParam) {
    // Other timers of the control are passed on to the base handling.
    if (id != StepTimer::kId) return OnTimer(id, lParam);
    // A step moves the bar by a fraction of a pixel near the end of a run:
    // the picture is made again once it moved by half a pixel, or at the end.
    // (Every picture of a control recomposes its page, 200 times a second
    // otherwise.)
    if (CatchUp() && (!run_.Running() || !(std::abs(length_ - drawnLength_) < 0.5))) Redraw();
    return 0;
}

// Works through every step that is due, so a late timer or an early paint reaches the same length.
// Returns whether any step was taken.
bool CProcessBar::CatchUp() {
    bool moved = false;
    while (const int t = run_.NextDue()) {
        moved = true;
        // The factor grows by 0.005 a step and stops at 1: after one second the bar stands at its target.
        const double k = std::min(t / 1000.0, 1.0);
        // Each step covers the share k of the distance still left, not of the whole run: from 0
        // towards 100 the first steps give 0.5 and then about 1.5.
        const float p = static_cast<float>(length_ + (target_ - length_) * k);
        length_ = p;
        // The run ends at one second, or earlier once the float result equals the target or is no
        // longer finite. length_ is then set to the exact target, which removes the rounding.
        if (t >= 1000 || p == static_cast<float>(target_) || !std::isfinite(p)) {
            length_ = target_;
            run_.Stop();
        }
    }
    return moved;
}

// ---- painting ------------------------------------------------------------------------------

void CProcessBar::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    p.setRenderHint(QPainter::Antialiasing);
    // Takes in steps that came due since the last timer message, so the picture shows the current
    // length.
    CatchUp();
    if (!animate_ || resized_) {
        resized_ = false;
        length_ = FullLength() * percent_ / 100.0;
    }
    const double least = style_ == BarStyle::Slanted ? 20 : 10;
    // The raised length is stored, not just drawn, so the next run also starts from at least this
    // length. The negated test is what lets NaN in.
    if (!(length_ >= least)) length_ = least;  // also a length of no number
    drawnLength_ = length_;
    // Only the drawn length is capped; length_ keeps its value for the run and the percentage.
    const double f = std::min(length_, kFarLength);
    if (vertical_)
        DrawVertical(p, f);
    else if (style_ == BarStyle::Solid)
        DrawSolid(p, f);
    else
        DrawHorizontal(p, f);
    if (percentVisible_) DrawPercent(p);
}

void CProcessBar::DrawTrack(QPainter& p) {
    const QSize size = PictureSize();
    const double X = 0, Y = 0, W = size.width(), H = size.height(), m = kMargin;
    // Corner radius: half the height in whole pixels, at most 10, so a height of 15 gives 7.
    const double k = std::trunc(std::min(H * 0.5, 10.0));
    const QColor trackA = enabled_ ? Opaque(trackUp_) : kGreyDark, trackB = enabled_ ? Opaque(trackDown_) : kGreyLight;
    const QPen framePen(kFramePen, 1);
    const bool slanted = style_ == BarStyle::Slanted;
    if (frame_) {
        // The slanted style gets a dark plate with a second outline one pixel further in; the
        // others get one light plate that fills the control. Both are painted before the track,
        // which covers their middle.
        if (slanted) {
            const QBrush shade(kFramePen);
            DrawRoundedRect(kAllCorners, p, &framePen, &shade, X + 1, Y + 1, W - 2 * m, H - 2 * m, k);
            DrawRoundedRect(kAllCorners, p, &framePen, nullptr, X + m, Y + m, W - 2 * m, H - 2 * m, k);
        } else {
            const QBrush light(kGreyLight);
            DrawRoundedRect(kAllCorners, p, &framePen, &light, X, Y, W - 1, H - 1, 6);
        }
    }
    // The track's gradient runs across the bar: down the horizontal one, along the vertical one.
    const QBrush track = AxisBlend(QRectF(X, Y, W, H), !vertical_, trackA, trackB, 0.9, 0.8);
    DrawRoundedRect(kAllCorners, p, nullptr, &track, X + m, Y + m, W - 2 * m, H - 2 * m, slanted ? k : 6);
}

void CProcessBar::DrawHorizontal(QPainter& p, double f) {
    const QSize size = PictureSize();
    const double X = 0, Y = 0, W = size.width(), H = size.height(), m = kMargin;
    const double k = std::trunc(std::min(H * 0.5, 10.0));
    const QColor fillA = enabled_ ? Opaque(fillUp_) : kGreyDark, fillB = enabled_ ? Opaque(fillDown_) : kGreyLight;
    DrawTrack(p);

    switch (style_) {
    case BarStyle::Slanted: {
        // The tile is 20 pixels wide and repeats along the bar, which turns one angled gradient
        // into a row of slanted stripes.
        const QBrush fill = TiledBlend(QRectF(X, Y, 20, H), 150, fillA, fillB, 0.5, 0.6);
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m, Y + m, f, H - 2 * m, k);
        break;
    }
    case BarStyle::Segmented: {
        const QBrush fill = AxisBlend(QRectF(X, Y, 20, H), true, fillA, fillB, 0.3, 0.9);
        double x = std::trunc(X + m + 4);
        // Segments are 4 pixels wide, every 6 pixels. With f = 42 they start at 6, 12, 18, 24 and
        // 30; x stops at 36 and the remaining piece is 2 pixels wide.
        for (; x < f - 4 - m; x += 6) DrawRoundedRect(kAllCorners, p, nullptr, &fill, x, Y + m + 2, 4, H - 4 * m, 1);
        const double rest = (f - m) - x - 2;
        // Both tests are needed: x can already lie past the end of the bar, and the gap of 2 can
        // use up what is left.
        if (f - m > x && rest > 0)
            DrawRoundedRect(kAllCorners, p, nullptr, &fill, x, Y + m + 2, rest, H - 4 * m,
                            std::trunc(std::min(rest * 0.25, 10.0)));
        break;
    }
    case BarStyle::Convex: {
        const QBrush fill = AxisBlend(QRectF(X, Y, 20, H), true, fillA, fillB, 0.3, 0.9);
        // Inset by 2 more pixels than the other fills, with the radius tied to the length so that
        // a short bar keeps its shape: f = 10 gives 3.
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m + 2, Y + m + 2, f - m - 2, H - 2 * m - 4,
                        std::trunc(std::min(f / 3, 6.0)));
        break;
    }
    case BarStyle::Glass:
    case BarStyle::Solid: {
        const auto stops = Preset(fillA, fillB, 0.25);
        // The corners are those of the whole track, not of the fill, so the colours stay in place
        // while the bar moves.
        const QBrush fill = orv::paint::QuadGradient(
            {QPointF(int(X + m), int(Y + m)), QPointF(int(X + m), int(Y + H - m)),
             QPointF(int(X + W - m), int(Y + H - m)), QPointF(int(X + W - m), int(Y + m))},
            stops);
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m, Y + m, f, H - 2 * m, 6);
        // White at alpha 100 over the top third, laid on after the fill as a highlight.
        const QBrush glass(QColor::fromRgba(0x64FFFFFF));
        DrawRoundedRect(kTopCorners, p, nullptr, &glass, X + m, Y + m, f, (H - 2 * m) / 3, 6);
        break;
    }
    }
}

void CProcessBar::DrawVertical(QPainter& p, double f) {
    const QSize size = PictureSize();
    // The column grows upwards, so the fills below are placed by subtracting the length from
    // bottom.
    const double X = 0, Y = 0, W = size.width(), H = size.height(), m = kMargin, bottom = H;
    const double k = std::trunc(std::min(H * 0.5, 10.0));
    const QColor fillA = enabled_ ? Opaque(fillUp_) : kGreyDark, fillB = enabled_ ? Opaque(fillDown_) : kGreyLight;
    DrawTrack(p);

    switch (style_) {
    case BarStyle::Slanted: {
        const QBrush fill = TiledBlend(QRectF(X, Y, 20, 20), 65, fillA, fillB, 0.5, 0.6);
        // The top moves with f while the lower edge stays 2 pixels above the control's bottom: at
        // height 200 and f = 196 the fill runs from 2 to 198.
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m, bottom - f - 2, W - 2 * m, f - m + 2, k);
        break;
    }
    case BarStyle::Segmented: {
        const QBrush fill = AxisBlend(QRectF(X, Y, W, H), false, fillA, fillB, 0.3, 0.9);
        // Segments of 4 px every 6 px up the column, then a shorter piece to the bar's top.
        double o = m + 4;
        // o is the distance from the bottom, so the lower edge of each segment is at bottom - o
        // and its top 4 pixels higher.
        for (; o < f - 4 - m; o += 6)
            DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m + 2, bottom - o - 4, W - 4 * m, 4, 1);
        const double rest = (f - m) - o - 2;
        if (f - m > o && rest > 0)
            DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m + 2, bottom - o - rest, W - 4 * m, rest,
                            std::trunc(std::min(rest * 0.25, 10.0)));
        break;
    }
    case BarStyle::Convex: {
        const QBrush fill = AxisBlend(QRectF(X, Y, W, H), false, fillA, fillB, 0.3, 0.9);
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m + 2, bottom - f, W - 2 * m - 4, f - m - 2,
                        std::trunc(std::min(f / 3, 6.0)));
        break;
    }
    case BarStyle::Glass:
    case BarStyle::Solid: {
        const auto stops = Preset(fillA, fillB, 0.25);
        const QBrush fill = orv::paint::QuadGradient(
            {QPointF(int(X + m), int(Y + m)), QPointF(int(X + m), int(Y + H - m)),
             QPointF(int(X + W - m), int(Y + H - m)), QPointF(int(X + W - m), int(Y + m))},
            stops);
        DrawRoundedRect(kAllCorners, p, nullptr, &fill, X + m, bottom - f - 2, W - 2 * m, f - m + 2, 6);
        const QBrush glass(QColor::fromRgba(0x64FFFFFF));
        // The highlight lies along the left third, because the column's shading runs across its
        // width.
        DrawRoundedRect(kLeftCorners, p, nullptr, &glass, X + m, bottom - f - 2, (W - 2 * m) / 3, f - m + 2, 6);
        break;
    }
    }
}

void CProcessBar::DrawSolid(QPainter& p, double f) {
    // A bar seen from above and in front: a front face, a top face and an end face,
    // each a four-point gradient over the whole face of the track it belongs to.
    const QSize size = PictureSize();
    const double X = 0, Y = 0, W = size.width(), H = size.height();
    // Half the height serves as the height of the front face and as the sideways shift of the top
    // and end faces.
    const double hh = H * 0.5;
    auto pt = [](double x, double y) { return QPointF(std::trunc(x), std::trunc(y)); };
    const QColor fillA = enabled_ ? Opaque(fillUp_) : kGreyDark, fillB = enabled_ ? Opaque(fillDown_) : kGreyLight;
    const auto stops = Preset(fillA, fillB, 0.4);

    // At 300 by 40 the front track ends at x = 279, which is the full length FullLength gives for
    // this style, so a full bar meets its edge.
    const std::array<QPointF, 4> frontTrack = {pt(X, Y + H - 1), pt(W - hh - 1, Y + H - 1), pt(W - hh - 1, Y + hh),
                                               pt(X, Y + hh)};
    const std::array<QPointF, 4> topTrack = {pt(X - 1, Y + hh + 1), pt(X + hh - 1, Y + 1), pt(X + W - 1, Y + 1),
                                             pt(X + W - hh - 1, Y + hh + 1)};
    // This face moves with the bar and has no fixed track of its own, so its gradient is spread
    // over the face itself.
    const std::array<QPointF, 4> end = {pt(X + f, Y + H - 1), pt(X + hh + f, Y + hh), pt(X + hh + f, Y + 1),
                                        pt(X + f, Y + hh)};
    const std::array<QPointF, 4> top = {pt(X - 1, Y + hh + 1), pt(X + hh - 1, Y + 1), pt(X + hh + f - 1, Y + 1),
                                        pt(X + f - 1, Y + hh + 1)};
    auto polygon = [](const std::array<QPointF, 4>& q) {
        QPainterPath path;
        path.addPolygon(QPolygonF({q[0], q[1], q[2], q[3]}));
        path.closeSubpath();
        return path;
    };

    const QRectF front = QRectF(pt(X, Y + hh), pt(X + f, Y + H - 1));
    p.fillRect(front, orv::paint::QuadGradient(frontTrack, stops));
    const QBrush topFill = orv::paint::QuadGradient(topTrack, stops);
    // The one-pixel stroke in the face's own brush widens it slightly and covers the antialiased
    // edge where two faces meet.
    p.strokePath(polygon(top), QPen(topFill, 1));
    p.fillPath(polygon(top), topFill);
    const QBrush endFill = orv::paint::QuadGradient(end, stops);
    p.strokePath(polygon(end), QPen(endFill, 1));
    p.fillPath(polygon(end), endFill);

    // Drawn after the fills so that the lines stay visible; the polyline closes the right end of
    // the empty track.
    if (frame_) {
        const QPen framePen(kFramePen, 1);
        p.strokePath(polygon(end), framePen);
        p.strokePath(polygon(frontTrack), framePen);
        p.strokePath(polygon(topTrack), framePen);
        p.setPen(framePen);
        const QPointF closing[] = {pt(X + W - hh, Y + H - 1), pt(X + W - 1, Y + hh), pt(X + W - 1, Y + 1)};
        p.drawPolyline(closing, 3);
    }
}

void CProcessBar::DrawPercent(QPainter& p) {
    const QSize size = PictureSize();
    const double least = style_ == BarStyle::Slanted ? 20 : 10;
    // While the bar sits at its least length it shows the share itself;
    // otherwise the number follows the bar as it runs.
    const double full = FullLength();
    // A bar raised to its least length would overstate the value: 10 of 296 pixels would read 3.4
    // percent even at 1 percent. The test on full also avoids dividing by zero.
    const double shown = length_ <= least || full <= 0 ? percent_ : length_ * 100.0 / full;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.1f %%", shown);
    const QString text = QString::fromLatin1(buffer);
    const QFont font = orv::paint::MakeFont("Arial", 12);
    const QFontMetrics metrics(font);
    const double w = metrics.horizontalAdvance(text), h = metrics.height();
    const double W = size.width(), H = size.height();
    QColor box = orv::paint::FromColorRef(m_backColor);
    box.setAlpha(100);
    const QBrush boxBrush(box);
    if (vertical_)
        DrawRoundedRect(kAllCorners, p, nullptr, &boxBrush, W / 2 - h / 2 - 1, H / 2 - w / 2 - 1, h + 2, w + 2, 5);
    else
        DrawRoundedRect(kAllCorners, p, nullptr, &boxBrush, W / 2 - w / 2 - 1, H / 2 - h / 2 - 1, w + 2, h + 2, 5);
    // The rotation, font and pen are undone by the restore below.
    p.save();
    p.setFont(font);
    p.setPen(QColor::fromRgba(0xFF3C3C3C));
    if (vertical_) {
        // Written downward, as vertical text reads.
        orv::paint::RotateAbout(p, QPointF(W / 2, H / 2), 90);
        // Given in turned coordinates, so the sides are swapped around the same centre. For 60 by
        // 200 it is 198 wide and 58 high, and after the turn it fills the control less one pixel
        // on each side.
        const QRectF turned(W / 2 - (H - 2) / 2, H / 2 - (W - 2) / 2, H - 2, W - 2);
        p.drawText(turned, Qt::AlignCenter, text);
    } else {
        p.drawText(QRectF(1, 1, W - 2, H - 2), Qt::AlignCenter, text);
    }
    p.restore();
}

}  // namespace orv::ind

// Pin arrivals enter through OnValue, while writes to currValue go through SetcurrValue, and the
// two differ in what they accept and record.
ORV_BEGIN_MEMBERS(orv::ind::CProcessBar, CIndicator)
ORV_ON(kBarValue, OnValue)
ORV_DISP_PROPERTY_EX(1, "maxValue", GetmaxValue, SetmaxValue)
ORV_DISP_PROPERTY_EX(2, "currValue", GetcurrValue, SetcurrValue)
ORV_DISP_PROPERTY_EX(3, "fillColorUp", GetfillColorUp, SetfillColorUp)
ORV_DISP_PROPERTY_EX(4, "fillColorDown", GetfillColorDown, SetfillColorDown)
ORV_DISP_PROPERTY_EX(5, "backColorUp", GetbackColorUp, SetbackColorUp)
ORV_DISP_PROPERTY_EX(6, "backColorDown", GetbackColorDown, SetbackColorDown)
ORV_DISP_PROPERTY_EX(7, "FrameVisible", GetFrameVisible, SetFrameVisible)
ORV_DISP_PROPERTY_EX(8, "ProcentVisible", GetProcentVisible, SetProcentVisible)
ORV_DISP_PROPERTY_EX(9, "Style", GetStyle, SetStyle)
ORV_DISP_PROPERTY_EX(10, "AnimationEnable", GetAnimationEnable, SetAnimationEnable)
ORV_DISP_PROPERTY_EX(11, "Enable", GetEnable, SetEnable)
ORV_END_MEMBERS()
