#include "components/logic/ORVPIDRegulatorFromTable/profileplot.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void PaintPlotBackground(QPainter& p, int width, int height, const QColor& back) {
    p.fillRect(0, 0, width, height, back);
    p.setPen(QPen(back, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width - 1, height - 1);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, width, height), 8, 8);
    p.fillPath(panel, Qt::black);
}

void PaintPlot(QPainter& p, int width, int height, const ProfileTable& table, std::int64_t profileMs, float measured) {
    if (!table.Ready() || table.LastTime() <= 0.0f) return;
    const int m = std::min(width, height) / 5;
    const double span = width - 2 * m;
    const double last = table.LastTime();
    const auto x = [&](double s) { return m + s / last * span; };
    // All values equal: the profile is a flat line across the middle.
    const double range = static_cast<double>(table.Maximum()) - table.Minimum();
    const auto y = [&](double v) {
        if (!(range > 0.0)) return height / 2.0;
        return (height - m) - (v - table.Minimum()) * (height - 2 * m) / range;
    };

    for (const QColor& colour : {QColor(Qt::black), QColor(0, 255, 0)}) {
        p.setPen(QPen(colour, 2));
        for (int i = 1; i < table.Size(); ++i)
            p.drawLine(QPointF(x(table.Time(i - 1)), y(table.Value(i - 1))), QPointF(x(table.Time(i)), y(table.Value(i))));
    }

    const int barHeight = std::min(m / 2, 10);
    const QRectF track(m, height - barHeight - 4, span, barHeight);
    QLinearGradient grey(track.topLeft(), track.bottomLeft());
    grey.setColorAt(0, QColor(80, 80, 80));
    grey.setColorAt(1, QColor(39, 39, 39));
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    p.drawRoundedRect(track, 3, 3);

    const double progress =
        profileMs >= last * 1000.0 ? span : static_cast<double>(profileMs / 1000) / last * span;
    if (progress > 0.0) {
        // Dark red at the edges, brightest at 30 % of the height.
        QLinearGradient red(track.topLeft(), track.bottomLeft());
        const QColor dark(127, 0, 0);
        red.setColorAt(0, dark);
        red.setColorAt(0.3, QColor(static_cast<int>(127 + 0.8 * (244 - 127)), 0, 0));
        red.setColorAt(1, dark);
        p.setBrush(red);
        p.drawRoundedRect(QRectF(track.left(), track.top(), progress, track.height()), 3, 3);
    }

    if (std::isfinite(measured)) {
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(QPointF(m + progress, y(measured)), 2.0, 2.0);
    }
}
