/*
 * Paints two kinds of control background straight onto the caller's painter and works out the text
 * area inside the first. The framed panel is built in layers, an opaque fill, then the dark inner
 * frame, then the light right and lower edges, so later lines lie over earlier ones. The edge glow
 * is four separate gradient bands, which overlap and blend at the corners.
 */
#include "components/widgets/common/panel.h"

#include <QLinearGradient>
#include <QPainter>

namespace orv::ind {

void DrawFramedPanel(QPainter& painter, const QRect& bounds, const QColor& fill) {
    const int L = bounds.left(), T = bounds.top();
    // R and B lie one past the last pixel, unlike QRect::right() and bottom(), so R - 1 is the
    // last column.
    const int R = L + bounds.width(), B = T + bounds.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(L - 1, T - 1, R - L + 1, B - T + 1), QColor(fill.red(), fill.green(), fill.blue()));
    // Lines of one pixel lie on pixel rows and columns, not between them.
    painter.translate(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1));
    painter.drawRect(QRectF(L + 2, T + 2, R - L - 4, B - T - 4));
    painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
    painter.drawLine(QPointF(L + 1, B - 2), QPointF(R - 2, B - 2));
    painter.drawLine(QPointF(R - 2, T + 1), QPointF(R - 2, B - 2));
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.drawLine(QPointF(L, B - 1), QPointF(R - 1, B - 1));
    painter.drawLine(QPointF(R - 1, T), QPointF(R - 1, B - 1));
    painter.restore();
}

QRect PanelTextBox(const QRect& bounds) { return bounds.adjusted(2, 2, -2, -2); }


void DrawEdgeGlow(QPainter& p, int R, int B, int band, const QColor& glow, QColor clear) {
    auto fill = [&p](QRectF r, QPointF from, QPointF to, const QColor& a, const QColor& b) {
        QLinearGradient g(from, to);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(r, g);
    };
    // The colour came by value, so the caller's keeps its alpha.
    clear.setAlpha(0);
    const double w = band;
    fill(QRectF(0, -1, R, w), {0, 0}, {0, w}, glow, clear);
    fill(QRectF(0, B - w, R, w), {0, B - w - 1}, {0, double(B)}, clear, glow);
    fill(QRectF(-1, 0, w, B), {0, 0}, {w, 0}, glow, clear);
    fill(QRectF(R - w, 0, R, B), {R - w - 1, 0}, {double(R), 0}, clear, glow);
}

}  // namespace orv::ind
