#pragma once
// The framed panel of the number indicators and of the analog pointer
// indicator: the whole picture filled with one colour, a dark inner frame
// 2 px from the edges and a light lower and right edge; and the glow along
// the edges of the segment and level displays.

#include <QColor>
#include <QRect>

class QPainter;

namespace orv::ind {

// Draws the panel over bounds (the picture of a control, (0, 0) at its top left).
void DrawFramedPanel(QPainter& painter, const QRect& bounds, const QColor& fill);

// Where the panel's text goes: the bounds less 2 px on every side.
QRect PanelTextBox(const QRect& bounds);


// The glow along the four edges of an R by B picture: bands `band` wide,
// each a gradient from `glow` at the edge to `clear` at alpha 0 inside.
void DrawEdgeGlow(QPainter& painter, int R, int B, int band, const QColor& glow, QColor clear);

}  // namespace orv::ind
