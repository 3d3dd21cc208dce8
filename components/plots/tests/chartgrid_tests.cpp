// The chart through its plugin on an operator page: the named curve slots,
// the X axis modes, the curves' labels, the results file of pin 5, the
// colour legend beside the chart and the properties it keeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/plots/common/charts/lattix.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/painting.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
namespace lx = orv::charts::lattix;
namespace fs = std::filesystem;

namespace {

// A chart on the operator page, running, and its line chart.
struct ChartGrid {
    // The message queue is emptied before the chart is looked up. Both members have default
    // initialisers, so the bench exists by the time this body runs and the pointer set here is the
    // final one. Pass false to set properties before the run begins.
    explicit ChartGrid(bool running = true) {
        orv::win::processPostedMessages();
        chart = plotstest::Child(bench.control());
        if (running) bench.run();
    }
    Variant get(orv::com::DispId id) { return plotstest::Read(chart, id); }
    // A value that does not convert reads as -12345, so a failed read breaks the comparison
    // instead of passing for a plausible 0.
    double number(orv::com::DispId id) { return get(id).to<double>().value_or(-12345); }
    std::int32_t integer(orv::com::DispId id) { return get(id).to<std::int32_t>().value_or(-12345); }
    // The choice stays in force: later reads of per-curve properties such as the label or the
    // colour refer to this curve until another is chosen.
    void graph(int i) { chart->putProperty(lx::CurrentGraph, Variant(std::int32_t(i))); }
    std::vector<float> values(int i) { return plotstest::GraphValues(chart, lx::CurrentGraph, lx::GraphValues, i); }
    // Reading a label also changes the chart's current curve.
    std::string label(int i) {
        graph(i);
        return get(lx::GraphLabel).to<std::string>().value_or("");
    }
    // Curves arrive on input 1 and X values on input 2, each under a name. The count of curves
    // follows at once, but the tests call update() before they read what the chart draws.
    void y(const std::string& name, const std::vector<float>& v) { plotstest::Array(bench, 1, name, v); }
    void x(const std::string& name, const std::vector<float>& v) { plotstest::Array(bench, 2, name, v); }
    void update() { bench.call("UpdateGrafs"); }
    std::string text(const std::string& property) { return bench.get(property).to<std::string>().value_or("?"); }

    ComponentBench bench{"ORVChartGrid", true};
    COleControl* chart = nullptr;
};

// The last value is from + step * (n - 1): Ramp(1000, 5) runs from 5 to 1004.
std::vector<float> Ramp(int n, float from = 0, float step = 1) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = from + step * float(i);
    return v;
}

class ChartGridTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no test builds a bench without
    // its libraries.
    void SetUp() override {
        if (!plotstest::kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(ChartGridTest, CurvesKeepTheirSlotsByExactName) {
    ChartGrid c;
    ASSERT_TRUE(c.bench.ok()) << c.bench.error();
    ASSERT_TRUE(c.chart);
    c.y("A", {1, 2, 3});
    c.y("A", {4, 5, 6});
    EXPECT_EQ(c.integer(lx::GraphCount), 1);
    // Names differ by case, so "a" opens a second slot, while the repeated "A" above only replaced
    // the values in slot 0.
    c.y("a", {7, 8, 9});
    EXPECT_EQ(c.integer(lx::GraphCount), 2);
    // No data, no count or no name: not a curve.
    c.y("B", {});
    c.y("", {1, 2, 3});
    EXPECT_EQ(c.integer(lx::GraphCount), 2);
    c.update();
    EXPECT_EQ(c.values(0), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(c.values(1), (std::vector<float>{7, 8, 9}));
    // Sixty names at most: the sixty-first is dropped.
    for (int i = 0; i < 60; ++i) c.y("n" + std::to_string(i), {float(i), 0, 1});
    // "A" and "a" hold slots 0 and 1, so n0 to n57 fill slots 2 to 59, and n58 and n59 find no
    // room. That is why slot 59 below begins with 57.
    EXPECT_EQ(c.integer(lx::GraphCount), 60);
    c.update();
    EXPECT_EQ(c.values(59), (std::vector<float>{57, 0, 1}));
}

TEST_F(ChartGridTest, EachCurveIsDrawnOnlyAsFarAsItGoes) {
    // A short curve beside a long one keeps its own length (it is never read
    // past its end), and an empty array leaves the point count as it was.
    ChartGrid c;
    c.y("short", Ramp(10));
    c.y("long", Ramp(1000, 5));
    // The empty array comes last on purpose: if it counted as new data, the 1000 points sent just
    // before would be lost.
    c.y("long", {});
    c.update();
    EXPECT_EQ(c.integer(lx::PointCount), 1000);
    EXPECT_EQ(c.values(0), Ramp(10));
    EXPECT_EQ(c.values(1).size(), 1000u);
    EXPECT_EQ(c.integer(lx::GraphFlag), 1);
}

TEST_F(ChartGridTest, TheXAxisFollowsItsMode) {
    {  // X values, uniform grid: the shorter of X and Y
        ChartGrid c;
        c.bench.put("XYState", Variant("y(x) - равномерно"));
        c.x("t", Ramp(800));
        c.y("A", Ramp(1000));
        c.update();
        // The ramp of 800 X values is shorter than the 1000 Y values, so it sets the count for the
        // curve too.
        EXPECT_EQ(c.integer(lx::PointCount), 800);
        EXPECT_EQ(c.values(0).size(), 800u);
        EXPECT_EQ(c.number(lx::Xmin), 0.0);
        // On a uniform grid the axis ends one step past the last value: X runs from 0 to 799 in
        // steps of 1, which gives 0 + 800 * 1 = 800.
        EXPECT_EQ(c.number(lx::Xmax), 800.0);
    }
    {  // the point number
        ChartGrid c;
        c.y("A", Ramp(512));
        c.update();
        EXPECT_EQ(c.integer(lx::PointCount), 512);
        EXPECT_EQ(c.integer(lx::CountMirror), 512);
        // Points are numbered from 1, and the axis again ends one step past the last: 1 + 512 =
        // 513.
        EXPECT_EQ(c.number(lx::Xmin), 1.0);
        EXPECT_EQ(c.number(lx::Xmax), 513.0);
    }
    // A step 5 % longer than the one before is uneven; 0.5 % is not.
    const struct {
        std::vector<float> x;
        std::int32_t spacing;
    } steps[] = {{{0, 1, 2, 3.05f}, 1}, {{0, 1, 2, 3.005f}, 0}};
    for (const auto& s : steps) {
        // The mode is set before the run starts here, whereas the first block sets it in a run
        // already going.
        ChartGrid c(false);
        c.bench.put("XYState", Variant("y(x) - равномерно"));
        c.bench.run();
        c.x("t", s.x);
        c.y("A", {1, 2, 3, 4});
        c.update();
        EXPECT_EQ(c.integer(lx::XSpacing), s.spacing) << s.x[3];
    }
    {  // dates switch to date-time for good
        ChartGrid c;
        // The x() helper takes floats, so these doubles go to the component directly, as the
        // address of the first value with a count of 3.
        const std::vector<double> dates = {45000.0, 45000.5, 45001.0};
        c.bench.component()->RefreshData2(0, 2, "t", orv::com::toIntPtr(dates.data()), 3, VALUE_INT);
        EXPECT_EQ(c.text("XYState"), "y(t) - длительно");
        // Plain floats after dates do not bring the earlier mode back. The dates are then sent
        // again, so that the update below has them, and not 1 to 3, as its X values.
        c.x("t", {1, 2, 3});
        EXPECT_EQ(c.text("XYState"), "y(t) - длительно");
        c.bench.component()->RefreshData2(0, 2, "t", orv::com::toIntPtr(dates.data()), 3, VALUE_INT);
        c.y("A", {1, 2, 3});
        c.update();
        EXPECT_EQ(c.number(lx::Xmin), 45000.0);
        // With dates the axis ends at the last value itself, with no step added as on the uniform
        // grid.
        EXPECT_EQ(c.number(lx::Xmax), 45001.0);
    }
    ChartGrid c;
    // The short form is accepted, but reads back as the full name of the mode.
    c.bench.put("XYState", Variant("y(x)"));
    EXPECT_EQ(c.text("XYState"), "y(x) - реально");
    const struct {
        const char* put;
        const char* got;
        std::int32_t axis;
    } axes[] = {{"Логарифмическая", "Логарифмическая", 1}, {"x", "Децибельная", 2}, {"Равномерная", "Равномерная", 0}};
    // The order of the cases matters: "x" names no axis type and comes straight after the
    // logarithmic one, so reading back type 2 shows that unknown text selects the decibel axis and
    // does not keep the previous setting.
    for (const auto& a : axes) {
        c.bench.put("TypeYAxis", Variant(a.put));
        EXPECT_EQ(c.text("TypeYAxis"), a.got);
        EXPECT_EQ(c.integer(lx::TypeYAxis), a.axis);
    }
    c.bench.put("TypeXAxis", Variant("Долеоктавная"));
    EXPECT_EQ(c.integer(lx::TypeXAxis), 2);
}

TEST_F(ChartGridTest, LabelsShowTheNameAsItStands) {
    ChartGrid c;
    // The unit is "%" only while the curve arrives and is changed before the update, so the label
    // has to be built from the unit in force at the update. The name holds a percent sign as well,
    // which must come through the formatting of the value unchanged.
    c.bench.put("YString", Variant("%"));
    c.y("50%", {1, 1});
    c.bench.put("YString", Variant(""));
    c.update();
    EXPECT_EQ(orv::charts::Lattix::FormatLabel(c.label(0), 1.0), "50% = 1.00 ");
    // A precision of 0.0001 means four decimals, so 0.5 shows as 0.5000, where 1.0 above had two.
    // The curve is not sent again: an update is enough to renew its label.
    c.bench.put("YPrecision", Variant("0.0001"));
    c.bench.put("YString", Variant("В"));
    c.update();
    EXPECT_EQ(orv::charts::Lattix::FormatLabel(c.label(0), 0.5), "50% = 0.5000 В");
    const struct {
        const char* put;
        const char* got;
    } precisions[] = {{"1", "1"}, {"0.001", "0.001"}, {"0,001", "0.000001"}, {"", "0.000001"}};
    // "0,001" with a comma is not taken for "0.001". Since "0.001" was put just before it, the
    // result 0.000001 is a fallback and not the earlier value left standing.
    for (const auto& p : precisions) {
        c.bench.put("XPrecision", Variant(p.put));
        EXPECT_EQ(c.text("XPrecision"), p.got) << p.put;
    }
}

TEST_F(ChartGridTest, PinFiveWritesTheResultsFile) {
    // The process number keeps test runs going on side by side out of each other's folder. The
    // folder is removed and not made again, so the component has to create both it and "sub"
    // before it can write.
    const fs::path dir = fs::temp_directory_path() / ("chartgrid_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ChartGrid c;
    c.bench.feed(5, OUT_BOOL, VALUE_INT);
    // The name has no extension; the file is looked for below as "graph.dtu".
    c.bench.put("FileName", Variant((dir / "sub" / "graph").string()));
    c.bench.put("XString", Variant("Гц"));
    c.bench.put("YString", Variant("В"));
    c.y("A", {1, 2, 3});
    c.y("B", {-0.5f, 0, 0.5f});
    c.update();
    c.bench.pushInt(5, 1);
    // Binary mode keeps the CR LF pairs as written, which the splitting below depends on.
    std::ifstream in(dir / "sub" / "graph.dtu", std::ios::binary);
    ASSERT_TRUE(in) << "no file";
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> lines;
    // Splitting starts at 3, behind the three bytes of the UTF-8 mark. The last line ends with CR
    // LF too, so the loop stops exactly at the end of the text and adds no empty line.
    for (std::size_t at = 3; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Four heading lines, the names, the units and three points make nine. The time of writing
    // varies, so only the beginnings of the date and time lines are compared.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Реализация сигнала");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("Дата:   ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Время:  ", 0), 0u);
    EXPECT_EQ(lines[4], "x\tA\tB");
    EXPECT_EQ(lines[5], "Гц\tВ\tВ");
    // The X column holds the point number from 1, because no X array was sent; the curves follow
    // in slot order with six decimals.
    EXPECT_EQ(lines[6], "1.000000\t1.000000\t-0.500000");
    EXPECT_EQ(lines[8], "3.000000\t3.000000\t0.500000");
    fs::remove_all(dir);
}

// With no file name a pulse in a run asks nothing: the record goes to
// "graph.dtu" in the results folder and the log says where.
TEST_F(ChartGridTest, PinFiveWithoutANameWritesTheDefaultFileUnasked) {
    // Declared before the chart, this outlives it, as locals are destroyed in reverse order.
    plotstest::UnattendedResults results("chartgrid");
    ChartGrid c;
    c.bench.feed(5, OUT_BOOL, VALUE_INT);
    c.y("A", {1, 2, 3});
    c.update();
    c.bench.pushInt(5, 1);
    EXPECT_FALSE(results.dialogShown());
    const fs::path file = results.folder() / "graph.dtu";
    EXPECT_GT(fs::file_size(file), 0u);
    EXPECT_TRUE(results.logged(file.string()));
}

TEST_F(ChartGridTest, TheLegendListsScrollsAndRecolours) {
    ChartGrid c(false);
    c.bench.put("ColorAdjustment", Variant(true));
    c.bench.component()->SetComponentSize(300, 330);
    // The legend takes 100 of the 300 pixels, on the right, so the x positions 235 and 250 used
    // below fall on it.
    EXPECT_EQ(c.chart->rect().width(), 200);
    c.bench.run();
    // Only the green byte varies, from 10 in slot 0 to 10 + 4 * 59 = 246 in slot 59. It never
    // overflows into blue, so each slot has a colour of its own by which a row can be told.
    const auto colour = [](int slot) { return 0x400080 | ((10 + 4 * slot) << 8); };
    std::string colours;
    for (int i = 0; i < 60; ++i) colours += std::to_string(colour(i)) + ";";
    c.bench.put("GraphColors", Variant(colours));
    // Rows are 30 pixels apart: row 0 is sampled at y = 30 and row 9, the last that fits in the
    // height of 330, at y = 300.
    const auto swatch = [&](const QImage& image, int row) { return image.pixelColor(235, 30 + 30 * row); };
    // An arrow is filled black only while there are more curves in its direction.
    const auto arrowFilled = [&](const QImage& image, bool up) {
        return orv::testing::Near(image.pixelColor(250, up ? 10 : 330 - 8), Qt::black);
    };
    // One press on the lower arrow scrolls by one row. The arrows act on the button going down,
    // the swatches on its release, which is why the clicks on swatches below send only the
    // release.
    const auto down = [&] {
        orv::win::SendMessage(c.bench.control()->handle(), orv::win::WM_LBUTTONDOWN, 0, orv::win::MAKELPARAM(250, 321));
        return orv::testing::Render(*c.bench.control());
    };
    // All n curves are sent each time; those already known keep their slots, so name(40) after
    // name(3) adds 37.
    const auto name = [&](int n) {
        for (int i = 0; i < n; ++i) c.y("curve " + std::to_string(i), {1, 2, float(i)});
    };
    const QColor page(0xC0, 0xC0, 0xC0);

    name(3);  // room for ten rows
    QImage image = orv::testing::Render(*c.bench.control());
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(orv::testing::Near(swatch(image, row), orv::paint::FromColorRef(colour(row))));
    EXPECT_TRUE(orv::testing::Near(swatch(image, 3), page));
    EXPECT_FALSE(arrowFilled(image, true));
    EXPECT_FALSE(arrowFilled(image, false));
    // A click on a row without a curve opens nothing.
    bool opened = false;
    // A modal dialog would hold up SendMessage until it is closed. The timer still fires inside
    // the dialog's own event loop, so an unexpected dialog is noted and rejected and the test does
    // not hang.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            dialog->reject();
        }
    });
    watch.start(10);
    orv::win::SendMessage(c.bench.control()->handle(), orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(235, 30 + 30 * 5));
    QCoreApplication::processEvents();
    watch.stop();
    EXPECT_FALSE(opened);

    // Forty curves: scrolling stops with the last ten shown.
    name(40);
    // Thirty presses are enough, as 40 - 10 = 30; the other five must change nothing.
    for (int i = 0; i < 35; ++i) image = down();
    EXPECT_TRUE(orv::testing::Near(swatch(image, 0), orv::paint::FromColorRef(colour(30))));
    EXPECT_TRUE(arrowFilled(image, true));
    EXPECT_FALSE(arrowFilled(image, false));
    // A wheel turn of three notches towards the user scrolls one row up.
    const auto wheel = [&](int delta) {
        orv::win::SendMessage(c.bench.control()->handle(), orv::win::WM_MOUSEWHEEL,
                              orv::win::WPARAM(std::uint16_t(std::int16_t(delta))) << 16, orv::win::MAKELPARAM(250, 100));
        return orv::testing::Render(*c.bench.control());
    };
    image = wheel(360);
    EXPECT_TRUE(orv::testing::Near(swatch(image, 0), orv::paint::FromColorRef(colour(29))));
    image = wheel(-360);
    EXPECT_TRUE(orv::testing::Near(swatch(image, 0), orv::paint::FromColorRef(colour(30))));
    // Sixty: down to 50.
    name(60);
    // The list still stands at curve 30 when the new curves come, so 20 of the 25 presses reach 60
    // - 10 = 50. Had it gone back to the top, 25 presses would show curve 25 first.
    for (int i = 0; i < 25; ++i) image = down();
    EXPECT_TRUE(orv::testing::Near(swatch(image, 0), orv::paint::FromColorRef(colour(50))));
    EXPECT_TRUE(orv::testing::Near(swatch(image, 9), orv::paint::FromColorRef(colour(59))));

    // A swatch answered with blue paints its curve blue and keeps the colour.
    orv::testing::WhenModalShows<QColorDialog>([](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(0, 0, 255));
        dialog.accept();
    });
    // The answer to the dialog has to be arranged before this message, which does not return while
    // the dialog is open. Row 2 with curve 50 on top is curve 52.
    orv::win::SendMessage(c.bench.control()->handle(), orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(235, 30 + 30 * 2));
    image = orv::testing::Render(*c.bench.control());
    EXPECT_TRUE(orv::testing::Near(swatch(image, 2), QColor(0, 0, 255)));
    std::string kept = c.text("GraphColors");
    EXPECT_EQ(kept.substr(0, kept.find(';')), std::to_string(colour(0)));
    // Dropping 52 entries leaves the one for slot 52 in front. Blue is the high byte in this
    // colour format, hence 0xFF0000.
    for (int i = 0; i < 52; ++i) kept = kept.substr(kept.find(';') + 1);
    EXPECT_EQ(kept.substr(0, kept.find(';')), std::to_string(0xFF0000));
    c.graph(52);
    EXPECT_EQ(c.integer(lx::GraphColor), 0xFF0000);
    c.update();
    const QImage drawn = orv::testing::Render(*c.chart);
    EXPECT_GT(orv::testing::CountPixels(drawn, orv::charts::Lattix::PlotArea(drawn.size()), QColor(0, 0, 255)), 20);

    // Without the legend the chart takes the whole width.
    c.bench.put("ColorAdjustment", Variant(false));
    EXPECT_EQ(c.chart->rect().width(), 300);
}

TEST_F(ChartGridTest, TheGridColourKeepsItsOwnName) {
    ChartGrid c(false);
    c.bench.put("BackColor", Variant(std::int32_t(0x112233)));
    c.bench.put("GridColor", Variant(std::int32_t(0x445566)));
    const CPropertyBag bag = plotstest::Saved(c.bench);
    // Each comparison adds 0 or 1, so a name saved twice shows up as a count of 2.
    int backs = 0, grids = 0;
    for (const auto& e : bag.entries()) {
        backs += e.name == "Цвет фона";
        grids += e.name == "Цвет сетки";
    }
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(grids, 1);
    plotstest::Reloaded same("ORVChartGrid", bag);
    ASSERT_GE(same.index, 0) << same.error;
    EXPECT_EQ(same.get("GridColor"), Variant(std::int32_t(0x445566)));
    EXPECT_EQ(same.get("BackColor"), Variant(std::int32_t(0x112233)));
    // Data of 3.1 hold the grid colour as a second "Цвет фона".
    plotstest::Reloaded old("ORVChartGrid", plotstest::Rewritten(bag, 0x30001, "Цвет сетки", "Цвет фона"));
    ASSERT_GE(old.index, 0) << old.error;
    // Under the old names both colours are called "Цвет фона". The first entry has to go to the
    // background and the second to the grid, so the order of the saved entries decides which is
    // which.
    EXPECT_EQ(old.get("GridColor"), Variant(std::int32_t(0x445566)));
    EXPECT_EQ(old.get("BackColor"), Variant(std::int32_t(0x112233)));
    // The colour must also reach the chart control itself, not just the component's own property.
    auto* chart = plotstest::Child(old.control());
    ASSERT_TRUE(chart);
    Variant grid;
    chart->getProperty(lx::GridColor, grid);
    EXPECT_EQ(grid.to<std::int32_t>(), 0x445566);
}
