// The multichannel oscilloscope through its plugin, on the operator page of a
// test stand: binding channel names to the pushed list, the interval's
// limits, the view pins, the text properties, the trigger and autoscale, the
// recording into "osc.dtu", and what the chart it draws on receives and shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDialog>
#include <QFileDialog>
#include <QListWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

#include "components/plots/common/charts/lattix.h"
#include "components/plots/tests/plots_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "framework/testing/standhost.h"
#include "platform/dtu/dtu.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;
namespace lx = orv::charts::lattix;
namespace fs = std::filesystem;

namespace {

using plotstest::kBuilt;

// Channels A, B, A, b at 1000 Hz: a 50 Hz unit sine twice, a constant 2 and a 0.4 sine.
std::string MultiOscStand(int bufferSize = 262144, const std::string& channel0Rate = "1000") {
    return R"(<stand configuration="3" buffer-size=")" + std::to_string(bufferSize) + R"(">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency=")" + channel0Rate + R"("><sine frequency="50" amplitude="1"/></channel>
    <channel name="B" unit="%g" frequency="1000"><constant value="2"/></channel>
    <channel name="A" unit="В" frequency="1000"><sine frequency="50" amplitude="1"/></channel>
    <channel name="b" unit="В" frequency="1000"><sine frequency="1" amplitude="0.4"/></channel>
  </device>
</stand>)";
}

// An oscilloscope on the operator page of a stand of its own, and its chart.
struct MultiOsc {
    explicit MultiOsc(const std::string& stand = MultiOscStand()) : host(stand), bench("OrvMultiOsc", true) {
        host.serve(bench);
        chart = plotstest::Child(bench.control());
    }
    Variant get(orv::com::DispId id) { return plotstest::Read(chart, id); }
    double number(orv::com::DispId id) { return get(id).to<double>().value_or(-12345); }
    std::int32_t integer(orv::com::DispId id) { return get(id).to<std::int32_t>().value_or(-12345); }
    std::vector<float> values(int graph) { return plotstest::GraphValues(chart, lx::CurrentGraph, lx::GraphValues, graph); }
    std::string calls() { return get(lx::CallLog).to<std::string>().value_or(""); }
    // Runs with the channel text and lets the display timer fire once or more.
    void show(const std::string& channels, std::int64_t ms = 100) {
        bench.call("SetChannelList", {Variant(channels)});
        if (!running) bench.run();
        running = true;
        host.advance(ms);
    }

    StandHost host;
    ComponentBench bench;
    COleControl* chart = nullptr;
    bool running = false;
};

class MultiOscTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

}  // namespace

TEST_F(MultiOscTest, NamesBindEveryExactlyNamedEntryUpToSixty) {
    const struct {
        std::string text;
        std::int32_t graphs;
    } cases[] = {{"A;", 2}, {"A;B;", 3}, {"b;", 1}, {[] {
                                                          std::string t;
                                                          for (int i = 0; i < 35; ++i) t += "A;";
                                                          return t;
                                                      }(),
                                                      60}};
    for (const auto& c : cases) {
        MultiOsc osc;
        ASSERT_TRUE(osc.bench.ok()) << osc.bench.error();
        ASSERT_TRUE(osc.chart);
        osc.show(c.text);
        EXPECT_EQ(osc.integer(lx::GraphCount), c.graphs) << c.text;
        EXPECT_EQ(osc.values(0).size(), 1000u) << c.text;  // 1 s at 1000 Hz
    }
    // Another letter case binds nothing: the chart keeps one graph, addressed
    // past its end and switched off.
    MultiOsc osc;
    osc.show("a;");
    EXPECT_EQ(osc.integer(lx::GraphCount), 1);
    EXPECT_EQ(osc.integer(lx::CurrentGraph), 1);
    EXPECT_EQ(osc.calls().find("c28"), std::string::npos);
    EXPECT_EQ(orv::testing::CountPixels(orv::testing::Render(*osc.chart), orv::charts::Lattix::PlotArea({160, 160}),
                                        QColor(255, 0, 0)),
              0);
}

TEST_F(MultiOscTest, TheIntervalKeepsWithinTheBuffer) {
    const struct {
        int buffer;
        bool trigger;
        float asked, expected;
    } cases[] = {
        {262144, false, 0.0f, 0.01f},      // ten samples at least
        {262144, false, 1000.0f, 131.072f},  // half the server's buffer
        {1048576, false, 1000.0f, 500.0f},   // the read buffer
        {1048576, true, 1000.0f, 250.0f},    // two blocks of it with the trigger on
    };
    for (const auto& c : cases) {
        MultiOsc osc(MultiOscStand(c.buffer));
        osc.bench.put("Synchro", Variant(c.trigger));
        osc.bench.put("Interval", Variant(c.asked));
        osc.show("A;");
        EXPECT_NEAR(osc.bench.get("Interval").to<float>().value_or(-1), c.expected, 1e-4)
            << c.buffer << (c.trigger ? " triggered" : "");
        const auto n = std::size_t(std::lround(c.expected * 1000));
        EXPECT_EQ(osc.values(0).size(), n);
        EXPECT_EQ(osc.integer(lx::PointCount), std::int32_t(n));
    }
}

TEST_F(MultiOscTest, ViewPinsKeepTheViewInsideTheInterval) {
    MultiOsc osc;
    osc.bench.feed(4);
    osc.bench.feed(5);
    osc.bench.put("Interval", Variant(1.0f));
    osc.bench.put("XInterval", Variant(0.5f));
    osc.bench.pushFloat(4, 0.8f);
    EXPECT_FLOAT_EQ(osc.bench.get("XStart").to<float>().value_or(-1), 0.8f);
    EXPECT_FLOAT_EQ(osc.bench.get("XInterval").to<float>().value_or(-1), 0.2f);
    // With X start at or past the interval the pin is ignored.
    osc.bench.put("Interval", Variant(0.5f));
    osc.bench.pushFloat(4, 0.1f);
    EXPECT_FLOAT_EQ(osc.bench.get("XStart").to<float>().value_or(-1), 0.8f);
    // Pin 5 shortens the start so the view ends at the interval.
    osc.bench.put("Interval", Variant(1.0f));
    osc.bench.pushFloat(5, 0.5f);
    EXPECT_FLOAT_EQ(osc.bench.get("XStart").to<float>().value_or(-1), 0.5f);
    EXPECT_FLOAT_EQ(osc.bench.get("XInterval").to<float>().value_or(-1), 0.5f);
    // Not a number: no view.
    osc.bench.pushFloat(5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(osc.bench.get("XInterval").to<float>().value_or(-1), 0.5f);
    // A start put while the length still exceeds a shorter interval (a project
    // sets the interval, then the start, then the length) stays at the block's start.
    osc.bench.put("Interval", Variant(0.01f));
    osc.bench.put("XStart", Variant(0.0f));
    EXPECT_FLOAT_EQ(osc.bench.get("XStart").to<float>().value_or(-1), 0.0f);
}

TEST_F(MultiOscTest, TextPropertiesReadAndTakeTheirChoices) {
    MultiOsc osc(MultiOscStand(262144, "25000"));
    const struct {
        const char* put;
        const char* got;
    } updates[] = {{"0.1 сек", "0.1 сек"}, {"1 сек", "1 сек"}, {"", "1 сек"}, {"0,1 сек", "1 сек"}};
    for (const auto& u : updates) {
        osc.bench.put("Update", Variant(u.put));
        EXPECT_EQ(osc.bench.get("Update").to<std::string>(), u.got) << u.put;
    }
    const char* rates[] = {"25000.000", "2500.000", "250.000", "25.000", "2.500"};
    for (const char* rate : rates) {
        osc.bench.put("FreqRange", Variant(rate));
        EXPECT_EQ(osc.bench.get("FreqRange").to<std::string>(), rate);
    }
    osc.bench.put("FreqRange", Variant("25000"));
    EXPECT_EQ(osc.bench.get("FreqRange").to<std::string>(), "25000.000");

    const auto colours = [&] { return osc.bench.get("GraphColors").to<std::string>().value_or(""); };
    const std::string defaults = colours();
    osc.bench.put("GraphColors", Variant("1;2;"));
    EXPECT_EQ(colours().substr(0, 8), "1;2;255;");
    osc.bench.put("GraphColors", Variant("7;8"));
    EXPECT_EQ(colours().substr(0, 8), "7;2;255;");
    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += std::to_string(1000 + i) + ";";
    osc.bench.put("GraphColors", Variant(seventy));
    EXPECT_EQ(colours(), seventy.substr(0, 60 * 5));
    EXPECT_EQ(defaults.size(), 60 * 4u);
}

// The settings of the oscilloscope are its channels: a list of the data
// server's channels with those the oscilloscope shows checked. The choice is
// kept (Channels) and shown at the next cycle; a cancel keeps the last one.
TEST_F(MultiOscTest, TheSettingsChooseTheChannelsFromTheServersList) {
    MultiOsc osc;
    ASSERT_TRUE(osc.bench.ok()) << osc.bench.error();
    osc.bench.call("SetChannelList", {Variant("B;")});
    QStringList offered;
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            offered << item->text() + (item->checkState() == Qt::Checked ? "+" : "");
            item->setCheckState(item->text() == "b" || item->text() == "B" ? Qt::Checked : Qt::Unchecked);
        }
        d.accept();
    });
    EXPECT_EQ(orv::win::SendMessage(osc.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0), 1);
    EXPECT_EQ(offered, (QStringList{"A", "B+", "A", "b"}));
    EXPECT_EQ(osc.bench.get("Channels").to<std::string>(), "B;b;");
    osc.show(osc.bench.get("Channels").to<std::string>().value_or(""));
    EXPECT_EQ(osc.integer(lx::GraphCount), 2);

    orv::testing::WhenModalShows<QDialog>([](QDialog& d) { d.reject(); });
    EXPECT_EQ(orv::win::SendMessage(osc.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0), 0);
    EXPECT_EQ(osc.bench.get("Channels").to<std::string>(), "B;b;");
}

TEST_F(MultiOscTest, TheTriggerStartsEachCurveOnARisingCrossing) {
    MultiOsc osc;
    osc.bench.put("Synchro", Variant(true));
    osc.bench.put("SynchroLevel", Variant(0.5f));
    osc.bench.put("Interval", Variant(0.1f));
    osc.show("A;", 100);
    for (int cycle = 0; cycle < 3; ++cycle) {
        const auto v = osc.values(0);
        ASSERT_EQ(v.size(), 100u);
        EXPECT_GT(v[0], 0.5f);
        EXPECT_GT(v[1], v[0]);  // rising
        EXPECT_LT(v[0], 0.5f + float(2 * std::numbers::pi * 50 / 1000) + 1e-3f);  // the first sample past the level
        osc.host.advance(100);
    }
}

// A signal never above the level is drawn from the start of its double
// block: what the cycle before showed without the trigger.
TEST_F(MultiOscTest, ASignalNeverAboveTheLevelIsDrawnFromItsFirstSample) {
    MultiOsc osc;
    osc.bench.put("SynchroLevel", Variant(0.5f));
    osc.bench.put("Interval", Variant(0.1f));
    osc.show("b;", 100);
    const auto before = osc.values(0);
    osc.bench.put("Synchro", Variant(true));
    osc.host.advance(100);
    EXPECT_EQ(osc.values(0), before);
}

TEST_F(MultiOscTest, AutoscaleFitsTheCurvesAndLeavesAFlatOneAlone) {
    {
        MultiOsc flat;
        flat.bench.put("Autoscale", Variant(true));
        flat.bench.put("YStart", Variant(-3.0f));
        flat.bench.put("YInterval", Variant(6.0f));
        flat.show("B;", 200);
        EXPECT_DOUBLE_EQ(flat.number(lx::Ystart), -3.0);
        EXPECT_DOUBLE_EQ(flat.number(lx::Ylength), 6.0);
    }

    MultiOsc sine;
    sine.bench.put("Autoscale", Variant(true));
    sine.show("A;", 200);
    EXPECT_NEAR(sine.number(lx::Ystart), -1.2, 0.01);
    EXPECT_NEAR(sine.number(lx::Ylength), 2.4, 0.02);
    // The next cycle takes the chart's range as its own.
    sine.host.advance(100);
    EXPECT_NEAR(sine.bench.get("YStart").to<float>().value_or(0), -1.2f, 0.01f);
}

TEST_F(MultiOscTest, TheChartShowsTheCurvesInTheirColours) {
    MultiOsc osc;
    osc.bench.put("GraphColors", Variant("255;255;65280;"));  // A binds twice, then B
    osc.bench.put("YStart", Variant(-2.0f));
    osc.bench.put("YInterval", Variant(6.0f));
    osc.show("A;B;", 200);
    const QImage image = orv::testing::Render(*osc.chart);
    const QRect plot = orv::charts::Lattix::PlotArea(image.size());
    // The sine fills every column in red; the constant 2 is a green row at 2/3 of the height.
    for (int x = plot.left() + 1; x < plot.right(); ++x)
        ASSERT_GT(orv::testing::CountPixels(image, QRect(x, plot.top(), 1, plot.height()), QColor(255, 0, 0)), 0) << x;
    const int row = int(std::lround(plot.bottom() - 4.0 / 6 * plot.height()));
    EXPECT_GT(orv::testing::CountPixels(image, QRect(plot.left(), row - 1, plot.width(), 3), QColor(0, 255, 0)),
              plot.width() / 2);
}

TEST_F(MultiOscTest, ARecordingWritesTheNewestBlockWhileTheCyclesGoOn) {
    const fs::path folder = fs::temp_directory_path() / ("multiosc_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    MultiOsc osc;
    osc.bench.feed(8, OUT_BOOL, VALUE_INT);
    osc.bench.put("FileName", Variant((folder / "sub" / "rec").string()));
    osc.bench.put("Synchro", Variant(true));
    osc.bench.put("SynchroLevel", Variant(0.5f));
    osc.bench.put("Interval", Variant(0.1f));
    osc.show("B;A;", 100);  // B, then A twice
    osc.bench.pushInt(8, 1);
    osc.calls();
    osc.host.advance(300);
    EXPECT_NE(osc.calls().find("c28"), std::string::npos);  // still drawing
    const std::string path = (folder / "sub" / "rec.dtu").string();
    std::string text;
    for (int i = 0; i < 300; ++i) {  // the writer's own thread
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (const auto rows = orv::dtu::ParseXY(text, 1); rows && rows->x.size() == 100) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF" "Временная реализация сигнала\r\n\r\nЧастотный диапазон - от 0Гц до 1000.000000Гц\r\n", 0),
              0u);
    EXPECT_NE(text.find("\r\nВремя\tB\tA\tA\r\nc\t%g\tВ\tВ\r\n0.000000\t"), std::string::npos);
    const auto constant = orv::dtu::ParseXY(text, 1);
    ASSERT_TRUE(constant);
    ASSERT_EQ(constant->x.size(), 100u);  // the N newest samples, not the triggered window
    EXPECT_DOUBLE_EQ(constant->x.back(), 0.099);
    for (double y : constant->y) EXPECT_EQ(y, 2.0);
    fs::remove_all(folder);
}

// With no file name a pulse in a run asks nothing: the recording goes to
// "osc.dtu" in the results folder and the log says where.
TEST_F(MultiOscTest, ARecordingWithoutANameGoesToTheDefaultFileUnasked) {
    plotstest::UnattendedResults results("multiosc");
    MultiOsc osc;
    osc.bench.feed(8, OUT_BOOL, VALUE_INT);
    osc.bench.put("Interval", Variant(0.1f));
    osc.show("A;", 100);
    osc.bench.pushInt(8, 1);
    osc.calls();
    osc.host.advance(300);
    EXPECT_FALSE(results.dialogShown());
    const fs::path file = results.folder() / "osc.dtu";
    EXPECT_TRUE(results.logged(file.string()));
    std::string text;
    for (int i = 0; i < 300; ++i) {  // the writer's own thread
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (const auto rows = orv::dtu::ParseXY(text, 1); rows && !rows->x.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto rows = orv::dtu::ParseXY(text, 1);
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->x.empty());
}

TEST_F(MultiOscTest, ARecordingThatCannotBeWrittenLosesNothingElse) {
    {
        // No name, and a results folder that cannot be made: nothing written, the samples freed.
        plotstest::UnattendedResults results("multiosc_none");
        orv::registry::Store::instance().setString(orv::registry::kSuiteKey, "DirResult", "/proc/no/such/results");
        MultiOsc osc;
        osc.bench.feed(8, OUT_BOOL, VALUE_INT);
        osc.show("A;", 100);
        osc.bench.pushInt(8, 1);
        osc.host.advance(200);
        EXPECT_FALSE(results.dialogShown());
    }
    MultiOsc osc;  // a folder that cannot be made; the oscilloscope closes at once
    osc.bench.feed(8, OUT_BOOL, VALUE_INT);
    osc.bench.put("FileName", Variant("/proc/no/such/osc"));
    osc.show("A;", 100);
    osc.bench.pushInt(8, 1);
    osc.host.advance(100);
    EXPECT_EQ(osc.integer(lx::GraphCount), 2);
}

TEST_F(MultiOscTest, AnOperatorPanInARunIsWhatTheProjectKeeps) {
    MultiOsc osc;
    osc.bench.put("Interval", Variant(1.0f));
    osc.show("A;", 100);
    // Zoom in at the middle, then drag a tenth of the plot to the left.
    const QRect plot = orv::charts::Lattix::PlotArea({osc.chart->rect().width(), osc.chart->rect().height()});
    const auto at = [](int x, int y) { return orv::win::MAKELPARAM(x, y); };
    orv::win::SendMessage(osc.chart->handle(), orv::win::WM_MOUSEWHEEL, orv::win::WPARAM(240) << 16,
                          at(plot.center().x(), plot.center().y()));
    orv::win::SendMessage(osc.chart->handle(), orv::win::WM_LBUTTONDOWN, orv::win::MK_LBUTTON, at(plot.center().x(), 50));
    orv::win::SendMessage(osc.chart->handle(), orv::win::WM_MOUSEMOVE, orv::win::MK_LBUTTON, at(plot.center().x() - 10, 50));
    orv::win::SendMessage(osc.chart->handle(), orv::win::WM_LBUTTONUP, 0, at(plot.center().x() - 10, 50));
    const double start = osc.number(lx::Xstart), length = osc.number(lx::Xlength);
    ASSERT_LT(length, 0.7);
    osc.bench.run(false);
    EXPECT_NEAR(osc.bench.get("XStart").to<float>().value_or(-1), start, 1e-6);
    EXPECT_NEAR(osc.bench.get("XInterval").to<float>().value_or(-1), length, 1e-6);
    CPropertyBag bag;
    osc.bench.control()->Save(bag);
    float saved = -1;
    for (const auto& e : bag.entries())
        if (e.name == "Начало отображения по Х") saved = e.value.to<float>().value_or(-1);
    EXPECT_NEAR(saved, start, 1e-6);
}
