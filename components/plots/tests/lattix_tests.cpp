// The line chart control: its members by dispatch id, its picture (pixel
// columns reduced to their extremes), the operator's pan and zoom, the
// clipboard and the colour menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QMenu>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "components/plots/common/charts/lattix.h"
#include "components/plots/common/charts/lattixctrl.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"

using orv::charts::Lattix;
using orv::com::Variant;
using orv::testing::Render;
namespace lx = orv::charts::lattix;

namespace {

using plotstest::kRed;

// A chart of its own at 400 × 300, on a parent window, through the wrapper
// the plots use.
class Chart : public ::testing::Test, public orv::com::Dispatch {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent_.create(0, {0, 0, 400, 300}, 0));
        ASSERT_TRUE(chart_.Create(parent_.handle(), {0, 0, 400, 300}, 1001, this));
        chart_.SetBackColor(0xFFFFFF);
        chart_.SetGridColor(0xC0C0C0);
    }
    void TearDown() override {
        chart_.DestroyWindow();
        parent_.destroy();
    }

    // Events of the chart.
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*,
                             unsigned*) override {
        if (!args.empty() && args[0].to<std::int32_t>() == 1001) events_.push_back(id);
        return orv::com::S_OK;
    }

    Lattix& chart() { return *chart_.Control(); }
    QRect plot() const { return Lattix::PlotArea({400, 300}); }

    // One graph of values at the given colour over X 0..1.
    void Show(const std::vector<float>& values, std::int32_t pointCount, double yStart, double yLength,
              std::uint32_t color = 255) {
        chart_.SetPointCount(pointCount);
        chart_.SetXmin(0);
        chart_.SetXmax(1);
        chart_.SetXstart(0);
        chart_.SetXlength(1);
        chart_.SetYstart(yStart);
        chart_.SetYlength(yLength);
        chart_.SetGraphCount(1);
        chart_.SetCurrentGraph(0);
        chart_.SetGraphColor(color);
        chart_.SetGraphFlag(1);
        chart_.AddGraph(values.data(), std::int32_t(values.size()));
    }
    // The rows of a column that hold the colour.
    static std::vector<int> RowsOf(const QImage& image, int x, const QColor& color) {
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y)
            if (orv::testing::Near(image.pixelColor(x, y), color, 10)) rows.push_back(y);
        return rows;
    }

    orv::win::Window parent_;
    CLattixctrl1 chart_;
    std::vector<orv::com::DispId> events_;
};

std::vector<float> Sine(int n, int periods = 3) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = float(std::sin(2 * std::numbers::pi * periods * i / n));
    return v;
}

}  // namespace

TEST_F(Chart, AThousandPointSineInksEveryPlotColumn) {
    Show(Sine(1000), 1000, -1.2, 2.4);
    const QImage image = Render(chart());
    const QRect p = plot();
    for (int x = p.left(); x <= p.right(); ++x) ASSERT_FALSE(RowsOf(image, x, kRed).empty()) << "column " << x;
    // Each column spans only the sine's own range: nothing red above +1 or below -1.
    const double top = p.bottom() - (1.0 + 1.2) / 2.4 * p.height(), bottom = p.bottom() - (-1.0 + 1.2) / 2.4 * p.height();
    for (int x = p.left(); x <= p.right(); x += 7)
        for (int y : RowsOf(image, x, kRed)) ASSERT_TRUE(y >= top - 1 && y <= bottom + 1) << x << "," << y;
}

TEST_F(Chart, AMillionPointsReduceToTheExtremesOfEachColumn) {
    // A square wave of ±1 flipping every point: every column spans the whole swing.
    std::vector<float> v(1'000'000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i % 2) ? 1.0f : -1.0f;
    Show(v, std::int32_t(v.size()), -2, 4);
    const QImage image = Render(chart());
    const QRect p = plot();
    const int high = int(std::lround(p.bottom() - 3.0 / 4 * p.height())), low = int(std::lround(p.bottom() - 1.0 / 4 * p.height()));
    for (int x = p.left(); x <= p.right(); x += 13) {
        const auto rows = RowsOf(image, x, kRed);
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows.front(), high, 1) << x;
        EXPECT_NEAR(rows.back(), low, 1) << x;
    }
}

TEST_F(Chart, AConstantLiesOnItsRow) {
    Show(std::vector<float>(50, 2.0f), 50, 0, 4);  // sparse: fewer points than columns
    const QImage image = Render(chart());
    const QRect p = plot();
    const double middle = p.bottom() - 0.5 * p.height();
    int inked = 0;
    for (int x = p.left() + 2; x <= p.right() - 20; ++x)
        for (int y : RowsOf(image, x, kRed)) {
            ++inked;
            ASSERT_NEAR(y, middle, 1.0) << "column " << x;
        }
    EXPECT_GT(inked, p.width() / 2);
}

// A graph handed fewer values than the point count draws those it got and
// no more (and nothing is read past them).
TEST_F(Chart, AShortGraphDrawsOnlyItsOwnValues) {
    Show(std::vector<float>(100, 0.0f), 1000, -1, 2);
    const QImage image = Render(chart());
    const QRect p = plot();
    const int end = p.left() + p.width() / 10;
    EXPECT_FALSE(RowsOf(image, p.left() + 5, kRed).empty());
    for (int x = end + 2; x <= p.right(); ++x) ASSERT_TRUE(RowsOf(image, x, kRed).empty()) << "column " << x;
}

TEST_F(Chart, AGraphTheChartDoesNotHaveIsTakenAndDrawsNothing) {
    chart_.SetGraphCount(1);
    chart_.SetCurrentGraph(1);
    Variant off(std::int32_t(0));
    EXPECT_EQ(chart().putProperty(lx::GraphFlag, off), orv::com::S_OK);
    const std::vector<float> values(100, 0.5f);
    chart_.AddGraph(values.data(), 100);
    chart_.SetCurrentGraph(0);
    EXPECT_EQ(chart().Graphs().size(), 1u);
    EXPECT_TRUE(chart().Graphs()[0].values.empty());
    EXPECT_EQ(orv::testing::CountPixels(Render(chart()), plot(), kRed), 0);
}

TEST_F(Chart, TheOperatorsPanAndZoomAreWhatTheViewReadsBack) {
    Show(Sine(1000), 1000, -1.2, 2.4);
    const QRect p = plot();
    const auto at = [](int x, int y) { return orv::win::MAKELPARAM(x, y); };
    // One notch at the plot's middle: 4/5 of the range around its centre.
    orv::win::SendMessage(chart().handle(), orv::win::WM_MOUSEWHEEL, orv::win::WPARAM(120) << 16,
                          at(p.left() + p.width() / 2, p.center().y()));
    EXPECT_NEAR(chart_.GetXlength(), 0.8, 1e-9);
    EXPECT_NEAR(chart_.GetXstart(), 0.1, 1e-9);
    // Ctrl and the wheel zoom Y instead.
    orv::win::SendMessage(chart().handle(), orv::win::WM_MOUSEWHEEL, (orv::win::WPARAM(120) << 16) | orv::win::MK_CONTROL,
                          at(p.center().x(), p.bottom()));
    EXPECT_NEAR(chart_.GetYlength(), 2.4 * 0.8, 1e-9);
    EXPECT_NEAR(chart_.GetYstart(), -1.2, 1e-9);
    // A drag of a tenth of the plot to the left shows later times; past the
    // end the view stops at Xmax.
    orv::win::SendMessage(chart().handle(), orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, at(p.center().x(), 100));
    const int tenth = p.width() / 10;
    orv::win::SendMessage(chart().handle(), orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON,
                          at(p.center().x() - tenth, 100));
    EXPECT_NEAR(chart_.GetXstart(), 0.1 + 0.8 * tenth / p.width(), 1e-9);
    orv::win::SendMessage(chart().handle(), orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, at(-3000, 100));
    orv::win::SendMessage(chart().handle(), orv::win::WM_LBUTTONUP, 0, at(-3000, 100));
    EXPECT_NEAR(chart_.GetXstart(), 0.2, 1e-9);
    EXPECT_NEAR(chart_.GetXlength(), 0.8, 1e-9);
    // The picture follows the view: the sine's first point is out of sight.
    EXPECT_GT(orv::testing::CountPixels(Render(chart()), plot(), kRed), p.width() / 2);
}

TEST(ChartLabels, OneFloatingConversionIsFilledAndTheRestKept) {
    const struct {
        const char* format;
        double value;
        const char* shown;
    } cases[] = {
        {"A%%B = %.2f V", 1.5, "A%B = 1.50 V"},
        {"Время %.6f c", 0.25, "Время 0.250000 c"},
        {"%f", -0.5, "-0.500000"},
        {"x = %.3g", 1234.5, "x = 1.23e+03"},
        {"%s = %.2f %d", 1.0, "%s = 1.00 %d"},  // only a floating conversion takes the value
        {"%.2f and %.2f", 2.0, "2.00 and %.2f"},  // and only the first
        {"50%", 2.0, "50%"},
        {"%999999.2f", 2.0, "%999999.2f"},  // no width beyond two digits
    };
    for (const auto& c : cases) EXPECT_EQ(Lattix::FormatLabel(c.format, c.value), c.shown) << c.format;
}

TEST_F(Chart, DataAndPictureGoToTheClipboard) {
    chart_.SetPointCount(3);
    chart_.SetXmin(0);
    chart_.SetXmax(0.3);
    chart_.SetGraphCount(2);
    const float a[] = {1, 2, 3}, b[] = {-0.5f, 0.25f};
    chart_.SetCurrentGraph(0);
    chart_.SetGraphFlag(1);
    chart_.AddGraph(a, 3);
    chart_.SetCurrentGraph(1);
    chart_.SetGraphFlag(1);
    chart_.AddGraph(b, 2);
    const std::string rows =
        "0.000000\t1.000000\t-0.500000\r\n0.100000\t2.000000\t0.250000\r\n0.200000\t3.000000\t\r\n";
    EXPECT_EQ(chart().DataText(), rows);
    chart_.CopyData();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), rows);
    chart_.CopyPicture();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 300));
}

TEST_F(Chart, AColourChosenFromTheMenuFiresEvent2) {
    Show(Sine(100), 100, -1, 2);
    chart_.SetGraphLabel("Вибрация = %.2f g");
    orv::testing::WhenModalShows<QMenu>([](QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->text().startsWith(QString::fromUtf8("Цвет графика 1"))) {
                orv::testing::WhenModalShows<QColorDialog>([](QColorDialog& dialog) {
                    dialog.setCurrentColor(QColor(0, 128, 0));
                    dialog.accept();
                });
                a->trigger();
                menu.close();
                return;
            }
        menu.close();
    });
    orv::win::SendMessage(chart().handle(), orv::win::WM_RBUTTONUP, 0, orv::win::MAKELPARAM(100, 100));
    EXPECT_EQ(chart_.GetGraphColor(), 0x008000u);
    EXPECT_EQ(events_, std::vector<orv::com::DispId>{lx::ColorChosenEvent});
}

TEST_F(Chart, UnevenXValuesPlaceThePointsWhereTheyLie) {
    // Two points at X 0 and 0.9: on the uniform axis the line would end at
    // half the width; with the X values it reaches 0.9 of it.
    Show({0, 0}, 2, -1, 2);
    const std::vector<float> x = {0.0f, 0.9f};
    chart_.SetXValues(x.data(), 2);
    const int row = plot().top() + plot().height() / 2;
    const int at = plot().left() + int(plot().width() * 0.8);
    EXPECT_TRUE(RowsOf(Render(chart()), at, kRed).empty());
    chart_.SetXSpacing(1);
    const QImage placed = Render(chart());
    const auto rows = RowsOf(placed, at, kRed);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), row, 1);
    EXPECT_TRUE(RowsOf(placed, plot().left() + int(plot().width() * 0.95), kRed).empty());
}

TEST_F(Chart, TheDecibelAxisShowsLevelsOverTheReference) {
    // 1 over 0.001 is 60 dB, 0.1 is 40 dB, on a range of 0 to 100 dB.
    const struct {
        float value;
        double fraction;
    } levels[] = {{1.0f, 0.6}, {0.1f, 0.4}, {-1.0f, 0.6}};
    for (const auto& l : levels) {
        Show(std::vector<float>(50, l.value), 50, 0, 100);
        chart_.SetTypeYAxis(orv::charts::kAxisDecibel);
        chart_.SetReference(0.001);
        const auto rows = RowsOf(Render(chart()), plot().left() + plot().width() / 2, kRed);
        ASSERT_FALSE(rows.empty()) << l.value;
        EXPECT_NEAR(rows.front(), plot().bottom() - l.fraction * plot().height(), 2) << l.value;
    }
    // Zero has no level: nothing is drawn.
    Show(std::vector<float>(50, 0.0f), 50, 0, 100);
    EXPECT_TRUE(RowsOf(Render(chart()), plot().left() + plot().width() / 2, kRed).empty());
}

TEST_F(Chart, SaveResultsWritesTheHeaderLinesAndARowPerPoint) {
    const std::string path = ::testing::TempDir() + "lattix_results.dtu";
    Show({1, 2, 3}, 3, 0, 4);
    const std::vector<float> x = {10, 20, 40};
    chart_.SetXValues(x.data(), 3);
    chart_.SetXSpacing(3);
    chart_.SetHeaderLine(0, "Заголовок");
    chart_.SetHeaderLine(1, "\n");
    chart_.SetHeaderLine(2, "x\ty");
    ASSERT_TRUE(chart_.SaveResults(path));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "\xEF\xBB\xBFЗаголовок\r\n\r\nx\ty\r\n10.000000\t1.000000\r\n20.000000\t2.000000\r\n"
                    "40.000000\t3.000000\r\n");
    EXPECT_FALSE(chart_.SaveResults("/nonexistent-folder/x.dtu"));
    std::remove(path.c_str());

    // A caller that does not take the answer (a script's call) still gets the file.
    ASSERT_EQ(chart().callMethod(lx::SaveResults, nullptr, path), orv::com::S_OK);
    std::ifstream again(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, text);
    std::remove(path.c_str());
}
