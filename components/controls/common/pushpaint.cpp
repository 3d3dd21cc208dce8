#include "components/controls/common/pushpaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "components/widgets/common/shapes.h"
#include "framework/fontstyle.h"
#include "framework/painting.h"

namespace orv::controls {

void DrawGlossyFace(QPainter& p, const GlossyFace& f) {
    p.setRenderHint(QPainter::Antialiasing);
    {
        const QPen pen(f.shellPen.value_or(QColor()), 1);
        const QBrush brush(f.shellFill.value_or(QColor()));
        DrawRoundedRect(kAllCorners, p, f.shellPen ? &pen : nullptr, f.shellFill ? &brush : nullptr, f.shell.x(),
                        f.shell.y(), f.shell.width(), f.shell.height(), 4);
    }
    QLinearGradient g(QPointF(0, f.gradient.top()), QPointF(0, f.gradient.bottom()));
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, f.faceColour);
    const QBrush gradient(g);
    std::optional<QPen> outline;
    if (f.faceOutline) outline = QPen(*f.faceOutline, 1);
    if (f.outlineWithGradient) outline = QPen(gradient, 1);
    // Filled, then outlined, so that the outline stays whole.
    DrawRoundedRect(kAllCorners, p, nullptr, &gradient, f.face.x(), f.face.y(), f.face.width(), f.face.height(), 4);
    if (outline)
        DrawRoundedRect(kAllCorners, p, &*outline, nullptr, f.face.x(), f.face.y(), f.face.width(), f.face.height(), 4);
    const QBrush gloss(QColor(255, 255, 255, f.glossAlpha));
    DrawRoundedRect(kTopCorners, p, nullptr, &gloss, f.gloss.x(), f.gloss.y(), f.gloss.width(), f.gloss.height(), 4);
}

void DrawCaption(QPainter& p, int width, int height, const std::string& text, int points, const std::string& style,
                 bool enabled) {
    p.setFont(orv::paint::MakeFont("Arial", points, FontStyleFromName(style)));
    p.setPen(enabled ? QColor(0, 0, 0) : QColor(100, 100, 100));
    p.drawText(QRectF(2.0, 2.0, width - 4, height - 4), Qt::AlignCenter, QString::fromStdString(text));
}

}  // namespace orv::controls
