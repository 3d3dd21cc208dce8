#pragma once
// CXyzPlotSettings: what the XYZ oscilloscope and the XYZ plotter share of
// their display — seven colours, the coordinate system, the grid and the
// visible X, Y and Z ranges — and the plot control (Vectrix, child 1001) they
// show it on. The plot control exists on the operator page only; there it is
// the master of the ranges while the operator pans and zooms, and a switch to
// edit mode reads everything back, so the project keeps what he left. On the
// design page the settings are plain fields.
//
// A component derives from it, lists the properties below in its member
// table under its own dispatch ids and in its own order, and puts its own
// creation values in OnPlotCreated.

#include <cstdint>
#include <string>

#include "components/plots/common/xyz/vectrixctrl.h"
#include "framework/orvbasicole.h"

class CXyzPlotSettings : public COrvBasicOle {
public:
    explicit CXyzPlotSettings(const orv::kit::Shape& shape) : COrvBasicOle(shape) {}

    static constexpr int kPlotId = 1001;
    // The smallest width of a range once both its ends were put.
    static constexpr float kMinSpan = 1e-6f;

    // Coordinate systems and grid kinds by their texts.
    static std::string SystemText(std::int32_t code);
    static std::int32_t SystemCode(const std::string& text);
    static std::string GridText(std::int32_t code);
    static std::int32_t GridCode(const std::string& text);

    // ---- the shared properties ------------------------------------------------------------
    std::int32_t GetGridColor() { return color(gridColor_, orv::charts::vectrix::GridColor); }
    void SetGridColor(std::int32_t c) { setColor(gridColor_, orv::charts::vectrix::GridColor, c); }
    std::int32_t GetCursorColor() { return color(cursorColor_, orv::charts::vectrix::CursorColor); }
    void SetCursorColor(std::int32_t c) { setColor(cursorColor_, orv::charts::vectrix::CursorColor, c); }
    std::int32_t GetBackColor() { return color(backColor_, orv::charts::vectrix::BackColor); }
    void SetBackColor(std::int32_t c) { setColor(backColor_, orv::charts::vectrix::BackColor, c); }
    std::int32_t GetDigitsColor() { return color(digitsColor_, orv::charts::vectrix::DigitsColor); }
    void SetDigitsColor(std::int32_t c) { setColor(digitsColor_, orv::charts::vectrix::DigitsColor, c); }
    std::int32_t GetStartGraphColor() { return color(startColor_, orv::charts::vectrix::StartGraphColor); }
    void SetStartGraphColor(std::int32_t c) { setColor(startColor_, orv::charts::vectrix::StartGraphColor, c); }
    std::int32_t GetEndGraphColor() { return color(endColor_, orv::charts::vectrix::EndGraphColor); }
    void SetEndGraphColor(std::int32_t c) { setColor(endColor_, orv::charts::vectrix::EndGraphColor, c); }
    std::int32_t GetLegendColor() { return color(legendColor_, orv::charts::vectrix::LegendColor); }
    void SetLegendColor(std::int32_t c) { setColor(legendColor_, orv::charts::vectrix::LegendColor, c); }
    std::string GetCoordinateSystem();
    void SetCoordinateSystem(const std::string& text);
    std::string GetCoordinateGrid();
    void SetCoordinateGrid(const std::string& text);
    float GetXstart() { return rangeStart(range(0)); }
    void SetXstart(float v) { putStart(range(0), v); }
    float GetXend() { return rangeEnd(range(0)); }
    void SetXend(float v) { putEnd(range(0), v); }
    float GetYstart() { return rangeStart(range(1)); }
    void SetYstart(float v) { putStart(range(1), v); }
    float GetYend() { return rangeEnd(range(1)); }
    void SetYend(float v) { putEnd(range(1), v); }
    float GetZstart() { return rangeStart(range(2)); }
    void SetZstart(float v) { putStart(range(2), v); }
    float GetZend() { return rangeEnd(range(2)); }
    void SetZend(float v) { putEnd(range(2), v); }
    void CopyData();

    // ---- fields (persisted by the components' rows) ------------------------------------------
    std::int32_t gridColor_ = 0x20BFBF;
    std::int32_t cursorColor_ = 0x800000;
    std::int32_t backColor_ = 0xF0FBFF;
    std::int32_t digitsColor_ = 0xBE0000;
    std::int32_t startColor_ = 0xF0F0F0;  // the button face of the desktop look
    std::int32_t endColor_ = 0x101060;
    std::int32_t legendColor_ = 0x9400;
    std::int32_t system_ = 1;
    std::int32_t grid_ = 5;
    // The visible ranges; whether each end was put since the component was made.
    float xStart_ = -100.0f, xEnd_ = 100.0f, yStart_ = -100.0f, yEnd_ = 100.0f, zStart_ = -100.0f, zEnd_ = 100.0f;
    bool xStartSet_ = false, xEndSet_ = false, yStartSet_ = false, yEndSet_ = false, zStartSet_ = false,
         zEndSet_ = false;

protected:
    // Makes the plot control on the operator page: disabled, shown, its
    // colours put, then the component's OnPlotCreated. Made again on the
    // page's widget once the page gave the component one.
    void CreatePlot();
    // The component's creation values, after the colours.
    virtual void OnPlotCreated() = 0;
    // The shared creation values: the bounds of X, Y and Z and their ranges.
    void PutRanges(bool bounds);
    // Enables the plot in a run; at the edit switch reads everything back.
    void OnRunSwitch();
    // After a CoordinateSystem put on the operator page.
    virtual void OnSystemChanged() {}
    bool OnOperatorPage() const { return m_viewMode == orv::proto::VIEW_OPERATOR && m_plot.HasWindow(); }

    void OnSize(std::uint32_t type, int cx, int cy) override;
    LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam) override;

    CVectrixctrl1 m_plot;

private:
    // One axis's range fields and the plot's members of it.
    struct Range {
        float& start;
        bool& startSet;
        float& end;
        bool& endSet;
        orv::com::DispId startMember, intervalMember;
    };
    Range range(int axis);
    void makePlot();
    std::int32_t color(std::int32_t& field, orv::com::DispId member);
    void setColor(std::int32_t& field, orv::com::DispId member, std::int32_t c);
    float rangeStart(Range r);
    float rangeEnd(Range r);
    void putStart(Range r, float v);
    void putEnd(Range r, float v);
};
