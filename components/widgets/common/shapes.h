#pragma once
// The rounded rectangle of the sliders, the push buttons and the process bars.

#include <QPainterPath>

class QBrush;
class QPainter;
class QPen;

namespace orv::controls {

// Which corners are rounded.
enum RoundedCorners : int { kAllCorners = 0, kBottomCorners = 1, kLeftCorners = 2, kTopCorners = 3, kRightCorners = 4 };

// One closed path around the rectangle, running clockwise from the top edge;
// the corners the shape code names (0 all, 1 bottom, 2 left, 3 top, 4 right)
// are quarter arcs of radius r, the others square. Any other code gives an
// empty path.
QPainterPath RoundedRectPath(int shape, double x, double y, double width, double height, double r);
// Outlines the path with the pen, then fills it with the brush, each when given.
void DrawRoundedRect(int shape, QPainter& painter, const QPen* pen, const QBrush* brush, double x, double y,
                     double width, double height, double r);

}  // namespace orv::controls
