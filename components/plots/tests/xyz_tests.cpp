// The XYZ plots through their plugins: the settings they share (range rules,
// coordinate and grid texts, the read-back at the edit switch), the plotter's
// arrays, modes, clear and results file, the oscilloscope's interval limits,
// channel binding, reader and results file, and what the plot control draws.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QFileDialog>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "components/plots/common/xyz/vectrix.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "framework/testing/standhost.h"
#include "platform/dtu/dtu.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;
namespace vx = orv::charts::vectrix;
namespace fs = std::filesystem;

namespace {

using plotstest::kBuilt;

// The plot is a child control of the component's own control. The tests read and write it directly
// by dispatch id, past the component's named properties.
COleControl* PlotOf(ComponentBench& bench) { return plotstest::Child(bench.control()); }
Variant Get(COleControl* plot, orv::com::DispId id) { return plotstest::Read(plot, id); }
// A property that can't be read or converted gives -12345, so a failed read shows up as a mismatch
// and not as a believable 0.
std::int32_t Int(COleControl* plot, orv::com::DispId id) { return Get(plot, id).to<std::int32_t>().value_or(-12345); }
float Float(COleControl* plot, orv::com::DispId id) { return Get(plot, id).to<float>().value_or(-12345); }
// The tests count on a read emptying the log: they call this once and drop the result, do one
// step, then read again to see that step's calls alone.
std::string Calls(COleControl* plot) { return Get(plot, vx::CallLog).to<std::string>().value_or(""); }

float Number(ComponentBench& bench, const char* name) { return bench.get(name).to<float>().value_or(-12345); }
std::string Text(ComponentBench& bench, const char* name) { return bench.get(name).to<std::string>().value_or("?"); }

// Binary mode keeps the "\r\n" pairs as they stand in the file, which Lines splits on. A file that
// can't be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Splits at "\r\n". A final line end adds no extra empty line, but an empty line before it counts:
// "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    // The byte order mark has to go first, or the title in the first line would not compare equal.
    std::string body = std::string(orv::dtu::SkipByteOrderMark(text));
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = body.find("\r\n", at);
        out.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return out;
}

// The process id in the name keeps test processes running at the same time apart. A folder left
// under the same name is emptied first, so no old file can pass for a new result.
fs::path TempFolder(const char* stem) {
    const fs::path folder = fs::temp_directory_path() / (std::string(stem) + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

class XyzTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no test tries to load libraries
    // that aren't there.
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

// A plotter on the operator page, its three array pins, clear and record pins fed.
struct Plotter {
    // The pins are fed before any test pushes to them: 1 to 3 take the X, Y and Z arrays, 4 the
    // clear value and 5 the record pulse.
    Plotter() : bench("OrvXYPlot", true) {
        for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        bench.feed(5, OUT_BOOL, VALUE_INT);
        plot = PlotOf(bench);
    }
    // Successive values one apart: Ramp(3, 5) gives 5, 6, 7.
    static std::vector<float> Ramp(std::size_t n, float from = 0) {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = from + float(i);
        return v;
    }
    ComponentBench bench;
    // Not owned: it points into the control that bench holds, so it is good for as long as bench
    // lives.
    COleControl* plot = nullptr;
};

// Channels at 1000 Hz but the third at 500 Hz; the buffer as given.
std::string XyzStand(int bufferSize = 200000) {
    // The raw string stops inside the attribute's quotes so that the number can be put between
    // them. B and C are constants of different value, 2 and -3, so swapped columns would show in
    // the results file.
    return R"(<stand configuration="3" buffer-size=")" + std::to_string(bufferSize) + R"(">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency="1000"><sine frequency="5" amplitude="1"/></channel>
    <channel name="B" unit="g" frequency="1000"><constant value="2"/></channel>
    <channel name="C" unit="м" frequency="1000"><constant value="-3"/></channel>
    <channel name="S" unit="В" frequency="500"><constant value="7"/></channel>
  </device>
</stand>)";
}

// An XYZ oscilloscope on a stand of its own, its pins fed.
struct XyzOsc {
    // The host is declared before the bench, so it is built first and destroyed last, and the
    // component has its stand for its whole life. The host must serve the bench before a channel
    // name can be found.
    explicit XyzOsc(bool operatorPage = true, const std::string& stand = XyzStand()) : host(stand), bench("OrvXYControl", operatorPage) {
        host.serve(bench);
        for (int pin = 1; pin <= 3; ++pin) bench.feed(pin, OUT_POLYSIGNAL, VALUE_INT);
        bench.feed(4, OUT_BOOL, VALUE_INT);
        bench.feed(5, OUT_BOOL, VALUE_INT);
        plot = PlotOf(bench);
    }
    // Binds by channel name, one pin for each axis. It may be called before a run, and a single
    // pin may be pushed again during one.
    void bind(const char* x, const char* y, const char* z) {
        bench.pushText(1, x);
        bench.pushText(2, y);
        bench.pushText(3, z);
    }
    // Advances the stand until the plot holds n points of data, within a generous deadline.
    bool waitForPoints(std::int32_t n) {
        // The deadline is in real time, not stand time, so a reader that never delivers ends in a
        // false return and not in a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            // The count must match exactly: a block of another size keeps the loop waiting. The
            // test comes before the advance, so a plot that already holds n points returns without
            // moving the stand.
            if (Int(plot, vx::DrawnPoints) == n) return true;
            host.advance(10);
            // The reader works beside the test's thread, so moving the stand's time is not enough:
            // it also needs real time to fetch and post a block.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    StandHost host;
    ComponentBench bench;
    COleControl* plot = nullptr;
};

}  // namespace

// ---- the shared settings ---------------------------------------------------------------------------

TEST_F(XyzTest, RangesKeepTheirEndsApartOnceBothWerePut) {
    // Both components must keep the same range rules, so each step runs on both, and the messages
    // name the one that failed.
    for (const char* component : {"OrvXYPlot", "OrvXYControl"}) {
        ComponentBench bench(component);
        ASSERT_TRUE(bench.ok()) << bench.error();
        // The end put first is stored as given, even below the start.
        bench.put("Yend", Variant(-500.0f));
        EXPECT_EQ(Number(bench, "Yend"), -500.0f) << component;
        EXPECT_EQ(Number(bench, "Ystart"), -100.0f) << component;
        // Start then a lower end: the end sits just beyond the start.
        bench.put("Xstart", Variant(5.0f));
        bench.put("Xend", Variant(1.0f));
        EXPECT_EQ(Number(bench, "Xstart"), 5.0f) << component;
        // The sum is formed in float, as the stored value is: near 5 floats lie about 0.5e-6
        // apart, so 1e-6 survives as two steps.
        EXPECT_EQ(Number(bench, "Xend"), 5.0f + 1e-6f) << component;
        // And the other way round: a start put past the end moves below it.
        bench.put("Zend", Variant(2.0f));
        bench.put("Zstart", Variant(9.0f));
        bench.put("Zend", Variant(20.0f));
        bench.put("Zstart", Variant(30.0f));
        // The value put last is the one that gives way, so Zend stays 20. Near 20 floats lie about
        // 1.9e-6 apart and 20 - 1e-6 rounds to the next one below, about 19.999998. Much larger
        // test values would swallow the difference.
        EXPECT_EQ(Number(bench, "Zstart"), 20.0f - 1e-6f) << component;
    }
}

TEST_F(XyzTest, CoordinateAndGridTextsMapToTheirCodes) {
    ComponentBench bench("OrvXYPlot");
    const struct {
        const char* put;
        const char* got;
    } systems[] = {{"XT", "XT"}, {"YZT", "YZT"}, {"XYZ", "XYZ"}, {"xy", "XYZ"}, {"", "XYZ"}, {"XZ", "XZ"}};
    // Matching is by exact text, case included: "xy" is not "XY" and reads back as "XYZ", as the
    // empty text does.
    for (const auto& s : systems) {
        bench.put("CoordinateSystem", Variant(s.put));
        EXPECT_EQ(Text(bench, "CoordinateSystem"), s.got) << s.put;
    }
    // The unknown "x" follows "Сетка по Y" on purpose: reading back the grid on X and Y shows that
    // the text was replaced by a fallback, not ignored.
    const struct {
        const char* put;
        const char* got;
    } grids[] = {{"Нет сетки", "Нет сетки"}, {"Сетка по Y", "Сетка по Y"}, {"x", "Сетка по X и Y"},
                 {"Сетка по X", "Сетка по X"}, {"Сетка по X и Y", "Сетка по X и Y"}};
    for (const auto& g : grids) {
        bench.put("CoordinateGrid", Variant(g.put));
        EXPECT_EQ(Text(bench, "CoordinateGrid"), g.got) << g.put;
    }
    // The grid "x" is stored as code 5 and saved so.
    bench.put("CoordinateGrid", Variant("x"));
    CPropertyBag bag;
    bench.control()->Save(bag);
    // Starts at -1 so that an entry missing from the saved bag fails the check.
    std::int32_t grid = -1;
    for (const auto& e : bag.entries())
        if (e.name == "Вид координатной сетки") grid = e.value.to<std::int32_t>().value_or(-1);
    EXPECT_EQ(grid, 5);

    // A code the table lacks (7), as the plot may hold it, reads "XYZ".
    Plotter p;
    ASSERT_TRUE(p.plot);
    // Written straight to the plot, past the component. On the operator page the component reads
    // the setting from the plot, so its text lookup meets the unlisted code.
    p.plot->putProperty(vx::CoordinateSystem, Variant(std::int32_t(7)));
    EXPECT_EQ(Text(p.bench, "CoordinateSystem"), "XYZ");
}

TEST_F(XyzTest, OnTheOperatorPageThePlotIsTheMasterOfTheRanges) {
    Plotter p;
    ASSERT_TRUE(p.plot);
    // Drops whatever was logged while the control was being set up.
    Calls(p.plot);
    // An end put before its start leaves the plot alone.
    p.bench.put("Xend", Variant(50.0f));
    EXPECT_EQ(Calls(p.plot), "");
    // With both ends put, the plot learns the range.
    p.bench.put("Xstart", Variant(10.0f));
    // In the log "p" with a number is a property put and "c" with a number a method call. The
    // comparison is exact, so a put to the Y or Z range here would fail it too.
    EXPECT_EQ(Calls(p.plot), "p13;p14;");
    EXPECT_EQ(Float(p.plot, vx::Xstart), 10.0f);
    // The plot takes a start and a length where the component has a start and an end: 50 - 10 =
    // 40.
    EXPECT_EQ(Float(p.plot, vx::Xinterval), 40.0f);
    // A colour goes to its member and reads back from it.
    p.bench.put("EndGraphColor", Variant(std::int32_t(0x123456)));
    EXPECT_EQ(Int(p.plot, vx::EndGraphColor), 0x123456);
    // Here the colour is changed on the plot alone, so the component can return it only by asking
    // the plot.
    p.plot->putProperty(vx::GridColor, Variant(std::uint32_t(0xABCDEF)));
    EXPECT_EQ(p.bench.get("GridColor").to<std::int32_t>(), 0xABCDEF);
}

TEST_F(XyzTest, AnOperatorZoomInARunIsWhatTheProjectKeeps) {
    Plotter p;
    ASSERT_TRUE(p.plot);
    p.bench.put("CoordinateSystem", Variant("XY"));
    p.bench.run();
    // The operator zooms in around the middle and drags the view.
    const QRect area = orv::charts::Vectrix::PlotArea({p.plot->rect().width(), p.plot->rect().height()});
    const auto at = [](int x, int y) { return orv::win::MAKELPARAM(x, y); };
    // A wheel message carries its turn in the high word of wParam, and 240 is two notches of 120.
    orv::win::SendMessage(p.plot->handle(), orv::win::WM_MOUSEWHEEL, orv::win::WPARAM(240) << 16,
                          at(area.center().x(), area.center().y()));
    // The drag needs its messages in this order: button down, move, button up. It goes 10 pixels
    // across and 10 down, so it acts on both axes.
    orv::win::SendMessage(p.plot->handle(), orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, at(area.center().x(), 50));
    orv::win::SendMessage(p.plot->handle(), orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON,
                          at(area.center().x() - 10, 60));
    orv::win::SendMessage(p.plot->handle(), orv::win::WM_LBUTTONUP, 0, at(area.center().x() - 10, 60));
    // Read before the run ends, since the switch to edit is when the component takes the range
    // back from the plot.
    const float xStart = Float(p.plot, vx::Xstart), xLength = Float(p.plot, vx::Xinterval);
    const float yStart = Float(p.plot, vx::Ystart);
    // These two checks make sure the mouse really changed the view. Otherwise the comparisons
    // below could pass on untouched defaults.
    ASSERT_LT(xLength, 150.0f);
    ASSERT_NE(yStart, -100.0f);
    p.bench.run(false);
    CPropertyBag bag;
    p.bench.control()->Save(bag);
    std::map<std::string, float> saved;
    for (const auto& e : bag.entries())
        if (e.name.starts_with("Начало") || e.name.starts_with("Конец")) saved[e.name] = e.value.to<float>().value_or(-1);
    EXPECT_EQ(saved["Начало отображения по оси абсцисс"], xStart);
    // The end is computed from start and length, so rounding is allowed for here, while the starts
    // are copied and must be equal.
    EXPECT_FLOAT_EQ(saved["Конец отображения по оси абсцисс"], xStart + xLength);
    EXPECT_EQ(saved["Начало отображения по оси ординат"], yStart);
    // The XY mode does not show Z, so its start must still be the default -100.
    EXPECT_EQ(saved["Начало отображения по оси аппликат"], -100.0f);
}

// ---- the plotter ---------------------------------------------------------------------------------

TEST_F(XyzTest, ThePlotterDrawsThePointsItsModeCanHave) {
    Plotter p;
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    ASSERT_TRUE(p.plot);
    // X has 1000 points, Y 800 and Z none. A mode draws as many points as the shortest array it
    // uses: XY gives 800, XT 1000, and each mode with Z gives 0.
    p.bench.pushArray(1, Plotter::Ramp(1000));
    p.bench.pushArray(2, Plotter::Ramp(800));
    const struct {
        const char* mode;
        std::int32_t drawn;
    } cases[] = {{"XY", 800}, {"XT", 1000}, {"YT", 800}, {"XYT", 800}, {"XYZ", 0}, {"ZT", 0}, {"XZ", 0}};
    for (const auto& c : cases) {
        Calls(p.plot);
        p.bench.put("CoordinateSystem", Variant(c.mode));  // redraws at once
        const std::string calls = Calls(p.plot);
        EXPECT_EQ(Int(p.plot, vx::DrawnPoints), c.drawn) << c.mode;
        if (c.drawn > 0) {
            EXPECT_EQ(Int(p.plot, vx::PointCount), c.drawn) << c.mode;
            // The time axis counts in points back from the newest, so 800 drawn points start at
            // -800.
            EXPECT_EQ(Float(p.plot, vx::Tmin), -float(c.drawn)) << c.mode;
            EXPECT_EQ(calls.find("c24;"), std::string::npos) << c.mode;
        } else {
            EXPECT_NE(calls.find("c24;"), std::string::npos) << c.mode;  // ClearData
        }
        // Never an axis the mode does not use: its array may be shorter than the count.
        if (std::string(c.mode) == "XT") {
            // XT draws 1000 points while Y holds 800, so handing over Y with that count would read
            // past its end.
            EXPECT_EQ(calls.find("c6;"), std::string::npos) << calls;
        }
    }
}

TEST_F(XyzTest, ThePlotterClearsOnlyOnOne) {
    Plotter p;
    p.bench.put("CoordinateSystem", Variant("XY"));
    p.bench.pushArray(1, Plotter::Ramp(10));
    p.bench.pushArray(2, Plotter::Ramp(10));
    ASSERT_EQ(Int(p.plot, vx::DrawnPoints), 10);
    // Another nonzero value is not a clear command: 2 must leave the ten points in place.
    p.bench.pushInt(4, 2);
    EXPECT_EQ(Int(p.plot, vx::DrawnPoints), 10);
    p.bench.pushInt(4, 1);
    EXPECT_EQ(Int(p.plot, vx::DrawnPoints), 0);
}

TEST_F(XyzTest, ThePlotterWritesTheAxesThatHaveData) {
    const fs::path folder = TempFolder("xyzplot");
    {
        Plotter p;
        // Given without an extension, and the file is looked for as "yz.dtu". The second case
        // gives the extension itself and must not get it twice.
        p.bench.put("FileName", Variant((folder / "yz").string()));
        p.bench.run();
        p.bench.pushArray(2, {1.5f, 2.5f, 3.5f});
        // Z has two values against Y's three, so the record holds two points and Y's 3.5 is left
        // out.
        p.bench.pushArray(3, {-1.0f, -2.0f});
        // The texts that came with the arrays name the columns.
        p.bench.pushInt(5, 1);
        const auto lines = Lines(ReadFile((folder / "yz.dtu").string()));
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], "XYZ-плоттер");
        EXPECT_EQ(lines[1], "Количество точек = 2");
        EXPECT_TRUE(lines[2].starts_with("Дата:   "));
        EXPECT_TRUE(lines[3].starts_with("Время:  "));
        EXPECT_TRUE(lines[4].starts_with("Точка\t")) << lines[4];
        // Two tabs mean three columns: the point number, Y and Z. X got no array and so has no
        // column.
        EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), '\t'), 2);
        // Points are numbered from 1, not 0.
        EXPECT_EQ(lines[5], "1.000000\t1.500000\t-1.000000");
        EXPECT_EQ(lines[6], "2.000000\t2.500000\t-2.000000");
        p.bench.run(false);
    }
    {
        Plotter p;
        p.bench.put("FileName", Variant((folder / "none.dtu").string()));
        p.bench.run();
        p.bench.pushInt(5, 1);
        const std::string text = ReadFile((folder / "none.dtu").string());
        const auto lines = Lines(text);
        EXPECT_TRUE(text.ends_with("\r\n\r\n"));  // the empty names line, then nothing
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], "Количество точек = 0");
        EXPECT_EQ(lines[4], "");
        p.bench.run(false);
    }
    fs::remove_all(folder);
}

// With no file name a pulse in a run asks nothing: the plotter's record goes
// to "xyzplot.dtu" and the oscilloscope's to "xyzosc.dtu" in the results
// folder, and the log says where.
TEST_F(XyzTest, WithoutANameBothWriteTheirDefaultFilesUnasked) {
    {
        // Declared before the plotter, so it is in place when the component is created and
        // outlives it.
        plotstest::UnattendedResults results("xyzplot");
        Plotter p;
        p.bench.run();
        p.bench.pushArray(2, {1.5f, 2.5f, 3.5f});
        p.bench.pushInt(5, 1);
        EXPECT_FALSE(results.dialogShown());
        const fs::path file = results.folder() / "xyzplot.dtu";
        EXPECT_GE(Lines(ReadFile(file.string())).size(), 3u);
        EXPECT_TRUE(results.logged(file.string()));
        p.bench.run(false);
    }
    {
        plotstest::UnattendedResults results("xyzosc");
        XyzOsc osc;
        osc.bench.put("Interval", Variant(0.1f));
        osc.bind("A", "B", "C");
        osc.bench.run();
        ASSERT_TRUE(osc.waitForPoints(100));
        osc.bench.pushInt(5, 1);
        EXPECT_FALSE(results.dialogShown());
        const fs::path file = results.folder() / "xyzosc.dtu";
        // Seven heading lines and 100 points, from 0.1 s at 1000 Hz, make 107.
        EXPECT_GE(Lines(ReadFile(file.string())).size(), 107u);
        EXPECT_TRUE(results.logged(file.string()));
        osc.bench.run(false);
    }
}

TEST_F(XyzTest, TheTraceIsGradedFromStartToEndColour) {
    Plotter p;
    p.bench.put("CoordinateSystem", Variant("XY"));
    p.bench.put("CoordinateGrid", Variant("Нет сетки"));
    p.bench.put("StartGraphColor", Variant(std::int32_t(0x0000FF)));  // red
    p.bench.put("EndGraphColor", Variant(std::int32_t(0xFF0000)));    // blue
    p.bench.put("BackColor", Variant(std::int32_t(0xFFFFFF)));
    // The ends go first, and each range reaches the plot when its start follows, as an end put
    // alone is held back.
    for (const char* end : {"Xend", "Yend"}) p.bench.put(end, Variant(100.0f));
    for (const char* start : {"Xstart", "Ystart"}) p.bench.put(start, Variant(0.0f));
    // A horizontal line at y = 50 from x = 0 to 100.
    std::vector<float> x(200), y(200, 50.0f);
    // x runs 0, 0.5, 1 up to 99.5, so the order of the points is also left to right, and the
    // colour grading can be checked by position.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(i) / 2;
    p.bench.pushArray(1, x);
    p.bench.pushArray(2, y);
    const QImage image = orv::testing::Render(*p.plot);
    const QRect area = orv::charts::Vectrix::PlotArea(image.size());
    // y = 50 is the middle of the 0 to 100 range, so the line lies halfway up the plot area. The
    // strips are three rows high to allow a pixel of rounding either way.
    const int row = area.bottom() - area.height() / 2;
    const QRect left(area.left(), row - 1, area.width() / 8, 3), right(area.right() - area.width() / 8, row - 1,
                                                                        area.width() / 8, 3);
    // Counts pixels near the start colour when red is true, else near the end colour. The limits
    // are loose because the outer eighths of the line are already slightly blended.
    const auto reddish = [&](const QRect& r, bool red) {
        int n = 0;
        for (int yy = r.top(); yy <= r.bottom(); ++yy)
            for (int xx = r.left(); xx <= r.right(); ++xx) {
                const QColor c = image.pixelColor(xx, yy);
                if (c == Qt::white) continue;
                n += red ? (c.red() > 200 && c.blue() < 60) : (c.blue() > 200 && c.red() < 60);
            }
        return n;
    };
    EXPECT_GE(reddish(left, true), 4);
    EXPECT_EQ(reddish(left, false), 0);
    EXPECT_GE(reddish(right, false), 4);
    EXPECT_EQ(reddish(right, true), 0);
    // Nothing of the trace above or below the line.
    EXPECT_EQ(orv::testing::CountPixels(image, QRect(area.left() + 2, area.top() + 2, area.width() - 4, row - area.top() - 6),
                                        QColor(255, 0, 0)),
              0);
}

// ---- the oscilloscope ---------------------------------------------------------------------------

TEST_F(XyzTest, TheIntervalKeepsWithinTheBuffersAndTheRate) {
    XyzOsc osc(false);
    ASSERT_TRUE(osc.bench.ok()) << osc.bench.error();
    // The limits are in points: at least 10 and at most 100000, half the stand's 200000 buffer. At
    // 1000 Hz that is 0.01 to 100 s, at 10 Hz 1 to 10000 s.
    const struct {
        const char* rate;
        float asked, expected;
    } cases[] = {{"1000.000", 1000.0f, 100.0f},  {"1000.000", 0.0001f, 0.01f}, {"10.000", 0.5f, 1.0f},
                 {"10.000", 1e6f, 10000.0f}, {"no such", 1e6f, 100.0f}};
    for (const auto& c : cases) {
        // The rate goes first because the interval's limits follow from it.
        osc.bench.put("FreqRange", Variant(c.rate));
        osc.bench.put("Interval", Variant(c.asked));
        EXPECT_FLOAT_EQ(Number(osc.bench, "Interval"), c.expected) << c.rate << " " << c.asked;
    }
    // The rate before the unknown text was 10.000, so this is a fallback and not the old value
    // kept.
    EXPECT_EQ(Text(osc.bench, "FreqRange"), "1000.000");
}

// The Server control's class withdrawn for the while (and given back).
struct NoServer {
    NoServer() { call("DllUnregisterServer"); }
    ~NoServer() { call("DllRegisterServer"); }
    // A separate void function because ASSERT_TRUE returns from the function it stands in, which a
    // constructor or destructor does not allow.
    static void call(const char* name) {
        const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
        void* library = dlopen((fs::path(dir ? dir : ".") / ".." / "lib" / "libSRV.so").c_str(), RTLD_NOW);
        ASSERT_TRUE(library);
        auto fn = reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(library, name));
        ASSERT_TRUE(fn);
        fn();
    }
};

TEST_F(XyzTest, TextPropertiesWithoutAServer) {
    // Must come before the bench: the class has to be gone when the component looks for it, and
    // comes back after the bench is destroyed.
    NoServer noServer;
    ComponentBench bench("OrvXYControl");
    ASSERT_TRUE(bench.ok()) << bench.error();
    EXPECT_EQ(Text(bench, "FreqRange"), "-101.000");
    EXPECT_EQ(Text(bench, "Update"), "1 c");
    bench.put("Update", Variant("0.1 с"));  // Cyrillic
    EXPECT_EQ(Text(bench, "Update"), "0.1 с");
    bench.put("Update", Variant("0.1 c"));  // Latin
    // The two texts look alike but differ in the last letter. The Latin one is not in the list, so
    // the reading goes back to the default and does not keep the earlier choice.
    EXPECT_EQ(Text(bench, "Update"), "1 c");
    // Nothing to hold the interval within: it stays as put.
    bench.put("Interval", Variant(3.0f));
    EXPECT_EQ(Number(bench, "Interval"), 3.0f);
}

TEST_F(XyzTest, TheReaderShowsBlocksOfTheBoundChannels) {
    XyzOsc osc;
    ASSERT_TRUE(osc.plot);
    osc.bench.put("Interval", Variant(0.5f));
    osc.bind("A", "B", "C");
    osc.bench.run();
    // 0.5 s at 1000 Hz is 500 points, and the step checked next is 1/1000 s.
    ASSERT_TRUE(osc.waitForPoints(500));
    EXPECT_FLOAT_EQ(Float(osc.plot, vx::Tstep), 0.001f);
    // The readouts name each channel with its units.
    osc.bench.run(false);
    // Ending the run leaves the last block on the plot.
    EXPECT_EQ(Int(osc.plot, vx::DrawnPoints), 500);
}

TEST_F(XyzTest, AFrequencyMismatchStopsTheDisplayOnlyWhileItLasts) {
    XyzOsc osc;
    osc.bench.put("Interval", Variant(0.2f));
    // XY leaves Z out, so the mismatch under test is the one between S and B.
    osc.bench.put("CoordinateSystem", Variant("XY"));
    osc.bind("S", "B", "C");  // 500 Hz against 1000 Hz
    osc.bench.run();
    osc.host.advance(1500);
    EXPECT_EQ(Int(osc.plot, vx::DrawnPoints), 0);
    // Rebinding during the run is enough: the reader must pick up the new channel without a
    // restart. 0.2 s at 1000 Hz then gives 200 points.
    osc.bench.pushText(1, "A");  // now all at 1000 Hz
    EXPECT_TRUE(osc.waitForPoints(200));
    osc.bench.run(false);
}

TEST_F(XyzTest, TheEditSwitchEndsTheReader) {
    XyzOsc osc;
    osc.bench.put("Interval", Variant(0.1f));
    osc.bind("A", "B", "C");
    osc.bench.run();
    ASSERT_TRUE(osc.waitForPoints(100));
    const auto before = std::chrono::steady_clock::now();
    osc.bench.run(false);
    // The reader wakes from its pause at once: far less than a second (not a timing goal).
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    // The last block stays drawn after a run, so the plot is emptied first. Points seen after the
    // advance could then come only from a reader still at work.
    osc.plot->invoke(vx::ClearData, orv::com::DISPATCH_METHOD, {});
    osc.host.advance(2000);
    EXPECT_EQ(Int(osc.plot, vx::DrawnPoints), 0);
}

TEST_F(XyzTest, ABlockPostedBeforeTheEditSwitchIsNotShownAfterIt) {
    XyzOsc osc;
    osc.bench.put("Interval", Variant(0.1f));
    osc.bind("A", "B", "C");
    osc.bench.run();
    ASSERT_TRUE(osc.waitForPoints(100));
    osc.plot->invoke(vx::ClearData, orv::com::DISPATCH_METHOD, {});
    // The stand moves on and the reader posts its blocks; none is handled yet.
    osc.host.standClock().advance(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    osc.bench.run(false);
    // The blocks are handled here, after the switch, and each must be dropped, or the cleared plot
    // would show points again.
    orv::win::processPostedMessages();
    EXPECT_EQ(Int(osc.plot, vx::DrawnPoints), 0);
}

TEST_F(XyzTest, TheResultsFileHoldsTheShownBlock) {
    const fs::path folder = TempFolder("xyzosc");
    XyzOsc osc;
    osc.bench.put("Interval", Variant(0.1f));
    osc.bench.put("FileName", Variant((folder / "rec").string()));
    osc.bind("A", "B", "C");
    // A name the list does not have leaves the channel as it was.
    osc.bench.pushText(2, "no such channel");
    osc.bench.run();
    ASSERT_TRUE(osc.waitForPoints(100));
    osc.bench.pushInt(5, 1);
    const auto lines = Lines(ReadFile((folder / "rec.dtu").string()));
    ASSERT_GE(lines.size(), 107u);
    EXPECT_EQ(lines[0], "Временная реализация сигнала");
    EXPECT_EQ(lines[1], "A+B+C");
    // The upper limit is half the sampling rate: 1000 / 2 = 500.
    EXPECT_EQ(lines[2], "Частотный диапазон - от 0Гц до 500.000000Гц");
    EXPECT_EQ(lines[5], "Время\tA\tB\tC");
    EXPECT_EQ(lines[6], "с\tВ\tg\tм");
    EXPECT_TRUE(lines[7].starts_with("0.000000\t")) << lines[7];
    // A's sine value is left unchecked, as it depends on where the block begins, while the
    // constants B and C are known exactly.
    EXPECT_TRUE(lines[7].ends_with("\t2.000000\t-3.000000")) << lines[7];
    // Data starts at index 7, so index 106 is the hundredth point: 99 steps of 0.001 s give 0.099.
    EXPECT_TRUE(lines[106].starts_with("0.099000\t")) << lines[106];
    osc.bench.run(false);
    fs::remove_all(folder);
}
