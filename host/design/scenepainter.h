#pragma once
// The design page's draw list drawn with QPainter: the picture of a page
// where the platform has no OpenGL, and the page on paper (print and print
// preview). It draws what the OpenGL widget draws, in the same order; items
// drawn with the depth test are drawn by rising z, as the depth buffer
// would show them.

#include <QFont>
#include <QImage>
#include <QRectF>

#include <vector>

#include "host/design/scene.h"

class QPainter;

namespace orv::design {

// The picture of a component whose record brings none: a framed grey tile
// with a dark bar, 32 x 32 RGBA, rows from the bottom up (as OpenGL reads them).
const std::vector<unsigned char>& DefaultIconPixels();
// The same tile as an image (rows from the top).
const QImage& DefaultIconImage();

// The schematic's font for QPainter: the face the texture font is made
// from, at the face size the scene measures with (32 pixels).
QFont SchematicFont();

// Draws the items of list from item `from` on, with the camera's world to
// window mapping, into painter's current coordinates (the client area).
void PaintDrawList(QPainter& painter, const DrawList& list, const Camera& camera, std::size_t from = 0);

// The page on paper: the components, group boxes and links of view drawn
// without the sheet, the selection or a link being drawn, at full detail
// (zoom 1), scaled to fit target and centred in it. False when the page
// has nothing to print (target is left blank).
bool PaintPageForPrint(QPainter& painter, const QRectF& target, CCommon& model, const PageView* view,
                       const TextMetrics& metrics);

}  // namespace orv::design
