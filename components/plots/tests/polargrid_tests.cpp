// The polar chart through its plugin on an operator page: its named curve
// slots, the radial autoscale, the precision texts, the records appended to
// "polar.dtu", the preset colours at a run start, the grid colour's name and
// the curves on the polar chart control's picture.
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/plots/common/charts/polar.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/render.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
namespace pl = orv::charts::polar;
namespace fs = std::filesystem;

namespace {

struct PolarPlot {
    explicit PolarPlot(bool running = true) {
        orv::win::processPostedMessages();
        polar = plotstest::Child(bench.control());
        bench.feed(2, OUT_BOOL, VALUE_INT);
        bench.feed(3, OUT_BOOL, VALUE_INT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        if (running) bench.run();
    }
    Variant get(orv::com::DispId id) { return plotstest::Read(polar, id); }
    float number(orv::com::DispId id) { return get(id).to<float>().value_or(-12345); }
    std::int32_t integer(orv::com::DispId id) { return get(id).to<std::int32_t>().value_or(-12345); }
    std::vector<float> values(int i) { return plotstest::GraphValues(polar, pl::CurrentGraph, pl::GraphValues, i); }
    void y(const std::string& name, const std::vector<float>& v) { plotstest::Array(bench, 1, name, v); }
    void draw() { bench.pushInt(2, 1); }

    ComponentBench bench{"OrvPolarGrid", true};
    COleControl* polar = nullptr;
};

class PolarGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plotstest::kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

TEST_F(PolarGridTest, CurvesTakeSlotsAndAnEmptyArrayIsNoCurve) {
    PolarPlot p;
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    ASSERT_TRUE(p.polar);
    p.y("A", {1, 2, 3, 4});
    p.y("A", {5, 6, 7, 8});
    p.y("B", {1, 1, 1, 1});
    p.y("C", {2, 2});  // shorter than the point count it sets
    EXPECT_EQ(p.integer(pl::GraphCount), 3);
    p.y("D", {});  // taken as no curve: the point count stays
    p.y("", {1, 2});
    EXPECT_EQ(p.integer(pl::GraphCount), 3);
    p.y("B", {1, 1, 1, 1});
    p.draw();
    EXPECT_EQ(p.integer(pl::PointCount), 4);
    EXPECT_EQ(p.values(0), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(p.values(2), (std::vector<float>{2, 2}));
    // A clear empties every slot.
    p.bench.pushInt(3, 1);
    EXPECT_EQ(p.integer(pl::GraphCount), 0);
}

// Only a float array is read as floats: a string array's elements are no
// curve's values, whatever its count says.
TEST_F(PolarGridTest, AnArrayOfAnotherKindIsNoCurve) {
    PolarPlot p;
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    ASSERT_TRUE(p.polar);
    const std::vector<std::string> texts{"1", "2", "3"};
    p.bench.component()->RefreshData2(0, 1, "S", orv::com::toIntPtr(texts.data()), std::int32_t(texts.size()),
                                      VALUE_TEXT_ARRAY);
    EXPECT_EQ(p.integer(pl::GraphCount), 0);
    p.y("A", {1, 2, 3});
    EXPECT_EQ(p.integer(pl::GraphCount), 1);
}

TEST_F(PolarGridTest, AutoscaleSpansTheCurvesWithMargins) {
    PolarPlot p;
    p.y("A", {-3, 0, 1});
    p.y("B", {5, 2, 1});
    p.draw();
    EXPECT_FLOAT_EQ(p.number(pl::RadialStart), -3.8f);
    EXPECT_FLOAT_EQ(p.number(pl::RadialLength), 9.6f);
    // A fixed range when autoscale is off.
    p.bench.put("Autoscale", Variant(false));
    p.bench.put("Ystart", Variant(-1.0f));
    p.bench.put("Yfinish", Variant(2.0f));
    p.draw();
    EXPECT_FLOAT_EQ(p.number(pl::RadialStart), -1.0f);
    EXPECT_FLOAT_EQ(p.number(pl::RadialLength), 3.0f);
    const struct {
        const char* put;
        const char* got;
    } precisions[] = {{"0.001", "0.001"}, {"0,001", "0.000001"}, {"1", "1"}, {"0.00001", "0.00001"}};
    for (const auto& c : precisions) {
        p.bench.put("XPrecision", Variant(c.put));
        EXPECT_EQ(p.bench.get("XPrecision").to<std::string>(), c.got) << c.put;
    }
}

TEST_F(PolarGridTest, RecordsAppendWithTheirOwnHeaders) {
    orv::win::ManualClock clock(1000);
    const fs::path dir = fs::temp_directory_path() / ("polargrid_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    PolarPlot p;
    p.bench.put("FileName", Variant((dir / "rec").string()));
    p.bench.put("YString", Variant("дБ"));
    p.y("B", {0.5f, 0.5f});
    p.y("A", {1, 2, 3, 4});
    p.draw();
    p.bench.pushInt(4, 2);  // only 1 asks for a record
    clock.advance(1500);
    EXPECT_FALSE(fs::exists(dir / "rec.dtu"));
    for (int record = 0; record < 2; ++record) {
        p.bench.pushInt(4, 1);
        clock.advance(999);
        EXPECT_EQ(Lines(dir / "rec.dtu").size(), std::size_t(9 * record)) << "written a second after the ask";
        clock.advance(1);
    }
    const auto lines = Lines(dir / "rec.dtu");
    ASSERT_EQ(lines.size(), 18u);
    for (int record = 0; record < 2; ++record) {
        const auto* r = &lines[std::size_t(9 * record)];
        EXPECT_EQ(r[0], "Данные эксперимента");
        EXPECT_EQ(r[1].rfind("Дата:   ", 0), 0u);
        EXPECT_EQ(r[2].rfind("Время:  ", 0), 0u);
        EXPECT_EQ(r[3], "Угол\tB\tA");
        EXPECT_EQ(r[4], "°\tдБ\tдБ");
        EXPECT_EQ(r[5], "0.000000\t0.500000\t1.000000");
        EXPECT_EQ(r[6], "90.000000\t0.500000\t2.000000");
        EXPECT_EQ(r[8], "270.000000\t\t4.000000");
    }
    // Outside a run nothing is asked for.
    p.bench.run(false);
    p.bench.pushInt(4, 1);
    clock.advance(2000);
    EXPECT_EQ(Lines(dir / "rec.dtu").size(), 18u);
    fs::remove_all(dir);
}

// With no file name a pulse in a run asks nothing: the record goes to
// "polar.dtu" in the results folder and the log says where.
TEST_F(PolarGridTest, ARecordWithoutANameGoesToTheDefaultFileUnasked) {
    orv::win::ManualClock clock(1000);
    plotstest::UnattendedResults results("polargrid");
    PolarPlot p;
    p.y("A", {1, 2, 3, 4});
    p.draw();
    p.bench.pushInt(4, 1);
    clock.advance(1000);
    EXPECT_FALSE(results.dialogShown());
    const fs::path file = results.folder() / "polar.dtu";
    EXPECT_EQ(Lines(file).empty(), false);
    EXPECT_TRUE(results.logged(file.string()));
}

TEST_F(PolarGridTest, ARunStartPresetsTheColoursAndTheGridKeepsItsName) {
    PolarPlot first(false);
    first.bench.put("GridColor", Variant(std::int32_t(0x445566)));
    CPropertyBag bag = plotstest::Saved(first.bench);
    // Another colour stored for slot 0 (the first "Цвет графика").
    CPropertyBag changed;
    bool done = false;
    int grids = 0;
    for (const auto& e : bag.entries()) {
        grids += e.name == "Цвет сетки";
        const bool first = !done && e.name == "Цвет графика";
        changed.add(e.name, first ? Variant(std::int32_t(0x123456)) : e.value);
        done = done || first;
    }
    EXPECT_EQ(grids, 1);
    plotstest::Reloaded again("OrvPolarGrid", changed);
    ASSERT_GE(again.index, 0) << again.error;
    EXPECT_EQ(again.get("GridColor"), Variant(std::int32_t(0x445566)));
    auto* polar = plotstest::Child(again.control());
    ASSERT_TRUE(polar);
    const auto colour = [&](int graph) {
        polar->putProperty(pl::CurrentGraph, Variant(std::int32_t(graph)));
        Variant v;
        polar->getProperty(pl::GraphColor, v);
        return v.to<std::int64_t>().value_or(-1);
    };
    again.page->setRunMode(true);
    EXPECT_EQ(colour(0), 0x000080);
    EXPECT_EQ(colour(23), 0xFF80FF);
    EXPECT_EQ(colour(24), 255);
    // 3.0 data hold the grid colour as a second "Цвет фона".
    plotstest::Reloaded old("OrvPolarGrid", plotstest::Rewritten(bag, 0x30000, "Цвет сетки", "Цвет фона"));
    ASSERT_GE(old.index, 0) << old.error;
    EXPECT_EQ(old.get("GridColor"), Variant(std::int32_t(0x445566)));
    EXPECT_EQ(old.get("BackColor"), Variant(std::int32_t(0xD8E9EC)));
}

TEST_F(PolarGridTest, CurvesAreDrawnInTheirColours) {
    PolarPlot p;
    p.bench.component()->SetComponentSize(200, 200);
    p.bench.put("BackColor", Variant(std::int32_t(0xFFFFFF)));
    p.bench.put("Autoscale", Variant(false));
    p.bench.put("Ystart", Variant(0.0f));
    p.bench.put("Yfinish", Variant(2.0f));
    p.y("circle", std::vector<float>(72, 1.0f));  // slot 0: 0x000080, dark red
    p.draw();
    const QImage image = orv::testing::Render(*p.polar);
    const QColor red(0x80, 0, 0);
    const QRect r = image.rect();
    const QPoint centre = r.center();
    // Half the rim's distance straight up and to the right lies on the circle.
    const int rim = std::min(r.width(), r.height()) / 2 - 18;
    int near = 0;
    for (int dy = -2; dy <= 2; ++dy)
        near += orv::testing::Near(image.pixelColor(centre.x(), centre.y() - rim / 2 + dy), red, 40);
    EXPECT_GT(near, 0);
    EXPECT_GT(orv::testing::CountPixels(image, r, red), 50);
    EXPECT_EQ(orv::testing::CountPixels(image, QRect(centre.x() - 3, centre.y() - 3, 6, 6), red), 0);
}

// A page shown on screen gives the component its widget once its window is
// made: the polar chart control then has a widget of its own on it, at the
// component's size, with the component's settings.
TEST_F(PolarGridTest, OnAPageOnScreenThePolarChartHasAWidget) {
    orv::testing::TestContainer page(true);
    orv::win::FromHandle(page.pageWindow())->attachWidget(new QWidget);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvPolarGrid", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    const int i = page.add(clsid, &error);
    ASSERT_GE(i, 0) << error;
    orv::win::processPostedMessages();
    COleControl* c = page.control(i);
    ASSERT_NE(c->widget(), nullptr);
    COleControl* polar = plotstest::Child(c);
    ASSERT_NE(polar, nullptr);
    ASSERT_NE(polar->widget(), nullptr);
    EXPECT_EQ(polar->widget()->parentWidget(), c->widget());
    EXPECT_EQ(polar->widget()->height(), c->widget()->height());
    EXPECT_GT(polar->widget()->width(), c->widget()->width() / 2);
    Variant cursor;
    polar->getProperty(pl::CursorColor, cursor);
    EXPECT_EQ(cursor.to<std::uint32_t>(), 0xC02020u);
    page.close(i);
}
