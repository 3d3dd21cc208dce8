/*
 * Draws a trace of X, Y, Z and time values, either flat on two axes or as a turnable box on three.
 * CoordinateSystem picks the axes through usedAxes, and DrawnCount, the painting and the pointer
 * handlers all follow that choice. Callers hand in float arrays cut to PointCount; time is never
 * stored but counted back from Tmax by Tstep. Dragging and the wheel change the axis ranges or the
 * viewing angles, then call changed(). Painting lays down grid and labels with a QPainter, ends
 * it, writes the trace straight into the image's pixels, and puts the readouts on top with a
 * second painter.
 */
#include "components/plots/common/xyz/vectrix.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "components/plots/common/charts/puts.h"
#include "components/plots/common/charts/lattix.h"
#include "platform/dtu/dtu.h"
#include "platform/ole/controlinput.h"

namespace orv::charts {

using namespace vectrix;
using com::HRESULT;
using com::Variant;

namespace {

// Margins of a flat view: room for the readouts above, the vertical labels
// on the left and the horizontal ones below.
constexpr int kLeft = 52, kRight = 8, kTop = 18, kBottom = 16;
// The trace is drawn in this many colour steps from start to end.
constexpr std::size_t kColourSteps = 64;

// A value under a millionth of the step is printed as 0, because ticks reached by repeated adding
// miss zero slightly: -0.3 plus three times 0.1 gives about 3e-17, and a tiny negative rest would
// show a minus sign.
std::string TickText(double v, double step) {
    const int decimals = DecimalsFor(step);
    return dtu::FormatNumber(std::fabs(v) < step * 1e-6 ? 0.0 : v, ("%." + std::to_string(decimals) + "f").c_str());
}

// The ticks of a range: every step from the first one inside it, at most 200.
template <class F>
void ForEachTick(const Vectrix::Axis& axis, int most, F&& f) {
    const double step = NiceStep(axis.interval, most);
    // Written as a negation so that a step that is not a number stops here too.
    if (!(step > 0)) return;
    // Rounds up to the first multiple of the step inside the range: start 0.3 with step 0.25 gives
    // ceil(1.2) * 0.25 = 0.5. The small allowance in the loop's condition keeps a tick that lies
    // on the range's end despite rounding in the sum.
    double v = std::ceil(axis.start / step) * step;
    for (int k = 0; k < 200 && v <= axis.start + axis.interval + step * 1e-6; ++k, v += step) f(v, step);
}

// Indexed by AxisIndex, so the order must stay that of the enumeration.
constexpr const char* kAxisNames[4] = {"X", "Y", "Z", "T"};

}  // namespace

ORV_BEGIN_MESSAGE_MAP(Vectrix, ChartControl)
ORV_ON_MESSAGE(win::WM_LBUTTONDOWN, &Vectrix::OnLButtonDown)
ORV_ON_MESSAGE(win::WM_LBUTTONUP, &Vectrix::OnLButtonUp)
ORV_ON_MESSAGE(win::WM_MOUSEMOVE, &Vectrix::OnMouseMove)
ORV_ON_MESSAGE(win::WM_MOUSEWHEEL, &Vectrix::OnMouseWheel)
ORV_ON_MESSAGE(win::WM_RBUTTONUP, &Vectrix::OnRButtonUp)
ORV_END_MESSAGE_MAP()

Vectrix::Vectrix() = default;

// The window is destroyed only if there is one and only on the UI thread; on another thread
// destroy() is not called.
Vectrix::~Vectrix() {
    if (handle() && win::isUiThread()) destroy();
}

// ---- members -------------------------------------------------------------------------------------------

bool Vectrix::testValue(com::DispId id, Variant& out) const {
    if (id != DrawnPoints) return false;
    out = Variant(std::int32_t(DrawnCount()));
    return true;
}

// Makes one property row from an axis and a pointer to an Axis field, so that the range properties
// of the four axes share one getter and one setter template.
#define ORV_VECTRIX_AXIS(id, name, axis, field) \
    ::orv::charts::ChartControl::Row(id, name, &Vectrix::GetAxis<axis, &Axis::field>, &Vectrix::PutAxis<axis, &Axis::field>),

ORV_BEGIN_DISPATCH_MAP(Vectrix, ChartControl)
ORV_CHART_PROCEDURE(SetXFormat, "SetXFormat", SetFormat<0>)
ORV_CHART_PROCEDURE(SetYFormat, "SetYFormat", SetFormat<1>)
ORV_CHART_PROCEDURE(SetTFormat, "SetTFormat", SetFormat<3>)
ORV_CHART_METHOD(SetXData, "SetXData", SetData<kX>)
ORV_CHART_METHOD(SetYData, "SetYData", SetData<kY>)
ORV_CHART_COLOR(BackColor, "BackColor", backColor_)
ORV_CHART_COLOR(StartGraphColor, "StartGraphColor", startColor_)
ORV_CHART_COLOR(EndGraphColor, "EndGraphColor", endColor_)
ORV_CHART_COLOR(GridColor, "GridColor", gridColor_)
ORV_CHART_COLOR(LegendColor, "LegendColor", legendColor_)
ORV_CHART_COLOR(DigitsColor, "DigitsColor", digitsColor_)
ORV_VECTRIX_AXIS(Xinterval, "Xinterval", kX, interval)
ORV_VECTRIX_AXIS(Xstart, "Xstart", kX, start)
ORV_VECTRIX_AXIS(Yinterval, "Yinterval", kY, interval)
ORV_VECTRIX_AXIS(Ystart, "Ystart", kY, start)
ORV_VECTRIX_AXIS(Tinterval, "Tinterval", kT, interval)
ORV_VECTRIX_AXIS(Tstart, "Tstart", kT, start)
ORV_CHART_COUNT(PointCount, "PointCount", pointCount_, 0, std::numeric_limits<std::int32_t>::max())
ORV_CHART_VALUE(CoordinateSystem, "CoordinateSystem", system_)
ORV_CHART_VALUE(CoordinateGrid, "CoordinateGrid", grid_)
ORV_CHART_METHOD(ClearData, "ClearData", ClearAllData)
ORV_VECTRIX_AXIS(Xmin, "Xmin", kX, min)
ORV_VECTRIX_AXIS(Xmax, "Xmax", kX, max)
ORV_VECTRIX_AXIS(Ymin, "Ymin", kY, min)
ORV_VECTRIX_AXIS(Ymax, "Ymax", kY, max)
ORV_VECTRIX_AXIS(Tmin, "Tmin", kT, min)
ORV_VECTRIX_AXIS(Tmax, "Tmax", kT, max)
ORV_CHART_COLOR(CursorColor, "CursorColor", cursorColor_)
ORV_CHART_VALUE(Switch32, "Switch32", switch32_)
ORV_CHART_VALUE(Switch33, "Switch33", switch33_)
ORV_CHART_VALUE(Switch34, "Switch34", switch34_)
ORV_CHART_SINGLE(Tstep, "Tstep", tStep_)
ORV_CHART_SINGLE(Setting42, "Setting42", setting42_)
ORV_CHART_METHOD(SetZData, "SetZData", SetData<kZ>)
ORV_CHART_METHOD(SetXYZData, "SetXYZData", SetAllData)
ORV_CHART_PROCEDURE(SetZFormat, "SetZFormat", SetFormat<2>)
ORV_VECTRIX_AXIS(Zinterval, "Zinterval", kZ, interval)
ORV_VECTRIX_AXIS(Zstart, "Zstart", kZ, start)
ORV_VECTRIX_AXIS(Zmin, "Zmin", kZ, min)
ORV_VECTRIX_AXIS(Zmax, "Zmax", kZ, max)
ORV_CHART_PROCEDURE(CopyPicture, "CopyPicture", CopyPictureOut)
ORV_CHART_METHOD(Autoscale, "Autoscale", AutoscaleAxes)
ORV_CHART_PROCEDURE(CopyData, "CopyData", CopyDataOut)
ORV_END_DISPATCH_MAP()

#undef ORV_VECTRIX_AXIS

// The values of one axis: PointCount floats by reference (a pointer to the
// first), or an array of floats by value, of which at most PointCount are taken.
HRESULT Vectrix::takeData(const Variant& arg, std::vector<float>& to) const {
    // The count is read at the time of the call, so PointCount has to be set before the data are
    // handed over; raising it later does not fetch more values.
    return TakeFloats(std::span(&arg, 1), pointCount_, to);
}

// Format 0 X, 1 Y, 2 Z, 3 T.
template <int Format>
HRESULT Vectrix::SetFormat(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    // An empty format is accepted and takes the axis out of the readouts.
    formats_[Format] = text;
    changed();
    return com::S_OK;
}

template <Vectrix::AxisIndex A>
HRESULT Vectrix::SetData(std::span<const Variant> args, Variant*) {
    if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
    const HRESULT h = takeData(args[0], values_[A]);
    if (h == com::S_OK) changed();
    return h;
}

HRESULT Vectrix::SetAllData(std::span<const Variant> args, Variant*) {
    if (args.size() != 3) return com::DISP_E_BADPARAMCOUNT;
    // Arguments arrive as X, Y, Z, the same order as the indices of values_. changed() is called
    // once, after the third array is in.
    for (int a = 0; a < 3; ++a)
        if (const HRESULT h = takeData(args[std::size_t(a)], values_[a]); h != com::S_OK) return h;
    changed();
    return com::S_OK;
}

// Drops only the values; ranges, formats and PointCount stay. Each coordinate system uses at least
// one of X, Y and Z, so DrawnCount is 0 afterwards.
HRESULT Vectrix::ClearAllData(std::span<const Variant>, Variant*) {
    for (auto& v : values_) v.clear();
    changed();
    return com::S_OK;
}

HRESULT Vectrix::CopyDataOut(std::span<const Variant>, Variant*) {
    CopyText(DataText());
    return com::S_OK;
}

HRESULT Vectrix::AutoscaleAxes(std::span<const Variant>, Variant*) {
    autoscale();
    return com::S_OK;
}

// ---- what is drawn -------------------------------------------------------------------------------------

std::vector<Vectrix::AxisIndex> Vectrix::usedAxes() const {
    // The order within each list matters: a flat view takes the first axis as horizontal and the
    // second as vertical, and a box takes the third as the one pointing up. Any number not listed,
    // 7 among them, gives the X, Y, Z box.
    switch (system_) {
    case 1: return {kT, kX};
    case 2: return {kT, kY};
    case 3: return {kT, kZ};
    case 4: return {kX, kY};
    case 5: return {kX, kZ};
    case 6: return {kY, kZ};
    case 8: return {kX, kY, kT};
    case 9: return {kX, kZ, kT};
    case 10: return {kY, kZ, kT};
    default: return {kX, kY, kZ};
    }
}

bool Vectrix::flat() const { return usedAxes().size() == 2; }

// The smallest of PointCount and the lengths of the arrays in use, which keeps indexing below n
// within each of them. With PointCount 1000, 1000 X values and 600 Y values, system 4 draws 600
// points and system 1 draws 1000. Time has no array and sets no limit.
std::size_t Vectrix::DrawnCount() const {
    std::size_t n = std::size_t(std::max(0, pointCount_));
    for (AxisIndex a : usedAxes())
        if (a != kT) n = std::min(n, values_[a].size());
    return n;
}

// The last point lies at Tmax and earlier ones step back from it: with Tmax 10, Tstep 0.5 and n =
// 5, point 0 is at 8 and point 4 at 10. The index must be below n, since the subtraction is
// unsigned and would wrap.
double Vectrix::timeOf(std::size_t i, std::size_t n) const {
    return axes_[kT].max - double(n - 1 - i) * tStep_;
}

double Vectrix::valueOf(AxisIndex a, std::size_t i, std::size_t n) const {
    return a == kT ? timeOf(i, n) : double(values_[a][i]);
}

// One line per drawn point: the time, then X, Y and Z separated by tabs. The number of lines
// follows the axes in use, but an unused axis is written too if it has enough values. An array
// shorter than that is left out whole, so the columns after it move left.
std::string Vectrix::DataText() const {
    const std::size_t n = DrawnCount();
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += dtu::FormatNumber(timeOf(i, n));
        for (const auto& v : values_)
            if (v.size() >= n) text += "\t" + dtu::FormatNumber(v[i]);
        text += "\r\n";
    }
    return text;
}

// Fits each axis in use to its finite values with 5 % to spare on both sides: values 0 to 10 give
// start -0.5 and interval 11. When all values are equal the margin comes from their size instead:
// 50 gives a margin of 5, so start 45 and interval 10. The limits min and max are neither changed
// nor applied here.
void Vectrix::autoscale() {
    const std::size_t n = DrawnCount();
    if (n == 0) return;
    for (AxisIndex a : usedAxes()) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = valueOf(a, i, n);
            if (!std::isfinite(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // With no finite value low is still +infinity and high -infinity, so the axis keeps its
        // range.
        if (!(low <= high)) continue;
        const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(low) * 0.1);
        axes_[a].start = low - margin;
        axes_[a].interval = (high - low) + 2 * margin;
    }
    changed();
}

// ---- the operator's pointer --------------------------------------------------------------------------

void Vectrix::keepWithinBounds(Axis& axis) {
    // Limits the shown range to min … max, for dragging and zooming. With limits 0 and 100 and
    // interval 20, a start of 90 becomes 80. Limits that span nothing count as no limits.
    const double full = axis.max - axis.min;
    if (!(full > 0)) return;
    // The interval is cut first: were it longer than the full span, the upper bound of the clamp
    // below would fall under its lower one, which std::clamp does not allow.
    if (!(axis.interval > 0) || axis.interval > full) axis.interval = full;
    axis.start = std::clamp(axis.start, axis.min, axis.max - axis.interval);
}

win::LRESULT Vectrix::OnLButtonDown(win::WPARAM, win::LPARAM point) {
    dragging_ = true;
    dragX_ = win::GET_X_LPARAM(point);
    dragY_ = win::GET_Y_LPARAM(point);
    // With the capture held, moves and the release still arrive when the pointer leaves the
    // window.
    orv::ole::SetCapture(*this);
    return 0;
}

win::LRESULT Vectrix::OnLButtonUp(win::WPARAM, win::LPARAM) {
    if (dragging_) orv::ole::ReleaseCapture(*this);
    dragging_ = false;
    return 0;
}

win::LRESULT Vectrix::OnMouseMove(win::WPARAM keys, win::LPARAM point) {
    // A move without the left button down means the release was missed, so the drag ends here
    // instead of carrying on.
    if (!dragging_ || !(keys & win::MK_LBUTTON)) {
        dragging_ = false;
        return 0;
    }
    const int x = win::GET_X_LPARAM(point), y = win::GET_Y_LPARAM(point);
    // Shifts are counted from the previous move, not from where the drag began, because each one
    // is applied to the ranges or angles at once.
    const int dx = x - dragX_, dy = y - dragY_;
    dragX_ = x;
    dragY_ = y;
    const auto used = usedAxes();
    if (used.size() == 2) {
        const QRect plot = PlotArea(windowSize());
        Axis& h = axes_[used[0]];
        Axis& v = axes_[used[1]];
        // The range moves against the pointer so that the trace follows it: 50 pixels to the right
        // on a plot 500 wide with interval 10 lowers the start by 1. The vertical sign is opposite
        // because pixel rows count downwards.
        h.start -= double(dx) / std::max(1, plot.width()) * h.interval;
        v.start += double(dy) / std::max(1, plot.height()) * v.interval;
        keepWithinBounds(h);
        keepWithinBounds(v);
    } else {
        // Half a degree per pixel. The azimuth may go round freely, while the elevation stops
        // looking straight down or straight up, so the box never turns over.
        azimuth_ = std::fmod(azimuth_ + dx * 0.5, 360.0);
        elevation_ = std::clamp(elevation_ + dy * 0.5, -90.0, 90.0);
    }
    changed();
    return 0;
}

win::LRESULT Vectrix::OnMouseWheel(win::WPARAM keys, win::LPARAM point) {
    // The high word is signed: 0xFF88 has to become -120 for a notch towards the operator, hence
    // the cast to 16 bits.
    const int delta = static_cast<std::int16_t>(win::HIWORD(static_cast<std::intptr_t>(keys)));
    if (delta == 0) return 0;
    // Each notch away from the operator shows 4/5 of the range.
    const double factor = std::pow(0.8, delta / 120.0);
    // Scales a range about the point at the fraction at, whose value keeps its place. With start
    // 0, interval 10, fraction 0.25 and factor 0.8, the pivot is 2.5, the new length 8 and the new
    // start 0.5; the pivot is again a quarter of the way along. keepWithinBounds may still shift
    // the result at the limits.
    const auto zoom = [&](Axis& axis, double at) {
        const double length = axis.interval * factor;
        if (!(length > 0) || !std::isfinite(length)) return;
        const double pivot = axis.start + at * axis.interval;
        axis.start = pivot - at * length;
        axis.interval = length;
        keepWithinBounds(axis);
    };
    const auto used = usedAxes();
    if (used.size() == 2) {
        const QRect plot = PlotArea(windowSize());
        // Ctrl or Shift turns the wheel to the vertical axis. Its fraction is measured up from the
        // bottom edge, as values grow upwards, and a pointer outside the plot counts as on its
        // edge.
        if (keys & (win::MK_CONTROL | win::MK_SHIFT))
            zoom(axes_[used[1]],
                 std::clamp(double(plot.bottom() - win::GET_Y_LPARAM(point)) / std::max(1, plot.height()), 0.0, 1.0));
        else
            zoom(axes_[used[0]],
                 std::clamp(double(win::GET_X_LPARAM(point) - plot.left()) / std::max(1, plot.width()), 0.0, 1.0));
    } else {
        // In the box a pointer position matches no single value, so the three ranges are scaled
        // about their middles.
        for (AxisIndex a : used) zoom(axes_[a], 0.5);
    }
    changed();
    return 0;
}

win::LRESULT Vectrix::OnRButtonUp(win::WPARAM, win::LPARAM) {
    QMenu menu;
    QAction* picture = menu.addAction(QString::fromUtf8("Копировать рисунок"));
    QAction* data = menu.addAction(QString::fromUtf8("Копировать данные"));
    // Gives null when the menu is closed without a choice, which matches neither action.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == picture) copyPicture();
    if (chosen == data) CopyText(DataText());
    return 0;
}

// ---- drawing -----------------------------------------------------------------------------------------

QRect Vectrix::PlotArea(QSize size) {
    // Both corners are inclusive. A window of 400 by 300 gives columns 52 … 391 and rows 18 … 283,
    // so a width of 340 and a height of 266. In a window smaller than the margins the area shrinks
    // to one pixel instead of turning inside out.
    return QRect(QPoint(kLeft, kTop), QPoint(std::max(kLeft, size.width() - 1 - kRight),
                                             std::max(kTop, size.height() - 1 - kBottom)));
}

void Vectrix::paint(QImage& image) const {
    image.fill(ColorOf(backColor_));
    const QRect plot = PlotArea(image.size());
    {
        // The frame and grid, then the trace into the pixels (the painter ended).
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        // Both ways end this painter themselves before they touch the pixels; a new drawing step
        // placed after this call would find it closed.
        if (flat()) paintFlat(image, painter, plot);
        else paintBox(image, painter, plot);
    }
    // A fresh painter needs its font set again. It comes last so that the readouts lie over the
    // trace.
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    paintReadouts(painter, plot);
}

// Draws the segment a–b in colour into the image's pixels, the part of it
// inside clip only (the segment is cut to the rectangle first).
static void RasterSegment(std::uint32_t* pixels, qsizetype stride, const QRect& clip, QPoint a, QPoint b,
                          std::uint32_t colour) {
    const auto inside = [&](QPoint q) {
        return q.x() >= clip.left() && q.x() <= clip.right() && q.y() >= clip.top() && q.y() <= clip.bottom();
    };
    if (inside(a) && inside(b)) {
        // Both ends inside (the common case): no cut and no check per pixel.
        int xa = a.x(), ya = a.y();
        const int xb = b.x(), yb = b.y();
        const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
        const int ex = std::abs(xb - xa), ey = -std::abs(yb - ya);
        // Bresenham's line with both axes in one error term; ey is negative. From (0,0) to (4,2),
        // ex = 4, ey = -2 and the error starts at 2, which sets (0,0), (1,1), (2,1), (3,2), (4,2).
        // If both ends are the same, one pixel is set.
        int error = ex + ey;
        for (;;) {
            pixels[qsizetype(ya) * stride + xa] = colour;
            if (xa == xb && ya == yb) return;
            const int e2 = 2 * error;
            if (e2 >= ey) {
                error += ey;
                xa += sx;
            }
            if (e2 <= ex) {
                error += ex;
                ya += sy;
            }
        }
    }
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    // Liang–Barsky cutting: for the left, right, top and bottom edges, p is the direction towards
    // the edge and q the distance to it. For columns 0 … 100 and a level segment from x = -50 to
    // 150, the left edge gives t0 = 50/200 = 0.25 and the right one t1 = 150/200 = 0.75, so
    // columns 0 to 100 are drawn.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - clip.left(), clip.right() - x0, y0 - clip.top(), clip.bottom() - y0};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this edge: it is either wholly outside, or the edge cuts
        // nothing. This also avoids a division by zero.
        if (p[k] == 0) {
            if (q[k] < 0) return;
            continue;
        }
        const double r = q[k] / p[k];
        // A negative p means the segment enters through this edge, a positive one that it leaves.
        // Once entry comes after exit, no part lies inside.
        if (p[k] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return;
    }
    int xa = int(std::lround(x0 + t0 * dx)), ya = int(std::lround(y0 + t0 * dy));
    const int xb = int(std::lround(x0 + t1 * dx)), yb = int(std::lround(y0 + t1 * dy));
    const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
    const int ex = std::abs(xb - xa), ey = -std::abs(yb - ya);
    int error = ex + ey;
    for (;;) {
        // The ends were rounded after the cut, so each pixel is checked again before the write
        // into raw memory.
        if (inside(QPoint(xa, ya))) pixels[qsizetype(ya) * stride + xa] = colour;
        if (xa == xb && ya == yb) break;
        const int e2 = 2 * error;
        if (e2 >= ey) {
            error += ey;
            xa += sx;
        }
        if (e2 <= ex) {
            error += ex;
            ya += sy;
        }
    }
}

// The trace through the projected points, graded from the start colour to
// the end colour in steps, written straight into the picture's pixels inside
// clip; a point that is no number breaks it.
template <class Project>
static void PaintTrace(QImage& image, const QRect& clip, std::size_t n, const QColor& from, const QColor& to,
                       Project&& project) {
    // The pixels are written as 32-bit words, so a picture in any format but RGB32 is left without
    // a trace.
    if (n == 0 || image.format() != QImage::Format_RGB32) return;
    // Cutting the clip to the picture bounds the writes, even where a small window leaves the plot
    // area beyond the image.
    const QRect area = clip.intersected(image.rect());
    if (area.isEmpty()) return;
    // With fewer points than colour steps each point has its own colour: three points take shares
    // 0, 0.5 and 1. A single point takes the end colour.
    const std::size_t steps = std::min(kColourSteps, n);
    std::vector<std::uint32_t> colours(steps);
    for (std::size_t s = 0; s < steps; ++s)
        colours[s] = Blend(from, to, steps > 1 ? double(s) / double(steps - 1) : 1.0).rgb();
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    // In pixels, not bytes; taken from bytesPerLine because a row may be longer than the width.
    const qsizetype stride = image.bytesPerLine() / 4;
    bool have = false;
    QPoint last;
    for (std::size_t i = 0; i < n; ++i) {
        QPoint p;
        if (!project(i, p)) {
            have = false;
            continue;
        }
        // Neighbouring points on the same pixel are drawn once, which saves work when there are
        // far more points than columns.
        if (have && p == last) continue;
        // After a gap, or at the start, the segment runs from the point to itself and leaves a
        // single dot. The colour index stays below steps: with 1000 points and 64 steps, the last
        // one gives 999 * 64 / 1000 = 63.
        RasterSegment(pixels, stride, area, have ? last : p, p, colours[i * steps / n]);
        last = p;
        have = true;
    }
}

void Vectrix::paintFlat(QImage& image, QPainter& painter, const QRect& plot) const {
    const auto used = usedAxes();
    const Axis& h = axes_[used[0]];
    const Axis& v = axes_[used[1]];
    // The mappings below divide by the intervals, so without two positive ones only the frame and
    // the axis names are drawn.
    const bool viewOk = h.interval > 0 && v.interval > 0;
    const auto xPixel = [&](double x) { return ClampPixel(plot.left() + (x - h.start) / h.interval * plot.width()); };
    const auto yPixel = [&](double y) { return ClampPixel(plot.bottom() - (y - v.start) / v.interval * plot.height()); };
    if (viewOk) {
        QPen gridPen(ColorOf(gridColor_));
        gridPen.setStyle(Qt::DotLine);
        // CoordinateGrid as used here: 4 draws the vertical lines, 1 the horizontal ones, 5 both,
        // and other values none. The numbers at the ticks are drawn in each case.
        const bool across = grid_ == 4 || grid_ == 5, along = grid_ == 1 || grid_ == 5;
        // The tick limit grows with the plot, leaving room for the numbers: a width of 340 asks
        // for 340 / 70 = 4, and a height of 266 asks for 266 / 30 = 8 on the vertical axis.
        ForEachTick(h, std::max(1, plot.width() / 70), [&](double t, double step) {
            const int x = xPixel(t);
            if (across) {
                painter.setPen(gridPen);
                painter.drawLine(x, plot.top(), x, plot.bottom());
            }
            painter.setPen(ColorOf(digitsColor_));
            painter.drawText(QRect(x - 40, plot.bottom() + 2, 80, kBottom - 2), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromStdString(TickText(t, step)));
        });
        ForEachTick(v, std::max(1, plot.height() / 30), [&](double t, double step) {
            const int y = yPixel(t);
            if (along) {
                painter.setPen(gridPen);
                painter.drawLine(plot.left(), y, plot.right(), y);
            }
            painter.setPen(ColorOf(digitsColor_));
            painter.drawText(QRect(0, y - 7, kLeft - 3, 14), Qt::AlignRight | Qt::AlignVCenter,
                             QString::fromStdString(TickText(t, step)));
        });
    }
    painter.setPen(ColorOf(gridColor_));
    // Moved out by one pixel so that the frame surrounds the plot area and the trace, clipped to
    // that area, does not paint over it.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    painter.setPen(ColorOf(digitsColor_));
    painter.drawText(QRect(2, plot.bottom() + 2, 20, kBottom - 2), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromUtf8(kAxisNames[used[0]]) + "/" + QString::fromUtf8(kAxisNames[used[1]]));
    if (!viewOk) return;
    // The trace goes straight into the image's memory, so the painter has to let go of the image
    // first.
    painter.end();
    const std::size_t n = DrawnCount();
    const double hScale = plot.width() / h.interval, vScale = plot.height() / v.interval;
    // The values of the two axes (null for time, which is worked out).
    const float* hv = used[0] == kT ? nullptr : values_[used[0]].data();
    const float* vv = used[1] == kT ? nullptr : values_[used[1]].data();
    // Worked out once and stepped forward per point, giving the same times as timeOf. With no
    // points timeOf must not be called, as its unsigned n - 1 would wrap.
    const double tFirst = n > 0 ? timeOf(0, n) : 0;
    PaintTrace(image, plot, n, ColorOf(startColor_), ColorOf(endColor_), [&](std::size_t i, QPoint& p) {
        const double t = tFirst + double(i) * tStep_;
        const double a = hv ? double(hv[i]) : t, b = vv ? double(vv[i]) : t;
        if (!std::isfinite(a) || !std::isfinite(b)) return false;
        p = QPoint(ClampPixel(plot.left() + (a - h.start) * hScale), ClampPixel(plot.bottom() - (b - v.start) * vScale));
        return true;
    });
}

void Vectrix::paintBox(QImage& image, QPainter& painter, const QRect& plot) const {
    const auto used = usedAxes();
    const double az = azimuth_ * std::numbers::pi / 180, el = elevation_ * std::numbers::pi / 180;
    const double ca = std::cos(az), sa = std::sin(az), ce = std::cos(el), se = std::sin(el);
    // A corner of the box is √3 ≈ 1.73 from its centre, so dividing by 1.8 keeps the box inside
    // the plot at any angle. A plot of 340 by 266 gives 133 / 1.8 ≈ 74 pixels per unit.
    const double scale = std::min(plot.width(), plot.height()) / 2.0 / 1.8;
    const QPointF centre = QRectF(plot).center();
    // A point of the box (each coordinate −1 … 1, the third one up) on the picture.
    const auto project = [&](double a, double b, double c) {
        // Turns about the upright axis by the azimuth, then tilts by the elevation, without
        // perspective. At elevation 0 the height comes from c alone, a view from the side; at 90
        // it comes from the depth alone, a view along the upright axis.
        const double x = a * ca - b * sa, depth = a * sa + b * ca;
        const double up = c * ce + depth * se;
        return QPoint(ClampPixel(centre.x() + x * scale), ClampPixel(centre.y() - up * scale));
    };
    // Maps a range to -1 … 1: with start 10 and interval 20, the value 25 gives 2 * 15 / 20 - 1 =
    // 0.5. Values outside the range go past the box and are clipped only at the plot area. An
    // empty interval puts everything in the middle.
    const auto unit = [&](int k, double value) {
        const Axis& axis = axes_[used[std::size_t(k)]];
        return axis.interval > 0 ? 2 * (value - axis.start) / axis.interval - 1 : 0.0;
    };
    // The edges of the box, and the grid on its floor.
    painter.setPen(ColorOf(gridColor_));
    // Each pass draws one edge along each of the three directions, at one of the four sign pairs,
    // which makes the twelve edges.
    for (int i = 0; i < 4; ++i) {
        const double a = (i & 1) ? 1 : -1, b = (i & 2) ? 1 : -1;
        painter.drawLine(project(a, b, -1), project(a, b, 1));
        painter.drawLine(project(-1, b, a), project(1, b, a));
        painter.drawLine(project(b, -1, a), project(b, 1, a));
    }
    QPen gridPen(ColorOf(gridColor_));
    gridPen.setStyle(Qt::DotLine);
    // Lines at the ticks of axis k, running along the other floor axis; the floor is where the
    // third coordinate is -1.
    const auto floorLines = [&](int k) {
        ForEachTick(axes_[used[std::size_t(k)]], 6, [&](double t, double) {
            const double u = unit(k, t);
            painter.setPen(gridPen);
            if (k == 0) painter.drawLine(project(u, -1, -1), project(u, 1, -1));
            else painter.drawLine(project(-1, u, -1), project(1, u, -1));
        });
    };
    if (grid_ == 4 || grid_ == 5) floorLines(0);
    if (grid_ == 1 || grid_ == 5) floorLines(1);
    // Each axis named at its far end, with the numbers of its range at its two ends.
    painter.setPen(ColorOf(digitsColor_));
    // The three axes start from the same corner of the box and differ only in their far ends.
    const QPoint ends[3][2] = {{project(-1, -1, -1), project(1, -1, -1)},
                               {project(-1, -1, -1), project(-1, 1, -1)},
                               {project(-1, -1, -1), project(-1, -1, 1)}};
    for (int k = 0; k < 3; ++k) {
        const Axis& axis = axes_[used[std::size_t(k)]];
        // Used only to choose the number of decimals in the end labels.
        const double step = NiceStep(axis.interval, 5);
        painter.drawText(ends[k][1] + QPoint(4, -2), QString::fromUtf8(kAxisNames[used[std::size_t(k)]]) + " " +
                                                         QString::fromStdString(TickText(axis.start + axis.interval, step)));
        // Only the first axis shows its start number, since the other two begin at the same
        // corner.
        if (k == 0) painter.drawText(ends[k][0] + QPoint(4, 12), QString::fromStdString(TickText(axis.start, step)));
    }
    painter.end();
    const std::size_t n = DrawnCount();
    PaintTrace(image, plot, n, ColorOf(startColor_), ColorOf(endColor_), [&](std::size_t i, QPoint& p) {
        const double a = unit(0, valueOf(used[0], i, n)), b = unit(1, valueOf(used[1], i, n)),
                     c = unit(2, valueOf(used[2], i, n));
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return false;
        p = project(a, b, c);
        return true;
    });
}

// Shows the values of the last drawn point, one for each axis in use that has a format. They
// appear in the order X, Y, Z, T, whatever the order in usedAxes, in the strip kept free above the
// plot.
void Vectrix::paintReadouts(QPainter& painter, const QRect& plot) const {
    const std::size_t n = DrawnCount();
    if (n == 0) return;
    QString text;
    const auto used = usedAxes();
    for (int a : {int(kX), int(kY), int(kZ), int(kT)}) {
        if (std::find(used.begin(), used.end(), AxisIndex(a)) == used.end() || formats_[a].empty()) continue;
        if (!text.isEmpty()) text += "  ";
        text += QString::fromStdString(Lattix::FormatLabel(formats_[a], valueOf(AxisIndex(a), n - 1, n)));
    }
    painter.setPen(ColorOf(legendColor_));
    painter.drawText(QRect(plot.left(), 2, plot.width(), kTop - 3), Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace orv::charts
