/*
 * Converts between values and track pixels, works out steps and roundings, and draws rulers from
 * the same conversions. Both rulers walk their divisions from the first value to the last, place
 * each through ValueToPixel and thin out marks and labels when space is short, so ticks agree with
 * a cursor placed by the same Axis. The functions keep no state between calls; the painter's pen
 * and font stay changed after drawing.
 */
#include "components/widgets/common/scale.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orv::controls {

namespace {

// A pixel position truncated toward zero; what no screen holds stays far off it.
int truncated(double x) {
    // Converting NaN or an out-of-range double to int is undefined, so NaN becomes 0 here and the
    // rest is clamped before the cast.
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(x, -1e7, 1e7));
}

// The same for a position reckoned from a value: a value taken from a pixel
// (and kept as a float) lands on that pixel again, not a hair before it.
int pixelOf(double x) { return truncated(x + (x >= 0 ? 1e-3 : -1e-3)); }

// Both ends must be positive for their logarithms to exist, and must differ or the logarithm per
// pixel would be 0 and divide.
bool logUsable(const Axis& a) { return a.first > 0 && a.last > 0 && a.first != a.last && a.length > 0; }

// A line one pixel wide on the pixels it names.
void pixelLine(QPainter& p, int x1, int y1, int x2, int y2) { p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5)); }

// A label with its top-left corner at (x, y).
void label(QPainter& p, const QFontMetrics& m, int x, int y, const QString& text) {
    // drawText takes the baseline, so the ascent is added to reach it from the top.
    p.drawText(QPoint(x, y + m.ascent()), text);
}

// The divisions of a linear span that the pixels per division leave drawn.
bool divisionShown(int pixelsPerDivision, int i) {
    // With ten divisions the first and last pass every test, as 0 and 10 divide by 2, 5 and 10. At
    // 4 pixels a division, only marks 0, 5 and 10 remain.
    if (pixelsPerDivision > 10) return true;
    if (pixelsPerDivision >= 6) return i % 2 == 0;
    if (pixelsPerDivision >= 2) return i % 5 == 0;
    return i % 10 == 0;
}

// Minor ticks between two divisions d pixels apart: one every ten pixels or
// so, none when fewer than two would fit; centred when the span is wide.
template <class Tick>
void linearMinorTicks(int u, int next, Tick tick) {
    // For example, 44 pixels give n = 4 and a spacing of 11, so ticks fall 11, 22 and 33 pixels
    // after u.
    const int d = next - u;
    const int n = d / 10;
    if (n < 2) return;
    const double spacing = static_cast<double>(d) / n;
    const double start = d <= 70 ? u : u + (d - 10.0 * n) / 2.0;
    for (int k = 1; k < n; ++k) tick(truncated(start + k * spacing));
}

}  // namespace

// The result is not limited to the track: a value outside the ends lands beyond it. Descending
// axes work because both differences change sign: on 10 to 0, start 27 and length 444, the value 3
// is 0.7 of the way, pixel 337.
int ValueToPixel(const Axis& a, double v) {
    const int b = a.start + a.length;
    if (!a.logarithmic) {
        if (a.last == a.first) return (a.start + b) / 2;
        return pixelOf(a.start + (b - a.start) * (v - a.first) / (a.last - a.first));
    }
    // This must precede the logUsable test, which rejects equal ends and would put the cursor at
    // the start instead of the middle.
    if (a.first == a.last) return (a.start + b) / 2;
    // Written as !(v > 0) so that NaN is caught too.
    if (!logUsable(a) || !(v > 0)) return a.start;
    const double perPixel = (std::log(a.last) - std::log(a.first)) / a.length;
    return pixelOf(a.start + (std::log(v) - std::log(a.first)) / perPixel);
}

double PixelToValue(const Axis& a, int edge) {
    // The edge plus half the cursor is its centre, the point ValueToPixel returns.
    const double along = static_cast<double>(edge) + a.half - a.start;
    if (!a.logarithmic) {
        if (a.length <= 0) return a.first;
        return a.first + along / a.length * (a.last - a.first);
    }
    if (!logUsable(a) || a.length <= 1) return a.first;
    // From 1 to 1000 over 444 pixels, the value reaches 1000 at 443 pixels along.
    const double ratio = std::exp((std::log(a.last) - std::log(a.first)) / (a.length - 1));
    return a.first * std::pow(ratio, along);
}

std::string AccuracyText(int index) {
    static constexpr std::array<const char*, kAccuracies> texts = {"1",      "0.1",     "0.01",    "0.001",
                                                                   "0.0001", "0.00001", "0.000001"};
    return texts[static_cast<std::size_t>(std::clamp(index, 0, kAccuracies - 1))];
}

int AccuracyIndex(std::string_view text) {
    for (int i = 0; i < kAccuracies; ++i)
        if (text == AccuracyText(i)) return i;
    return -1;
}

QString FormatScaleValue(double value, int accuracy) {
    char buffer[400];
    // The largest double needs 309 digits before the point, so with sign, point and six decimals
    // it still fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(accuracy, 0, kAccuracies - 1), value);
    return QString::fromLatin1(buffer);
}

// Truncation toward zero already lifts negative logarithms by one decade, hence the different
// shifts below 1. For 10, the logarithm 1 becomes 1.99999 going down, k = 1, step 0.1; going up it
// becomes 2.000001, k = 2, step 1.
double DecadeStep(double value, bool up) {
    if (!(value > 0) || !std::isfinite(value)) return 0;
    const float l = std::log10(static_cast<float>(value));
    // A double too small for a float has become 0 by now, with an infinite logarithm.
    if (!std::isfinite(l)) return 0;
    float shift;
    if (value >= 1)
        shift = up ? 1.000001f : 0.99999f;
    else
        shift = up ? 0.000001f : 0.0f;
    const int k = static_cast<int>(std::trunc(l + shift));
    return std::pow(10.0, k) / 100.0;
}

double RoundToSignificant(double v, int digits) {
    // Zero and infinity must leave here: scaling by ten never changes them, so the loops below
    // would not end.
    if (v == 0 || !std::isfinite(v)) return 0;
    const double upper = std::pow(10.0, digits), lower = std::pow(10.0, digits - 1);
    int e = 0;
    // Brings v between lower and upper and counts the tens in e: 1234 to one digit becomes 1.234
    // with e = 3, then 1, then 1000.
    if (std::fabs(v) > upper) {
        while (std::fabs(v) > upper) {
            v /= 10;
            ++e;
        }
    } else {
        while (std::fabs(v) < lower) {
            v *= 10;
            --e;
        }
    }
    v = std::trunc(v + 0.5);
    // Negative exponents divide by a whole power of ten, since 0.001 and its like have no exact
    // double: 4 / 1000 gives the double nearest 0.004.
    return e >= 0 ? v * std::pow(10.0, e) : v / std::pow(10.0, -e);
}

void DrawScale(QPainter& p, const ScaleGeometry& g, const QPen& pen, const QPen& textPen, const QFont& font) {
    const Axis& ax = g.axis;
    int n = 10, perDivision = 0, e0 = 0;
    double step = 0;
    if (!ax.logarithmic) {
        perDivision = ax.length / 10;
        step = (ax.last - ax.first) / 10;
    } else {
        if (!(ax.first > 0) || !(ax.last > 0)) return;
        // Decades to the nearest whole number, at least one so that the division below is valid.
        n = std::max(1, static_cast<int>(std::floor(std::fabs(std::log10(ax.last) - std::log10(ax.first)) + 0.5)));
        perDivision = ax.length / n;
        e0 = static_cast<int>(std::lround(std::log10(ax.first)));
    }
    const QFontMetrics metrics(font);
    // Left edge of the last label, measured beforehand so that earlier labels can keep clear of
    // it.
    const int lastLeft = ValueToPixel(ax, ax.last) - metrics.horizontalAdvance(FormatScaleValue(ax.last, g.accuracy)) / 2;
    int previousRight = 0;
    if (perDivision <= 0) return;

    const int base = g.above ? g.trackTop - g.gap : g.trackTop + g.trackHeight + g.gap;
    const int outward = g.above ? -1 : 1;
    const int labelTop = g.above ? g.trackTop - g.textSize / 2 - g.textSize - g.tickLength - g.gap
                                 : g.trackTop + g.trackHeight + g.tickLength + g.gap;
    p.setPen(pen);
    if (g.baseLine) pixelLine(p, ValueToPixel(ax, ax.first), base, ValueToPixel(ax, ax.last), base);
    auto minorTick = [&](int x) { pixelLine(p, x, base, x, base + outward * (g.tickLength - 4)); };

    double v = ax.first;
    for (int i = 0; i <= n; ++i) {
        // The last mark takes the exact end value, free of the error gathered by repeated
        // addition; a logarithmic end need not be a power of ten.
        if (i == n) v = ax.last;
        const int u = ValueToPixel(ax, v);
        if (divisionShown(perDivision, i)) {
            p.setPen(pen);
            pixelLine(p, u, base, u, base + outward * g.tickLength);
            const QString text = FormatScaleValue(v, g.accuracy);
            const int half = metrics.horizontalAdvance(text) / 2;
            if ((u - half >= previousRight && u + half <= lastLeft) || i == n) {
                p.setPen(textPen);
                p.setFont(font);
                label(p, metrics, u - half, labelTop, text);
                previousRight = u + half;
            }
        }
        // Logarithmic marks after the first fall on powers of ten even if the axis does not start
        // on one: 2 to 1000 gives 2, 10, 100, 1000.
        const double next = ax.logarithmic ? std::pow(10.0, e0 + i + 1) : v + step;
        // Adds a division when the rounded count stops short of the end. For 1 to 2000, n starts
        // at 3 and grows to 4, giving marks at 1000 and 2000; for 1 to 1040 the end is within 5%
        // of 1000 and takes its place.
        if (ax.logarithmic && i == n - 1 && next + next / 20 < ax.last) ++n;
        if (i < n) {
            p.setPen(pen);
            const int u2 = ValueToPixel(ax, next);
            if (!ax.logarithmic) {
                linearMinorTicks(u, u2, minorTick);
            } else if ((u2 - u) / 8 > 1) {
                const double q = next / 10;
                for (int k = 2; k <= 9; ++k) {
                    // The first decade may begin part way and the last may end early, so multiples
                    // outside the axis are skipped.
                    const double m = k * q;
                    if (m > v && m <= ax.last) minorTick(ValueToPixel(ax, m));
                }
            }
        }
        v = next;
    }
}

void DrawUprightScale(QPainter& p, const UprightScaleGeometry& g, const QPen& pen, const QPen& minorPen,
                      const QPen& textPen, const QFont& font) {
    const Axis& ax = g.axis;
    constexpr int n = 10;
    const double step = (ax.last - ax.first) / n;
    // Pixels per division, whichever way the values run.
    const int perDivision = std::abs(ValueToPixel(ax, ax.first + 2 * step) - ValueToPixel(ax, ax.first + step));
    const QFontMetrics metrics(font);
    const int h = metrics.height();
    const int lastTop = ValueToPixel(ax, ax.last) - h / 2;
    // Lets the first label pass the overlap test even if it reaches above pixel 0.
    int previousBottom = std::numeric_limits<int>::min();
    if (perDivision <= 0) return;

    const int outward = g.left ? -1 : 1;
    p.setPen(pen);
    if (g.baseLine) pixelLine(p, g.line, ValueToPixel(ax, ax.first), g.line, ValueToPixel(ax, ax.last));
    double v = ax.first;
    for (int i = 0; i <= n; ++i) {
        if (i == n) v = ax.last;
        const int u = ValueToPixel(ax, v);
        if (divisionShown(perDivision, i)) {
            p.setPen(pen);
            pixelLine(p, g.line, u, g.line + outward * g.tickLength, u);
            const QString text = FormatScaleValue(v, g.accuracy);
            if ((u - h / 2 >= previousBottom && u + h / 2 <= lastTop) || i == n) {
                const int w = metrics.horizontalAdvance(text);
                const int x = g.left ? g.line - g.tickLength - w : g.line + g.tickLength;
                p.setPen(textPen);
                p.setFont(font);
                label(p, metrics, x, u - h / 2, text);
                previousBottom = u + h / 2;
            }
        }
        const double next = v + step;
        if (i < n) {
            p.setPen(minorPen);
            linearMinorTicks(u, ValueToPixel(ax, next),
                             [&](int y) { pixelLine(p, g.line, y, g.line + outward * (g.tickLength - 4), y); });
        }
        v = next;
    }
}

}  // namespace orv::controls
