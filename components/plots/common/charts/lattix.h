#pragma once
// Lattix: the line chart control that the oscilloscopes and charts draw on.
// A plot hosts it as its child control (id 1001), made in-process, and talks
// to it by dispatch id through CLattixctrl1 (lattixctrl.h).
//
// Up to sixty graphs (any count) share one X axis: point i of a graph lies at
// Xmin + i × (Xmax − Xmin) / PointCount. The chart shows the visible range
// Xstart … Xstart + Xlength, Ystart … Ystart + Ylength on a grid with value
// labels; each graph is reduced to its minimum and maximum per pixel column,
// so a million points cost one pass. A graph keeps the values it was handed
// (AddGraph copies them) and draws only as many as it got.
//
// The operator pans with a left drag and zooms X with the wheel (Y with Ctrl
// or Shift held); the view he leaves is what Xstart … Ylength read back. A
// right click opens the menu: copy picture, copy data, and a graph's colour,
// after whose choice event 2 fires. CopyPicture puts the picture on the
// clipboard, CopyData the values as tab-separated "%f" rows (X first).
//
// The X axis is uniform (XSpacing 0), or takes the X values handed with
// SetXValues (XSpacing 1 or 3) or the OLE dates of SetXDates (XSpacing 2)
// as the places of the points. Either axis may be logarithmic; Y may show
// decibels over Reference and X fractional-octave bands (each point a step
// across its band). SaveResults writes a results file: the header lines
// given through HeaderLine and HeaderText, then one row per point.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/plots/common/charts/chartcontrol.h"

namespace orv::charts {

// Dispatch ids of the chart's members.
namespace lattix {
inline constexpr com::DispId BackColor = 1;
inline constexpr com::DispId GraphColor = 2;
inline constexpr com::DispId GridColor = 3;
inline constexpr com::DispId CursorColor = 4;
inline constexpr com::DispId AxisColor = 5;
inline constexpr com::DispId FrameColor = 6;
inline constexpr com::DispId PointCount = 7;
inline constexpr com::DispId GraphCount = 8;
inline constexpr com::DispId TypeLine = 9;
inline constexpr com::DispId Xmin = 11;
inline constexpr com::DispId Xmax = 12;
inline constexpr com::DispId Xstart = 13;
inline constexpr com::DispId Xlength = 14;
inline constexpr com::DispId Ystart = 15;
inline constexpr com::DispId Ylength = 16;
inline constexpr com::DispId Option17 = 17;
inline constexpr com::DispId CurrentGraph = 18;
inline constexpr com::DispId GraphFlag = 20;
inline constexpr com::DispId Option21 = 21;
inline constexpr com::DispId CountMirror = 25;    // kept as put: the plots keep it at the point count
inline constexpr com::DispId GraphsOff = 27;      // method: repaints after every graph was switched off
inline constexpr com::DispId AddGraph = 28;       // method (PR4 values [, I4 count])
inline constexpr com::DispId SetXFormat = 30;     // method (BSTR)
inline constexpr com::DispId SetGraphLabel = 31;  // method (BSTR)
inline constexpr com::DispId SetXValues = 32;     // method (PR4 values [, I4 count])
inline constexpr com::DispId CopyPicture = 33;    // method
inline constexpr com::DispId TypeXAxis = 36;      // 0 linear, 1 logarithmic, 2 fractional-octave
inline constexpr com::DispId TypeYAxis = 37;      // 0 linear, 1 logarithmic, 2 decibels
inline constexpr com::DispId LineWidth = 39;
inline constexpr com::DispId Option42 = 42;
inline constexpr com::DispId Reference = 43;      // the value of 0 dB
inline constexpr com::DispId YString = 45;
inline constexpr com::DispId XString = 46;
inline constexpr com::DispId XSpacing = 48;       // 0 uniform, 1 and 3 the X values, 2 the dates
inline constexpr com::DispId Option51 = 51;
inline constexpr com::DispId SetXDates = 52;      // method (PR8 OLE dates [, I4 count])
inline constexpr com::DispId CopyData = 56;       // method
inline constexpr com::DispId AutoscaleY = 58;     // method
inline constexpr com::DispId HeaderLine = 59;     // which header line HeaderText sets
inline constexpr com::DispId HeaderText = 60;
inline constexpr com::DispId SaveResults = 61;    // method (BSTR path), 1 when written
inline constexpr com::DispId Option62 = 62;
// For the plots' tests: the current graph's values (get, an array of
// floats), and the members called so far ("p13;c28;…": p a put, c a method),
// read and cleared (get).
inline constexpr com::DispId GraphValues = 900;
inline constexpr com::DispId CallLog = kCallLog;
inline constexpr com::DispId GraphLabel = 902;  // the current graph's label format (get)
// Event: the operator chose a graph's colour from the menu.
inline constexpr com::DispId ColorChosenEvent = 2;
}  // namespace lattix

// Line types (TypeLine): 0 steps, otherwise a polyline.
inline constexpr int kLineSteps = 0;
// Axis types (TypeXAxis, TypeYAxis).
inline constexpr int kAxisLinear = 0, kAxisLog = 1, kAxisBands = 2, kAxisDecibel = 2;
// How many header lines a results file may be given.
inline constexpr int kHeaderLines = 16;

class Lattix : public ChartControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    Lattix();
    ~Lattix() override;

    // Where the graphs are drawn inside a picture of that size.
    static QRect PlotArea(QSize size);

    // A label format with one floating conversion ("%.2f", "%f", "%.3g"),
    // "%%" a literal per cent sign, any other "%" kept as it stands.
    static std::string FormatLabel(std::string_view format, double value);

    // The data rows CopyData puts on the clipboard.
    std::string DataText() const;
    // The results file: the header lines, then the data rows. False when it
    // cannot be written.
    bool WriteResults(const std::string& path) const;

    // What a graph holds (for the plots' tests and the bench).
    struct Graph {
        std::vector<float> values;
        std::uint32_t color = 255;
        bool shown = false;
        int lineWidth = 1;
        std::string label;
    };
    const std::vector<Graph>& Graphs() const { return graphs_; }

private:
    win::LRESULT OnLButtonDown(win::WPARAM, win::LPARAM);
    win::LRESULT OnLButtonUp(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseMove(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseLeave(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseWheel(win::WPARAM, win::LPARAM);
    win::LRESULT OnRButtonUp(win::WPARAM, win::LPARAM);

    bool testValue(com::DispId id, com::Variant& out) const override;
    // The members that are more than a value (see the dispatch table).
    com::Variant GetGraphColor() const;
    com::HRESULT PutGraphColor(const com::Variant& value);
    com::Variant GetGraphCount() const;
    com::HRESULT PutGraphCount(const com::Variant& value);
    com::Variant GetReference() const;
    com::HRESULT PutReference(const com::Variant& value);
    com::Variant GetHeaderLine() const;
    com::HRESULT PutHeaderLine(const com::Variant& value);
    com::Variant GetHeaderText() const;
    com::HRESULT PutHeaderText(const com::Variant& value);
    com::Variant GetGraphFlag() const;
    com::HRESULT PutGraphFlag(const com::Variant& value);
    com::Variant GetLineWidth() const;
    com::HRESULT PutLineWidth(const com::Variant& value);
    com::HRESULT AddGraphValues(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetXFormatText(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetGraphLabelText(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetXValueList(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetXDateList(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SaveResultsFile(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SwitchGraphsOff(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT CopyDataOut(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT AutoscaleYAxis(std::span<const com::Variant> args, com::Variant* result);
    Graph* current();
    const Graph* current() const;
    void autoscaleY();
    void clampX();
    void paint(QImage& image) const override;
    void paintGraph(QPainter& painter, const QRect& plot, const Graph& graph) const;
    void paintPlaced(QPainter& painter, const QRect& plot, const Graph& graph) const;
    // Whether points lie where the X values or dates say, or the axes are not linear.
    bool placed() const;
    // The X of point i as the file and the readout give it.
    double xOf(std::size_t i) const;
    // A value and an X as the axes show them (NaN where the axis has no place for it).
    double shownY(double v) const;
    double shownX(double x) const;
    double valueOfShownY(double y) const;
    double xOfShown(double x) const;
    // The shown X range (left < right); false when there is none.
    bool xView(double& left, double& right) const;
    std::string xText(double x) const;
    double valueAtCursor(const Graph& graph) const;

    std::uint32_t backColor_ = 0xFFFFFF;
    std::uint32_t gridColor_ = 0xC0C0C0;
    std::uint32_t cursorColor_ = 0xC02020;
    std::uint32_t axisColor_ = 0x8000;
    std::uint32_t frameColor_ = 0x600000;
    std::int32_t pointCount_ = 100;
    std::int32_t typeLine_ = 1;
    double xMin_ = 0, xMax_ = 1, xStart_ = 0, xLength_ = 1, yStart_ = -1, yLength_ = 2;
    std::int32_t option17_ = 0, option21_ = 0, option42_ = 0, option51_ = 0, option62_ = 0;
    std::int32_t countMirror_ = 0;
    std::int32_t typeXAxis_ = kAxisLinear, typeYAxis_ = kAxisLinear;
    double reference_ = 0.001;
    std::int32_t xSpacing_ = 0;
    std::vector<float> xValues_;
    std::vector<double> xDates_;
    std::int32_t headerLine_ = 0;
    std::vector<std::string> header_;
    std::int32_t currentGraph_ = 0;
    std::string xFormat_ = "%.6f";
    std::string xString_, yString_;
    std::vector<Graph> graphs_;

    // The operator's pointer: a drag under way, the readout column.
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
    int cursorX_ = -1;
};

}  // namespace orv::charts
