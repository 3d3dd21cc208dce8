#pragma once
// POLAR: the polar chart control of the polar plot, made in-process and
// hosted as the component's inner control. Up to sixty graphs of values over
// the angle: point i of a graph lies at the angle start + i × the full angle /
// the point count (0° at the top, clockwise), at the distance its value has
// from the radial start, the radial length reaching the rim. A graph keeps
// the values it was handed (copied) and is drawn only as far as it goes.
//
// CopyPicture (40) puts the picture on the clipboard, CopyData (41) the data
// text: one row per point, "angle\tv1\tv2…" in "%f", the graphs in order (a
// graph that ends early leaves its field empty). DataText gives the same
// text to the plot that hosts the control.

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "components/plots/common/charts/chartcontrol.h"

namespace orv::charts {

namespace polar {
inline constexpr com::DispId AngleStart = 3;
inline constexpr com::DispId FullAngle = 4;
inline constexpr com::DispId PointCount = 6;
inline constexpr com::DispId ShowGrid = 8;
inline constexpr com::DispId ShowLabels = 9;
inline constexpr com::DispId CurrentGraph = 10;
inline constexpr com::DispId BackColor = 11;
inline constexpr com::DispId RadialLength = 12;
inline constexpr com::DispId RadialStart = 13;
inline constexpr com::DispId AxisColor = 18;
inline constexpr com::DispId CursorColor = 19;
inline constexpr com::DispId GridColor = 20;
inline constexpr com::DispId Option21 = 21;
inline constexpr com::DispId Option23 = 23;
inline constexpr com::DispId GraphCount = 27;
inline constexpr com::DispId GraphColor = 28;
inline constexpr com::DispId SetValueFormat = 29;  // method (BSTR), the current graph's label
inline constexpr com::DispId SetAngleFormat = 30;  // method (BSTR)
inline constexpr com::DispId AddGraph = 32;        // method (PR4 values [, I4 count])
inline constexpr com::DispId CopyPicture = 40;     // method
inline constexpr com::DispId CopyData = 41;        // method
// For the plots' tests: the current graph's values and the members called so far (read and cleared).
inline constexpr com::DispId GraphValues = 900;
inline constexpr com::DispId CallLog = kCallLog;
}  // namespace polar

class Polar : public ChartControl {
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t kMaxGraphs = 60;

    Polar();
    ~Polar() override;

    // The data rows, each ending in "\n".
    std::string DataText() const;

    struct Graph {
        std::vector<float> values;
        std::uint32_t color = 255;
        std::string label;
    };
    const std::vector<Graph>& Graphs() const { return graphs_; }

private:
    bool testValue(com::DispId id, com::Variant& out) const override;
    com::Variant GetGraphColor() const;
    com::HRESULT PutGraphColor(const com::Variant& value);
    com::HRESULT AddGraphValues(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetValueFormatText(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetAngleFormatText(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT CopyDataOut(std::span<const com::Variant> args, com::Variant* result);
    Graph* current();
    const Graph* current() const;
    void paint(QImage& image) const override;
    double angleOf(std::size_t i) const;

    float angleStart_ = 0, fullAngle_ = 360, option21_ = 0;
    float radialStart_ = -1, radialLength_ = 2;
    std::int32_t pointCount_ = 0, showGrid_ = 1, showLabels_ = 1, option23_ = 0, currentGraph_ = 0;
    std::uint32_t backColor_ = 0xFFFFFF, gridColor_ = 0xC0C0C0, axisColor_ = 0x8000, cursorColor_ = 0xC02020;
    std::string angleFormat_ = "%.2f";
    // Sixty graphs, of which the first graphCount_ are drawn: a graph keeps
    // its colour while the count shrinks and grows again.
    std::vector<Graph> graphs_ = std::vector<Graph>(kMaxGraphs);
    std::int32_t graphCount_ = 0;
};

}  // namespace orv::charts
