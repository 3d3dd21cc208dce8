/*
 * Builds a rounded rectangle as one path and paints it. The shape code is turned into four corner
 * flags, and the path then visits the corners clockwise, with an arc or a plain point at each.
 * Drawing uses the same path for outline and fill.
 */
#include "components/widgets/common/shapes.h"

#include <QPainter>

namespace orv::controls {

QPainterPath RoundedRectPath(int shape, double x, double y, double w, double h, double r) {
    QPainterPath path;
    if (shape < 0 || shape > 4) return path;
    const bool leftTop = shape == kAllCorners || shape == kLeftCorners || shape == kTopCorners;
    const bool rightTop = shape == kAllCorners || shape == kTopCorners || shape == kRightCorners;
    const bool bottomRight = shape == kAllCorners || shape == kBottomCorners || shape == kRightCorners;
    const bool bottomLeft = shape == kAllCorners || shape == kBottomCorners || shape == kLeftCorners;
    const double d = 2 * r;
    // Starts past the top-left arc, if there is one. arcTo draws a line to its own start, so the
    // straight sides need no calls of their own; a negative sweep runs clockwise.
    path.moveTo(x + (leftTop ? r : 0), y);
    if (rightTop)
        path.arcTo(x + w - d, y, d, d, 90, -90);
    else
        path.lineTo(x + w, y);
    if (bottomRight)
        path.arcTo(x + w - d, y + h - d, d, d, 0, -90);
    else
        path.lineTo(x + w, y + h);
    if (bottomLeft)
        path.arcTo(x, y + h - d, d, d, 270, -90);
    else
        path.lineTo(x, y + h);
    if (leftTop)
        path.arcTo(x, y, d, d, 180, -90);
    else
        path.lineTo(x, y);
    path.closeSubpath();
    return path;
}

void DrawRoundedRect(int shape, QPainter& painter, const QPen* pen, const QBrush* brush, double x, double y,
                     double width, double height, double r) {
    const QPainterPath path = RoundedRectPath(shape, x, y, width, height, r);
    if (pen) painter.strokePath(path, *pen);
    // Filling second covers the inner half of the outline.
    if (brush) painter.fillPath(path, *brush);
}

}  // namespace orv::controls
