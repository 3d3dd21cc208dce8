/*
 * Holds the state of a polar chart behind a dispatch map and draws it with QPainter. The colour,
 * label and value calls act on the graph that CurrentGraph selects, through current(), while
 * GraphCount says how many graphs from the front are drawn and written out. PointCount has to be
 * put before AddGraph, since it caps the values taken. paint() and DataText() both get their
 * angles from angleOf(), so the picture and the text agree.
 */
#include "components/plots/common/charts/polar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "components/plots/common/charts/puts.h"
#include "components/plots/common/charts/lattix.h"
#include "platform/dtu/dtu.h"

namespace orv::charts {

using namespace polar;
using com::HRESULT;
using com::Variant;

namespace {

// Room between the rim and the nearer edge for the angle labels: they are centred 9 pixels past
// the rim in boxes 14 high, so at the top and bottom they reach 9 + 7 = 16.
constexpr int kMargin = 18;

}  // namespace

Polar::Polar() = default;

// The window goes here, while the members that paint() reads still exist; a base destructor would
// run after they are gone. Off the UI thread it is left alone.
Polar::~Polar() {
    if (handle() && win::isUiThread()) destroy();
}

bool Polar::testValue(com::DispId id, Variant& out) const {
    if (id != GraphValues) return false;
    const Graph* g = current();
    out = Variant(com::FloatArray(g ? g->values : std::vector<float>{}));
    return true;
}

// CurrentGraph has no bounds in the map, unlike GraphCount, so callers must be ready for null. The
// whole vector is searched, so a graph past graphCount_ can be filled before it is drawn.
Polar::Graph* Polar::current() { return GraphAt(graphs_, currentGraph_); }
const Polar::Graph* Polar::current() const { return GraphAt(graphs_, currentGraph_); }

// The upper bound of GraphCount matters: paint() and DataText() take first(graphCount_) of a
// vector of kMaxGraphs, and a count outside 0 to 60 would run past it.
ORV_BEGIN_DISPATCH_MAP(Polar, ChartControl)
ORV_CHART_VALUE(AngleStart, "AngleStart", angleStart_)
ORV_CHART_VALUE(FullAngle, "FullAngle", fullAngle_)
ORV_CHART_VALUE(Option21, "Option21", option21_)
ORV_CHART_VALUE(RadialStart, "RadialStart", radialStart_)
ORV_CHART_VALUE(RadialLength, "RadialLength", radialLength_)
ORV_CHART_COUNT(PointCount, "PointCount", pointCount_, 0, std::numeric_limits<std::int32_t>::max())
ORV_CHART_VALUE(ShowGrid, "ShowGrid", showGrid_)
ORV_CHART_VALUE(ShowLabels, "ShowLabels", showLabels_)
ORV_CHART_VALUE(Option23, "Option23", option23_)
ORV_CHART_VALUE(CurrentGraph, "CurrentGraph", currentGraph_)
ORV_CHART_COUNT(GraphCount, "GraphCount", graphCount_, 0, kMaxGraphs)
ORV_CHART_COLOR(BackColor, "BackColor", backColor_)
ORV_CHART_COLOR(GridColor, "GridColor", gridColor_)
ORV_CHART_COLOR(AxisColor, "AxisColor", axisColor_)
ORV_CHART_COLOR(CursorColor, "CursorColor", cursorColor_)
ORV_CHART_MEMBER(GraphColor, "GraphColor", GetGraphColor, PutGraphColor)
ORV_CHART_METHOD(SetValueFormat, "SetValueFormat", SetValueFormatText)
ORV_CHART_METHOD(SetAngleFormat, "SetAngleFormat", SetAngleFormatText)
ORV_CHART_METHOD(AddGraph, "AddGraph", AddGraphValues)
ORV_CHART_METHOD(CopyPicture, "CopyPicture", CopyPictureOut)
ORV_CHART_METHOD(CopyData, "CopyData", CopyDataOut)
ORV_END_DISPATCH_MAP()

Variant Polar::GetGraphColor() const {
    const Graph* g = current();
    return Variant(g ? g->color : std::uint32_t(0));
}

HRESULT Polar::PutGraphColor(const Variant& value) {
    // Qualified, because inside the class the plain name finds this member and not the helper.
    const HRESULT h = charts::PutGraphColor(value, current());
    if (h == com::S_OK) changed();
    return h;
}

// Replaces the current graph's values; it neither appends nor moves on to the next graph. With
// PointCount 360 and a count of 100, 100 values are kept. With no current graph the arguments are
// still checked, by reading them into a spare vector, so a bad call gives the same error either
// way.
HRESULT Polar::AddGraphValues(std::span<const Variant> args, Variant*) {
    Graph* g = current();
    std::vector<float> unused;
    const HRESULT h = TakeFloats(args, pointCount_, g ? g->values : unused);
    if (h == com::S_OK && g) changed();
    return h;
}

HRESULT Polar::SetValueFormatText(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    // The text is kept as given; paint() formats it with the graph's first value. With no current
    // graph it is dropped and the call still succeeds.
    if (Graph* g = current()) g->label = text;
    changed();
    return com::S_OK;
}

HRESULT Polar::SetAngleFormatText(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    angleFormat_ = text;
    changed();
    return com::S_OK;
}

HRESULT Polar::CopyDataOut(std::span<const Variant>, Variant*) {
    CopyText(DataText());
    return com::S_OK;
}

// The full angle is divided by the point count, not by one less, so the last point of a full turn
// does not fall on the first: 4 points over 360 from 0 lie at 0, 90, 180 and 270.
double Polar::angleOf(std::size_t i) const {
    return pointCount_ > 0 ? angleStart_ + double(i) * fullAngle_ / pointCount_ : angleStart_;
}

std::string Polar::DataText() const {
    // The drawn graphs that hold values, each a column.
    std::string text;
    // Graphs without values get no column. The line end is added here, so the last row has one
    // too.
    EachDataRow(
        std::span(graphs_).first(std::size_t(graphCount_)), pointCount_,
        [](const Graph& g) { return !g.values.empty(); }, [this](std::size_t i) { return angleOf(i); },
        [&](const std::string& row) {
            text += row;
            text += '\n';
        });
    return text;
}

void Polar::paint(QImage& image) const {
    image.fill(ColorOf(backColor_));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // Half the shorter side less the margin: 200 × 150 gives 75 - 18 = 57. The floor of 4 keeps
    // the radius positive in a tiny picture.
    const double rim = std::max(4.0, std::min(image.width(), image.height()) / 2.0 - kMargin);
    // A direction on the screen for an angle in degrees: 0° up, clockwise.
    const auto along = [&](double degrees, double distance) {
        // Screen y grows downwards, hence the minus before the cosine: 90° comes out directly
        // right of the centre.
        const double a = degrees * std::numbers::pi / 180.0;
        return QPointF(centre.x() + distance * std::sin(a), centre.y() - distance * std::cos(a));
    };
    if (showGrid_) {
        QPen grid(ColorOf(gridColor_));
        grid.setStyle(Qt::DotLine);
        painter.setPen(grid);
        for (int ring = 1; ring <= 4; ++ring) painter.drawEllipse(centre, rim * ring / 4, rim * ring / 4);
        for (int spoke = 0; spoke < 12; ++spoke) painter.drawLine(centre, along(spoke * 30.0, rim));
    }
    if (showLabels_) {
        painter.setPen(ColorOf(axisColor_));
        for (int spoke = 0; spoke < 12; ++spoke) {
            const QPointF at = along(spoke * 30.0, rim + 9);
            painter.drawText(QRectF(at.x() - 20, at.y() - 7, 40, 14), Qt::AlignCenter, QString::number(spoke * 30));
        }
        for (int ring = 1; ring <= 4; ++ring) {
            // With the default start -1 and length 2 the rings read -0.5, 0, 0.5 and 1; the centre
            // itself stands for -1.
            const double value = radialStart_ + radialLength_ * ring / 4;
            const QPointF at = along(0, rim * ring / 4);
            painter.drawText(QRectF(at.x() + 2, at.y(), 60, 12), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(dtu::FormatNumber(value, "%g")));
        }
    }
    // The grid and labels are already drawn, so an empty chart still shows them. The negated test
    // also stops a NaN length, and the division below needs a length above zero.
    if (pointCount_ <= 0 || !(radialLength_ > 0)) return;
    const bool closed = std::fabs(fullAngle_) >= 360.0f;
    int line = 0;
    for (const Graph& g : std::span(graphs_).first(std::size_t(graphCount_))) {
        // PointCount may have been lowered since the values were taken, so a graph can hold more
        // than are drawn.
        const std::size_t n = std::min(g.values.size(), std::size_t(pointCount_));
        if (n == 0) continue;
        QPainterPath path;
        bool started = false;
        for (std::size_t i = 0; i < n; ++i) {
            // A value that is not finite breaks the curve; the next finite one starts a new piece.
            if (!std::isfinite(g.values[i])) {
                started = false;
                continue;
            }
            // Values outside the radial range lie on the centre or the rim. With start -1 and
            // length 2, the value 0 lies at half the rim and 5 on the rim.
            const double distance = std::clamp((g.values[i] - radialStart_) / radialLength_, 0.0f, 1.0f) * rim;
            const QPointF p = along(angleOf(i), distance);
            if (started) path.lineTo(p);
            else path.moveTo(p);
            started = true;
        }
        if (closed && n == std::size_t(pointCount_) && started) path.closeSubpath();
        painter.setPen(QPen(ColorOf(g.color), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        // values[0] exists because empty graphs were skipped above. line counts labels, not
        // graphs, so unlabelled graphs leave no blank row.
        if (!g.label.empty() && showLabels_) {
            painter.drawText(QRect(2, 2 + line * 12, image.width() - 4, 12), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(Lattix::FormatLabel(g.label, g.values[0])));
            ++line;
        }
    }
}

}  // namespace orv::charts
