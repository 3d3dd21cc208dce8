/*
 * Turns stored colours, point sizes and placement choices into Qt values, and builds gradients and
 * curves out of Qt's own primitives. The functions keep no state between calls: fonts, gradients,
 * paths and brushes are returned by value, and only DrawText and RotateAbout act on the painter
 * they are given. Sizes pass through PointsToPixels on their way into a font, and text is measured
 * by TextBox before it is drawn. QuadGradient is the one that renders pixels, from a colour table
 * that blendAt fills beforehand.
 */
#include "framework/painting.h"

#include <QFontMetrics>
#include <QPainter>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::paint {

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
QColor FromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Alpha is dropped, so a translucent colour comes back opaque after a round trip through
// FromColorRef.
std::uint32_t ToColorRef(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// A point is 1/72 inch: 9 points give 12 pixels, 10 points give 13.33, rounded to 13.
int PointsToPixels(double points) { return static_cast<int>(std::lround(points * kDotsPerInch / 72.0)); }

QFont MakeFont(std::string_view family, double points, int style) {
    QFont font(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())));
    // A pixel size keeps the font independent of the device's own resolution. Qt refuses a pixel
    // size of zero or less, hence the floor of 1.
    font.setPixelSize(std::max(1, PointsToPixels(points)));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    return font;
}

namespace {
// With start 10, room 100 and size 40 the results are 10, 40 and 70. A size larger than the room
// is not held back: size 120 starts at 0 when centred and at -10 when far.
int placed(Place p, int start, int room, int size) {
    switch (p) {
    case Place::Near: return start;
    case Place::Centre: return start + (room - size) / 2;
    case Place::Far: return start + room - size;
    }
    return start;
}
}  // namespace

// The width is the text's advance and the height comes from the font alone, so texts in one font
// line up whatever letters they hold. The box may reach outside rect when the text is larger.
QRect TextBox(const QFont& font, const QRect& rect, const QString& text, Place horizontal, Place vertical) {
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(text);
    const int h = m.height();
    return {placed(horizontal, rect.left(), rect.width(), w), placed(vertical, rect.top(), rect.height(), h), w, h};
}

void DrawText(QPainter& painter, const QRect& rect, const QString& text, Place horizontal, Place vertical) {
    // The painter's current font is what gets measured, so it must be set before the call. The box
    // is already placed, which is why the text is then simply aligned to its left and top.
    const QRect box = TextBox(painter.font(), rect, text, horizontal, vertical);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

QLinearGradient ThreeStopBlend(QPointF from, QPointF to, const QColor& edge, const QColor& middle, double focus,
                               double scale) {
    focus = std::clamp(focus, 0.0, 1.0);
    scale = std::clamp(scale, 0.0, 1.0);
    // Moves each channel part of the way: from 0 towards 200 at scale 0.5 gives 100.
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * scale)); };
    const QColor peak(mix(edge.red(), middle.red()), mix(edge.green(), middle.green()),
                      mix(edge.blue(), middle.blue()), mix(edge.alpha(), middle.alpha()));
    QLinearGradient g(from, to);
    // Setting a stop at a position already taken replaces the earlier one. With focus at 0 or 1
    // the peak shares its position with an end stop, so that end is given the peak colour too and
    // the order of the calls does not matter.
    g.setColorAt(0.0, focus > 0.0 ? edge : peak);
    g.setColorAt(focus, peak);
    g.setColorAt(1.0, focus < 1.0 ? edge : peak);
    return g;
}

QRadialGradient PathGradient(const QRectF& ellipse, QPointF centre, const QColor& centreColour,
                             const QColor& surround, double focus) {
    const QPointF mid = ellipse.center();
    const double rx = ellipse.width() / 2, ry = ellipse.height() / 2;
    const double radius = std::max(rx, ry);  // the layers' ellipses are circles
    // Keep the focal point inside the ellipse, a little off its rim.
    if (rx > 0 && ry > 0) {
        const QPointF d = centre - mid;
        // The offset measured in radii: 1 is the rim. In a circle of radius 10 an offset of 20
        // gives 2, and the next line scales it by 0.49 to 9.8.
        const double reach = std::hypot(d.x() / rx, d.y() / ry);
        if (reach > 0.98) centre = mid + d * (0.98 / reach);
    } else {
        centre = mid;
    }
    // The lower limit of 0.5 keeps an empty ellipse from giving a gradient of zero radius.
    QRadialGradient g(mid, std::max(radius, 0.5), centre);
    g.setColorAt(0, centreColour);
    // A second stop of the same colour holds the centre colour flat up to focus. At 0 or 1 it
    // would coincide with an end stop, so none is added.
    if (focus > 0 && focus < 1) g.setColorAt(focus, centreColour);
    g.setColorAt(1, surround);
    return g;
}

void RotateAbout(QPainter& painter, QPointF about, double degrees) {
    // The painter applies the latest transform first: the point moves to the origin, the world
    // turns, and the point moves back. The change stays on the painter until the caller restores
    // it.
    painter.translate(about);
    painter.rotate(degrees);
    painter.translate(-about);
}

QPainterPath CardinalCurve(std::span<const QPointF> p, double tension, bool closed) {
    QPainterPath path;
    const std::size_t n = p.size();
    if (n == 0) return path;
    path.moveTo(p[0]);
    if (n == 1) return path;
    // Supplies neighbours beyond the ends: a closed curve wraps round, so -1 is the last point,
    // while an open one repeats its end point.
    auto at = [&](std::ptrdiff_t i) -> QPointF {
        const auto count = static_cast<std::ptrdiff_t>(n);
        if (closed) return p[static_cast<std::size_t>(((i % count) + count) % count)];
        return p[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, count - 1))];
    };
    // Control points lie along the line between a point's two neighbours. For x values 0, 6, 12 in
    // an open curve at tension 0.5, k is 1/6 and the first segment gets controls at 1 and 4.
    const double k = tension / 3;
    const std::ptrdiff_t segments = static_cast<std::ptrdiff_t>(closed ? n : n - 1);
    for (std::ptrdiff_t i = 0; i < segments; ++i) {
        const QPointF c1 = at(i) + k * (at(i + 1) - at(i - 1));
        const QPointF c2 = at(i + 1) - k * (at(i + 2) - at(i));
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed) path.closeSubpath();
    return path;
}

namespace {

// The colour of the stops at t (0 to 1), straight alpha.
QColor blendAt(std::span<const BlendStop> stops, double t) {
    // Stops must come in ascending position. Outside their range the nearest end's colour holds,
    // and no stops at all give an invalid colour.
    if (stops.empty()) return {};
    if (t <= stops.front().position) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const BlendStop& a = stops[i - 1];
        const BlendStop& b = stops[i];
        if (t > b.position) continue;
        const double span = b.position - a.position;
        // Stops at 0 and 0.5 with red 0 and 200 give 100 at t 0.25. Two stops at one position make
        // a sharp change: the first colour applies up to it, the second beyond.
        const double k = span > 0 ? (t - a.position) / span : 1.0;
        auto mix = [k](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * k)); };
        return QColor(mix(a.colour.red(), b.colour.red()), mix(a.colour.green(), b.colour.green()),
                      mix(a.colour.blue(), b.colour.blue()), mix(a.colour.alpha(), b.colour.alpha()));
    }
    return stops.back().colour;
}

}  // namespace

QBrush QuadGradient(const std::array<QPointF, 4>& corners, std::span<const BlendStop> stops) {
    const QColor rim = blendAt(stops, 0.0);
    QPointF centre(0, 0);
    for (const QPointF& p : corners) centre += p / 4.0;
    // Each edge as its outward normal and its distance from the centre along it.
    struct Edge {
        double nx, ny, reach;
    };
    std::array<Edge, 4> edges{};
    double turn = 0;  // the winding, so that the normals point outward either way round
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF a = corners[i], b = corners[(i + 1) % 4];
        turn += a.x() * b.y() - b.x() * a.y();
    }
    // Turn is twice the signed area. Written as a negated comparison, the test also catches
    // corners that are not numbers.
    if (!(std::fabs(turn) > 1e-9)) return QBrush(rim);
    const double sign = turn > 0 ? 1.0 : -1.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF a = corners[i], b = corners[(i + 1) % 4];
        // The normal is left at the edge's length, because dividing by reach, which carries the
        // same factor, cancels it.
        const double nx = sign * (b.y() - a.y()), ny = sign * (a.x() - b.x());
        const double reach = nx * (a.x() - centre.x()) + ny * (a.y() - centre.y());
        // The centre must lie strictly inside every edge. Two equal corners, or an outline whose
        // mean falls outside an edge, end here with the plain rim colour, which also keeps the
        // division below from meeting zero.
        if (!(reach > 1e-9)) return QBrush(rim);
        edges[i] = {nx, ny, reach};
    }
    double left = corners[0].x(), top = corners[0].y(), right = left, bottom = top;
    for (const QPointF& p : corners) {
        left = std::min(left, p.x()), right = std::max(right, p.x());
        top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
    const int x0 = static_cast<int>(std::floor(left)), y0 = static_cast<int>(std::floor(top));
    // The image covers whole pixels, at least 1 and at most 16384 each way.
    const int w = std::clamp(static_cast<int>(std::ceil(right)) - x0, 1, 1 << 14);
    const int h = std::clamp(static_cast<int>(std::ceil(bottom)) - y0, 1, 1 << 14);

    constexpr int kSteps = 256;
    std::array<QRgb, kSteps + 1> table{};
    // Blending once per table entry spares a search through the stops for each pixel. Entries are
    // premultiplied to match the image's format.
    for (int i = 0; i <= kSteps; ++i) table[std::size_t(i)] = qPremultiply(blendAt(stops, double(i) / kSteps).rgba());

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double py = y0 + y + 0.5 - centre.y();
        for (int x = 0; x < w; ++x) {
            const double px = x0 + x + 0.5 - centre.x();
            double s = 0;  // which scaled copy of the outline the point lies on: 0 centre, 1 rim
            // The edge reached soonest decides. In a square of half side 10 the offset (5, 2)
            // gives s 0.5, so t is 0.5 and table entry 128 is used.
            for (const Edge& e : edges) s = std::max(s, (e.nx * px + e.ny * py) / e.reach);
            const double t = 1.0 - std::min(s, 1.0);
            line[x] = table[std::size_t(std::lround(t * kSteps))];
        }
    }
    QBrush brush(image);
    // A texture brush starts at the painter's origin, so it has to be moved to the outline's
    // corner.
    brush.setTransform(QTransform::fromTranslate(x0, y0));
    return brush;
}

}  // namespace orv::paint
