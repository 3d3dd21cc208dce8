/*
 * Draws a set of float graphs over one X axis, with grid, labels, header texts and a readout under
 * the pointer, and exports the same data as text. Puts and method calls arrive through the
 * dispatch map, fill the graphs and the view (start and length of X and Y) and mark the picture
 * stale; paint later rebuilds it from that state alone. Pointer messages change the same view, so
 * dragging, the wheel, autoscaling and a caller's puts share one set of fields. Values pass
 * through shownX and shownY into axis units (plain, decades or decibels) before they become
 * pixels. Evenly spaced data on linear axes takes the fast path paintGraph, the rest goes through
 * paintPlaced.
 */
#include "components/plots/common/charts/lattix.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

#include "components/plots/common/charts/puts.h"
#include "platform/dtu/dtu.h"
#include "platform/ole/controlinput.h"

namespace orv::charts {

using namespace lattix;
using com::HRESULT;
using com::Variant;

namespace {

// Margins of the plot inside the picture: room for the Y labels on the
// left and the X labels below.
constexpr int kLeft = 46, kRight = 6, kTop = 4, kBottom = 16;

}  // namespace

ORV_BEGIN_MESSAGE_MAP(Lattix, ChartControl)
ORV_ON_MESSAGE(win::WM_LBUTTONDOWN, &Lattix::OnLButtonDown)
ORV_ON_MESSAGE(win::WM_LBUTTONUP, &Lattix::OnLButtonUp)
ORV_ON_MESSAGE(win::WM_MOUSEMOVE, &Lattix::OnMouseMove)
ORV_ON_MESSAGE(win::WM_MOUSELEAVE, &Lattix::OnMouseLeave)
ORV_ON_MESSAGE(win::WM_MOUSEWHEEL, &Lattix::OnMouseWheel)
ORV_ON_MESSAGE(win::WM_RBUTTONUP, &Lattix::OnRButtonUp)
ORV_END_MESSAGE_MAP()

Lattix::Lattix() = default;

Lattix::~Lattix() {
    // The window goes while Lattix's members and overrides still exist; once the base destructor
    // runs, virtual calls no longer reach this class. Off the UI thread the window is left alone.
    if (handle() && win::isUiThread()) destroy();
}

// ---- members -------------------------------------------------------------------------------------------

bool Lattix::testValue(com::DispId id, Variant& out) const {
    // Without a current graph both members still answer, with an empty array or an empty text, and
    // return true: false would mean the member is not a test member.
    const Graph* g = current();
    switch (id) {
    case GraphValues: out = Variant(com::FloatArray(g ? g->values : std::vector<float>{})); return true;
    case GraphLabel: out = Variant(g ? g->label : std::string()); return true;
    default: return false;
    }
}

// currentGraph_ is stored as put, with no range check, so this is null for a negative index or one
// past the end (index 3 of 3 graphs) and callers have to test it. The pointer lasts until graphs_
// is next resized.
Lattix::Graph* Lattix::current() { return GraphAt(graphs_, currentGraph_); }
const Lattix::Graph* Lattix::current() const { return GraphAt(graphs_, currentGraph_); }

// GraphColor, GraphFlag, LineWidth, AddGraph and SetGraphLabel act on the graph chosen by
// CurrentGraph, and HeaderText on the line chosen by HeaderLine, so a caller puts the selector
// first.
ORV_BEGIN_DISPATCH_MAP(Lattix, ChartControl)
ORV_CHART_COLOR(BackColor, "BackColor", backColor_)
ORV_CHART_MEMBER(GraphColor, "GraphColor", GetGraphColor, PutGraphColor)
ORV_CHART_COLOR(GridColor, "GridColor", gridColor_)
ORV_CHART_COLOR(CursorColor, "CursorColor", cursorColor_)
ORV_CHART_COLOR(AxisColor, "AxisColor", axisColor_)
ORV_CHART_COLOR(FrameColor, "FrameColor", frameColor_)
ORV_CHART_COUNT(PointCount, "PointCount", pointCount_, 0, std::numeric_limits<std::int32_t>::max())
ORV_CHART_MEMBER(GraphCount, "GraphCount", GetGraphCount, PutGraphCount)
ORV_CHART_VALUE(TypeLine, "TypeLine", typeLine_)
ORV_CHART_VALUE(Xmin, "Xmin", xMin_)
ORV_CHART_VALUE(Xmax, "Xmax", xMax_)
ORV_CHART_VALUE(Xstart, "Xstart", xStart_)
ORV_CHART_VALUE(Xlength, "Xlength", xLength_)
ORV_CHART_VALUE(Ystart, "Ystart", yStart_)
ORV_CHART_VALUE(Ylength, "Ylength", yLength_)
ORV_CHART_VALUE(Option17, "Option17", option17_)
ORV_CHART_VALUE(CurrentGraph, "CurrentGraph", currentGraph_)
ORV_CHART_MEMBER(GraphFlag, "GraphFlag", GetGraphFlag, PutGraphFlag)
ORV_CHART_VALUE(Option21, "Option21", option21_)
ORV_CHART_VALUE(CountMirror, "CountMirror", countMirror_)
ORV_CHART_METHOD(GraphsOff, "GraphsOff", SwitchGraphsOff)
ORV_CHART_METHOD(AddGraph, "AddGraph", AddGraphValues)
ORV_CHART_METHOD(SetXFormat, "SetXFormat", SetXFormatText)
ORV_CHART_METHOD(SetGraphLabel, "SetGraphLabel", SetGraphLabelText)
ORV_CHART_METHOD(SetXValues, "SetXValues", SetXValueList)
ORV_CHART_METHOD(CopyPicture, "CopyPicture", CopyPictureOut)
ORV_CHART_VALUE(TypeXAxis, "TypeXAxis", typeXAxis_)
ORV_CHART_VALUE(TypeYAxis, "TypeYAxis", typeYAxis_)
ORV_CHART_MEMBER(LineWidth, "LineWidth", GetLineWidth, PutLineWidth)
ORV_CHART_VALUE(Option42, "Option42", option42_)
ORV_CHART_MEMBER(Reference, "Reference", GetReference, PutReference)
ORV_CHART_VALUE(YString, "YString", yString_)
ORV_CHART_VALUE(XString, "XString", xString_)
ORV_CHART_VALUE(XSpacing, "XSpacing", xSpacing_)
ORV_CHART_VALUE(Option51, "Option51", option51_)
ORV_CHART_METHOD(SetXDates, "SetXDates", SetXDateList)
ORV_CHART_METHOD(CopyData, "CopyData", CopyDataOut)
ORV_CHART_METHOD(AutoscaleY, "AutoscaleY", AutoscaleYAxis)
ORV_CHART_MEMBER(HeaderLine, "HeaderLine", GetHeaderLine, PutHeaderLine)
ORV_CHART_MEMBER(HeaderText, "HeaderText", GetHeaderText, PutHeaderText)
ORV_CHART_METHOD(SaveResults, "SaveResults", SaveResultsFile)
ORV_CHART_VALUE(Option62, "Option62", option62_)
ORV_END_DISPATCH_MAP()

Variant Lattix::GetGraphColor() const {
    // Without a current graph the colour reads as 0, which is black.
    const Graph* g = current();
    return Variant(g ? g->color : std::uint32_t(0));
}

HRESULT Lattix::PutGraphColor(const Variant& value) {
    // The charts:: prefix is needed: inside the class the plain name finds this member and not the
    // shared helper. The value is checked even without a current graph, so a wrong type is
    // reported either way.
    const HRESULT h = charts::PutGraphColor(value, current());
    if (h == com::S_OK) changed();
    return h;
}

Variant Lattix::GetGraphCount() const { return Variant(std::int32_t(graphs_.size())); }

HRESULT Lattix::PutGraphCount(const Variant& value) {
    std::int32_t n = 0;
    const HRESULT h = PutValue(value, n);
    if (h != com::S_OK) return h;
    // Out-of-range counts are pulled in and not refused: -1 gives 0 graphs and 5000 gives 4096.
    // Growing keeps the existing graphs, shrinking drops the last ones with their values.
    // currentGraph_ stays as it was and may then select no graph.
    graphs_.resize(std::size_t(std::clamp(n, 0, 4096)));
    changed();
    return h;
}

Variant Lattix::GetReference() const { return Variant(reference_); }

HRESULT Lattix::PutReference(const Variant& value) {
    double r = reference_;
    const HRESULT h = PutValue(value, r);
    if (h != com::S_OK) return h;
    // A put of 0 or less succeeds but keeps the former reference, because shownY divides by it and
    // takes the logarithm.
    if (r > 0) reference_ = r;  // decibels need a positive reference
    changed();
    return h;
}

Variant Lattix::GetHeaderLine() const { return Variant(headerLine_); }

// Which line the next header text sets: nothing is drawn anew.
HRESULT Lattix::PutHeaderLine(const Variant& value) {
    std::int32_t line = 0;
    const HRESULT h = PutValue(value, line);
    // The line is taken unchecked; PutHeaderText refuses one outside 0 to kHeaderLines - 1, and
    // GetHeaderText answers an empty text for a line not yet set.
    if (h == com::S_OK) headerLine_ = line;
    return h;
}

Variant Lattix::GetHeaderText() const {
    return Variant(headerLine_ >= 0 && std::size_t(headerLine_) < header_.size() ? header_[std::size_t(headerLine_)]
                                                                                 : std::string());
}

// A header line of the results file: nothing is drawn anew.
HRESULT Lattix::PutHeaderText(const Variant& value) {
    const auto text = value.to<std::string>();
    if (!text) return com::DISP_E_TYPEMISMATCH;
    if (headerLine_ < 0 || headerLine_ >= kHeaderLines) return com::E_INVALIDARG;
    if (header_.size() <= std::size_t(headerLine_)) header_.resize(std::size_t(headerLine_) + 1);
    header_[std::size_t(headerLine_)] = *text;
    return com::S_OK;
}

Variant Lattix::GetGraphFlag() const {
    const Graph* g = current();
    return Variant(std::int32_t(g && g->shown ? 1 : 0));
}

HRESULT Lattix::PutGraphFlag(const Variant& value) {
    std::int32_t flag = 0;
    const HRESULT h = PutValue(value, flag);
    if (h != com::S_OK) return h;
    // Any value but 0 shows the graph, and it reads back as 1: a put of 5 is got as 1.
    if (Graph* g = current()) g->shown = flag != 0;
    changed();
    return h;
}

Variant Lattix::GetLineWidth() const {
    const Graph* g = current();
    return Variant(std::int32_t(g ? g->lineWidth : 1));
}

HRESULT Lattix::PutLineWidth(const Variant& value) {
    std::int32_t w = 1;
    const HRESULT h = PutValue(value, w);
    if (h != com::S_OK) return h;
    // A width outside 1 to 20 is pulled to the nearer end, so a put of 0 draws with 1.
    if (Graph* g = current()) g->lineWidth = std::clamp(w, 1, 20);
    changed();
    return h;
}

HRESULT Lattix::AddGraphValues(std::span<const Variant> args, Variant*) {
    // The values by reference (a pointer to the first float) with an
    // optional count, or an array of floats by value. The chart copies them.
    Graph* g = current();
    // Takes the values when there is no current graph, so the arguments are still checked and a
    // bad call fails the same way.
    std::vector<float> unused;
    const HRESULT h = TakeFloats(args, pointCount_, g ? g->values : unused);
    // A graph the chart does not have: nothing to draw.
    if (h == com::S_OK && g) changed();
    return h;
}

HRESULT Lattix::SetXFormatText(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    xFormat_ = text;
    changed();
    return com::S_OK;
}

HRESULT Lattix::SetGraphLabelText(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    // The label is also a format: FormatLabel sets the value into it when painting, and the part
    // before " = " names the graph in the context menu.
    if (Graph* g = current()) g->label = text;
    changed();
    return com::S_OK;
}

HRESULT Lattix::SetXValueList(std::span<const Variant> args, Variant*) {
    // These X values take effect with xSpacing_ 1 or 3; under another spacing they are kept but
    // not looked at.
    const HRESULT h = TakeFloats(args, pointCount_, xValues_);
    if (h == com::S_OK) changed();
    return h;
}

HRESULT Lattix::SetXDateList(std::span<const Variant> args, Variant*) {
    // The dates by reference, with the count given or the point count.
    if (args.empty() || args.size() > 2) return com::DISP_E_BADPARAMCOUNT;
    // The type has to match exactly: a reference to doubles. An array by value, which AddGraph
    // accepts for its floats, is refused here.
    if (args[0].type() != (com::VT_BYREF | com::VT_R8)) return com::DISP_E_TYPEMISMATCH;
    std::int64_t count = pointCount_;
    if (args.size() == 2) {
        const auto given = args[1].to<std::int32_t>();
        if (!given) return com::DISP_E_TYPEMISMATCH;
        count = *given;
    }
    const auto* data = static_cast<const double*>(args[0].refPointer());
    // The caller must have count doubles at the pointer for the length of this call; they are
    // copied, so it is not needed afterwards. A null pointer or a count of 0 or less clears the
    // dates, and xOf then falls back to even spacing.
    if (data && count > 0) xDates_.assign(data, data + count);
    else xDates_.clear();
    changed();
    return com::S_OK;
}

HRESULT Lattix::SaveResultsFile(std::span<const Variant> args, Variant* result) {
    std::string path;
    if (const HRESULT h = TextArgument(args, path); h != com::S_OK) return h;
    // A file that cannot be written is told through the result (0), not through the HRESULT, which
    // stays S_OK; the caller has to look at the result.
    const bool written = WriteResults(path);
    if (result) *result = Variant(std::int32_t(written ? 1 : 0));
    return com::S_OK;
}

HRESULT Lattix::SwitchGraphsOff(std::span<const Variant>, Variant* result) {
    if (result) *result = Variant(std::int16_t(0));
    changed();
    return com::S_OK;
}

HRESULT Lattix::CopyDataOut(std::span<const Variant>, Variant*) {
    CopyText(DataText());
    return com::S_OK;
}

HRESULT Lattix::AutoscaleYAxis(std::span<const Variant>, Variant*) {
    // The result stays the 0 set by the method row, and the picture goes stale only if autoscaleY
    // found values to scale to.
    autoscaleY();
    return com::S_OK;
}

// ---- labels and data ----------------------------------------------------------------------------------

std::string Lattix::FormatLabel(std::string_view format, double value) {
    // The format comes from the caller, so it is read here piece by piece and not handed to a
    // formatter whole: there is one value, and a second conversion would ask for an argument that
    // does not exist. With 2.5, "a %.1f b %f" becomes "a 2.5 b %f".
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A doubled percent sign gives one and does not use up the value: "50%%" becomes "50%".
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%[flags][width][.precision]conversion", one floating conversion taken.
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) ++j;
        // Counts the width's digits after the flags. A leading 0 is already taken as a flag, so
        // "%012f" counts two digits.
        std::size_t digits = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j, ++digits;
        std::size_t precisionDigits = 0;
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j, ++precisionDigits;
        }
        const bool floating = j < format.size() && std::string_view("fFeEgG").find(format[j]) != std::string_view::npos;
        // Widths and precisions of more than two digits are refused, which bounds the length of
        // the text: "%99f" is taken, "%100f" is shown as written.
        if (!used && floating && digits <= 2 && precisionDigits <= 2) {
            out += dtu::FormatNumber(value, std::string(format.substr(i, j - i + 1)).c_str());
            used = true;
            // j stands on the conversion letter; the loop's own step then moves past it.
            i = j;
        } else {
            // Only the percent sign goes out here. The loop carries on with the next character, so
            // the rest of "%d" follows as ordinary text.
            out += '%';  // not a conversion the label takes: shown as it stands
        }
    }
    return out;
}

double Lattix::xOf(std::size_t i) const {
    // A point past the end of its list falls through to the even spacing below.
    if ((xSpacing_ == 1 || xSpacing_ == 3) && i < xValues_.size()) return xValues_[i];
    if (xSpacing_ == 2 && i < xDates_.size()) return xDates_[i];
    // The range is cut into pointCount_ steps, so the last point lies one step before xMax_: 0 to
    // 10 with 5 points gives 0, 2, 4, 6, 8. With no points the step is 0, which avoids the
    // division.
    const double step = pointCount_ > 0 ? (xMax_ - xMin_) / pointCount_ : 0;
    return xMin_ + step * double(i);
}

namespace {
// The data holds the shown graphs.
bool Shown(const Lattix::Graph& g) { return g.shown; }
}  // namespace

std::string Lattix::DataText() const {
    std::string text;
    EachDataRow(std::span(graphs_), pointCount_, Shown, [this](std::size_t i) { return xOf(i); }, [&](const std::string& row) {
        // EachDataRow reuses one string for its rows, so the text has to be copied out during the
        // call.
        text += row;
        text += "\r\n";
    });
    return text;
}

bool Lattix::WriteResults(const std::string& path) const {
    dtu::Writer file;
    if (!file.open(path)) return false;
    // Each header text is one line; a line end it carries is the file's own.
    for (const std::string& text : header_) {
        // Line ends are taken off a view, so the stored header text keeps them and reads back as
        // it was put.
        std::string_view line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        file.line(line);
    }
    // The same rows as DataText, under the same filter and count, so the file and the clipboard
    // hold the same data.
    EachDataRow(std::span(graphs_), pointCount_, Shown, [this](std::size_t i) { return xOf(i); },
                [&](const std::string& row) { file.line(row); });
    return file.close();
}

void Lattix::autoscaleY() {
    // The limits start crossed over; if no finite value turns up they stay so, and the check after
    // the loops leaves the axis as it was.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Graph& g : graphs_) {
        if (!g.shown) continue;
        // All points up to the point count are taken, not just those inside the X view.
        const std::size_t n = std::min(g.values.size(), std::size_t(std::max(0, pointCount_)));
        const bool linear = typeYAxis_ == kAxisLinear;
        for (std::size_t i = 0; i < n; ++i) {
            // The limits are found in axis units, since yStart_ and yLength_ are kept in them.
            // Values a logarithm cannot show come back as NaN and are skipped by the next line.
            const double v = linear ? double(g.values[i]) : shownY(g.values[i]);
            if (!std::isfinite(v)) continue;
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return;
    // The margin is 5% of the range at each end: 0 to 10 gives a start of -0.5 and a length of 11.
    // Equal values have no range, so a tenth of the value is used, but at least 1: a flat 50 shows
    // 45 to 55, a flat 3 shows 2 to 4.
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(low) * 0.1);
    yStart_ = low - margin;
    yLength_ = (high - low) + 2 * margin;
    changed();
}

// ---- axes ----------------------------------------------------------------------------------------------

bool Lattix::placed() const {
    // True when a point's pixel cannot be had from its index by a linear formula: own X values or
    // dates are in use, or an axis is not linear. paint and valueAtCursor choose their method by
    // this, and paintGraph relies on it being false.
    return ((xSpacing_ == 1 || xSpacing_ == 3) && !xValues_.empty()) || (xSpacing_ == 2 && !xDates_.empty()) ||
           typeXAxis_ != kAxisLinear || typeYAxis_ != kAxisLinear;
}

double Lattix::shownY(double v) const {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // NaN marks a value the axis cannot show; paintPlaced breaks the line there and autoscaleY
    // leaves it out.
    if (typeYAxis_ == kAxisLog) return v > 0 ? std::log10(v) : none;
    // Axis types other than linear and log are taken as decibels of the magnitude, so the sign is
    // lost: with a reference of 1, both 10 and -10 show as 20.
    if (typeYAxis_ != kAxisLinear) return v != 0 ? 20.0 * std::log10(std::fabs(v) / reference_) : none;
    return v;
}

double Lattix::valueOfShownY(double y) const {
    // Turns decades back into the value for the tick labels: 3 gives 1000.
    if (typeYAxis_ == kAxisLog) return std::pow(10.0, y);
    if (typeYAxis_ != kAxisLinear) return y;  // decibels are shown as they are
    return y;
}

double Lattix::shownX(double x) const {
    // Any X type but the linear one is logarithmic here, kAxisBands included.
    if (typeXAxis_ != kAxisLinear) return x > 0 ? std::log10(x) : std::numeric_limits<double>::quiet_NaN();
    return x;
}

double Lattix::xOfShown(double x) const { return typeXAxis_ != kAxisLinear ? std::pow(10.0, x) : x; }

bool Lattix::xView(double& left, double& right) const {
    // The view's ends in axis units. The outputs are written even when the answer is false, so a
    // caller must test it before dividing by right - left. A start of 0 with a length of 1000 on a
    // logarithmic axis gives right 3 and left 0, that is 1 to 1000.
    right = shownX(xStart_ + xLength_);
    left = shownX(xStart_);
    // A logarithmic axis from zero or below shows the three decades below its end.
    if (!std::isfinite(left) && std::isfinite(right)) left = right - 3;
    return std::isfinite(left) && std::isfinite(right) && right > left;
}

std::string Lattix::xText(double x) const {
    // Worked through: 25569.5 is 43200 seconds after the start of 1970 and reads "12:00:00
    // 01/01/70".
    if (xSpacing_ == 2 && !xDates_.empty()) {
        // An OLE date: days since 30 December 1899, the wall clock it was made from.
        const double seconds = std::round((x - 25569.0) * 86400.0);
        // Keeps the conversion to time_t within range; a date beyond the limit, or NaN, gives an
        // empty text.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return {};
        const auto t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        // UTC is used so that no time zone shift is added: the date already holds wall clock time.
        if (!gmtime_r(&t, &tm)) return {};
        char text[64];
        // The time comes first because paint cuts the text to 8 characters for the ticks; the hour
        // is not padded.
        std::snprintf(text, sizeof text, "%d:%02d:%02d %02d/%02d/%02d", tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_mday,
                      tm.tm_mon + 1, tm.tm_year % 100);
        return text;
    }
    return FormatLabel(xFormat_, x);
}

// ---- the operator's pointer --------------------------------------------------------------------------

void Lattix::clampX() {
    const double full = xMax_ - xMin_;
    if (!(full > 0)) return;
    // The length has to be settled before the start: were it longer than the range, the upper
    // limit of the clamp below would lie under the lower one. With a range of 0 to 100, a start of
    // 90 and a length of 30, the start moves to 70.
    if (!(xLength_ > 0) || xLength_ > full) xLength_ = full;
    xStart_ = std::clamp(xStart_, xMin_, xMax_ - xLength_);
}

win::LRESULT Lattix::OnLButtonDown(win::WPARAM, win::LPARAM point) {
    // Remembers where the drag began and captures the pointer; OnMouseMove turns the distance into
    // a shift and OnLButtonUp releases the capture.
    dragging_ = true;
    dragX_ = win::GET_X_LPARAM(point);
    dragY_ = win::GET_Y_LPARAM(point);
    orv::ole::SetCapture(*this);
    return 0;
}

win::LRESULT Lattix::OnLButtonUp(win::WPARAM, win::LPARAM) {
    if (dragging_) orv::ole::ReleaseCapture(*this);
    dragging_ = false;
    return 0;
}

win::LRESULT Lattix::OnMouseMove(win::WPARAM keys, win::LPARAM point) {
    const int x = win::GET_X_LPARAM(point), y = win::GET_Y_LPARAM(point);
    const QRect plot = PlotArea(windowSize());
    // The button state is tested as well as the flag, so a drag whose button-up did not arrive
    // ends at the next move.
    if (dragging_ && (keys & win::MK_LBUTTON)) {
        // Pixels become axis lengths: on a plot 200 wide showing a length of 100, a move of 20 to
        // the right gives 10, and the start goes from 50 to 40 so the picture follows the pointer.
        // Y is added because pixel rows grow downwards.
        const double dx = double(x - dragX_) / std::max(1, plot.width()) * xLength_;
        const double dy = double(y - dragY_) / std::max(1, plot.height()) * yLength_;
        xStart_ -= dx;
        yStart_ += dy;
        // X is held within xMin_ to xMax_; Y has no such limits and moves freely.
        clampX();
        // The origin follows the pointer, so the next move adds just its own distance.
        dragX_ = x;
        dragY_ = y;
    } else {
        dragging_ = false;
    }
    // -1 means no pointer over the plot: paint then draws no cursor line and the labels show each
    // graph's last value.
    cursorX_ = plot.contains(x, y) ? x : -1;
    changed();
    return 0;
}

win::LRESULT Lattix::OnMouseLeave(win::WPARAM, win::LPARAM) {
    cursorX_ = -1;
    changed();
    return 0;
}

win::LRESULT Lattix::OnMouseWheel(win::WPARAM keys, win::LPARAM point) {
    // The turn is the signed high word, 120 for a notch; without the 16-bit cast a turn towards
    // the operator, 0xFF88, would read as 65416 and not -120.
    const int delta = static_cast<std::int16_t>(win::HIWORD(static_cast<std::intptr_t>(keys)));
    if (delta == 0) return 0;
    const QRect plot = PlotArea(windowSize());
    // Each notch away from the operator shows 4/5 of the range, around the pointer.
    const double factor = std::pow(0.8, delta / 120.0);
    // Ctrl or Shift zooms Y, otherwise X is zoomed.
    if (keys & (win::MK_CONTROL | win::MK_SHIFT)) {
        const double at = std::clamp(double(plot.bottom() - win::GET_Y_LPARAM(point)) / std::max(1, plot.height()), 0.0, 1.0);
        const double pivot = yStart_ + at * yLength_;
        const double length = yLength_ * factor;
        if (!(length > 0) || !std::isfinite(length)) return 0;
        // Puts the pivot back at the same fraction of the plot. With a start of 0, a length of 100
        // and the pointer a quarter up, the pivot is 25; one notch makes the length 80 and the
        // start 5, and 5 + 0.25 * 80 is 25 again.
        yStart_ = pivot - at * length;
        yLength_ = length;
    } else {
        const double at = std::clamp(double(win::GET_X_LPARAM(point) - plot.left()) / std::max(1, plot.width()), 0.0, 1.0);
        const double pivot = xStart_ + at * xLength_;
        const double full = xMax_ - xMin_;
        // Never closer than a few points across the plot.
        const double finest = pointCount_ > 0 && full > 0 ? full / pointCount_ * 4 : 0;
        // The limit is four points' worth of X: 1000 points over 0 to 1000 stop at a length of 4.
        const double length = std::max(xLength_ * factor, finest);
        if (!(length > 0) || !std::isfinite(length)) return 0;
        xStart_ = pivot - at * length;
        xLength_ = length;
        // Zooming out stops at the full range; near its ends the start is shifted, so the pivot
        // may then leave the pointer.
        clampX();
    }
    changed();
    return 0;
}

win::LRESULT Lattix::OnRButtonUp(win::WPARAM, win::LPARAM) {
    QMenu menu;
    QAction* picture = menu.addAction(QString::fromUtf8("Копировать рисунок"));
    QAction* data = menu.addAction(QString::fromUtf8("Копировать данные"));
    // Ties each menu entry to its graph's index, since hidden graphs have no entry and positions
    // in the menu do not match graphs_.
    std::vector<std::pair<QAction*, std::size_t>> colours;
    bool first = true;
    for (std::size_t i = 0; i < graphs_.size(); ++i) {
        if (!graphs_[i].shown) continue;
        if (first) menu.addSeparator();
        first = false;
        QPixmap swatch(12, 12);
        swatch.fill(ColorOf(graphs_[i].color));
        // "U1 = %.2f V" gives "U1"; a label without " = " is taken whole, because find then
        // answers npos.
        const std::string name = graphs_[i].label.substr(0, graphs_[i].label.find(" = "));
        colours.emplace_back(menu.addAction(QIcon(swatch), QString::fromUtf8("Цвет графика %1 %2")
                                                                  .arg(i + 1)
                                                                  .arg(QString::fromStdString(name))),
                             i);
    }
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction* action) { chosen = action; });
    // Either the signal or the answer of exec can supply the choice; nothing chosen leaves the
    // pointer null.
    if (QAction* answer = menu.exec(QCursor::pos())) chosen = answer;
    if (!chosen) return 0;
    if (chosen == picture) copyPicture();
    if (chosen == data) CopyText(DataText());
    for (const auto& [action, index] : colours) {
        if (action != chosen) continue;
        const QColor colour = QColorDialog::getColor(ColorOf(graphs_[index].color), widget(), QString(),
                                                     QColorDialog::DontUseNativeDialog);
        // The dialog runs its own event loop, during which a put of GraphCount can shrink graphs_,
        // so the index is checked again. A cancelled dialog gives an invalid colour.
        if (!colour.isValid() || index >= graphs_.size()) return 0;
        graphs_[index].color = RefOf(colour);
        changed();
        // Fired after the colour is stored, so a handler that reads the graph's colour finds the
        // new one.
        fire(ColorChosenEvent);
    }
    return 0;
}

// ---- drawing -----------------------------------------------------------------------------------------

QRect Lattix::PlotArea(QSize size) {
    // The corners are inclusive: a 300 by 200 picture gives columns 46 to 293 (width 248) and rows
    // 4 to 183 (height 180). The lower limits keep the area at least one pixel wide and high in a
    // tiny window.
    return QRect(QPoint(kLeft, kTop), QPoint(std::max(kLeft, size.width() - 1 - kRight),
                                             std::max(kTop, size.height() - 1 - kBottom)));
}

double Lattix::valueAtCursor(const Graph& graph) const {
    // The answer is the value as stored, not in axis units, so a label shows the plain value even
    // on a decibel axis.
    const std::size_t n = std::min(graph.values.size(), std::size_t(std::max(0, pointCount_)));
    if (n == 0) return 0;
    double left = 0, right = 0;
    if (cursorX_ < 0 || pointCount_ <= 0 || !xView(left, right)) return graph.values[n - 1];
    const QRect plot = PlotArea(lastPicture().size());
    // The pointer's fraction across the plot is taken in axis units and then turned back into an X
    // value, which keeps it right on a logarithmic axis.
    const double x = xOfShown(left + double(cursorX_ - plot.left()) / std::max(1, plot.width()) * (right - left));
    if (placed()) {
        // The point nearest the pointer's X.
        std::size_t best = n - 1;
        // Every point is compared, so the X values need not be sorted. Distances that are NaN lose
        // the comparison, and if all do, the last point stands.
        double distance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i)
            if (const double d = std::fabs(xOf(i) - x); d < distance) {
                distance = d;
                best = i;
            }
        return graph.values[best];
    }
    if (!(xMax_ > xMin_)) return graph.values[n - 1];
    const double step = (xMax_ - xMin_) / pointCount_;
    // Takes the point at or before the pointer: with 0 to 10 and 5 points the step is 2, and an X
    // of 5.9 gives index 2, the point at 4. The clamp covers a pointer outside the data.
    const auto i = std::int64_t(std::floor((x - xMin_) / step));
    return graph.values[std::size_t(std::clamp<std::int64_t>(i, 0, std::int64_t(n) - 1))];
}

void Lattix::paint(QImage& image) const {
    image.fill(ColorOf(backColor_));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect plot = PlotArea(image.size());
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Grid and value labels, in the units the axes show.
    double left = 0, right = 1;
    // False leaves the view unusable: the pixel functions below divide by width and yLength_, so
    // they are called only behind viewOk.
    const bool xOk = xView(left, right);
    const double width = right - left;
    const auto xPixel = [&](double x) { return plot.left() + (x - left) / width * plot.width(); };
    const auto yPixel = [&](double y) { return plot.bottom() - (y - yStart_) / yLength_ * plot.height(); };
    const bool viewOk = xOk && yLength_ > 0 && std::isfinite(yLength_);
    const bool dates = xSpacing_ == 2 && !xDates_.empty();
    if (viewOk) {
        // Ticks are spaced for the labels' width, dates needing more. A plot 248 wide allows 248 /
        // 70 = 3 parts; for a range of 100 that is 33.3 each, which NiceStep raises to 50.
        const double xStep = NiceStep(width, std::max(1, plot.width() / (dates ? 110 : 70)));
        const double yStep = NiceStep(yLength_, std::max(1, plot.height() / 30));
        const int xDecimals = DecimalsFor(xStep), yDecimals = DecimalsFor(yStep);
        QPen gridPen(ColorOf(gridColor_));
        gridPen.setStyle(Qt::DotLine);
        // The first pass draws the grid lines and the second the texts, so no grid line of this
        // axis crosses a label.
        for (int pass = 0; pass < 2 && xStep > 0; ++pass) {
            // The first multiple of the step inside the view: from 12 with a step of 5 it is 15.
            double v = std::ceil(left / xStep) * xStep;
            // The small allowance keeps a last tick that rounding has pushed just past the end;
            // the count of 200 ends the loop even when adding the step no longer changes v.
            for (int k = 0; k < 200 && v <= right + xStep * 1e-6; ++k, v += xStep) {
                const int x = ClampPixel(xPixel(v));
                if (pass == 0) {
                    painter.setPen(gridPen);
                    painter.drawLine(x, plot.top(), x, plot.bottom());
                } else {
                    painter.setPen(ColorOf(axisColor_));
                    // Repeated adding can leave a tiny remainder where 0 belongs, which could
                    // print as a negative zero.
                    const double shown = std::fabs(v) < xStep * 1e-6 ? 0.0 : v;
                    std::string text;
                    // Eight characters hold the time without the date: "12:00:00", or "9:05:00"
                    // and a space. On a logarithmic axis the ticks are exponents, so the label is
                    // the value itself: 2 is shown as 100.
                    if (dates) text = xText(shown).substr(0, 8);
                    else if (typeXAxis_ != kAxisLinear) text = dtu::FormatNumber(xOfShown(shown), "%g");
                    else text = dtu::FormatNumber(shown, ("%." + std::to_string(xDecimals) + "f").c_str());
                    painter.drawText(QRect(x - 40, plot.bottom() + 2, 80, kBottom - 2), Qt::AlignHCenter | Qt::AlignTop,
                                     QString::fromStdString(text));
                }
            }
        }
        for (int pass = 0; pass < 2 && yStep > 0; ++pass) {
            double v = std::ceil(yStart_ / yStep) * yStep;
            for (int k = 0; k < 200 && v <= yStart_ + yLength_ + yStep * 1e-6; ++k, v += yStep) {
                const int y = ClampPixel(yPixel(v));
                if (pass == 0) {
                    painter.setPen(gridPen);
                    painter.drawLine(plot.left(), y, plot.right(), y);
                } else {
                    painter.setPen(ColorOf(axisColor_));
                    const double shown = std::fabs(v) < yStep * 1e-6 ? 0.0 : v;
                    // Decibel ticks keep their axis units here; just the log axis is turned back
                    // into values.
                    const std::string text = typeYAxis_ == kAxisLog
                                                 ? dtu::FormatNumber(valueOfShownY(shown), "%g")
                                                 : dtu::FormatNumber(shown, ("%." + std::to_string(yDecimals) + "f").c_str());
                    painter.drawText(QRect(0, y - 7, kLeft - 3, 14), Qt::AlignRight | Qt::AlignVCenter,
                                     QString::fromStdString(text));
                }
            }
        }
    }
    painter.setPen(ColorOf(frameColor_));
    // Qt's outline comes out one pixel larger than the rectangle, so with this shift the frame
    // lies one pixel outside the plot on all four sides and covers no data.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));
    painter.setPen(ColorOf(axisColor_));
    if (!yString_.empty()) painter.drawText(QRect(2, 0, kLeft, kTop + 12), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(yString_));
    if (!xString_.empty())
        painter.drawText(QRect(2, plot.bottom() + 2, kLeft - 24, kBottom - 2), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(xString_));

    // The empty grid and frame stay visible without data. Past this point pointCount_, yLength_
    // and the view's width are positive, which both painters rely on when they divide.
    if (!viewOk || pointCount_ <= 0) return;
    const bool byPlace = placed();
    // Even spacing takes its step from the X range, so it needs one that is not empty.
    if (!byPlace && !(xMax_ > xMin_)) return;
    // The clip keeps lines that run beyond the view off the axis labels; it stays in force for the
    // labels and the readout below.
    painter.setClipRect(plot);
    for (const Graph& g : graphs_) {
        if (!g.shown || g.values.empty()) continue;
        if (byPlace) paintPlaced(painter, plot, g);
        else paintGraph(painter, plot, g);
    }

    // The labels of the graphs, top left, each in its graph's colour; the
    // readout of the X under the pointer with its line.
    int line = 0;
    for (const Graph& g : graphs_) {
        if (!g.shown || g.label.empty() || g.values.empty()) continue;
        const QString text = QString::fromStdString(FormatLabel(g.label, valueAtCursor(g)));
        const QRect box(plot.left() + 4, plot.top() + 2 + line * (metrics.height() + 1), plot.width() - 8,
                        metrics.height());
        QColor backdrop = ColorOf(backColor_);
        backdrop.setAlpha(200);
        painter.fillRect(QRect(box.topLeft(), QSize(std::min(box.width(), metrics.horizontalAdvance(text) + 2), box.height())),
                         backdrop);
        painter.setPen(ColorOf(g.color));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        // Counts drawn labels only, so hidden or empty graphs leave no gap in the list.
        ++line;
    }
    // Fails for -1, and also for a position left over from a wider window.
    if (cursorX_ >= plot.left() && cursorX_ <= plot.right()) {
        painter.setPen(ColorOf(cursorColor_));
        painter.drawLine(cursorX_, plot.top(), cursorX_, plot.bottom());
        const double x = xOfShown(left + double(cursorX_ - plot.left()) / std::max(1, plot.width()) * width);
        painter.drawText(QRect(plot.left(), plot.bottom() - metrics.height() - 2, plot.width() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(xText(x)));
    }
}

void Lattix::paintPlaced(QPainter& painter, const QRect& plot, const Graph& g) const {
    // Points where their X (a value, a date, a logarithm) puts them; a column
    // that takes many points is drawn from its first through its extremes to
    // its last, so dense graphs cost one pass too.
    std::size_t n = std::min(g.values.size(), std::size_t(std::max(0, pointCount_)));
    // Points without an X of their own are dropped, since xOf would put them at evenly spaced
    // places among the others.
    if ((xSpacing_ == 1 || xSpacing_ == 3) && !xValues_.empty()) n = std::min(n, xValues_.size());
    if (xSpacing_ == 2 && !xDates_.empty()) n = std::min(n, xDates_.size());
    double left = 0, right = 1;
    if (!xView(left, right)) return;
    const double xScale = plot.width() / (right - left);
    const double yScale = plot.height() / yLength_;
    const bool steps = typeLine_ == kLineSteps || typeXAxis_ == kAxisBands;
    QPen pen(ColorOf(g.color));
    pen.setWidth(g.lineWidth);
    painter.setPen(pen);

    // A stretch of connected points, drawn by flush. A lone point has no line to draw, so it is
    // set as a point and stays visible between two gaps.
    std::vector<QPointF> run;
    const auto flush = [&] {
        if (run.size() == 1) painter.drawPoint(run.front());
        else if (run.size() > 1) painter.drawPolyline(run.data(), int(run.size()));
        run.clear();
    };
    // The points that fall in one pixel column, as pixel rows; at most four of them reach the
    // polyline however many points there were.
    struct Column {
        int x = 0;
        double first = 0, low = 0, high = 0, last = 0;
    };
    std::optional<Column> column;
    const auto addColumn = [&](const Column& c) {
        // Rows 50, 70, 80, 20, 40 in one column give 50, 80, 20, 40: the line enters at the first,
        // covers the extremes and leaves from the last towards the next column.
        run.emplace_back(c.x, c.first);
        if (c.low != c.first || c.high != c.first) {
            run.emplace_back(c.x, c.low);
            run.emplace_back(c.x, c.high);
        }
        if (c.last != run.back().y()) run.emplace_back(c.x, c.last);
    };
    double previousX = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < n; ++i) {
        const double sx = shownX(xOf(i)), sy = shownY(g.values[i]);
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            // The pending column belongs before the gap, so it has to join the run before flush
            // draws it.
            if (column) addColumn(*column);
            column.reset();
            flush();
            continue;
        }
        const double px = std::clamp(plot.left() + (sx - left) * xScale, -1.0e6, 1.0e6);
        const double py = std::clamp(plot.bottom() - (sy - yStart_) * yScale, -1.0e6, 1.0e6);
        if (steps) {
            // A step from this point to the next one's X (the last one as wide as the step before).
            double next = i + 1 < n ? shownX(xOf(i + 1)) : std::numeric_limits<double>::quiet_NaN();
            // With points at pixels 10 and 30, the last step runs from 30 to 50. A first point
            // with no usable next X has no earlier step to copy and gets no width.
            double nx = std::isfinite(next) ? plot.left() + (next - left) * xScale
                                            : (std::isfinite(previousX) ? px + (px - previousX) : px);
            nx = std::clamp(nx, -1.0e6, 1.0e6);
            // Two corners per point; the polyline itself draws the vertical between one step and
            // the next.
            run.emplace_back(px, py);
            run.emplace_back(nx, py);
            previousX = px;
            continue;
        }
        const int cx = int(std::floor(px));
        // Only neighbours in the data are merged. If the X values turn back to an earlier column a
        // new entry starts, so the line keeps the order of the data.
        if (column && column->x == cx) {
            column->low = std::max(column->low, py);  // pixel rows grow downwards: low is the larger row
            column->high = std::min(column->high, py);
            column->last = py;
            continue;
        }
        if (column) addColumn(*column);
        column = Column{cx, py, py, py, py};
    }
    // The last column is still pending when the loop ends; without this the line would stop one
    // column short.
    if (column) addColumn(*column);
    flush();
}

void Lattix::paintGraph(QPainter& painter, const QRect& plot, const Graph& g) const {
    // The cast relies on paint having turned away a pointCount_ of 0 or less; a negative one would
    // become huge. Since placed() is false, values are drawn as they are and point i lies at xMin_
    // + step * i.
    const std::int64_t n = std::int64_t(std::min(g.values.size(), std::size_t(pointCount_)));
    const double step = (xMax_ - xMin_) / pointCount_;
    const float* v = g.values.data();
    const double yScale = plot.height() / yLength_;
    const auto yPixel = [&](double y) { return ClampPixel(plot.bottom() - (y - yStart_) * yScale); };
    QPen pen(ColorOf(g.color));
    pen.setWidth(g.lineWidth);
    painter.setPen(pen);

    const int width = plot.width();
    // Chooses the method: a step of 1, a view of 500 and 250 pixels give 2 points per column, so
    // strokes are used; a view of 100 gives 0.4, so the points are drawn one by one.
    const double pointsPerColumn = xLength_ / step / std::max(1, width);
    if (pointsPerColumn >= 1.0) {
        // Dense: one vertical stroke per pixel column from its lowest to its
        // highest value, joined to the column before.
        std::vector<QLine> strokes;
        strokes.reserve(std::size_t(width));
        bool have = false;
        float last = 0;
        const double first = (xStart_ - xMin_) / step;  // point index at the plot's left edge
        const double perColumn = xLength_ / step / width;
        for (int c = 0; c < width; ++c) {
            // A column's end is computed as the next one's start, so no point is lost or taken
            // twice: from 0 with 2.5 points per column, the first takes 0 to 2 and the second 3
            // and 4.
            auto i0 = std::int64_t(std::ceil(first + perColumn * c));
            auto i1 = std::int64_t(std::ceil(first + perColumn * (c + 1)));
            i0 = std::clamp<std::int64_t>(i0, 0, n);
            i1 = std::clamp<std::int64_t>(i1, 0, n);
            // No data in this column; the next stroke must not be joined across the gap.
            if (i0 >= i1) {
                have = false;
                continue;
            }
            float low = std::numeric_limits<float>::infinity(), high = -low;
            for (std::int64_t i = i0; i < i1; ++i) {
                const float s = v[i];
                // Comparisons with NaN are false, so NaN values drop out here. A column of nothing
                // else keeps low above high and is skipped below, as is one holding an infinity.
                low = s < low ? s : low;
                high = s > high ? s : high;
            }
            if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
                have = false;
                continue;
            }
            if (have) {
                // Stretches the stroke to the previous column's last value so the two meet: after
                // 10, a column of 20 to 30 is drawn from 10 to 30.
                low = std::min(low, last);
                high = std::max(high, last);
            }
            // The last value as stored, not the stretched limits, is what the next column joins
            // to; if it is not finite the line breaks there.
            const float tail = v[i1 - 1];
            have = std::isfinite(tail);
            last = tail;
            const int x = plot.left() + c;
            strokes.emplace_back(x, yPixel(high), x, yPixel(low));
        }
        painter.drawLines(strokes.data(), int(strokes.size()));
        return;
    }
    // Sparse: the points themselves, as a polyline or as steps.
    const auto from = std::clamp<std::int64_t>(std::int64_t(std::floor((xStart_ - xMin_) / step)) - 1, 0, n);
    // One point more at each side of the view lets the line run on to the plot's edges, where the
    // clip cuts it.
    const auto to = std::clamp<std::int64_t>(std::int64_t(std::ceil((xStart_ + xLength_ - xMin_) / step)) + 1, 0, n);
    const double xScale = width / xLength_;
    std::vector<QPoint> run;
    const auto flush = [&] {
        if (run.size() == 1) painter.drawPoint(run.front());
        else if (run.size() > 1) painter.drawPolyline(run.data(), int(run.size()));
        run.clear();
    };
    for (std::int64_t i = from; i < to; ++i) {
        if (!std::isfinite(v[i])) {
            flush();
            continue;
        }
        const int x = ClampPixel(plot.left() + (xMin_ + step * double(i) - xStart_) * xScale);
        const int y = yPixel(v[i]);
        run.emplace_back(x, y);
        if (typeLine_ == kLineSteps) {
            // The level is held up to the next point's X, which even spacing gives for the last
            // point too.
            const int next = ClampPixel(plot.left() + (xMin_ + step * double(i + 1) - xStart_) * xScale);
            run.emplace_back(next, y);
        }
    }
    flush();
}

}  // namespace orv::charts
