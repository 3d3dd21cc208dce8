#pragma once
// Pictures of components for tests: a component drawn as the operator page
// shows it, on a page of a given colour, at 96 dpi; and probes that compare
// pixels with a tolerance (±3 a channel), solid areas 2 px inside their edges
// and text only by the box it is laid out in.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>

class COleControl;

namespace orv::testing {

// The control's picture at its window's size on a page of the colour
// (0x00BBGGRR, as the page sends it).
QImage Render(COleControl& control, std::uint32_t pageColorRef = 0xC0C0C0);

// The two colours differ by at most tolerance in each channel.
bool Near(const QColor& a, const QColor& b, int tolerance = 3);

// Every pixel of the area, 2 px inside its edges, has the colour.
::testing::AssertionResult SolidArea(const QImage& image, const QRect& area, const QColor& color);
// The pixel at p has the colour.
::testing::AssertionResult PixelIs(const QImage& image, QPoint p, const QColor& color);
// Some pixel inside the box has the colour (text drawn in it, say), and none
// of that colour lies outside it within `around` (the box grown by that many pixels).
::testing::AssertionResult InkOnlyInside(const QImage& image, const QRect& box, const QColor& ink, int around = 0);
// How many pixels of the area have the colour.
int CountPixels(const QImage& image, const QRect& area, const QColor& color);
// Where the pure green of a filled mark (a knob's pointer, say) lies: its
// centre of gravity; (-1, -1) when the picture has none.
QPointF GreenCentre(const QImage& image);

}  // namespace orv::testing
