// The XYZ plotter: float arrays its peers send to three pins, taken as the X,
// Y and Z values of a row of points, drawn on the XYZ plot control in one of
// ten coordinate systems (an axis against the point number, two axes against
// each other with or without the point number, or all three). The clear pin
// clears it; the write pin writes the arrays into a results file ("xyzplot.dtu").
//
// The time axis counts points back from the newest: −n … 0. The plot gets only
// the arrays of the axes the coordinate system uses, each at least as long as
// the point count of that system.

#include <algorithm>
#include <array>
#include <vector>

#include "components/plots/common/results/resultspath.h"
#include "components/plots/common/xyz/xyzsettings.h"
#include "framework/glue/module.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;
namespace vx = orv::charts::vectrix;

namespace {

constexpr const char* kDisplayName = "XYZ плоттер";
constexpr orv::kit::In<orv::kit::Floats> kChannelX{{.id = 1, .name = "Канал X", .comment = "Зеначения по каналу X"}};
constexpr orv::kit::In<orv::kit::Floats> kChannelY{{.id = 2, .name = "Канал Y", .comment = "Значения по каналу Y"}};
constexpr orv::kit::In<orv::kit::Floats> kChannelZ{{.id = 3, .name = "Канал Z", .comment = "Значения по каналу Z"}};
constexpr orv::kit::In<std::int32_t> kClear{{.id = 4, .name = "Очистка", .comment = "Очистить координатную сетку"}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 5, .name = "Запись", .comment = "Сохранить запись в файл"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelX, &kChannelY, &kChannelZ, &kClear, &kWrite};
constexpr orv::kit::Shape kShape{.displayName = kDisplayName, .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 100, .version = 0x30000, .layout = kPins};

// The values index axes_, so they must stay 0 to 2 as long as that array has three places.
enum Axis { kX = 0, kY = 1, kZ = 2 };

}  // namespace

// Keeps the last array and text of each axis and builds the picture from that store again on every
// Redraw. Arrays can therefore come in any order, and also while the operator page is not up.
class COrvXYPlotCtrl : public CXyzPlotSettings {
    ORV_DECLARE_MEMBERS()

public:
    COrvXYPlotCtrl() : CXyzPlotSettings(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        // 115 by 100 matches the width and height in kShape; keep the two in step.
        SetStandardSize(115, 100, 100, 100, true);
        CreatePlot();
        return 0;
    }

    // Gives a new plot something to show before data come: one point, wide X, Y and Z limits and a
    // time axis one unit long. The coordinate system and grid are put from the members, since a
    // new plot knows nothing of them.
    void OnPlotCreated() override {
        m_plot.Put(vx::Switch33, false);
        m_plot.Put(vx::Switch32, true);
        m_plot.Put(vx::Switch34, false);
        m_plot.SetPointCount(1);
        m_plot.SetFloat(vx::Tstep, 1.0f);
        m_plot.SetFloat(vx::Xmin, -1000000.0f);
        m_plot.SetFloat(vx::Ymin, -1000000.0f);
        m_plot.SetFloat(vx::Zmin, -1000000.0f);
        m_plot.SetFloat(vx::Tmin, 0.0f);
        m_plot.SetFloat(vx::Xmax, 1000000.0f);
        m_plot.SetFloat(vx::Ymax, 1000000.0f);
        m_plot.SetFloat(vx::Zmax, 1000000.0f);
        m_plot.SetFloat(vx::Tmax, 1.0f);
        // Start −1 and length 1 are what Redraw puts for n = 1.
        m_plot.SetFloat(vx::Tstart, -1.0f);
        m_plot.SetFloat(vx::Tinterval, 1.0f);
        m_plot.Put(vx::CoordinateSystem, system_);
        m_plot.Put(vx::CoordinateGrid, grid_);
        PutRanges(false);
    }

    void OnClose(std::uint32_t saveOption) override {
        m_plot.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

    // ---- pins -----------------------------------------------------------------------------------
    void OnChannelX(orv::kit::Floats v, const orv::kit::Arrival& a) { TakeAxis(kX, v, a.text()); }
    void OnChannelY(orv::kit::Floats v, const orv::kit::Arrival& a) { TakeAxis(kY, v, a.text()); }
    void OnChannelZ(orv::kit::Floats v, const orv::kit::Arrival& a) { TakeAxis(kZ, v, a.text()); }
    // Only 1 clears; 0 and other numbers have no effect, unlike the write pin, which takes any
    // value but 0.
    void OnClear(std::int32_t v) {
        if (v != 1) return;
        // An empty AxisData drops the text as well as the values, so Redraw finds no points,
        // clears the plot and leaves the labels without names until new arrays come. The store is
        // emptied whatever page is up.
        for (AxisData& axis : axes_) axis = {};
        if (OnOperatorPage()) Redraw();
    }
    void OnWrite(std::int32_t v) {
        if (!Running() || m_viewMode != VIEW_OPERATOR || v == 0) return;
        const std::string path = orv::plots::PulseResultsPath(fileName_, "xyzplot.dtu", Caption);
        // An empty path means there is no file to write, and the request ends here.
        if (!path.empty()) WriteResults(path);
    }
    // An axis's values with the text they came with.
    void TakeAxis(Axis a, orv::kit::Floats v, const std::string& text) {
        AxisData& axis = axes_[a];
        // The old values are replaced whole, not appended to. An empty array leaves the axis
        // without data, and a coordinate system that uses the axis then draws nothing.
        axis.values.assign(v.begin(), v.end());
        axis.text = text;
        if (OnOperatorPage()) Redraw();
    }

    // ---- what is drawn --------------------------------------------------------------------------
    bool HasData(Axis a) const { return !axes_[a].values.empty(); }
    std::int32_t Count(Axis a) const { return std::int32_t(axes_[a].values.size()); }

    // The axes the coordinate system uses.
    std::vector<Axis> UsedAxes() const {
        // A number outside these cases, such as 7, gets an empty list, which PointCountForMode
        // turns into 0 points and Redraw into a cleared plot. Systems 4 and 8 need the same
        // arrays, as do 5 and 9, and 6 and 10.
        switch (system_) {
        case 1: return {kX};
        case 2: return {kY};
        case 3: return {kZ};
        case 4:
        case 8: return {kX, kY};
        case 5:
        case 9: return {kX, kZ};
        case 6:
        case 10: return {kY, kZ};
        case 16: return {kX, kY, kZ};
        default: return {};
        }
    }

    // The points the coordinate system can draw: the fewest values among the
    // axes it uses, 0 when one of them has none.
    std::int32_t PointCountForMode() const {
        // With 500, 300 and 400 values for X, Y and Z, system 16 gives 300; system 5 leaves Y out
        // and gives 400.
        const auto used = UsedAxes();
        // front() on an empty list is undefined, so this test has to come before it.
        if (used.empty()) return 0;
        std::int32_t n = Count(used.front());
        for (Axis a : used) {
            if (!HasData(a)) return 0;
            n = std::min(n, Count(a));
        }
        return n;
    }

    void Redraw() {
        const std::int32_t n = PointCountForMode();
        if (n > 0) {
            m_plot.SetPointCount(n);
            // For 300 points the axis starts at −300, ends at 0 and is 300 long.
            m_plot.SetFloat(vx::Tmin, float(-n));
            m_plot.SetFloat(vx::Tmax, 0.0f);
            m_plot.SetFloat(vx::Tstart, float(-n));
            m_plot.SetFloat(vx::Tinterval, float(n));
            // Only the axes the system uses: each holds at least n values.
            for (Axis a : UsedAxes()) {
                // Only the start of the array is passed, with no length, so the point count set
                // above must not exceed its size. From an axis longer than n the first n values
                // are the ones meant.
                const float* values = axes_[a].values.data();
                if (a == kX) m_plot.SetXData(values);
                else if (a == kY) m_plot.SetYData(values);
                else m_plot.SetZData(values);
            }
        } else {
            m_plot.ClearData();
        }
        // The name and the value's format make one string: the text "X" gives "X = %f ". All three
        // are put even when no points are drawn, so the labels follow the latest texts.
        m_plot.SetXFormat(axes_[kX].text + " = %f ");
        m_plot.SetYFormat(axes_[kY].text + " = %f ");
        m_plot.SetZFormat(axes_[kZ].text + " = %f ");
        m_plot.SetTFormat("Точка = %.0f ");
        // Scaling comes last, once the new count, time axis and arrays have been put.
        if (autoscale_) m_plot.Autoscale();
    }
    // Another system may use other axes, so the count and the arrays have to be chosen again:
    // going from 1 to 4 brings in Y, which may shorten the row.
    void OnSystemChanged() override { Redraw(); }

    // The plotter's results file: no frequency line and no units row.
    void WriteResults(const std::string& path) const {
        orv::dtu::Writer file;
        if (!file.open(path)) return;
        std::vector<Axis> with;
        // The file takes every axis that has values, whatever the coordinate system on the screen.
        for (Axis a : {kX, kY, kZ})
            if (HasData(a)) with.push_back(a);
        std::int32_t m = 0;
        // The first axis sets m, because a minimum taken against the starting 0 would stay 0. Axes
        // of 500 and 300 values give 300 rows, so that no row reads past the shorter one.
        for (std::size_t i = 0; i < with.size(); ++i) m = i == 0 ? Count(with[i]) : std::min(m, Count(with[i]));
        const auto now = orv::dtu::LocalTimeNow();
        file.line("XYZ-плоттер");
        file.line("Количество точек = " + std::to_string(m));
        file.line(orv::dtu::DateLine(now));
        file.line(orv::dtu::TimeLine(now));
        std::vector<std::string> names{"Точка"};
        for (Axis a : with) names.push_back(axes_[a].text);
        // Without data an empty line stands where the column names would be, and m is 0, so no
        // rows follow.
        if (with.empty()) file.line("");
        else file.fields(names);
        // One place more than there are axes: row[0] holds the point number, counted from 1, and
        // the axis with index k goes to row[k + 1].
        std::vector<double> row(with.size() + 1);
        for (std::int32_t i = 0; i < m; ++i) {
            row[0] = i + 1;
            for (std::size_t k = 0; k < with.size(); ++k) row[k + 1] = axes_[with[k]].values[std::size_t(i)];
            file.numbers(row);
        }
        file.close();
    }

    // ---- properties -----------------------------------------------------------------------------
    void PrintScreen() {
        if (OnOperatorPage()) m_plot.CopyPicture();
    }
    std::int32_t GetAutoscale() { return autoscale_; }
    void SetAutoscale(std::int32_t on) {
        // The setting is kept on any page. Turning it on scales the operator page's plot at once;
        // turning it off leaves the plot's ranges as they are.
        autoscale_ = on;
        if (OnOperatorPage() && on != 0) m_plot.Autoscale();
        SetModifiedFlag();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        OnRunSwitch();
        return 0;
    }

    // Any value but 0 means on; Redraw reads it each time it runs.
    std::int32_t autoscale_ = 0;
    std::string fileName_;

private:
    // The values and the text of one arrival, replaced together so that the label belongs to the
    // array it stands beside.
    struct AxisData {
        std::vector<float> values;
        std::string text;
    };
    std::array<AxisData, 3> axes_;
};

// Callers bind to the ids, not to the order of the rows: 7 stands between 4 and 5, and 11 after
// 17. A changed id breaks whoever uses the old number.
ORV_BEGIN_MEMBERS(COrvXYPlotCtrl, CXyzPlotSettings)
ORV_ON(kChannelX, OnChannelX)
ORV_ON(kChannelY, OnChannelY)
ORV_ON(kChannelZ, OnChannelZ)
ORV_ON(kClear, OnClear)
ORV_ON(kWrite, OnWrite)
ORV_DISP_METHOD(1, "PrintScreen", PrintScreen)
ORV_PROP_EX(2, "GridColor", GetGridColor, SetGridColor, gridColor_, "Цвет координатной сетки")
ORV_PROP_EX(3, "CursorColor", GetCursorColor, SetCursorColor, cursorColor_, "Цвет курсора")
ORV_PROP_EX(4, "BackColor", GetBackColor, SetBackColor, backColor_, "Цвет фона")
ORV_PROP_EX(7, "DigitsColor", GetDigitsColor, SetDigitsColor, digitsColor_, "Цвет надписи на осях")
ORV_PROP_EX(5, "StartGraphColor", GetStartGraphColor, SetStartGraphColor, startColor_, "Начальный цвет графика")
ORV_PROP_EX(6, "EndGraphColor", GetEndGraphColor, SetEndGraphColor, endColor_, "Конечный цвет графика")
ORV_PROP_EX(8, "LegendColor", GetLegendColor, SetLegendColor, legendColor_, "Цвет шапки")
ORV_PROP_EX(9, "CoordinateSystem", GetCoordinateSystem, SetCoordinateSystem, system_, "Тип координат")
ORV_PROP_EX(10, "CoordinateGrid", GetCoordinateGrid, SetCoordinateGrid, grid_, "Вид координатной сетки")
ORV_PROP_EX(12, "Xstart", GetXstart, SetXstart, xStart_, "Начало отображения по оси абсцисс")
ORV_PROP_EX(13, "Xend", GetXend, SetXend, xEnd_, "Конец отображения по оси абсцисс")
ORV_PROP_EX(14, "Ystart", GetYstart, SetYstart, yStart_, "Начало отображения по оси ординат")
ORV_PROP_EX(15, "Yend", GetYend, SetYend, yEnd_, "Конец отображения по оси ординат")
ORV_PROP_EX(16, "Zstart", GetZstart, SetZstart, zStart_, "Начало отображения по оси аппликат")
ORV_PROP_EX(17, "Zend", GetZend, SetZend, zEnd_, "Конец отображения по оси аппликат")
ORV_PROP_EX(11, "Autoscale", GetAutoscale, SetAutoscale, autoscale_, "Автомасштаб")
ORV_DISP_METHOD(18, "CopyData", CopyData)
ORV_PROP(19, "FileName", fileName_, "Имя файла для записи результатов")
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvXYPlotCtrl)
