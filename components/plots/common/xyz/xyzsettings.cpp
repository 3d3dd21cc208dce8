/*
 * Keeps the display settings in plain fields and, while a plot exists on the operator page,
 * mirrors them in the plot control. A put stores into the field first and then tells the plot; a
 * get refreshes the field from the plot before returning it, so either way the field holds the
 * latest known value. Creating the plot pushes the stored colours into it, and leaving a run pulls
 * colours, system, grid and ranges back. Off the operator page the same calls work on the fields
 * alone.
 */
#include "components/plots/common/xyz/xyzsettings.h"

#include <algorithm>

using namespace orv::proto;
namespace vx = orv::charts::vectrix;

namespace {

struct Named {
    std::int32_t code;
    const char* text;
};
constexpr Named kSystems[] = {{1, "XT"}, {2, "YT"}, {3, "ZT"}, {4, "XY"}, {5, "XZ"},
                              {6, "YZ"}, {8, "XYT"}, {9, "XZT"}, {10, "YZT"}};
constexpr Named kGrids[] = {{2, "Нет сетки"}, {4, "Сетка по X"}, {1, "Сетка по Y"}};
// These two texts stand outside the tables because they answer for every code not listed there.
constexpr const char* kAllSystems = "XYZ";
constexpr const char* kFullGrid = "Сетка по X и Y";

template <std::size_t N>
std::string TextOf(const Named (&table)[N], std::int32_t code, const char* otherwise) {
    for (const Named& n : table)
        if (n.code == code) return n.text;
    return otherwise;
}
template <std::size_t N>
std::int32_t CodeOf(const Named (&table)[N], const std::string& text, std::int32_t otherwise) {
    for (const Named& n : table)
        if (text == n.text) return n.code;
    return otherwise;
}

// The colours in the order the plot takes them.
constexpr orv::com::DispId kColourOrder[] = {vx::GridColor, vx::BackColor, vx::CursorColor, vx::DigitsColor,
                                             vx::LegendColor, vx::StartGraphColor, vx::EndGraphColor};

}  // namespace

// An unlisted code does not survive a round trip through its text: 7 reads as "XYZ", which is put
// back as 16.
std::string CXyzPlotSettings::SystemText(std::int32_t code) { return TextOf(kSystems, code, kAllSystems); }
std::int32_t CXyzPlotSettings::SystemCode(const std::string& text) { return CodeOf(kSystems, text, 16); }
std::string CXyzPlotSettings::GridText(std::int32_t code) { return TextOf(kGrids, code, kFullGrid); }
// Unknown text falls back to 5, the full grid, so a misspelt name is not reported.
std::int32_t CXyzPlotSettings::GridCode(const std::string& text) { return CodeOf(kGrids, text, 5); }

// ---- properties ---------------------------------------------------------------------------------

std::int32_t CXyzPlotSettings::color(std::int32_t& field, orv::com::DispId member) {
    if (OnOperatorPage()) field = m_plot.GetInt(member);
    return field;
}

void CXyzPlotSettings::setColor(std::int32_t& field, orv::com::DispId member, std::int32_t c) {
    field = c;
    if (OnOperatorPage()) m_plot.Put(member, std::uint32_t(c));
    SetModifiedFlag();
}

std::string CXyzPlotSettings::GetCoordinateSystem() {
    if (OnOperatorPage()) system_ = m_plot.GetInt(vx::CoordinateSystem);
    return SystemText(system_);
}

void CXyzPlotSettings::SetCoordinateSystem(const std::string& text) {
    system_ = SystemCode(text);
    if (OnOperatorPage()) {
        m_plot.Put(vx::CoordinateSystem, system_);
        // Called after the put, so an override finds the control already switched to the new
        // system.
        OnSystemChanged();
    }
    SetModifiedFlag();
}

std::string CXyzPlotSettings::GetCoordinateGrid() {
    if (OnOperatorPage()) grid_ = m_plot.GetInt(vx::CoordinateGrid);
    return GridText(grid_);
}

void CXyzPlotSettings::SetCoordinateGrid(const std::string& text) {
    grid_ = GridCode(text);
    if (OnOperatorPage()) m_plot.Put(vx::CoordinateGrid, grid_);
    SetModifiedFlag();
}

// The Range holds references to the fields, so writing through a copy of it changes the component
// itself. Any axis other than 0 or 1 yields Z.
CXyzPlotSettings::Range CXyzPlotSettings::range(int axis) {
    switch (axis) {
    case 0: return {xStart_, xStartSet_, xEnd_, xEndSet_, vx::Xstart, vx::Xinterval};
    case 1: return {yStart_, yStartSet_, yEnd_, yEndSet_, vx::Ystart, vx::Yinterval};
    default: return {zStart_, zStartSet_, zEnd_, zEndSet_, vx::Zstart, vx::Zinterval};
    }
}

float CXyzPlotSettings::rangeStart(Range r) {
    if (OnOperatorPage()) r.start = m_plot.GetFloat(r.startMember);
    return r.start;
}

float CXyzPlotSettings::rangeEnd(Range r) {
    // The plot holds a start and an interval, not an end: start -100 with interval 200 reads back
    // as 100.
    if (OnOperatorPage()) r.end = m_plot.GetFloat(r.startMember) + m_plot.GetFloat(r.intervalMember);
    return r.end;
}

// Whichever end is put second sits at least kMinSpan beyond the other; until
// both were put, a put stores its value as given and the plot is not told.
void CXyzPlotSettings::putStart(Range r, float v) {
    r.start = v;
    if (r.endSet) {
        // The value being put gives way and the other end stays: with end 0, putting start 5
        // stores -0.000001.
        if (r.end < v + kMinSpan) r.start = r.end - kMinSpan;
        if (OnOperatorPage()) {
            m_plot.SetFloat(r.intervalMember, r.end - r.start);
            m_plot.SetFloat(r.startMember, r.start);
        }
    }
    r.startSet = true;
    SetModifiedFlag();
}

void CXyzPlotSettings::putEnd(Range r, float v) {
    r.end = v;
    if (r.startSet) {
        if (r.start > v - kMinSpan) r.end = r.start + kMinSpan;
        if (OnOperatorPage()) {
            m_plot.SetFloat(r.intervalMember, r.end - r.start);
            // The start goes out again because it may have been put before the end, when it was
            // only stored.
            m_plot.SetFloat(r.startMember, r.start);
        }
    }
    r.endSet = true;
    SetModifiedFlag();
}

void CXyzPlotSettings::CopyData() {
    if (OnOperatorPage()) m_plot.CopyData();
    SetModifiedFlag();
}

// ---- the plot control ------------------------------------------------------------------------

void CXyzPlotSettings::CreatePlot() {
    // Without a plot OnOperatorPage stays false, which keeps the accessors on the fields.
    if (m_viewMode != VIEW_OPERATOR) return;
    makePlot();
}

void CXyzPlotSettings::makePlot() {
    const auto r = rect();
    // Clamping keeps a negative width or height from reaching the control. If creation fails,
    // OnPlotCreated is not called.
    if (!m_plot.Create(handle(), {0, 0, std::max(0, r.width()), std::max(0, r.height())}, kPlotId)) return;
    m_plot.EnableWindow(false);
    // Must list the fields in the order of kColourOrder, since the loop pairs them by index;
    // OnRunSwitch relies on the same order.
    const std::int32_t colours[] = {gridColor_, backColor_, cursorColor_, digitsColor_,
                                    legendColor_, startColor_, endColor_};
    for (std::size_t i = 0; i < std::size(kColourOrder); ++i) m_plot.Put(kColourOrder[i], std::uint32_t(colours[i]));
    OnPlotCreated();
    // The plot was disabled while its values were put; from here it follows the run state.
    m_plot.EnableWindow(m_run);
}

// With bounds false the control keeps the bounds it has and gets only starts and intervals, such
// as -100 and 200 for -100 to 100.
void CXyzPlotSettings::PutRanges(bool bounds) {
    if (bounds) {
        for (auto id : {vx::Xmin, vx::Ymin, vx::Zmin}) m_plot.SetFloat(id, -1000000.0f);
        for (auto id : {vx::Xmax, vx::Ymax, vx::Zmax}) m_plot.SetFloat(id, 1000000.0f);
    }
    m_plot.SetFloat(vx::Xstart, xStart_);
    m_plot.SetFloat(vx::Ystart, yStart_);
    m_plot.SetFloat(vx::Zstart, zStart_);
    m_plot.SetFloat(vx::Xinterval, xEnd_ - xStart_);
    m_plot.SetFloat(vx::Yinterval, yEnd_ - yStart_);
    m_plot.SetFloat(vx::Zinterval, zEnd_ - zStart_);
}

// Expects m_run to hold the new state already. Entering a run only enables the plot.
void CXyzPlotSettings::OnRunSwitch() {
    if (!OnOperatorPage()) return;
    m_plot.EnableWindow(m_run);
    if (m_run) return;
    // What the operator left on the plot is what the project keeps.
    for (int axis = 0; axis < 3; ++axis) {
        // The const covers the Range, not the fields its references reach, so these writes land in
        // the component. The flags for ends already put are left alone.
        const Range r = range(axis);
        r.start = m_plot.GetFloat(r.startMember);
        r.end = r.start + m_plot.GetFloat(r.intervalMember);
    }
    system_ = m_plot.GetInt(vx::CoordinateSystem);
    grid_ = m_plot.GetInt(vx::CoordinateGrid);
    std::int32_t* fields[] = {&gridColor_, &backColor_, &cursorColor_, &digitsColor_,
                              &legendColor_, &startColor_, &endColor_};
    for (std::size_t i = 0; i < std::size(kColourOrder); ++i) *fields[i] = m_plot.GetInt(kColourOrder[i]);
}

void CXyzPlotSettings::OnSize(std::uint32_t type, int cx, int cy) {
    COrvBasicOle::OnSize(type, cx, cy);
    m_plot.MoveWindow({0, 0, cx, cy});
}

orv::win::LRESULT CXyzPlotSettings::OnRefreshPins(orv::win::WPARAM wParam, orv::win::LPARAM lParam) {
    const orv::win::LRESULT r = COrvBasicOle::OnRefreshPins(wParam, lParam);
    // Fits the plot to the whole component again once the base class has handled the message.
    m_plot.MoveWindow({0, 0, m_width, m_height});
    return r;
}
