/*
 * Paints a round needle gauge as a stack of cached images: ring, dial, needle with hub, and glare.
 * Gauge::Resize derives the geometry of the whole stack from one rectangle, and Gauge::Draw
 * renders the layers that lost their images and lays them down from back to front. The dial has to
 * render before the needle is placed, because Dial::Render calls Compute, and ValueToAngle reads
 * the ordered range and the scale that Compute leaves behind. Positions are mostly whole pixels,
 * so integer divisions are part of the geometry.
 */
#include "components/indicators/OrvGauge/gauge.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/painting.h"

namespace orv::gauge {

namespace {

// Slightly below pi / 180: 180 degrees come out as 3.1399 instead of 3.1416.
constexpr double kLabelRadians = 0.017444;  // degrees to radians as the labels and hub place them
constexpr double kZoneRadians = 0.01744;
// Compute widens the label step until the count is no higher than this.
constexpr int kMaxLabels = 100;
// Ends the little tick loop in Dial::Render even when the step is so small that adding it to a
// float angle changes nothing.
constexpr int kMaxLittleTicks = 10000;

// Takes 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor from a QRgb would
// ignore.
QColor Argb(unsigned argb) { return QColor::fromRgba(argb); }

// Labels are rounded to whole numbers. The inputs come from the float range, so 39 digits and a
// sign are the most the buffer has to hold.
QString Label(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return QString::fromLatin1(buffer);
}

// An arc as the drawing layer takes it: start and sweep clockwise from 3 o'clock.
void Arc(QPainter& p, const QRectF& r, double start, double sweep) {
    // QPainter counts sixteenths of a degree counter-clockwise, hence the factor and the minus:
    // start 140 and sweep 260 become -2240 and -4160.
    p.drawArc(r, static_cast<int>(std::lround(-start * 16)), static_cast<int>(std::lround(-sweep * 16)));
}

// The round cap reaches half the width past each end of an arc.
QPen RoundPen(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap); }

// The layers' font: "Agency FB" where it is installed, else "Arial".
QFont LabelFont(int points, int style) {
    // The font list is searched once, at the first call, so a font installed later is not noticed
    // until the next start.
    static const bool agency = QFontDatabase::families().contains(QStringLiteral("Agency FB"));
    return orv::paint::MakeFont(agency ? "Agency FB" : "Arial", points, style);
}

}  // namespace

// A side of 0 is raised to 1, because an empty QImage is null: no painter could open it and the
// layer would stay stale. The fill is needed since a new QImage holds undefined pixels.
QImage Layer::NewImage() const {
    QImage img(std::max(1, side), std::max(1, side), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- the ring ------------------------------------------------------------------------------

Ring::Ring() {
    // The circle is 2 pixels smaller than the image, which leaves room for the outline at the
    // right and bottom. The inner disc is centred in it: (201 - 193) / 2 = 4. These numbers hold
    // until the first Resize that changes them.
    size = 201;
    side = 203;
    colour1 = Argb(0xFF003366);
    colour2 = Argb(0xFFB9B9B9);
}

// Paints from the outside in, so each smaller disc covers the middle of the one before and leaves
// only a rim of it visible.
void Ring::Render() {
    ++renders;
    image = NewImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(0, 0, size, size);
    if (style == 1) {
        p.setPen(Qt::NoPen);
        // The point lies near the upper left, at (0, 20) for a size of 201. The inner disc below
        // takes one near the lower right, so the two discs are shaded in opposite directions.
        p.setBrush(orv::paint::PathGradient(outer, QPointF(0, std::trunc(size * 0.1)), inner, colour2, 0.1));
        p.drawEllipse(outer);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour2, 1));
        p.drawEllipse(outer);
        // Stops at 0, since QColor rejects negative components; 185 becomes 160.
        auto darker = [](int v) { return std::max(0, v - 25); };
        const QColor dark(darker(colour2.red()), darker(colour2.green()), darker(colour2.blue()), colour2.alpha());
        // Leaves a 5 pixel rim inside the inner circle: offset 4 and diameter 193 give a disc at 9
        // with diameter 183.
        const QRectF disc(innerOffset + 5, innerOffset + 5, innerDiameter - 10, innerDiameter - 10);
        p.setPen(Qt::NoPen);
        p.setBrush(orv::paint::PathGradient(disc, QPointF(std::trunc(size / 1.3), size), inner, dark, 0.1));
        p.drawEllipse(disc);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour2);
        p.drawEllipse(outer);
        p.setBrush(inner);
        p.drawEllipse(QRectF(innerOffset, innerOffset, innerDiameter, innerDiameter));
    }
    // The border comes last so that neither disc covers it.
    if (flag) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour1, 2));
        p.drawEllipse(outer);
    }
}

// ---- the dial ------------------------------------------------------------------------------

Dial::Dial() {
    // Centres the dial in the default ring: (201 - 173) / 2 = 14.
    x = y = 14;
    size = 173;
    side = 203;
    colour1 = Argb(0xFF787878);
    colour2 = Argb(0xFFA5A5A5);
    flag = true;
}

// Swaps the stored fields themselves, so the settings read back in ascending order after a render.
// The scale may start before valueFrom and end after valueTo, because labels sit on multiples of
// the step.
void Dial::Compute() {
    if (angleFrom > angleTo) std::swap(angleFrom, angleTo);
    if (valueTo < valueFrom) std::swap(valueFrom, valueTo);
    const double from = valueFrom, to = valueTo;
    // A range that is empty, not positive or not finite gets a scale of one step of 1.
    if (!std::isfinite(from) || !std::isfinite(to) || to <= 0 || from == to) {
        // Two labels keep the divisions by count - 1 valid. A range of 5 to 5 gets the labels 5
        // and 6.
        scale = {std::isfinite(from) ? std::trunc(from) : 0.0, 1.0, 2};
        return;
    }
    // The upper end alone sets the first step; adding 0.99 makes the truncation act nearly as
    // rounding up. For 0 to 260 the logarithm is 2.41, the sum 3.40, and the step 1000 / 10 = 100.
    // Only 2 such steps fit, so it is quartered to 25.
    const float lg = std::log10(static_cast<float>(to));
    double step = std::pow(10.0, std::trunc(lg + 0.99f)) / 10;
    const double k = std::trunc((to - from) / step);
    if (k == 4 || k == 3) step /= 2;
    else if (k == 2) step *= 0.25;
    else if (k == 1) step /= 5;
    else if (k == 0) step /= 10;
    for (;;) {
        // The first label is a multiple of the step: 30 with a step of 25 starts at 25. If the
        // upper end is not a multiple, one more label covers it: 0 to 260 by 25 gives 11 labels up
        // to 250 and a twelfth at 275.
        const double start = std::trunc(from / step) * step;
        double count = std::trunc((to - start) / step) + 1;
        if (std::trunc(to / step) * step != to) count += 1;
        // A range far wider than its end asks for more labels than a dial holds: widen the step.
        if (count > kMaxLabels) {
            // Each pass cuts the count about tenfold, so the loop ends. From -1000000 to 1 the
            // step grows from 0.1 to 100000, which leaves 12 labels.
            step *= 10;
            continue;
        }
        scale = {start, step, std::max(2, static_cast<int>(count))};
        return;
    }
}

float Dial::ValueToAngle(float v) const {
    // Has to come before the clamps: comparisons with NaN are false, so it would pass through
    // both.
    if (std::isnan(v)) return static_cast<float>(angleFrom);
    if (v > valueTo) v = valueTo;
    if (v < valueFrom) v = valueFrom;
    const float span = static_cast<float>((scale.count - 1) * scale.step);
    const float a = static_cast<float>(angleFrom) +
                    (v - static_cast<float>(scale.start)) * (static_cast<float>(angleTo) - static_cast<float>(angleFrom)) / span;
    return std::isfinite(a) ? a : static_cast<float>(angleFrom);
}

// Paints in numbered steps, each over the one before. The label band measured in step 4 decides
// how far in the ticks, marks and underline of the later steps lie.
void Dial::Render() {
    ++renders;
    image = NewImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = LabelFont(std::clamp(fontSize, 1, 500), fontStyle);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const int mid = size / 2;
    const QPointF centre(mid, mid);
    const QRectF outer(0, 0, size, size);
    const QColor white = Argb(0xFFFAFAFA);

    // 1-2. The face and its outline.
    p.setPen(Qt::NoPen);
    if (volumetric == 1) {
        p.setBrush(orv::paint::PathGradient(outer, QPointF(std::trunc(size / 1.3), size), white, colour2, 0.1));
    } else {
        QLinearGradient g(0, 0, 0, size);
        g.setColorAt(0, colour2);
        g.setColorAt(1, white);
        p.setBrush(g);
    }
    p.drawEllipse(outer);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour1, 1));
    p.drawEllipse(outer);

    // 3. The scale.
    Compute();
    // Read only after Compute, which guarantees at least 2 labels and a span that is not negative.
    const int N = scale.count;
    const double span = static_cast<double>(angleTo) - angleFrom;
    // A setting of 0 or less would otherwise divide by zero or turn the tick step negative.
    const int perBig = std::max(1, divisions);

    // 4. The label band.
    double W = 0, H = 0;
    int pad = 0;
    labelsShown_ = false;
    if (labelsVisible) {
        // fmax skips a NaN, which log10 gives for a negative end, and prefers a finite value to
        // the minus infinity of 0. The band is measured on one sample text: an upper end of 260
        // gives the power 2 and the sample 10 - 1 = 9.
        float lg = std::fmax(std::log10(valueFrom), std::log10(valueTo));
        if (!std::isfinite(lg)) lg = 1;
        const double pw = std::clamp(std::trunc(lg), -6.0f, 30.0f);
        const QRectF box = metrics.boundingRect(Label(std::pow(10.0, pw - 1) - 1));
        W = box.width();
        H = box.height();
        // Labels are dropped when the longest tick and the sample take more than a quarter of the
        // dial. For a size of 173 the limit is 43, so with ticks of 10 the sample may be up to 29
        // wide.
        if (std::max(bigLength, littleLength) + W + 4 <= size / 4) {
            pad = 8;
            labelsShown_ = true;
        } else {
            W = 0;
        }
    }
    const int Wi = static_cast<int>(W), Hi = static_cast<int>(H) / 3;

    // 5. The zone band.
    if (zoneKind == kGradientBand || zoneKind == kSharpBand || zoneKind == kRedBand) {
        // Offset and diameter keep the band centred for every size: 0.2 * size + 4 plus half of
        // 0.6 * size - 8 is size / 2.
        const double a = size * 0.2 + 4, d = size * 0.6 - 8;
        // Arc counts from 3 o'clock and the dial from 9 o'clock, hence the half turn.
        const double start = angleFrom + 180;
        const int groove = std::max(1, zoneWidth - 2);
        const QPen grey = RoundPen(Argb(0xFF787878), groove), light = RoundPen(white, groove);
        // Four thin arcs, shifted by a few pixels, form a grey and light groove. The band goes
        // over them, so mainly their edges remain as a bevel.
        p.setPen(grey);
        Arc(p, QRectF(a - 3, a - 3, d + 4, d + 4), start, span);
        p.setPen(light);
        Arc(p, QRectF(a, a, d + 2, d + 2), start, span);
        p.setPen(grey);
        Arc(p, QRectF(a, a, d - 2, d - 2), start, span);
        p.setPen(light);
        Arc(p, QRectF(a + 1, a + 1, d, d), start, span);
        const QRectF band(a, a, d, d);
        QPen pen = RoundPen(colour2, std::max(1, zoneWidth));
        if (zoneKind == kGradientBand) {
            if (span < 180) {
                p.setPen(pen);
                Arc(p, band, start, span);
            } else {
                // The band's colour at an angle: the surround colours placed every
                // sixth of the span from a twelfth before its start, blended with
                // the centre tone as far as the band lies towards them.
                static const unsigned surround[] = {0xFF0000FF, 0xFF00FFFF, 0xFF00FF00,
                                                    0xFFFFFF00, 0xFFFFA500, 0xFFFF0000};
                // With -40 to 220 the colours sit 43.3 degrees apart from -61.7 on. The band
                // therefore begins halfway between the first two and keeps the last one from 155
                // degrees on.
                const double first = angleFrom - span / 12, every = span / 6;
                // For a size of 173 this is 47.9 / 129 = 0.37, so 37 percent of the surround
                // colour is mixed with 63 percent of the tone.
                const double reach = (d / 2) / (1.5 * mid);
                auto colourAt = [&](double t) {
                    const double f = std::clamp((t - first) / every, 0.0, 5.0);
                    // Stopping at 4 keeps i + 1 inside the table; at f = 5 the weight is 1 and
                    // gives the last colour.
                    const int i = std::min(4, static_cast<int>(f));
                    const double w = f - i;
                    const QColor c0 = Argb(surround[i]), c1 = Argb(surround[i + 1]);
                    auto mix = [&](int s0, int s1, int tone) {
                        const double s = s0 + (s1 - s0) * w;
                        return static_cast<int>(std::lround(tone + (s - tone) * reach));
                    };
                    return QColor(mix(c0.red(), c1.red(), zoneTone.red()), mix(c0.green(), c1.green(), zoneTone.green()),
                                  mix(c0.blue(), c1.blue(), zoneTone.blue()));
                };
                // One piece for every 2 degrees, 130 for a span of 260, with a limit for very wide
                // spans.
                const int pieces = static_cast<int>(std::clamp(span / 2, 1.0, 360.0));
                for (int i = 0; i < pieces; ++i) {
                    const double t = angleFrom + span * (i + 0.5) / pieces;
                    pen.setColor(colourAt(t));
                    // Only the two ends are rounded; round caps in between would spill over the
                    // neighbouring colours.
                    pen.setCapStyle(i == 0 || i == pieces - 1 ? Qt::RoundCap : Qt::FlatCap);
                    p.setPen(pen);
                    // The extra 0.3 degrees overlap the next piece, so no seam shows between them.
                    Arc(p, band, start + span * i / pieces, span / pieces + 0.3);
                }
            }
        } else if (zoneKind == kSharpBand) {
            // Painted from the longest arc to the shortest, each covering the start of the last.
            // With 78 red and 65 yellow on a span of 260, yellow covers the first 182 degrees and
            // green the first 117. The green size is not read here.
            pen.setColor(Argb(0xE6FF0000));
            p.setPen(pen);
            Arc(p, band, start, span);
            pen.setCapStyle(Qt::FlatCap);
            pen.setColor(Argb(0xE6FFFF00));
            p.setPen(pen);
            Arc(p, band, start, span - red);
            pen.setColor(Argb(0xE600FF00));
            p.setPen(pen);
            Arc(p, band, start, span - red - yellow);
        } else {
            p.setPen(pen);
            Arc(p, band, start, span);
            pen.setCapStyle(Qt::FlatCap);
            pen.setColor(Argb(0xE6FF0000));
            p.setPen(pen);
            Arc(p, band, start + span - red, red);
        }
    }

    // 6. Ticks, labels and range marks.
    auto zoneColour = [&](double t, const QColor& own) {
        // Tested from the top of the dial down, so the first match wins. By default red begins at
        // 142 degrees, yellow at 77 and green at -40; a tick below all zones keeps its own colour.
        if (zoneKind == kOnTicks) {
            if (t >= angleTo - red) return QColor(255, 0, 0);
            if (t >= angleTo - red - yellow) return QColor(255, 255, 0);
            if (t >= angleTo - red - yellow - green) return QColor(0, 255, 0);
        } else if (zoneKind == kRedOnTicks && t >= angleTo - red) {
            return QColor(255, 0, 0);
        }
        return own;
    };
    // Draws a line left of the centre, where angle 0 points, and turns it into place; x1 and x2
    // are thus distances from the rim. The restore keeps rotations from adding up from tick to
    // tick.
    auto line = [&](double t, double x1, double x2, const QPen& pen) {
        p.save();
        orv::paint::RotateAbout(p, centre, t);
        p.setPen(pen);
        p.drawLine(QPointF(x1, mid), QPointF(x2, mid));
        p.restore();
    };
    const int inset = placement == 1 ? Wi + Hi + 2 + pad : 2;
    const double bigFrom = inset, bigTo = bigLength + inset;
    // With labels outside, little ticks end at the same inner radius as big ones; with labels
    // inside, both kinds begin 2 pixels from the rim.
    const double littleFrom = placement == 1 ? (bigLength - littleLength) + inset : 2;
    const double littleTo = placement == 1 ? bigTo : littleLength + 2;
    const float littleStep = static_cast<float>(span) / (N - 1) / perBig;
    // The step is 0 when both angles are equal; a single tick then replaces the loop, which could
    // not advance.
    if (littleStep > 0) {
        int drawn = 0;
        for (float t = static_cast<float>(angleFrom); t <= angleTo && drawn < kMaxLittleTicks; t += littleStep, ++drawn)
            line(t, littleFrom, littleTo, QPen(zoneColour(t, littleColour), std::max(1, littleWidth)));
    } else {
        line(angleFrom, littleFrom, littleTo, QPen(zoneColour(angleFrom, littleColour), std::max(1, littleWidth)));
    }
    const float bigStep = static_cast<float>(span) / (N - 1);
    float t = static_cast<float>(angleFrom);
    // Counted by index, so rounding in the summed angle cannot lose the last label. Big ticks go
    // over the little ones at the same angle.
    for (int i = 0; i < N; ++i, t += bigStep) {
        line(t, bigFrom, bigTo, QPen(zoneColour(t, bigColour), std::max(1, bigWidth)));
        if (!labelsShown_) continue;
        // Around the top, labels stand side by side, so when they are wide for the dial every
        // second one is left out there.
        if (mid / W <= 5 && t >= 50 && t <= 110 && i % 2 == 1) continue;
        const int r = placement == 0 ? mid - Wi / 2 - bigLength - pad - 2 : mid - Hi - Wi / 2 - 2;
        // At 0 degrees the label lies r to the left of the centre, at 90 degrees r above it.
        const QPointF at(mid - std::cos(t * kLabelRadians) * r, mid - std::sin(t * kLabelRadians) * r);
        p.setPen(labelColour);
        const QString text = Label(scale.start + i * scale.step);
        const QRectF box = metrics.boundingRect(text);
        p.drawText(QRectF(at.x() - box.width() / 2 - 2, at.y() - box.height() / 2, box.width() + 4, box.height()),
                   Qt::AlignCenter, text);
    }
    const double markFrom = placement == 0 ? 0 : Wi + Hi + pad;
    const double markTo = placement == 0 ? bigLength + 6 : bigLength + Wi + Hi + 6 + pad;
    // The limits keep the conversion to an integer in range. A step below 1 truncates to 0, which
    // must be tested before the remainder is taken. A start of 30 with a step of 25 leaves 5 and
    // gets its own mark; a start of 0 already has a tick.
    const long long whole = static_cast<long long>(std::clamp<double>(scale.step, -1e18, 1e18));
    const long long from = static_cast<long long>(std::clamp<double>(valueFrom, -1e18, 1e18));
    if (valueFrom != valueTo && (whole == 0 || from % whole != 0))
        line(ValueToAngle(valueFrom), markFrom, markTo, QPen(markColour, 1));
    line(ValueToAngle(valueTo), markFrom, markTo, QPen(markColour, 1));

    // 7. The underline.
    if (underlineVisible) {
        QPen pen = RoundPen(underlineColour, std::max(1, underlineWidth));
        p.setPen(pen);
        // With labels inside, the line follows the rim, moved in by half its width to stay within
        // the circle. Otherwise it runs along the inner ends of the ticks.
        if (placement == 0) {
            const double w = pen.widthF() / 2;
            Arc(p, QRectF(1 + w, 1 + w, size - 2 - 2 * w, size - 2 - 2 * w), angleFrom + 180, span);
        } else {
            const int a = Hi + Wi + bigLength + 2 + pad;
            Arc(p, QRectF(a + 1, a + 1, size - 2 * a - 3, size - 2 * a - 3), angleFrom + 180, span);
        }
    }

    // 8. The caption.
    const QString caption = QStringLiteral("x %1").arg(multiplier);
    const QRectF box = metrics.boundingRect(caption);
    // The caption is left out when it is wider than the room below the centre, 69 pixels for a
    // size of 173.
    if (box.width() < size / 2.5) {
        p.setPen(labelColour);
        p.drawText(QRectF(mid - box.width() / 2, mid + size / 6, box.width(), box.height()), Qt::AlignCenter, caption);
    }
}

// ---- the needle ----------------------------------------------------------------------------

Needle::Needle() {
    x = y = 14;
    size = 173;
    side = 203;
    colour1 = Argb(0xFF003366);
    colour2 = Argb(0xFFB4B4B4);
}

// An unchanged angle keeps both images, so a repeated value costs no rendering.
void Needle::SetAngle(float a) {
    if (a == angle) return;
    angle = a;
    Drop();
}

// Builds the needle pointing left, as at angle 0, and lets the painter turn it about the pivot.
// Gauge::Draw must set angle and pivot first. Body and hub get separate images because their
// stacking order depends on the style.
void Needle::Render() {
    ++renders;
    const int mid = size / 2, L = length, T = tip;
    // The half-width at the base: a hub of 34 and a divisor of 6 give 5.
    const int hb = hub / std::max(1, divisor);
    const QColor white = Argb(0xFFFAFAFA);
    std::vector<QPointF> pts;
    switch (style) {
    case 1: {
        // This style reaches past the centre by two thirds of the hub, 22 pixels for a hub of 34.
        const int tail = static_cast<int>(hub / 1.5);
        pts = {{double(mid + tail), double(mid + hb)}, {double(mid - L), double(mid + T)},
               {double(mid - L), double(mid - T)}, {double(mid + tail), double(mid - hb)}};
        break;
    }
    case 2:
    case 5: {
        // The body keeps its full width for five sixths of the length, 61 of 74 pixels, and tapers
        // from there.
        const int body = static_cast<int>(L / 1.2);
        pts = {{double(mid), double(mid + hb)},        {double(mid - body), double(mid + hb)},
               {double(mid - L), double(mid + T)},     {double(mid - L), double(mid - T)},
               {double(mid - body), double(mid - hb)}, {double(mid), double(mid - hb)}};
        break;
    }
    default:
        pts = {{double(mid), double(mid + hb)}, {double(mid - L), double(mid + T)},
               {double(mid - L), double(mid - T)}, {double(mid), double(mid - hb)}};
    }
    const double tension = style == 1 ? 0.15 : 0.05;
    QPainterPath outline = orv::paint::CardinalCurve(pts, tension, true);
    outline.setFillRule(Qt::WindingFill);

    QBrush fill(colour);
    QPen pen(colour2, 1);
    auto tiled = [&](QPointF a, QPointF b) {
        QLinearGradient g(a, b);
        g.setColorAt(0, colour);
        g.setColorAt(1, white);
        g.setSpread(QGradient::RepeatSpread);
        return g;
    };
    switch (style) {
    case 1: {
        // Runs from 5 pixels before the tip to a hub's width past the centre, so it covers the
        // tail as well. The peak lies 80 percent of the way to white: green 0 becomes 200.
        QLinearGradient g(mid - L - 5, 0, mid - L - 5 + hub + 5 + L, 0);
        const QColor peak(colour.red() + int((white.red() - colour.red()) * 0.8),
                          colour.green() + int((white.green() - colour.green()) * 0.8),
                          colour.blue() + int((white.blue() - colour.blue()) * 0.8));
        g.setColorAt(0, colour);
        g.setColorAt(0.74, peak);
        g.setColorAt(1, colour);
        g.setSpread(QGradient::RepeatSpread);
        fill = QBrush(g);
        pen.setWidthF(2);
        break;
    }
    // The gradient is defined just below the needle and one half-width tall; its repeats fill the
    // needle with two bands.
    case 3: fill = QBrush(tiled({0, double(mid + hb)}, {0, double(mid + 2 * hb)})); break;
    case 4:
    case 5: fill = QBrush(tiled({double(mid - L - 5), 0}, {double(mid), 0})); break;
    case 6: {
        fill = QBrush(Argb(0x1E7DF9FF));
        QColor c = colour;
        c.setAlpha(200);
        pen = QPen(c, 1.5);
        break;
    }
    default: break;
    }
    body_ = NewImage();
    {
        QPainter p(&body_);
        p.setRenderHint(QPainter::Antialiasing);
        orv::paint::RotateAbout(p, pivot, angle);
        p.fillPath(outline, fill);
        p.strokePath(outline, pen);
    }

    hubImage_ = NewImage();
    QPainter p(&hubImage_);
    p.setRenderHint(QPainter::Antialiasing);
    orv::paint::RotateAbout(p, pivot, angle);
    const int h = hub, o = mid - h / 2;
    p.setPen(flag ? QPen(colour1, 1) : QPen(Qt::NoPen));
    p.setBrush(colour2);
    p.drawEllipse(QRectF(o, o, h, h));
    // The painter is turned clockwise by the angle and the spot counter-clockwise by the same
    // angle, so the highlight stays at the upper left of the screen wherever the needle points.
    const double f = angle * kLabelRadians + 2.35;
    const QRectF ring(o + 3, o + 3, h - 6, h - 6);
    const QPointF spot(std::trunc(mid + std::cos(f) * h / 2), std::trunc(mid - std::sin(f) * h / 2));
    p.setPen(QPen(colour, 1));
    p.setBrush(orv::paint::PathGradient(ring, spot, Argb(0xFFF0F0F0), colour, 0.1));
    p.drawEllipse(ring);
    const QRectF cap(o + 7, o + 7, h - 14, h - 14);
    const double rc = (h - 6) / 2.0;
    const QPointF capSpot(mid + std::cos(f) * rc, mid - std::sin(f) * rc);
    p.setPen(QPen(colour2, 1));
    p.setBrush(orv::paint::PathGradient(cap, capSpot, Argb(0xFFF0F0F0), colour2, 0.1));
    p.drawEllipse(cap);
}

// ---- the gauge -----------------------------------------------------------------------------

Gauge::Gauge() {
    // Reads the application's palette, so the application object should exist first. Rebuilding
    // the colour from its parts drops any alpha.
    const QColor button = QGuiApplication::palette().color(QPalette::Button);
    face = QColor(button.red(), button.green(), button.blue());
}

// For 260 by 260 the ring is 258, the inner disc 247 at offset 5, the dial 227 at 15 and the hub
// 45. The limit m - 7 keeps the rim at 5 pixels or more in total when the ring is smaller than
// 110.
void Gauge::Resize(const QRect& r) {
    if (r == layout_) return;
    layout_ = r;
    const int m = std::min(r.width(), r.height());
    const int D = m - 2;
    const int inner = std::min(D - D / 22, m - 7);
    const int off = (D - inner) / 2;
    const int dS = inner - 20;
    const int dP = off + (inner - dS) / 2;
    ring.Set(ring.size, D);
    ring.side = D + 2;
    ring.Set(ring.innerDiameter, inner);
    ring.Set(ring.innerOffset, off);
    dial.x = dial.y = dP;
    dial.Set(dial.size, dS);
    dial.side = dS + 2;
    needle.size = dS;
    needle.side = dS + 2;
    needle.hub = dS / 5;
    needle.Drop();
    needle.x = needle.y = dP;
    // The glare is built from the ring, dial and hub sizes, and a resize is what drops it. Code
    // that changes one of these elsewhere must drop it too.
    glare_ = QImage();
}

void Gauge::Draw(QPainter& p) {
    const int W = layout_.width(), H = layout_.height();
    // Also covers a gauge that was never laid out, whose rectangle is empty.
    if (W < 3 || H < 3) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor back = background && background->alpha() != 0 ? *background : face;
    p.fillRect(QRect(0, 0, W, H), back);
    const int D = std::min(W, H) - 2;
    for (Layer* layer : {static_cast<Layer*>(&ring), static_cast<Layer*>(&dial)}) {
        if (layer->Stale()) layer->Render();
        p.drawImage(QPoint(layer->x, layer->y), layer->Image());
    }
    // The needle turns about the ring's centre; its images are rendered turned.
    const QPointF about(D / 2, D / 2);
    // Valid only after the loop above, where a stale dial recomputes its scale.
    const float a = dial.ValueToAngle(value);
    // The pivot is compared as well, since a new layout can move it while the angle stays the
    // same.
    if (a != needle.angle || needle.Stale() || needle.pivot != about - QPointF(needle.x, needle.y)) {
        needle.SetAngle(a);
        needle.pivot = about - QPointF(needle.x, needle.y);
        needle.Render();
    }
    const QPoint at(needle.x, needle.y);
    // Style 1 passes over its hub with its tail; the other styles start at the centre, and the hub
    // hides their base.
    if (needle.style == 1) {
        p.drawImage(at, needle.Hub());
        p.drawImage(at, needle.Body());
    } else {
        p.drawImage(at, needle.Body());
        p.drawImage(at, needle.Hub());
    }
    // The glare leans 20 degrees to the left in the volumetric style.
    const double turn = dial.volumetric == 1 ? -20 : 0;
    if (glare_.isNull() || turn != glareTurn_) BuildGlare(D, turn);
    p.drawImage(QPoint(0, 0), glare_);
    p.restore();
}

// Fills a curved shape in the upper half of the dial. The rotation is set before the clip, so clip
// and shape lean together.
void Gauge::BuildGlare(int D, double turn) {
    ++glareBuilds;
    glareTurn_ = turn;
    glare_ = QImage(std::max(1, D), std::max(1, D), QImage::Format_ARGB32_Premultiplied);
    glare_.fill(Qt::transparent);
    QPainter p(&glare_);
    p.setRenderHint(QPainter::Antialiasing);
    orv::paint::RotateAbout(p, QPointF(D / 2, D / 2), turn);
    const int mid = D / 2, h = needle.hub, dS = dial.size, dP = dial.x, rd = dS / 2;
    QPainterPath pie;
    pie.moveTo(dP + dS / 2.0, dP + dS / 2.0);
    // Starts at 9 o'clock and sweeps clockwise over the top, since positive angles run
    // counter-clockwise in arcTo.
    pie.arcTo(QRectF(dP, dP, dS, dS), 180, -180);
    pie.closeSubpath();
    p.setClipPath(pie);
    const QPointF a(dP, mid - h / 3), b(dP + dS, mid - h / 4);
    // From the left over the top to the right, close to the dial's edge; the second curve returns
    // above the hub and closes the shape.
    const QPointF upper[] = {a,
                             {std::trunc(mid + std::cos(3.925) * rd), std::trunc(mid + std::sin(3.925) * rd)},
                             {double(mid), double(mid - rd)},
                             {std::trunc(mid + std::cos(5.495) * rd), std::trunc(mid + std::sin(5.495) * rd)},
                             b};
    const QPointF lower[] = {b, {double(mid), std::trunc(mid - h / 1.2)}, a};
    QPainterPath path = orv::paint::CardinalCurve(upper, 1.2, false);
    const QPainterPath back = orv::paint::CardinalCurve(lower, 0.65, false);
    path.connectPath(back);
    path.closeSubpath();
    // White fades in from clear at the top of the dial to an alpha of 100 at its bottom; the clip
    // ends halfway, at about 50.
    QLinearGradient g(0, dP, 0, dP + dS);
    g.setColorAt(0, Argb(0x00FFFFFF));
    g.setColorAt(1, Argb(0x64FFFFFF));
    g.setSpread(QGradient::RepeatSpread);
    p.fillPath(path, g);
}

}  // namespace orv::gauge
