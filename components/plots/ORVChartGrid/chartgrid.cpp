// The chart: up to sixty named curves that arrive as float arrays on the Y
// pin, over one X axis on the line chart: the point number, an array of the
// X pin (uniform or as the values lie) or date-time stamps. An array whose
// text names a curve replaces it, a new text takes the next free slot. The
// synchro pin redraws (without its link the chart redraws by itself at most
// every 100 ms), the reset pin clears, the record pin has the chart write
// "graph.dtu".
//
// With its colour adjustment on, the right third shows a legend of the
// named curves: a swatch per curve opens the colour dialog.
//
// The chart (child 1001) exists on the operator page only; arrays are taken
// while a run is on.

#include <QColorDialog>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "components/plots/common/charts/lattixctrl.h"
#include "components/plots/common/curves/curveslots.h"
#include "components/plots/common/results/resultspath.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/dtu/dtu.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::plots::CurveSlots;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
namespace lx = orv::charts::lattix;

namespace {

constexpr orv::kit::In<orv::kit::Floats> kY{
    {.id = 1, .name = "{ Y }", .comment = "Данные Y для отображения", .multiLink = true}};
// The X axis comes as a float array, or as date-time stamps in an array of integers' type.
constexpr orv::kit::In<orv::kit::Any> kX{
    {.id = 2, .name = "{ X }", .comment = "Формат оси X", .type = IN_PARRAY, .value = VALUE_FLOAT_ARRAY}};
// Besides triggering a redraw, the mere presence of a link here matters: OnY tests it and leaves
// the timed redraw out when the pin is linked.
constexpr orv::kit::In<std::int32_t> kSynchro{{.id = 3, .name = "Синхро", .comment = "Синхронизация"}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 4, .name = "Сброс", .comment = "Очистка графика"}};
constexpr orv::kit::In<std::int32_t> kRecord{{.id = 5, .name = "Запись", .comment = "Запись информации в файл"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kY, &kX, &kSynchro, &kReset, &kRecord};
// From 3.2 the grid colour is stored under its own name.
constexpr std::uint32_t kVersion = 0x30002;
constexpr orv::kit::Shape kShape{.displayName = "График", .sides = {.left = true, .bottom = true}, .width = 115,
                                 .height = 100, .version = kVersion, .layout = kPins};

constexpr int kChartId = 1001;
// The least time between two redraws started by arriving curves. The test is strict, so arrays
// exactly 100 ms apart are drawn every second time.
constexpr std::int64_t kAutoRedrawMs = 100;
// Replaces the number pattern of XFormat wherever the axis carries date-time stamps.
constexpr const char* kDateFormat = "%d:%02d:%02d %d/%02d/%02d";
// The index in this table is the value of xMode_, which is kept in the project, so the order must
// not change: 0 point number, 1 X array, 2 date-time stamps, 3 X array as the values lie.
constexpr const char* kXModes[] = {"y(n)", "y(x) - равномерно", "y(t) - длительно", "y(x) - реально"};
// The index is the number handed to the chart as its axis type; the same holds for kXAxes and
// kLineTypes below.
constexpr const char* kYAxes[] = {"Равномерная", "Логарифмическая", "Децибельная"};
constexpr const char* kXAxes[] = {"Равномерная", "Логарифмическая", "Долеоктавная"};
constexpr const char* kLineTypes[] = {"Горизонтальные", "Ломаные"};

// An OLE date (days since 30 December 1899) of a moment's local wall clock.
double OleDateOfLocal(std::time_t t) {
    // A time the library cannot break down gives 0, which is the OLE epoch itself.
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    // timegm reads the local fields as if they were UTC, so the result carries the zone offset
    // that OLE dates have no place for. 25569 is the number of days from 30 December 1899 to 1
    // January 1970. For t = 0 in a zone three hours ahead, the fields say 03:00, timegm gives
    // 10800, and the date is 0.125 + 25569 = 25569.125.
    return double(timegm(&local)) / 86400.0 + 25569.0;
}

// Whether X values step unevenly: a step more than 1 % off the step before it.
bool IsNonUniformX(const std::vector<float>& x) {
    // Two points make one step, and there is nothing to compare it with.
    if (x.size() < 3) return false;
    double previous = double(x[1]) - x[0];
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        const double d = double(x[i + 1]) - x[i];
        // The tolerance absorbs float rounding. Steps of 1.00 and 1.02 are uneven, since 1.02 *
        // 0.99 = 1.0098 exceeds 1.00; steps of 1.00 and 1.005 pass. Because each step is held
        // against its neighbour and not against the first, a slow drift below 1 % per step still
        // counts as uniform.
        if (d * 0.99 > previous || d * 1.01 < previous) return true;
        previous = d;
    }
    return false;
}

}  // namespace

// Arrivals on the pins end up in slots_, xValues_ or xDates_, and UpdateGrafs later hands the
// stored arrays to the chart, so a redraw needs no new data. Settings live twice, in a member that
// the project keeps and in the chart. The setters write both, some of them to the chart during a
// run only, and OnRunModeChanged and OnSettingsApplied send the members again. Slot numbers and
// the chart's graph numbers are the same.
class CORVChartGridCtrl : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // events_ merely stores the reference to this object, so handing it over before the remaining
    // members are built reads nothing from them.
    CORVChartGridCtrl() : COrvVisualOle(kShape), events_(*this) {
        slots_.Preset();
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- creation and close -----------------------------------------------------------------
    int OnCreateBlock() override {
        // The first pair repeats the width and height of kShape.
        SetStandardSize(115, 100, 350, 200, true);
        possibleGraphs_ = orv::plots::kCurveSlots;
        xDates_.clear();
        if (m_viewMode == VIEW_OPERATOR) {
            CreateChart();
        }
        return 0;
    }

    void CreateChart() {
        // Without a window there is nothing to set up, so a failed creation ends here. The events
        // object goes in with the creation, and the settings below follow it.
        if (!chart_.Create(handle(), ChartRect(), kChartId, &events_)) return;
        // The chart takes no mouse or keyboard input until OnRunModeChanged enables it for a run.
        chart_.EnableWindow(false);
        chart_.SetColor(lx::CursorColor, 0xC02020);
        chart_.SetColor(lx::AxisColor, 0x8000);
        // The colours the chart was given (their defaults until a project's are read).
        chart_.SetBackColor(std::uint32_t(backColor_));
        chart_.SetGridColor(std::uint32_t(gridColor_));
        chart_.SetColor(lx::FrameColor, 0x600000);
        chart_.SetOption(lx::Option51, 0);
        chart_.SetOption(lx::Option42, 0);
        // Both axes begin at entry 0 of their tables, which is also what typeYAxis_ and typeXAxis_
        // hold at the start.
        chart_.SetTypeYAxis(0);
        chart_.SetTypeXAxis(0);
        chart_.SetTypeLine(lineType_);
        chart_.SetOption(lx::Option62, 0);
    }

    void OnClose(std::uint32_t saveOption) override {
        chart_.DestroyWindow();
        COrvVisualOle::OnClose(saveOption);
    }

    // ---- layout and legend ----------------------------------------------------------------------
    // The chart takes the whole area, or its left two thirds beside the legend.
    orv::win::Rect ChartRect() const {
        // Integer arithmetic: a width of 350 gives the chart 233 pixels and leaves 117. OnDraw
        // puts the legend's frame at the same 2 * w / 3, so the two meet without a gap; change
        // both together.
        return {0, 0, colourAdjustment_ ? m_width * 2 / 3 : m_width, m_height};
    }
    void LayoutChart() { chart_.MoveWindow(ChartRect()); }

    void OnSize(std::uint32_t type, int cx, int cy) override {
        // ChartRect reads m_width and m_height, so the base class handles the new size before the
        // chart is laid out.
        COrvVisualOle::OnSize(type, cx, cy);
        LayoutChart();
    }
    LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvVisualOle::OnRefreshPins(wParam, lParam);
        LayoutChart();
        return r;
    }

    // Rows start at 20 and follow every 30 pixels. A height of 200 gives 170 / 30 = 5 rows, the
    // last from 140 to 160, which stays above the lower arrow at 186. A height under 60 shows no
    // row.
    int VisibleRows() const { return (m_height - 30) / 30; }

    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const int w = m_width, h = m_height;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRect(0, 0, w, h), QColor(m_backRed, m_backGreen, m_backBlue));
        // The background above is painted in either case; the legend belongs to a run with the
        // adjustment on.
        if (!colourAdjustment_ || !m_run) return;
        const QPen pen(QColor(0, 0, 0, 0x96), 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel past the rectangle's size,
        // hence the - 1 that keeps the frame inside the area.
        painter.drawRect(QRect(2 * w / 3, 0, w / 3 - 1, h - 1));

        // The first free slot serves as the length of the list; a negative answer means that every
        // slot is taken.
        int firstFree = slots_.FindFree();
        if (firstFree < 0) firstFree = orv::plots::kCurveSlots;
        const int rows = VisibleRows();
        // The mouse handlers leave just a direction and ask for a redraw; the step is made here,
        // where the length of the list is known. The request is then cleared, so a paint for
        // another reason does not scroll again, and several requests before one paint move a
        // single row.
        if (scrollRequest_ > 0) ++scroll_;
        if (scrollRequest_ < 0) --scroll_;
        scrollRequest_ = 0;
        // The outer max comes last on purpose: with fewer curves than rows, firstFree - rows is
        // negative and the list must stay at 0. Eight curves on five rows allow positions 0 to 3.
        scroll_ = std::max(0, std::min(scroll_, firstFree - rows));

        // The middle of the right third. OnLButtonDown tests the bounding boxes of these two
        // triangles with the same numbers, so they have to move together.
        const int mid = 5 * w / 6;
        const QPointF up[] = {{double(mid), 3}, {double(mid - 10), 13}, {double(mid + 10), 13}};
        const QPointF down[] = {{double(mid), double(h - 4)}, {double(mid - 10), double(h - 14)},
                                {double(mid + 10), double(h - 14)}};
        // A filled arrow means that there are more rows in that direction, a hollow one that the
        // end is reached.
        painter.setBrush(scroll_ > 0 ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        painter.drawPolygon(up, 3);
        painter.setBrush(scroll_ < firstFree - rows ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        painter.drawPolygon(down, 3);

        QFont font("Arial");
        font.setPixelSize(12);
        painter.setFont(font);
        for (int j = scroll_; j < orv::plots::kCurveSlots && j < scroll_ + rows; ++j) {
            const auto& slot = slots_[j];
            // A slot without a name leaves its row blank instead of moving the later ones up.
            // OnLButtonUp depends on this when it turns a row back into a slot as scroll_ + k.
            if (!slot.named()) continue;
            const int y = 20 + 30 * (j - scroll_);
            const QRect swatch(2 * w / 3 + 10, y, 50, 20);
            // The text of the row before has left its own grey pen in the painter, so the
            // outline's pen is set again for each swatch.
            painter.setPen(pen);
            painter.setBrush(orv::paint::FromColorRef(slot.colour));
            painter.drawRect(swatch);
            painter.setPen(QColor(0x3C, 0x3C, 0x3C));
            // The number shown counts from 1, while slots count from 0.
            painter.drawText(QRect(2 * w / 3 + 70, y, w / 3 - 70, 20), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(std::to_string(j + 1) + " - " + slot.name));
        }
    }

    // Scrolls on the press, while colours are chosen on the release. The arrows share some columns
    // with the swatches but no lines: the upper one ends at 13, above the first row at 20, and the
    // last row ends at least 20 pixels from the bottom, above the lower one. One click therefore
    // cannot do both.
    LRESULT OnLButtonDown(WPARAM, LPARAM point) {
        const int x = orv::win::GET_X_LPARAM(point), y = orv::win::GET_Y_LPARAM(point);
        const int mid = 5 * m_width / 6;
        if (x >= mid - 10 && x <= mid + 10) {
            if (y >= 3 && y <= 13) scrollRequest_ = -1, Redraw();
            else if (y >= m_height - 14 && y <= m_height - 4) scrollRequest_ = 1, Redraw();
        }
        return 0;
    }

    LRESULT OnLButtonUp(WPARAM, LPARAM point) {
        const int x = orv::win::GET_X_LPARAM(point), y = orv::win::GET_Y_LPARAM(point);
        // The left edge and the width of 50 are those of the swatch in OnDraw. Clicks on a curve's
        // text, further right, do nothing.
        const int left = 2 * m_width / 3 + 10;
        if (x < left || x > left + 50) return 0;
        // Only a row that shows a named curve has a swatch to click.
        for (int k = 0; k < VisibleRows(); ++k) {
            const int top = 20 + 30 * k;
            // A swatch is 20 high in a row of 30; a click in the space between two swatches
            // matches no row and falls through to the end.
            if (y < top || y > top + 20) continue;
            // scroll_ is the position that the last paint settled on, so the slot is the one the
            // operator sees in that row.
            const int slot = scroll_ + k;
            if (slot >= orv::plots::kCurveSlots || !slots_[slot].named()) return 0;
            const QColor chosen = QColorDialog::getColor(orv::paint::FromColorRef(slots_[slot].colour), widget(),
                                                         QString(), QColorDialog::DontUseNativeDialog);
            // The dialog returns an invalid colour when it is cancelled; the slot and the project
            // then stay as they were.
            if (!chosen.isValid()) return 0;
            // The slot is written first because PushGraphColors copies from the slots to the
            // chart.
            slots_[slot].colour = orv::paint::ToColorRef(chosen);
            PushGraphColors();
            SetModifiedFlag();
            Redraw();
            return 0;
        }
        return 0;
    }

    LRESULT OnMouseWheel(WPARAM keys, LPARAM point) {
        // The high word is a signed 16-bit count. Without the narrowing cast a turn towards the
        // user, -120, would read as 65416 and scroll the wrong way.
        const int delta = static_cast<std::int16_t>(orv::win::HIWORD(static_cast<std::intptr_t>(keys)));
        const int x = orv::win::GET_X_LPARAM(point), y = orv::win::GET_Y_LPARAM(point);
        if (delta == 0 || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
        scrollRequest_ = delta > 0 ? -1 : 1;  // away from the user scrolls up one row
        Redraw();
        return 0;
    }

    // ---- pins -----------------------------------------------------------------------------------
    // Arrays are taken in a run; an empty one is none.
    void OnY(orv::kit::Floats y, const orv::kit::Arrival& a) {
        if (!m_run || y.empty()) return;
        const std::string& text = a.text();
        const auto count = static_cast<std::int32_t>(y.size());
        // The array is stored under its text at once, whether or not a redraw follows.
        const bool added = StoreGraph(text, y.data(), count);
        // An array without a name does not count towards the axis. The latest named array sets the
        // length that PointCount works with, even if other curves are longer.
        if (!text.empty()) lastYCount_ = count;
        // A new curve adds a legend row; a replaced one leaves the legend as it is.
        if (added) Redraw();
        const std::int64_t now = orv::win::Clock::nowMs();
        // With arrays every 40 ms and a draw at 0, those at 40 and 80 are just stored, and the one
        // at 120 draws the latest state of all curves. A linked synchro pin leaves the moment of
        // drawing to that pin.
        if (!Linked(kSynchro) && now - lastAutoRedraw_ > kAutoRedrawMs) {
            UpdateGrafs();
            lastAutoRedraw_ = now;
        }
    }
    void OnX(const orv::kit::Arrival& a) {
        if (!m_run || !a.array || !a.data || a.count < 1) return;
        const std::string& text = a.text();
        const std::int32_t count = a.count;
        if (a.valueType == VALUE_FLOAT_ARRAY) {
            const auto* x = static_cast<const float*>(a.data);
            // The values are copied, so that later redraws and changes of settings can use them
            // after this call has returned.
            xValues_.assign(x, x + count);
            chart_.SetXFormat(XFormat(text));
            xName_ = text;
            if (xMode_ == 2) {
                // The second call overrides the pattern set just above, as stamps are shown as
                // dates and not as numbers. The name is still kept in xName_ for the record file.
                chart_.SetXFormat(kDateFormat);
                // Each element holds the 32 bits of a count of seconds since 1970.
                xDates_.resize(std::size_t(count));
                for (std::size_t i = 0; i < xDates_.size(); ++i) {
                    std::int32_t seconds = 0;
                    // Copies the bits and does not convert the number: the element's type is
                    // float, but its four bytes are an integer. A cast of the value would give a
                    // different count of seconds.
                    std::memcpy(&seconds, &x[i], sizeof seconds);
                    xDates_[i] = OleDateOfLocal(std::time_t(seconds));
                }
            }
        } else if (a.valueType == VALUE_INT) {
            // OLE dates, eight bytes each.
            xMode_ = 2;
            // The stamps take the place of the float axis. The mode stays at 2 after this array,
            // so a float array that follows is read as counts of seconds.
            xValues_.clear();
            const auto* dates = static_cast<const double*>(a.data);
            chart_.SetXFormat(XFormat(text));
            xName_ = text;
            chart_.SetXFormat(kDateFormat);
            // The count is in stamps, not bytes, and the vector keeps its own copy.
            xDates_.assign(dates, dates + count);
        }
    }

    void OnSynchro(std::int32_t v) {
        // Zero does nothing, here and on the reset and record pins, so a pin that falls back to 0
        // does not trigger a second time.
        if (v != 0) UpdateGrafs();
    }
    void OnReset(std::int32_t v) {
        if (v != 0) ClearGrafs();
    }
    void OnRecord(std::int32_t v) {
        if (v != 0 && m_run && m_viewMode == VIEW_OPERATOR)
            WriteResultsFile(orv::plots::PulseResultsPath(fileName_, "graph.dtu", Caption));
    }

    // Builds a printf-style pattern: the name t, a precision of 2 and the unit s give "t = %.2f
    // s". It is called when an X array arrives, which is why a new X precision shows with the next
    // array.
    std::string XFormat(const std::string& name) const {
        return orv::plots::Literal(name) + " = %." + std::to_string(xPrecision_) + "f " + orv::plots::Literal(xUnits_);
    }

    // True when the array took a new slot.
    bool StoreGraph(const std::string& name, const float* data, std::int32_t count) {
        // Three outcomes matter. A new curve raises the chart's graph count and sends the colours;
        // a full table sends the unchanged count and colours again; a replaced curve needs
        // neither, since its slot and colour stay.
        switch (slots_.Store(name, data, count)) {
        case CurveSlots::Stored::Added:
            drawnGraphs_ = slots_.Named();
            chart_.SetGraphCount(drawnGraphs_);
            PushGraphColors();
            return true;
        case CurveSlots::Stored::Full:
            chart_.SetGraphCount(drawnGraphs_);
            PushGraphColors();
            return false;
        default: return false;
        }
    }

    void PushGraphColors() {
        for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
            if (!slots_[i].named()) continue;
            // The colour goes to whichever graph is current, so the choice of graph must come
            // before it. The last named slot is left as the current graph.
            chart_.SetCurrentGraph(i);
            chart_.SetGraphColor(slots_[i].colour);
        }
    }

    // ---- drawing --------------------------------------------------------------------------------
    void ClearGrafs() {
        slots_.Clear();
        drawnGraphs_ = 0;
        chart_.SetGraphCount(0);
        xValues_.clear();
        lastYCount_ = 0;
        xDates_.clear();
        xName_ = "x";
        UpdateGrafs();
        Redraw();
    }

    // How many points can be drawn: the Y count alone when the axis is the point number, otherwise
    // the shorter of X and Y. 1000 stamps and 800 values give 800, so no value lacks its X.
    std::int32_t PointCount() const {
        switch (xMode_) {
        case 0: return lastYCount_;
        case 2: return std::min(std::int32_t(xDates_.size()), lastYCount_);
        default: return std::min(std::int32_t(xValues_.size()), lastYCount_);
        }
    }

    void UpdateGrafs() {
        const std::int32_t n = PointCount();
        // A line needs two points, and SetupXAxis relies on it too: it divides by n - 1 and reads
        // X value n - 1.
        if (n > 1) {
            SetupXAxis(n);
            for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
                const auto& slot = slots_[i];
                if (!slot.named()) continue;
                chart_.SetCurrentGraph(i);
                chart_.SetGraphFlag(1);
                chart_.SetLineWidth(lineWidth_);
                // Each curve only as far as it goes.
                chart_.AddGraph(slot.data.data(), std::min(slot.count(), n));
                // Made anew at each redraw, so a changed Y precision or unit shows at the next
                // one.
                chart_.SetGraphLabel(orv::plots::CurveLabel(slot.name, yPrecision_, yUnits_));
            }
        } else {
            // Goes over all slots, not just the named ones: the names may already be gone when the
            // chart has to be emptied, as at the start of a run.
            for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
                chart_.SetCurrentGraph(i);
                chart_.SetGraphFlag(0);
            }
            chart_.GraphsOff();
        }
        // Comes last, so that the scale is taken from the curves just handed over.
        if (yAuto_) chart_.AutoscaleY();
    }

    // Sets the number of points, the range and, with xAuto_ on, the visible part of the X axis.
    // With xAuto_ off, start and length are left alone, so the operator's own view survives a
    // redraw. The three helpers write a value when the chart holds a different one. UpdateGrafs
    // calls this with n above 1.
    void SetupXAxis(std::int32_t n) {
        const auto putCount = [&](std::int32_t m) {
            if (chart_.GetPointCount() != m) chart_.SetPointCount(m);
            if (chart_.GetCountMirror() != m) chart_.SetCountMirror(m);
        };
        const auto putRange = [&](double low, double high) {
            if (chart_.GetXmin() != low) chart_.SetXmin(low);
            if (chart_.GetXmax() != high) chart_.SetXmax(high);
        };
        const auto putView = [&](double start, double length) {
            if (chart_.GetXstart() != start) chart_.SetXstart(start);
            if (chart_.GetXlength() != length) chart_.SetXlength(length);
        };
        if (xMode_ == 0) {
            const std::int32_t m = lastYCount_;
            putCount(m);
            if (m > 0) {
                // 100 points give a range of 1 to 101 and, with automatic scaling, a view from 0
                // with a length of 101.
                putRange(1.0, m + 1.0);
                if (xAuto_) putView(0.0, m + 1.0);
            }
        } else if (xMode_ == 2) {
            if (n != 0 && chart_.GetPointCount() != n) chart_.SetPointCount(n);
            chart_.SetXDates(xDates_.data(), std::int32_t(xDates_.size()));
            // Needs at least two stamps that rise from first to last; otherwise the range and view
            // stay as they were. Stamps from 45000.0 to 45000.5 give a view from 45000.0 with a
            // length of 0.5, half a day.
            if (xDates_.size() >= 2 && xDates_.front() < xDates_.back()) {
                putRange(xDates_.front(), xDates_.back());
                if (xAuto_) putView(xDates_.front(), xDates_.back() - xDates_.front());
            }
        } else if (!xValues_.empty()) {
            if (n > 0) putCount(n);
            const bool uneven = IsNonUniformX(xValues_);
            // A spacing of 3, which a run started in mode 3 sets, is kept. Otherwise the values
            // themselves decide: 1 for uneven steps, 0 for even ones.
            if (chart_.GetXSpacing() != 3 && chart_.GetXSpacing() != (uneven ? 1 : 0)) chart_.SetXSpacing(uneven ? 1 : 0);
            // PointCount holds n to the size of xValues_, so the last index is in range.
            const double x0 = xValues_[0], xl = xValues_[std::size_t(n - 1)];
            // The mean step over the points drawn, used below to extend the axis.
            const double s = (xl - x0) / (n - 1);
            if (uneven) {
                chart_.SetXValues(xValues_.data(), std::int32_t(xValues_.size()));
                if (n > 1 && x0 < xl) {
                    // Mode 3 adds two mean steps on the right. X values 0, 1, 3, 6 give s = 2, so
                    // the range is 0 to 10 and the view 10 long; in mode 1 both end at 6.
                    const double extra = xMode_ == 3 ? 2 * s : 0.0;
                    putRange(x0, xl + extra);
                    if (xAuto_) putView(x0, xl - x0 + extra);
                }
            } else {
                // Even steps need no list of values, just the two ends. The range runs one step
                // past the last point: 0, 0.5, 1.0, 1.5 give 0 to 2.0, while the automatic view
                // ends at 1.5.
                if (chart_.GetXmin() != x0) chart_.SetXmin(x0);
                if (xl + s > x0 && chart_.GetXmax() != xl + s) chart_.SetXmax(xl + s);
                if (xAuto_ && x0 < xl) putView(x0, xl - x0);
            }
        }
    }

    // Puts a six-line header into the chart and has it save the file. An empty path writes
    // nothing.
    void WriteResultsFile(const std::string& path) {
        if (path.empty()) return;
        const auto local = orv::dtu::LocalTimeNow();
        std::string names = xName_, units = xUnits_;
        // Builds one column per curve after the X column, parted by tabs. Two curves A and B in
        // volts over seconds give "x, A, B" and "s, V, V" with tabs for the commas. The first
        // drawnGraphs_ slots are taken, in slot order, which is the order of the chart's graphs.
        for (int i = 0; i < drawnGraphs_ && i < orv::plots::kCurveSlots; ++i) {
            names += "\t" + slots_[i].name;
            units += "\t" + yUnits_;
        }
        chart_.SetHeaderLine(0, "Реализация сигнала");
        chart_.SetHeaderLine(1, "\n");
        chart_.SetHeaderLine(2, orv::dtu::DateLine(local) + "\n");
        chart_.SetHeaderLine(3, orv::dtu::TimeLine(local) + "\n");
        chart_.SetHeaderLine(4, names);
        chart_.SetHeaderLine(5, units);
        // Comes after the header lines, as it saves what the chart holds at that moment.
        chart_.SaveResults(path);
    }

    // ---- run switch -----------------------------------------------------------------------------
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvVisualOle::OnRunModeChanged(wParam, lParam);
        chart_.EnableWindow(m_run);
        drawnGraphs_ = 0;
        // Just the names go, so the curves of the last run no longer count, while the colours set
        // for the slots stay for the next curves that take them.
        for (auto& slot : slots_.all()) slot.name.clear();
        chart_.SetGraphCount(0);
        if (m_viewMode == VIEW_OPERATOR && m_run) {
            PushGraphColors();
            // The setters of these three leave the chart alone outside a run, so what was changed
            // in the meantime is sent here.
            chart_.SetXString(xUnits_);
            chart_.SetYString(yUnits_);
            chart_.SetReference(reference_);
            SetComponentSize(m_width, m_height);
        }
        chart_.SetXSpacing(xMode_);
        if (m_run) ClearGrafs();
        if (m_viewMode == VIEW_OPERATOR && chart_.HasWindow()) {
            if (m_run) {
                // Sent after ClearGrafs, which may autoscale Y, so the run begins with the stored
                // view.
                chart_.SetYstart(yStart_);
                // The chart takes a length where the project keeps an end. An end at or below the
                // start is not sent, and the chart keeps the length it has.
                if (yFinish_ - yStart_ > 0) chart_.SetYlength(yFinish_ - yStart_);
            } else {
                // What the operator left on the chart, within what a float holds.
                const auto held = [](double v) { return float(std::clamp(v, -3.0e38, 3.0e38)); };
                yStart_ = held(chart_.GetYstart());
                // Turns the length back into an end: a start of -2 and a length of 5 are kept as
                // -2 and 3, and the next run sends 5 again.
                yFinish_ = held(yStart_ + chart_.GetYlength());
            }
        }
        xDates_.clear();
        xName_ = "x";
        lastAutoRedraw_ = 0;
        Redraw();
        return 0;
    }

    // ---- properties -----------------------------------------------------------------------------
    void UpdateInRun() {
        SetModifiedFlag();
        if (m_run) UpdateGrafs();
    }
    bool GetXAutoscale() { return xAuto_; }
    void SetXAutoscale(bool v) { xAuto_ = v, UpdateInRun(); }
    bool GetYAutoscale() { return yAuto_; }
    void SetYAutoscale(bool v) { yAuto_ = v, UpdateInRun(); }
    // The mode is also read from the project, so the clamp keeps an unexpected number from
    // reaching past the table.
    std::string GetXYState() { return kXModes[std::clamp(xMode_, 0, 3)]; }
    void SetXYState(const std::string& text) {
        // Text that matches none of the first three names selects mode 3, so that is also what an
        // unknown text gives.
        xMode_ = 3;
        for (int i = 0; i < 3; ++i)
            if (text == kXModes[i]) xMode_ = i;
        // Stamps taken under the former mode are dropped. After a switch to mode 2, PointCount is
        // therefore 0 and the chart stays empty until the next X array.
        xDates_.clear();
        UpdateInRun();
    }
    std::string GetXString() { return xUnits_; }
    void SetXString(const std::string& s) {
        xUnits_ = s;
        // Outside a run the member alone changes; OnRunModeChanged passes it on at the next start.
        // SetYString and SetReferense work the same way.
        if (m_run) chart_.SetXString(s);
        SetModifiedFlag();
    }
    std::string GetYString() { return yUnits_; }
    void SetYString(const std::string& s) {
        yUnits_ = s;
        if (m_run) chart_.SetYString(s);
        SetModifiedFlag();
    }
    float GetReferense() { return reference_; }
    void SetReferense(float v) {
        reference_ = v;
        if (m_run) chart_.SetReference(v);
        SetModifiedFlag();
    }
    float GetYstart() { return yStart_; }
    void SetYstart(float v) {
        yStart_ = v;
        if (m_run) chart_.SetYstart(v);
        SetModifiedFlag();
    }
    float GetYfinish() { return yFinish_; }
    void SetYfinish(float v) {
        yFinish_ = v;
        // With a start of 3, an end of 8 sends a length of 5; a difference of zero or less is
        // stored but not sent.
        if (m_run && yFinish_ - yStart_ > 0) chart_.SetYlength(yFinish_ - yStart_);
        SetModifiedFlag();
    }
    std::string GetXPrecision() { return orv::plots::PrecisionText(xPrecision_); }
    // Stored without a redraw: the X pattern is rebuilt by the next X array.
    void SetXPrecision(const std::string& t) { xPrecision_ = orv::plots::PrecisionIndex(t), SetModifiedFlag(); }
    std::string GetYPrecision() { return orv::plots::PrecisionText(yPrecision_); }
    // Stored without a redraw: the labels pick it up in the next UpdateGrafs.
    void SetYPrecision(const std::string& t) { yPrecision_ = orv::plots::PrecisionIndex(t), SetModifiedFlag(); }
    std::int32_t GetLineWidth() { return lineWidth_; }
    void SetLineWidth(std::int32_t v) {
        // Compared before the member is overwritten; the other way round the chart would never see
        // a change. The two colour setters below follow the same order.
        if (v != lineWidth_) chart_.SetLineWidth(v);
        lineWidth_ = v;
        SetModifiedFlag();
    }
    std::int32_t GetBackColor() { return backColor_; }
    void SetBackColor(std::int32_t v) {
        if (v != backColor_) chart_.SetBackColor(std::uint32_t(v));
        backColor_ = v;
        SetModifiedFlag();
    }
    std::int32_t GetGridColor() { return gridColor_; }
    void SetGridColor(std::int32_t v) {
        if (v != gridColor_) chart_.SetGridColor(std::uint32_t(v));
        gridColor_ = v;
        SetModifiedFlag();
    }
    std::string GetTypeLine() { return kLineTypes[lineType_ == 0 ? 0 : 1]; }
    void SetTypeLine(const std::string& t) {
        lineType_ = t == kLineTypes[0] ? 0 : 1;
        chart_.SetTypeLine(lineType_);
        SetModifiedFlag();
    }
    std::string GetTypeYAxis() { return kYAxes[std::clamp(typeYAxis_, 0, 2)]; }
    void SetTypeYAxis(const std::string& t) {
        // Text that is neither of the first two names selects the third entry; SetTypeXAxis does
        // the same.
        typeYAxis_ = t == kYAxes[0] ? 0 : t == kYAxes[1] ? 1 : 2;
        chart_.SetTypeYAxis(typeYAxis_);
        SetModifiedFlag();
    }
    std::string GetTypeXAxis() { return kXAxes[std::clamp(typeXAxis_, 0, 2)]; }
    void SetTypeXAxis(const std::string& t) {
        typeXAxis_ = t == kXAxes[0] ? 0 : t == kXAxes[1] ? 1 : 2;
        chart_.SetTypeXAxis(typeXAxis_);
        SetModifiedFlag();
    }
    bool GetColorAdjustment() { return colourAdjustment_; }
    void SetColorAdjustment(bool v) {
        colourAdjustment_ = v;
        // The chart is resized first, so that it makes room for the legend, or covers its area
        // again, before the redraw.
        LayoutChart();
        Redraw();
        SetModifiedFlag();
    }
    std::string GetGraphColors() { return orv::plots::ColoursText(slots_); }
    void SetGraphColors(const std::string& text) {
        // The colours land in the slots; the chart gets them with the next PushGraphColors, for
        // example when a new curve takes a slot.
        orv::plots::ReadColoursText(text, slots_);
        SetModifiedFlag();
    }
    void CopyPicture() {
        if (m_viewMode == VIEW_OPERATOR) chart_.CopyPicture();
    }
    void CopyData() {
        if (m_viewMode == VIEW_OPERATOR) chart_.CopyData();
    }

    // ---- persistence ----------------------------------------------------------------------------
    void ExchangeFirst(CPropExchange* px) {
        if (!px->IsLoading() && chart_.HasWindow()) chart_.SetXSpacing(0);
    }
    void ExchangeSlots(CPropExchange* px) { orv::plots::ExchangeSlots(px, slots_); }
    void ExchangeGrid(CPropExchange* px) {
        // Projects older than 3.0 have no grid colour to read, so gridColor_ keeps its value. The
        // last argument is the version from which the colour has its own name.
        if (px->GetVersion() >= 0x30000) orv::plots::ExchangeGridColour(px, gridColor_, 0xC0C0, 0x30002);
    }
    // The chart shows the colours and the line type that were loaded or put.
    void OnSettingsApplied() override {
        // CreateChart may have run before the project was read and then used the defaults, so the
        // loaded values are sent again here. On pages without a chart window there is nothing to
        // update.
        if (!chart_.HasWindow()) return;
        chart_.SetGridColor(std::uint32_t(gridColor_));
        chart_.SetBackColor(std::uint32_t(backColor_));
        chart_.SetTypeLine(lineType_);
    }

private:
    // Events of the chart: the operator chose a graph's colour from its menu.
    class ChartEvents : public orv::com::Dispatch {
    public:
        explicit ChartEvents(CORVChartGridCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                                 orv::com::Variant*, unsigned*) override {
            // An event without arguments, or with a first one that is no number, leaves this
            // empty. It then equals no child number, and the event is passed over.
            const auto from = args.empty() ? std::nullopt : args[0].to<std::int32_t>();
            if (from == kChartId && id == lx::ColorChosenEvent) owner_.ReadGraphColors();
            return orv::com::S_OK;
        }

    private:
        CORVChartGridCtrl& owner_;
    };
    // The reverse of PushGraphColors: here the chart's colours are copied to the slots, so that
    // the legend and the project follow a choice made in the chart. Unnamed slots keep theirs.
    void ReadGraphColors() {
        for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
            if (!slots_[i].named()) continue;
            chart_.SetCurrentGraph(i);
            slots_[i].colour = chart_.GetGraphColor();
        }
        SetModifiedFlag();
        Redraw();
    }

public:
    // Members by their places in the project's order.
    std::int32_t possibleGraphs_ = orv::plots::kCurveSlots;
    std::int32_t drawnGraphs_ = 0;
    float legacyYStart_ = -7.5f, legacyYLength_ = 14.0f;
    std::int32_t xMode_ = 0;
    bool xAuto_ = true, yAuto_ = true;
    std::string xUnits_, yUnits_;
    float reference_ = 0.001f;
    // Start and end of the Y view, not start and length; the chart itself works with a length.
    float yStart_ = 0.0f, yFinish_ = 1.0f;
    std::string fileName_;
    std::int32_t xPrecision_ = 2, yPrecision_ = 2;
    std::int32_t lineWidth_ = 1;
    std::int32_t backColor_ = 0xD8E9EC, gridColor_ = 0xC0C0;
    std::int32_t lineType_ = 0;
    bool colourAdjustment_ = false;

private:
    // Declared before chart_ and so destroyed after it: the chart was given a pointer to this
    // object and must not outlive it.
    ChartEvents events_;
    CLattixctrl1 chart_;
    CurveSlots slots_;
    std::int32_t typeYAxis_ = 0, typeXAxis_ = 0;
    // The X axis is in one of these two: xDates_ counts in mode 2, xValues_ in modes 1 and 3, and
    // mode 0 uses neither.
    std::vector<float> xValues_;
    std::vector<double> xDates_;
    // Length of the latest named array; 0 means that there is nothing to draw.
    std::int32_t lastYCount_ = 0;
    std::string xName_ = "x";
    // scroll_ is the slot in the top legend row. scrollRequest_ is -1 for up, 1 for down and 0
    // once OnDraw has dealt with it.
    int scroll_ = 0, scrollRequest_ = 0;
    std::int64_t lastAutoRedraw_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVChartGridCtrl, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVChartGridCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVChartGridCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEWHEEL, &CORVChartGridCtrl::OnMouseWheel)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVChartGridCtrl, COrvVisualOle)
ORV_ON(kY, OnY)
ORV_ON(kX, OnX)
ORV_ON(kSynchro, OnSynchro)
ORV_ON(kReset, OnReset)
ORV_ON(kRecord, OnRecord)
ORV_DISP_METHOD(1, "ClearGrafs", ClearGrafs)
ORV_DISP_METHOD(2, "CopyPicture", CopyPicture)
ORV_DISP_METHOD(3, "CopyData", CopyData)
ORV_DISP_METHOD(4, "UpdateGrafs", UpdateGrafs)
ORV_EXCHANGE(ExchangeFirst)
ORV_KEPT(possibleGraphs_, "Количество возможных графиков", .since = 0x10000)
ORV_KEPT(drawnGraphs_, "Количество нарисованных графиков", .since = 0x10000)
ORV_KEPT(legacyYStart_, "Начало отображения по оси Y", .since = 0x10000)
ORV_KEPT(legacyYLength_, "Длина отображения по оси Y", .since = 0x10000)
ORV_EXCHANGE(ExchangeSlots)
ORV_PROP_EX(7, "XYState", GetXYState, SetXYState, xMode_, "Режим снятия зависимостей", .since = 0x10000)
ORV_PROP_EX(5, "XAutoscale", GetXAutoscale, SetXAutoscale, xAuto_, "Автомасштаб по оси X", .since = 0x10001)
ORV_PROP_EX(6, "YAutoscale", GetYAutoscale, SetYAutoscale, yAuto_, "Автомасштаб по оси Y", .since = 0x10001)
ORV_PROP_EX(8, "XString", GetXString, SetXString, xUnits_, "Единица измерения по оси X", .since = 0x10002)
ORV_PROP_EX(9, "YString", GetYString, SetYString, yUnits_, "Единица измерения по оси Y", .since = 0x10002)
ORV_PROP_EX(10, "Referense", GetReferense, SetReferense, reference_, "Значение для расчета уровней в дБ",
            .since = 0x10003)
ORV_PROP_EX(11, "Ystart", GetYstart, SetYstart, yStart_, "Начало отображения по оси Y", .since = 0x10004)
ORV_PROP_EX(12, "Yfinish", GetYfinish, SetYfinish, yFinish_, "Конец отображения по оси Y", .since = 0x10004)
ORV_PROP(13, "FileName", fileName_, "Имя файла записи", .since = 0x10005)
ORV_PROP_EX(14, "XPrecision", GetXPrecision, SetXPrecision, xPrecision_, "Точность отображения по оси X",
            .since = 0x10006)
ORV_PROP_EX(15, "YPrecision", GetYPrecision, SetYPrecision, yPrecision_, "Точность отображения по оси Y",
            .since = 0x10006)
ORV_PROP_EX(16, "LineWidth", GetLineWidth, SetLineWidth, lineWidth_, "Толщина линий графика", .since = 0x30000)
ORV_PROP_EX(17, "BackColor", GetBackColor, SetBackColor, backColor_, "Цвет фона", .since = 0x30000)
ORV_EXCHANGE(ExchangeGrid)
ORV_DISP_PROPERTY_EX(18, "GridColor", GetGridColor, SetGridColor)
ORV_PROP_EX(19, "TypeLine", GetTypeLine, SetTypeLine, lineType_, "Тип линий", .since = 0x30001)
ORV_PROP_EX(22, "ColorAdjustment", GetColorAdjustment, SetColorAdjustment, colourAdjustment_,
            "Разрешение настройки цветов графика", .since = 0x30001)
ORV_DISP_PROPERTY_EX(20, "TypeYAxis", GetTypeYAxis, SetTypeYAxis)
ORV_DISP_PROPERTY_EX(21, "TypeXAxis", GetTypeXAxis, SetTypeXAxis)
ORV_DISP_PROPERTY_EX(23, "GraphColors", GetGraphColors, SetGraphColors)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVChartGridCtrl)
