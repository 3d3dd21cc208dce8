#include "framework/painting.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::paint {

QColor FromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

std::uint32_t ToColorRef(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

int PointsToPixels(double points) { return static_cast<int>(std::lround(points * kDotsPerInch / 72.0)); }

QFont MakeFont(std::string_view family, double points, int style) {
    QFont font(QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size())));
    font.setPixelSize(std::max(1, PointsToPixels(points)));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    return font;
}

namespace {
int placed(Place p, int start, int room, int size) {
    switch (p) {
    case Place::Near: return start;
    case Place::Centre: return start + (room - size) / 2;
    case Place::Far: return start + room - size;
    }
    return start;
}
}  // namespace

QRect TextBox(const QFont& font, const QRect& rect, const QString& text, Place horizontal, Place vertical) {
    const QFontMetrics m(font);
    const int w = m.horizontalAdvance(text);
    const int h = m.height();
    return {placed(horizontal, rect.left(), rect.width(), w), placed(vertical, rect.top(), rect.height(), h), w, h};
}

void DrawText(QPainter& painter, const QRect& rect, const QString& text, Place horizontal, Place vertical) {
    const QRect box = TextBox(painter.font(), rect, text, horizontal, vertical);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

QLinearGradient ThreeStopBlend(QPointF from, QPointF to, const QColor& edge, const QColor& middle, double focus,
                               double scale) {
    focus = std::clamp(focus, 0.0, 1.0);
    scale = std::clamp(scale, 0.0, 1.0);
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * scale)); };
    const QColor peak(mix(edge.red(), middle.red()), mix(edge.green(), middle.green()),
                      mix(edge.blue(), middle.blue()), mix(edge.alpha(), middle.alpha()));
    QLinearGradient g(from, to);
    g.setColorAt(0.0, focus > 0.0 ? edge : peak);
    g.setColorAt(focus, peak);
    g.setColorAt(1.0, focus < 1.0 ? edge : peak);
    return g;
}

}  // namespace orv::paint
