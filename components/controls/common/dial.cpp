#include "components/controls/common/dial.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "components/widgets/common/panel.h"
#include "framework/fontstyle.h"
#include "framework/painting.h"

namespace orv::controls {
namespace {

constexpr double kStart = 2.0943953;    // 120°: the scale's start, clockwise from the right
constexpr double kSweep = 5.235988;     // 300°
constexpr double kPi = 3.141593;

// What the drawing divides by: at least one division, a maximum above 0.
int Divisions(const DialLook& look) { return std::max(1, look.divisions); }
double DrawnMax(const DialLook& look) { return look.max > 0 ? look.max : 1.0; }
int Amplify(const DialLook& look) { return std::max(1, look.amplify); }

QPointF Polar(QPointF c, double r, double radians) { return {c.x() + r * std::cos(radians), c.y() + r * std::sin(radians)}; }

QString Number(double v, int digits) {
    if (digits <= 0) return QString::number(static_cast<long long>(v));
    return QString::number(v, 'f', std::min(digits, 6));
}

QColor Alpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

void TextAt(QPainter& p, const DialLabel& label) {
    const QRectF box(label.centre.x() - 500, label.centre.y() - 500, 1000, 1000);
    p.drawText(box, Qt::AlignCenter, label.text);
}

}  // namespace

DialLayout LayoutDial(const DialLook& look, QSize size) {
    const int W = size.width(), H = size.height();
    DialLayout out;
    const int cx = (W - 1) / 2, cy = (H - 1) / 2;
    out.centre = QPointF(cx, cy);
    out.scale = std::min(static_cast<int>(0.65 * W), static_cast<int>(0.65 * H));
    out.face = static_cast<int>(0.95 * std::min(W, H));
    const int n = Divisions(look);
    const double S = out.scale;
    for (int k = 0; k <= n; ++k) {
        const double value = k * DrawnMax(look) / n / Amplify(look);
        out.numbers.push_back({Number(value, look.digits), Polar(out.centre, 0.6 * S, kStart + k * kSweep / n)});
    }
    out.amplification = {QStringLiteral("x %1").arg(look.amplify), QPointF(cx, cy - out.scale / 4)};
    out.unit = {QString::fromStdString(look.unit), QPointF(cx, cy + 0.35 * S)};
    return out;
}

double NeedleDegrees(const DialLook& look, float value) { return value * 300.0 / DrawnMax(look) + 30.0 + 90.0; }

void DrawDial(QPainter& p, const DialLook& look, QSize size, float shown) {
    const int W = size.width(), H = size.height();
    const DialLayout layout = LayoutDial(look, size);
    const QPointF c = layout.centre;
    const double S = layout.scale;
    p.save();
    orv::ind::DrawFramedPanel(p, QRect(0, 0, W, H), look.page);
    p.setRenderHint(QPainter::Antialiasing);

    // The face, the scale ring and the face's edge.
    const double half = 0.475 * std::min(W, H);
    const QRectF face(static_cast<int>(c.x() - half), static_cast<int>(c.y() - half), layout.face, layout.face);
    p.setPen(Qt::NoPen);
    p.setBrush(Alpha(look.dial, 10));
    p.drawEllipse(face);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Alpha(look.dial, 150), 8, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(c.x() - S / 2, c.y() - S / 2, S, S), -120 * 16, -300 * 16);
    p.setPen(QPen(Alpha(look.dial, 180), 5));
    p.drawEllipse(face);

    // The centre dot and the hub.
    p.setPen(Qt::NoPen);
    p.setBrush(look.dial);
    p.drawEllipse(QRectF(c.x() - 2, c.y() - 2, 4, 4));
    const double hub = 2.0 * look.needleWidth;
    p.setBrush(Alpha(look.needle, 190));
    p.drawEllipse(c, hub, hub);
    p.setBrush(Qt::NoBrush);

    // The texts.
    p.setFont(orv::paint::MakeFont("Arial", look.textPoints, FontStyleFromName(look.textStyle)));
    p.setPen(Qt::black);
    TextAt(p, layout.amplification);
    TextAt(p, layout.unit);

    // The needle.
    const double radians = NeedleDegrees(look, shown) * kPi / 180.0;
    if (std::isfinite(radians)) {
        const QPointF tip = Polar(c, 0.45 * S, radians);
        p.setPen(QPen(Alpha(look.needle, 120), look.needleWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c, tip);
        if (look.arrowHead) {
            // A head twice the needle's width, its point at the tip.
            const double w = std::max(2, look.needleWidth) * 1.0;
            const QPointF back = Polar(c, 0.45 * S - 2 * w, radians);
            QPainterPath head;
            head.moveTo(tip);
            head.lineTo(Polar(back, w, radians + kPi / 2));
            head.lineTo(Polar(back, w, radians - kPi / 2));
            head.closeSubpath();
            p.fillPath(head, Alpha(look.needle, 120));
        }
    }

    // The ticks: every other one numbered.
    const int n = Divisions(look);
    for (int k = 0; k <= 2 * n; ++k) {
        const double a = kStart + k * kSweep / (2 * n);
        const QPointF outer = Polar(c, 0.52 * S, a), inner = Polar(c, 0.48 * S, a);
        if (k % 2 == 0) {
            p.setPen(QPen(QColor(50, 50, 50, 180), 5));
            p.drawLine(outer, inner);
        }
        p.setPen(QPen(QColor(240, 240, 240, 230), 2));
        p.drawLine(outer, inner);
    }

    // The numbers, and a dot at each end of the scale.
    p.setPen(Qt::black);
    for (const DialLabel& label : layout.numbers) TextAt(p, label);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    for (int k : {0, n}) {
        const QPointF at = Polar(c, 0.4 * S, kStart + k * kSweep / n);
        const int shift = (k == 0 ? 1 : -1) * look.needleWidth / 2;
        p.drawEllipse(QRectF(static_cast<int>(at.x()) + shift, static_cast<int>(at.y()), 4, 4));
    }
    p.restore();
}

void NeedleMotion::Step() {
    const float d = target - position;
    if (std::fabs(d / target) < 0.03f) {
        shown = target;
    } else {
        position += d / 2.5f;
        shown = position;
    }
}

}  // namespace orv::controls
