#pragma once
// The glossy face of the text push buttons: shell, face and gloss as rounded
// rectangles, and the caption centred on the button.

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;

namespace orv::controls {

struct GlossyFace {
    QRectF shell;                        // outlined with shellPen when given, filled with shellFill when given
    std::optional<QColor> shellPen, shellFill;
    QRectF gradient;                     // the face gradient runs from white at its top to faceColour at its bottom
    QColor faceColour;
    QRectF face;                         // filled with the gradient
    std::optional<QColor> faceOutline;   // a 1-pixel outline in this colour
    bool outlineWithGradient = false;    // or in the gradient itself
    QRectF gloss;
    int glossAlpha = 100;
};
void DrawGlossyFace(QPainter& p, const GlossyFace& face);

// The caption in (2, 2, width - 4, height - 4), centred both ways.
void DrawCaption(QPainter& p, int width, int height, const std::string& text, int points, const std::string& style,
                 bool enabled);

}  // namespace orv::controls
