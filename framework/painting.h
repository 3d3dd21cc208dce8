#pragma once
// What drawing components share: colours as components store them, sizes in
// points at the screen's 96 dpi, fonts by family and style, and text placed
// near, centred or far in a box.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QRect>
#include <QString>

#include <array>
#include <span>

#include <cstdint>
#include <string_view>

class QPainter;

namespace orv::paint {

// A stored colour (0x00BBGGRR, the high byte ignored) as an opaque colour, and back.
QColor FromColorRef(std::uint32_t colorRef);
std::uint32_t ToColorRef(const QColor& color);

// Components draw at 96 dots per inch: a size in points in pixels.
inline constexpr double kDotsPerInch = 96.0;
int PointsToPixels(double points);

// A font of the family ("Arial" is served by a metric-compatible font through
// fontconfig) at a size in points, with a style of FontStyleFromName (bits:
// 1 bold, 2 italic, 4 underline, 8 strikeout).
QFont MakeFont(std::string_view family, double points, int style = 0);

// Where a text sits along one axis of its box.
enum class Place { Near, Centre, Far };

// The box the text takes inside rect, placed as asked (one line).
QRect TextBox(const QFont& font, const QRect& rect, const QString& text, Place horizontal, Place vertical);
// Draws one line of text in rect, placed as asked, in the painter's pen.
void DrawText(QPainter& painter, const QRect& rect, const QString& text, Place horizontal, Place vertical);

// A gradient from `from` to `to` that starts and ends in `edge` and reaches
// `scale` of the way from `edge` to `middle` at `focus` (a fraction of the way
// along), in straight runs on either side: a triangular blend.
QLinearGradient ThreeStopBlend(QPointF from, QPointF to, const QColor& edge, const QColor& middle, double focus,
                               double scale);
// ---- shapes and gradients the drawing layer has and Qt lacks ------------------------

// The gradient that fills a circle from a centre point out to its rim: the
// centre colour over `focus` (0 to 1) of the way, then blending into the
// surround colour at the rim. The centre point may lie anywhere; outside the
// ellipse it is taken at the nearest place inside.
QRadialGradient PathGradient(const QRectF& ellipse, QPointF centre, const QColor& centreColour,
                             const QColor& surround, double focus = 0.0);

// Turns the painter's world by degrees (clockwise on the screen) about a point.
void RotateAbout(QPainter& painter, QPointF about, double degrees);

// A cardinal spline through the points with the tension given (0 draws
// straight lines), as cubic Béziers; closed joins the last point to the first.
QPainterPath CardinalCurve(std::span<const QPointF> points, double tension, bool closed);

// One colour of a blend, at a position from 0 to 1.
struct BlendStop {
    double position = 0;
    QColor colour;
};

// The gradient that fills a convex outline of four corners from its rim
// (position 0 of the stops) to its centre, the mean of the corners
// (position 1): every point takes the colour of the scaled copy of the
// outline it lies on. The brush holds the outline's bounding box, placed
// where the outline lies; beyond the outline it keeps the rim's colour, so
// shapes filled with it stay within that box. A flat outline gives the rim's
// colour alone.
QBrush QuadGradient(const std::array<QPointF, 4>& corners, std::span<const BlendStop> stops);

}  // namespace orv::paint
