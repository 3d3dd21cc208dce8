#include "framework/testing/render.h"

#include <QPainter>

#include <cstdlib>

#include "framework/protocol.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

namespace orv::testing {

QImage Render(COleControl& control, std::uint32_t pageColorRef) {
    orv::win::SendMessage(control.handle(), orv::proto::WM_ORV_SET_BACKCOLOR, pageColorRef, 0);
    const auto r = control.rect();
    QImage image(std::max(1, r.width()), std::max(1, r.height()), QImage::Format_ARGB32);
    const int dotsPerMeter = static_cast<int>(96 / 0.0254 + 0.5);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(QColor(int(pageColorRef & 0xFF), int((pageColorRef >> 8) & 0xFF), int((pageColorRef >> 16) & 0xFF)));
    QPainter painter(&image);
    control.paintInto(painter, {0, 0, image.width(), image.height()});
    return image;
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

namespace {
QString name(const QColor& c) { return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }
}  // namespace

::testing::AssertionResult SolidArea(const QImage& image, const QRect& area, const QColor& color) {
    const QRect inner = area.adjusted(2, 2, -2, -2).intersected(image.rect());
    if (inner.isEmpty()) return ::testing::AssertionFailure() << "the area is too small to probe";
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (!Near(image.pixelColor(x, y), color))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << name(image.pixelColor(x, y)).toStdString() << ", not "
                                                     << name(color).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PixelIs(const QImage& image, QPoint p, const QColor& color) {
    if (!image.rect().contains(p)) return ::testing::AssertionFailure() << "the point lies outside the picture";
    if (Near(image.pixelColor(p), color)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p.x() << ", " << p.y() << ") is "
                                         << name(image.pixelColor(p)).toStdString() << ", not "
                                         << name(color).toStdString();
}

int CountPixels(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Near(image.pixelColor(x, y), color) ? 1 : 0;
    return n;
}

::testing::AssertionResult InkOnlyInside(const QImage& image, const QRect& box, const QColor& ink, int around) {
    if (CountPixels(image, box, ink) == 0)
        return ::testing::AssertionFailure() << "no pixel of " << name(ink).toStdString() << " in the box";
    const QRect outer = box.adjusted(-around, -around, around, around);
    const int outside = CountPixels(image, outer, ink) - CountPixels(image, box, ink);
    if (around > 0 && outside > 0)
        return ::testing::AssertionFailure() << outside << " pixel(s) of " << name(ink).toStdString()
                                             << " lie outside the box";
    return ::testing::AssertionSuccess();
}

QPointF GreenCentre(const QImage& image) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixelColor(x, y), QColor(0, 255, 0), 8)) {
                sx += x + 0.5, sy += y + 0.5, ++n;
            }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

}  // namespace orv::testing
