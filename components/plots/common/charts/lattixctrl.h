#pragma once
// CLattixctrl1: a plot's wrapper of its chart control (Lattix), made and
// called as HostedChart (hostedchart.h) says.

#include <cstdint>
#include <string>

#include "components/plots/common/charts/hostedchart.h"
#include "components/plots/common/charts/lattix.h"

class CLattixctrl1 : public orv::charts::HostedChart<orv::charts::Lattix> {
public:
    // Makes the chart as a child of parent (shown when visible), its events
    // going to sink under controlId. False when its window cannot be made.
    bool Create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, orv::com::Dispatch* sink,
                bool visible = true) {
        return create(parent, rect, controlId, sink, visible);
    }

    void SetBackColor(std::uint32_t c) { put(orv::charts::lattix::BackColor, c); }
    std::uint32_t GetGraphColor() { return std::uint32_t(getInt(orv::charts::lattix::GraphColor)); }
    void SetGraphColor(std::uint32_t c) { put(orv::charts::lattix::GraphColor, c); }
    void SetGridColor(std::uint32_t c) { put(orv::charts::lattix::GridColor, c); }
    void SetColor(orv::com::DispId id, std::uint32_t c) { put(id, c); }
    std::int32_t GetPointCount() { return getInt(orv::charts::lattix::PointCount); }
    void SetPointCount(std::int32_t n) { put(orv::charts::lattix::PointCount, n); }
    std::int32_t GetGraphCount() { return getInt(orv::charts::lattix::GraphCount); }
    void SetGraphCount(std::int32_t n) { put(orv::charts::lattix::GraphCount, n); }
    void SetTypeLine(std::int32_t t) { put(orv::charts::lattix::TypeLine, t); }
    void SetOption(orv::com::DispId id, std::int32_t v) { put(id, v); }
    double GetXmax() { return getDouble(orv::charts::lattix::Xmax); }
    void SetXmin(double v) { put(orv::charts::lattix::Xmin, v); }
    void SetXmax(double v) { put(orv::charts::lattix::Xmax, v); }
    double GetXstart() { return getDouble(orv::charts::lattix::Xstart); }
    void SetXstart(double v) { put(orv::charts::lattix::Xstart, v); }
    double GetXlength() { return getDouble(orv::charts::lattix::Xlength); }
    void SetXlength(double v) { put(orv::charts::lattix::Xlength, v); }
    double GetYstart() { return getDouble(orv::charts::lattix::Ystart); }
    void SetYstart(double v) { put(orv::charts::lattix::Ystart, v); }
    double GetYlength() { return getDouble(orv::charts::lattix::Ylength); }
    void SetYlength(double v) { put(orv::charts::lattix::Ylength, v); }
    void SetCurrentGraph(std::int32_t i) { put(orv::charts::lattix::CurrentGraph, i); }
    void SetGraphFlag(std::int32_t f) { put(orv::charts::lattix::GraphFlag, f); }
    // Hands count values to the current graph; the chart copies them.
    std::int32_t AddGraph(const float* values, std::int32_t count);
    std::int32_t SetXFormat(const std::string& format);
    std::int32_t SetGraphLabel(const std::string& format);
    void CopyPicture();
    void CopyData();
    void SetYString(const std::string& s) { put(orv::charts::lattix::YString, s); }
    void SetXString(const std::string& s) { put(orv::charts::lattix::XString, s); }
    void SetLineWidth(std::int32_t w) { put(orv::charts::lattix::LineWidth, w); }
    void SetTypeXAxis(std::int32_t t) { put(orv::charts::lattix::TypeXAxis, t); }
    void SetTypeYAxis(std::int32_t t) { put(orv::charts::lattix::TypeYAxis, t); }
    void SetReference(double r) { put(orv::charts::lattix::Reference, r); }
    std::int32_t GetXSpacing() { return getInt(orv::charts::lattix::XSpacing); }
    void SetXSpacing(std::int32_t s) { put(orv::charts::lattix::XSpacing, s); }
    std::int32_t GetCountMirror() { return getInt(orv::charts::lattix::CountMirror); }
    void SetCountMirror(std::int32_t n) { put(orv::charts::lattix::CountMirror, n); }
    double GetXmin() { return getDouble(orv::charts::lattix::Xmin); }
    // Hands count X values (of a non-uniform axis) or OLE dates; the chart copies them.
    void SetXValues(const float* values, std::int32_t count);
    void SetXDates(const double* dates, std::int32_t count);
    void GraphsOff();
    void AutoscaleY();
    void SetHeaderLine(std::int32_t line, const std::string& text);
    // Has the chart write its results file; false when it was not written.
    bool SaveResults(const std::string& path);

private:
    double getDouble(orv::com::DispId id) { return getNumber<double>(id); }
};
