// The gramma through its plugin on an operator page: the X axis it hands the
// gramma control, the lines it adds (and those it does not), the 256 × 256
// matrix, clearing, the ".gru" file and the colour scale dragged by the operator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/plots/common/charts/scalebar.h"
#include "components/plots/common/charts/sonex.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/render.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
namespace sx = orv::charts::sonex;
namespace sb = orv::charts::scalebar;
namespace fs = std::filesystem;

namespace {

struct Gramma {
    explicit Gramma(bool running = true) {
        orv::win::processPostedMessages();
        sonex = plotstest::Child(bench.control(), 1001);
        scale = plotstest::Child(bench.control(), 1002);
        bench.feed(3, OUT_BOOL, VALUE_INT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        if (running) bench.run();
    }
    Variant get(orv::com::DispId id) { return plotstest::Read(sonex, id); }
    double number(orv::com::DispId id) { return get(id).to<double>().value_or(-12345); }
    std::int32_t lines() { return get(sx::HeldLines).to<std::int32_t>().value_or(-1); }
    std::string calls() { return get(sx::CallLog).to<std::string>().value_or(""); }
    void y(const std::vector<float>& v, const std::string& text = "уровень") { plotstest::Array(bench, 1, text, v); }
    void x(const std::vector<float>& v) { plotstest::Array(bench, 2, "Частота", v); }

    ComponentBench bench{"OrvGramma", true};
    COleControl* sonex = nullptr;
    COleControl* scale = nullptr;
};

class GrammaTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!plotstest::kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(GrammaTest, TheXArrayGivesTheAxis) {
    Gramma g;
    ASSERT_TRUE(g.bench.ok()) << g.bench.error();
    ASSERT_TRUE(g.sonex && g.scale);
    g.bench.put("XAxis", Variant(true));
    g.y({1, 2, 3, 4});
    EXPECT_EQ(g.lines(), 0) << "no X array yet: no line";
    g.x({10, 20, 30, 40});
    g.y({1, 2, 3, 4});
    EXPECT_EQ(g.lines(), 1);
    EXPECT_EQ(g.number(sx::NonUniform), 0);
    EXPECT_EQ(g.number(sx::Xmin), 10);
    EXPECT_EQ(g.number(sx::Xmax), 50);
    EXPECT_EQ(g.number(sx::Xstart), 10);
    EXPECT_EQ(g.number(sx::Xlength), 40);
    g.calls();
    g.x({1, 2, 4, 8});
    g.y({1, 2, 3, 4});
    EXPECT_NE(g.calls().find("c39;"), std::string::npos);
    EXPECT_EQ(g.number(sx::NonUniform), 1);
    EXPECT_EQ(g.number(sx::Xmin), 1);
    EXPECT_EQ(g.number(sx::Xmax), 8);
    // A line never reads past the shorter of its arrays; an empty array is no line.
    g.y({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(g.number(sx::PointCount), 4);
    g.y({});
    EXPECT_EQ(g.lines(), 3);
    g.x({});
    g.y({5, 6});
    EXPECT_EQ(g.number(sx::PointCount), 2);
    // Without the X axis: the point numbers.
    g.bench.put("XAxis", Variant(false));
    g.y({1, 2, 3});
    EXPECT_EQ(g.number(sx::Xmin), 0);
    EXPECT_EQ(g.number(sx::Xmax), 3);
    EXPECT_EQ(g.number(sx::Ylength), 10);  // ten lines of 1 s
}

TEST_F(GrammaTest, TheMatrixAndClearing) {
    Gramma g;
    g.calls();
    g.y(std::vector<float>(65535, 1.0f), "XY");
    EXPECT_EQ(g.calls().find("c46;"), std::string::npos);
    g.y(std::vector<float>(65536, 1.0f), "XY");
    EXPECT_NE(g.calls().find("c46;"), std::string::npos);
    EXPECT_EQ(g.lines(), 256);
    g.bench.pushInt(4, 2);
    EXPECT_EQ(g.lines(), 256);
    g.bench.pushInt(4, 1);
    EXPECT_EQ(g.lines(), 0);
    for (bool run : {false, true}) {
        g.y({1, 2, 3});
        ASSERT_EQ(g.lines(), 1);
        g.bench.run(run);
        EXPECT_EQ(g.lines(), 0) << "a switch clears";
    }
}

TEST_F(GrammaTest, TheFileIsWrittenInARunOnly) {
    std::tm when{};
    when.tm_year = 2013 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_sec = 9;
    const std::string header = orv::charts::GruHeader(when);
    EXPECT_EQ(header, "Файл записан из программы Corvane\nДата и время создания:\t05.03.2013 - 14:07:09");

    const fs::path dir = fs::temp_directory_path() / ("gramma_" + std::to_string(::getpid())) / "data";
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    Gramma g;
    g.bench.put("FileName", Variant("day1"));
    g.y({1, 2});
    g.y({3, 4});
    g.bench.pushInt(3, 1);
    fs::current_path(before);
    std::ifstream in(dir / "day1.gru", std::ios::binary);
    ASSERT_TRUE(in) << "no file";
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string start = "\xEF\xBB\xBFФайл записан из программы Corvane\r\nДата и время создания:\t";
    ASSERT_EQ(text.substr(0, start.size()), start);
    const std::string stamp = text.substr(start.size(), 21);  // "dd.mm.yyyy - hh:mm:ss"
    EXPECT_EQ(stamp.substr(2, 1) + stamp.substr(5, 1) + stamp.substr(10, 3) + stamp.substr(15, 1) + stamp.substr(18, 1),
              ".. - ::");
    EXPECT_NE(text.find("\r\n1.000000\t1.000000\t2.000000\r\n0.000000\t3.000000\t4.000000\r\n"), std::string::npos)
        << "the lines, oldest first";
    fs::remove(dir / "day1.gru");
    g.bench.run(false);
    g.bench.pushInt(3, 1);
    EXPECT_FALSE(fs::exists(dir / "day1.gru"));
    fs::remove_all(dir.parent_path());
}

TEST_F(GrammaTest, DraggingTheScaleRecoloursTheGramma) {
    Gramma g;
    g.y(std::vector<float>(100, 60.0f));
    const QImage before = orv::testing::Render(*g.sonex);
    const QRect area = orv::charts::Sonex::SurfaceArea(before.size());
    const QPoint top(area.center().x(), area.top() + 2);
    EXPECT_FALSE(orv::testing::Near(before.pixelColor(top), QColor(255, 0, 0), 10));

    const QRect strip = orv::charts::ScaleBar::Strip(QSize(g.scale->rect().width(), g.scale->rect().height()));
    const int half = strip.bottom() - (strip.bottom() - strip.top()) / 2;
    const auto h = g.scale->handle();
    orv::win::SendMessage(h, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(10, strip.top()));
    orv::win::SendMessage(h, orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(10, half));
    orv::win::SendMessage(h, orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(10, half));
    const double expected = 100.0 * (strip.bottom() - half) / (strip.bottom() - strip.top());
    EXPECT_NEAR(expected, 50.0, 1.0);
    EXPECT_FLOAT_EQ(float(g.number(sx::ScaleMax)), float(expected));
    EXPECT_EQ(g.number(sx::ScaleMin), 0);
    Variant max;
    g.scale->getProperty(sb::MaxValue, max);
    EXPECT_FLOAT_EQ(float(max.to<double>().value_or(-1)), float(expected));
    const QImage after = orv::testing::Render(*g.sonex);
    EXPECT_TRUE(orv::testing::Near(after.pixelColor(top), QColor(255, 0, 0)));
}

TEST_F(GrammaTest, ScaleLimitsBeyondAFloatAreHeldToWhatTheGrammaKeeps) {
    Gramma g;
    g.y(std::vector<float>(100, 0.0f));
    // The scale holds limits a float does not (a script may set them); its
    // top end taken and let go where it is hands them to the gramma.
    g.scale->putProperty(sb::MaxValue, Variant(1e39));
    g.scale->putProperty(sb::MinValue, Variant(-1e39));
    const QRect strip = orv::charts::ScaleBar::Strip(QSize(g.scale->rect().width(), g.scale->rect().height()));
    const auto h = g.scale->handle();
    orv::win::SendMessage(h, orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(10, strip.top()));
    orv::win::SendMessage(h, orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, orv::win::MAKELPARAM(10, strip.top()));
    orv::win::SendMessage(h, orv::win::WM_LBUTTONUP, 0, orv::win::MAKELPARAM(10, strip.top()));
    EXPECT_FLOAT_EQ(float(g.number(sx::ScaleMax)), 1.0e38f);
    EXPECT_FLOAT_EQ(float(g.number(sx::ScaleMin)), -1.0e38f);
    Variant max;
    g.scale->getProperty(sb::MaxValue, max);
    EXPECT_FLOAT_EQ(float(max.to<double>().value_or(-1)), 1.0e38f);
    // A line of 0 lies halfway up the scale: green (not the bottom's blue of
    // a span no float holds).
    const QImage image = orv::testing::Render(*g.sonex);
    const QRect area = orv::charts::Sonex::SurfaceArea(image.size());
    EXPECT_TRUE(orv::testing::Near(image.pixelColor(area.center().x(), area.top() + 2), QColor(0, 255, 0), 10));
}

// A page shown on screen gives the component its widget once its window is
// made: the gramma and its scale then have widgets of their own on it.
TEST_F(GrammaTest, OnAPageOnScreenTheGrammaAndItsScaleHaveWidgets) {
    orv::testing::TestContainer page(true);
    orv::win::FromHandle(page.pageWindow())->attachWidget(new QWidget);
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("OrvGramma", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    auto control = ::createControl(clsid, &error);
    ASSERT_TRUE(control) << error;
    const int i = page.add(control);
    ASSERT_GE(i, 0);
    control->putProperty(control->idOfName("LineQuantity"), Variant(std::int32_t(25)));
    orv::win::processPostedMessages();
    COleControl* c = page.control(i);
    ASSERT_NE(c->widget(), nullptr);
    for (int id : {1001, 1002}) {
        COleControl* child = plotstest::Child(c, id);
        ASSERT_NE(child, nullptr) << id;
        ASSERT_NE(child->widget(), nullptr) << id;
        EXPECT_EQ(child->widget()->parentWidget(), c->widget()) << id;
        EXPECT_FALSE(child->widget()->size().isEmpty()) << id;
    }
    // Made again, the gramma keeps what the component had set.
    Variant lines;
    plotstest::Child(c, 1001)->getProperty(sx::LineCount, lines);
    EXPECT_EQ(lines.to<std::int32_t>(), 25);
    page.close(i);
}

// What a project names for the gramma's file and picture: the ".gru" file is
// written where the settings allow and only over a gramma file (never a
// FIFO, never another kind of file); a FIFO as the picture is no picture.
TEST_F(GrammaTest, ItsFileAndPictureAreTakenOnlyAsTheirOwnKind) {
    const fs::path dir = fs::temp_directory_path() / ("gramma_own_" + std::to_string(::getpid()));
    const fs::path elsewhere = fs::temp_directory_path() / ("gramma_elsewhere_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::create_directories(elsewhere);
    plotstest::WritableFolder writable(dir.string());
    plotstest::FifoGuard fifo((dir / "fifo.gru").string());
    ASSERT_TRUE(fifo.made());
    std::ofstream(dir / "notes.gru") << "my notes\n";
    struct Case {
        fs::path file;
        bool written;
    };
    for (const Case& c : {Case{dir / "notes.gru", false}, Case{dir / "fifo.gru", false},
                          Case{elsewhere / "day.gru", false}, Case{dir / "day.gru", true}}) {
        SCOPED_TRACE(c.file);
        Gramma g;
        g.bench.put("FileName", Variant(c.file.string()));
        g.y({1, 2});
        g.bench.pushInt(3, 1);
        std::stringstream all;
        if (fs::is_regular_file(c.file)) all << std::ifstream(c.file, std::ios::binary).rdbuf();
        EXPECT_EQ(all.str().find("Файл записан из программы Corvane") != std::string::npos, c.written) << all.str();
    }
    // Written once, a gramma file is the gramma's to write again.
    {
        Gramma g;
        g.bench.put("FileName", Variant((dir / "day.gru").string()));
        g.y({5, 6});
        g.bench.pushInt(3, 1);
        std::ifstream in(dir / "day.gru", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_NE(all.str().find("5.000000\t6.000000"), std::string::npos);
    }
    {
        Gramma g;
        g.bench.put("PictureFile", Variant(fifo.path()));
        EXPECT_FALSE(orv::testing::Render(*g.sonex).isNull());
    }
    EXPECT_FALSE(fifo.waited()) << "the gramma waited on a FIFO";
    fs::remove_all(dir);
    fs::remove_all(elsewhere);
}

// With no file name a pulse in a run asks nothing: the gramma goes to
// "gramma.gru" in the results folder and the log says where; a file of
// another kind standing there is left as it is.
TEST_F(GrammaTest, WithoutANameAPulseWritesTheDefaultFileUnasked) {
    plotstest::UnattendedResults results("gramma");
    const fs::path file = results.folder() / "gramma.gru";
    const auto text = [&] {
        std::stringstream all;
        if (fs::is_regular_file(file)) all << std::ifstream(file, std::ios::binary).rdbuf();
        return all.str();
    };
    {
        Gramma g;
        g.y({1, 2});
        g.bench.pushInt(3, 1);
        EXPECT_FALSE(results.dialogShown());
        EXPECT_NE(text().find("Файл записан из программы Corvane"), std::string::npos);
        EXPECT_TRUE(results.logged(file.string()));
    }
    std::ofstream(file) << "my notes\n";
    Gramma g;
    g.y({1, 2});
    g.bench.pushInt(3, 1);
    EXPECT_FALSE(results.dialogShown());
    EXPECT_EQ(text(), "my notes\n");
}
