// The bearing map through its plugin: pair maps from correlation arrays and
// their sum, the pair text and the zone text, the reset, the pairs kept in a
// project, and the settings sheet with its two grids and its sensor menu.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <memory>

#include "components/detectors/tests/locatortest.h"
#include "framework/msflexgrid.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace locatortest;
using namespace orv::proto;
using orv::testing::ComponentBench;

namespace {

// A map is a square of this many points a side, stored row by row. Over the zone 0..100 point i
// stands at i × 100 / 256, so point 128 is at 50.
constexpr int kSide = 256;
// Each line holds a name and two sensors, each field closed by a tab. With the default positions
// the pairs lie on the two diagonals of the zone, so their bisectors cross at its centre.
const std::string kTwoPairs = "Пара 1\tДатчик 1\tДатчик 2\t\nПара 2\tДатчик 3\tДатчик 4\t\n";

// v[k] = k: a point's value tells the lag index it read.
std::vector<float> Ramp(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) v[std::size_t(k)] = float(k);
    return v;
}

struct Peling {
    Peling() : bench("OrvPeling") {
        bench.feed(1, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        for (int pin : {2, 3}) {
            // The page's count before the feed is the index of the control that the feed adds,
            // which lets answers() find that probe later. It has to be read before the call.
            feeder[pin] = bench.page().count();
            bench.feed(pin, OUT_BOOL, VALUE_INT);
        }
        bench.capture(4, IN_PARRAY, VALUE_FLOAT_ARRAY);
    }
    // What the component answered back along an input's link.
    const std::vector<orv::testing::Captured>& answers(int pin) {
        // Filled for pins 2 and 3 alone; another pin's entry stays 0 and would point at whatever
        // control stands first. The cast to a reference throws if the control is no probe.
        return dynamic_cast<orv::testing::Probe&>(*bench.page().control(feeder[pin])).received;
    }
    // A correlation array with the text a correlator gives it.
    void correlation(const std::string& text, const std::vector<float>& v) {
        // The call goes straight to the component, because each array needs its own text to name
        // the pair. The samples travel as an address and a length, with the value type telling
        // that they are floats.
        bench.component()->RefreshData2(0, 1, text, orv::com::toIntPtr(v.data()), std::int32_t(v.size()),
                                        VALUE_FLOAT_ARRAY);
    }
    const std::vector<orv::testing::Captured>& maps() { return bench.sent(4); }
    ComponentBench bench;
    int feeder[4] = {};
};

float At(const std::vector<float>& map, int row, int column) { return map[std::size_t(row * kSide + column)]; }

class PelingTest : public LocatorTest {};

}  // namespace

TEST_F(PelingTest, APairMapLightsTheBisectorAndTheSumAddsThePairs) {
    Peling p;
    ASSERT_TRUE(p.bench.ok()) << p.bench.error();
    ASSERT_EQ(p.bench.put("SensorPairs", Variant(kTwoPairs)), orv::com::S_OK);
    p.bench.run();
    p.correlation("Corr_1", Ramp(1000));
    ASSERT_EQ(p.maps().size(), 1u);
    const auto& first = p.maps().back();
    EXPECT_EQ(first.text, "XY");
    ASSERT_EQ(first.array.size(), std::size_t(kSide * kSide));
    // Sensors (10, 10) and (90, 90) in the zone 0..100: the points with
    // x + y = 100 lie as far from both, which is lag index N / 2.
    for (int i = 1; i < kSide; ++i) EXPECT_EQ(At(first.array, i, kSide - i), 500.0f) << i;
    // Nearer the first sensor the range difference is negative, nearer the second positive.
    EXPECT_LT(At(first.array, 26, 26), 500.0f);
    // The mirror case of the line above: 230 × 100 / 256 = 89.84 lies next to sensor 2, so the
    // range difference is about +112.7 and the index about 898.
    EXPECT_GT(At(first.array, 230, 230), 500.0f);
    // Copied as a value because `first` refers into the list of captured maps, which the next
    // array makes longer and may move.
    const float near1 = At(first.array, 26, 26);  // (10.16, 10.16), next to sensor 1
    // The range difference is divided by the zone's diagonal, giving −1 .. 1, and then spread over
    // the 1000 samples. Here (0.22 − 112.92) / 141.42 = −0.797, and (−0.797 + 1) × 500 = 101.56,
    // rounded up to 102.
    const double x = 26 * 100.0 / 256, lag = ((std::hypot(x - 10, x - 10) - std::hypot(x - 90, x - 90)) /
                                                  std::hypot(100.0, 100.0) + 1) * 500;
    EXPECT_NEAR(near1, std::ceil(lag), 1.0f);

    // The second pair (sensors (10, 90) and (90, 10)) adds its own map; at
    // the centre both read the zero lag.
    p.correlation("2", Ramp(1000));
    // Each array that names a pair sends one map, which is already the sum over the pairs. The
    // bare number "2" picks a pair just as "Corr_1" does.
    ASSERT_EQ(p.maps().size(), 2u);
    const auto& sum = p.maps().back().array;
    EXPECT_EQ(At(sum, 128, 128), 1000.0f);
    EXPECT_EQ(At(sum, 26, 26), near1 + 500.0f);  // on the second pair's bisector

    // Texts that name no pair change nothing and send nothing.
    for (const char* text : {"_3", "x", "Corr_0", ""}) p.correlation(text, Ramp(1000));
    EXPECT_EQ(p.maps().size(), 2u);
}

TEST_F(PelingTest, AResetZeroesEveryPairAndSendsTheZeroMap) {
    Peling p;
    p.bench.put("SensorPairs", Variant(kTwoPairs));
    p.bench.run();
    // Both pairs must hold a map before the reset: their sum at the centre is 1000, so a 500 read
    // there after the reset shows that pair 2 was really zeroed.
    p.correlation("_1", Ramp(1000));
    p.correlation("_2", Ramp(1000));
    // Drops the two maps sent so far, so that the count below is that of the reset alone.
    p.bench.clearSent();
    p.bench.pushInt(2, 1);
    ASSERT_EQ(p.maps().size(), 1u);
    EXPECT_EQ(p.maps().back().text, "XY");
    EXPECT_EQ(p.maps().back().array, std::vector<float>(std::size_t(kSide * kSide), 0.0f));
    // The button at the other end is told to let go.
    const auto& answers = p.answers(2);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().text, "setStatus");
    EXPECT_EQ(answers.back().value, 0);
    // Pair 2 stays zero: the next sum holds pair 1 alone.
    p.correlation("_1", Ramp(1000));
    EXPECT_EQ(At(p.maps().back().array, 128, 128), 500.0f);
    // A 0 on the reset pin is no reset.
    p.bench.clearSent();
    p.bench.pushInt(2, 0);
    EXPECT_TRUE(p.maps().empty());
}

TEST_F(PelingTest, ArraysOutsideARunAndMapsWithoutALagAreNotSent) {
    Peling p;
    // Three lines to be picked by their place, not by their name: "_1" reads line a, "_2" line b
    // and "_3" line c. Only line a joins two different sensors within the sixteen.
    p.bench.put("SensorPairs", Variant("a\tДатчик 1\tДатчик 2\t\nb\tДатчик 1\tДатчик 1\t\nc\tДатчик 1\tДатчик 17\t\n"));
    p.correlation("_1", Ramp(1000));  // not running
    EXPECT_TRUE(p.maps().empty());
    p.bench.run();
    // A pair of one sensor with itself, or a sensor beyond sixteen, maps no lag.
    p.correlation("_2", Ramp(1000));
    p.correlation("_3", Ramp(1000));
    EXPECT_TRUE(p.maps().empty());
    // Nor does a zone without extent.
    ASSERT_EQ(p.bench.put("Coordinates", Variant(std::string("50 50 50 50"))), orv::com::S_OK);
    p.correlation("_1", Ramp(1000));
    EXPECT_TRUE(p.maps().empty());
    // With the extent back, the same array gives a map again, so the silence before came from the
    // zone and the pair itself was kept.
    p.bench.put("Coordinates", Variant(std::string("0 0 100 100")));
    p.correlation("_1", Ramp(1000));
    EXPECT_EQ(p.maps().size(), 1u);
    // Two sensors moved onto one place: no baseline, no map.
    p.bench.put("Coordinates", Variant(std::string("0 0 100 100\t40 40 1\t40 40 1")));
    p.correlation("_1", Ramp(1000));
    EXPECT_EQ(p.maps().size(), 1u);
}

TEST_F(PelingTest, ThePairTextGivesOnePairALineUpToEveryPairOfSixteenSensors) {
    const struct {
        std::string text;
        bool taken;
        std::string pairs;  // as the property reads back
    } cases[] = {
        {"Пара\tДатчик 1\tДатчик 2\t\n", true, "Пара\tДатчик 1\tДатчик 2\t\n"},
        {"Пара\tДатчик 1\tДатчик 2\t", true, ""},  // no line feed, no line
        {"\n\nП\tДатчик 3\tДатчик 4\n", true, "П\tДатчик 3\tДатчик 4\t\n"},
        {"a\tДатчик 1\tДатчик 2\t\nb\tДатчик 1\n", false, "a\tДатчик 1\tДатчик 2\t\n"},  // too few fields
    };
    // A new component for each case, so that pairs taken from one text cannot show up in the next.
    for (const auto& c : cases) {
        Peling p;
        // A refused text is not undone: in the last case the put fails on line b, yet line a, read
        // before it, stays.
        EXPECT_EQ(p.bench.put("SensorPairs", Variant(c.text)) == orv::com::S_OK, c.taken) << c.text;
        // The fallback "?" keeps a property that gives no text apart from the empty text expected
        // in the second case.
        EXPECT_EQ(p.bench.get("SensorPairs").to<std::string>().value_or("?"), c.pairs) << c.text;
    }
    // 121 lines: the 120 pairs of sixteen sensors are kept, the rest refused.
    std::string many;
    // Sixteen sensors make 16 × 15 / 2 = 120 pairs, so 121 lines are one too many. The lines may
    // name the same two sensors over and over; it is their number that is limited.
    for (int i = 1; i <= 121; ++i) many += "P" + std::to_string(i) + "\tДатчик 1\tДатчик 2\t\n";
    Peling p;
    EXPECT_NE(p.bench.put("SensorPairs", Variant(many)), orv::com::S_OK);
    const std::string kept = p.bench.get("SensorPairs").to<std::string>().value_or("");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 120);
    // The Latin P stands only at the start of each line, as the sensor names are Cyrillic, so the
    // last one found begins the last line kept.
    EXPECT_EQ(kept.substr(kept.rfind("P")), "P120\tДатчик 1\tДатчик 2\t\n");
}

TEST_F(PelingTest, TheZoneTextSetsTheZoneAndTheSensorsItNames) {
    Peling p;
    EXPECT_EQ(p.bench.get("Coordinates").to<std::string>().value_or(""),
              "0.000000 0.000000 100.000000 100.000000\t10.000000 10.000000 1\t90.000000 90.000000 1\t"
              "10.000000 90.000000 1\t90.000000 10.000000 1");
    // Sensors are matched by their place in the text: the two entries set sensors 1 and 2, while 3
    // and 4 keep their defaults. A sensor switched off still has its entry, with a 0 at the end,
    // so those after it keep their places.
    ASSERT_EQ(p.bench.put("Coordinates", Variant(std::string("0 0 200 100\t5.5 6 0\t7 8 1"))), orv::com::S_OK);
    const std::string text = "0.000000 0.000000 200.000000 100.000000\t5.500000 6.000000 0\t7.000000 8.000000 1\t"
                             "10.000000 90.000000 1\t90.000000 10.000000 1";
    EXPECT_EQ(p.bench.get("Coordinates").to<std::string>().value_or(""), text);
    // What the property reads, put back, reads the same.
    p.bench.put("Coordinates", Variant(text));
    EXPECT_EQ(p.bench.get("Coordinates").to<std::string>().value_or(""), text);
    // The zone alone leaves the sensors.
    p.bench.put("Coordinates", Variant(std::string("1 2 3 4")));
    // The zone takes 4 × 8 digits and points plus 3 spaces, 35 characters; the tab and "5.50" make
    // 40, enough to see that sensor 1 kept its 5.5.
    EXPECT_EQ(p.bench.get("Coordinates").to<std::string>().value_or("").substr(0, 40),
              "1.000000 2.000000 3.000000 4.000000\t5.50");
}

TEST_F(PelingTest, AProjectKeepsItsPairsAndPositions) {
    Peling p;
    p.bench.put("SensorPairs", Variant(kTwoPairs));
    p.bench.put("Coordinates", Variant(std::string("0 0 100 100\t20 20 1\t80 80 1")));
    CPropertyBag bag = Saved(*p.bench.control());
    // Saving leaves the bag at its end; the copy has to read it from the first entry.
    bag.rewind();
    auto copy = createControl("ORV.PelingCtrl.1");
    ASSERT_TRUE(copy);
    // The copy gets its state from the bag as it is put on the page, beside the component that was
    // saved.
    const int index = p.bench.page().add(copy, bag);
    ASSERT_GE(index, 0);
    COleControl& loaded = *p.bench.page().control(index);
    orv::com::Variant pairs;
    loaded.getProperty(2, pairs);
    EXPECT_EQ(pairs.to<std::string>().value_or(""), kTwoPairs);
    orv::com::Variant zone;
    loaded.getProperty(1, zone);
    EXPECT_TRUE(zone.to<std::string>().value_or("").starts_with(
        "0.000000 0.000000 100.000000 100.000000\t20.000000 20.000000 1\t80.000000 80.000000 1\t"))
        << zone.to<std::string>().value_or("");
}

// ---- the settings sheet ----------------------------------------------------------------

namespace {

COleControl* Grid(QDialog& d, const char* which) {
    // The sheet publishes the window that holds each grid as a number under the property `which`;
    // the grid is that window's child 1. The result is null when no control stands there, which
    // the tests check before they work on the cells.
    const auto host = static_cast<orv::win::HWND>(d.property(which).toULongLong());
    return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(host, 1)));
}
std::string Cell(QDialog& d, const char* which, int row, int column) {
    Variant r;
    const Variant args[] = {Variant(std::int32_t(row)), Variant(std::int32_t(column))};
    // The cell text is a property with two indices, hence the get with arguments. Without a grid,
    // or without a text, the answer is "?", which matches no expected cell.
    if (auto* g = Grid(d, which)) g->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYGET, args, &r);
    return r.to<std::string>().value_or("?");
}
void Type(QDialog& d, const char* which, int row, int column, const std::string& text) {
    // In an indexed put the new value comes last, after the row and the column. It sets the text
    // at once, without keystrokes; the grid must exist.
    const Variant args[] = {Variant(std::int32_t(row)), Variant(std::int32_t(column)), Variant(text)};
    Grid(d, which)->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYPUT, args);
}
void Select(QDialog& d, const char* which, int row, int column) {
    Grid(d, which)->putProperty(GRID_Row, Variant(std::int32_t(row)));
    Grid(d, which)->putProperty(GRID_Col, Variant(std::int32_t(column)));
}
void DoubleClick(QDialog& d, const char* which, int row, int column) {
    // The event carries no cell, so the sheet goes by the grid's current one, which must be set
    // first.
    Select(d, which, row, column);
    Grid(d, which)->fire(-601);
}
// The next menu that pops up over the sheet.
void WhenMenuShows(std::function<void(QMenu&)> answer) {
    auto* timer = new QTimer;
    // The counter is shared because the handler is a const lambda and may change it only through a
    // pointer.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer = std::move(answer)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Only ticks without a menu are counted: after 300 of them at 10 ms, about 3 s, the wait
        // ends and the answer is not called.
        if (!menu && ++*tries < 300) return;
        // Stopped before the answer runs, since the answer may let events through and a further
        // tick would call it twice. The timer has no parent and is inside its own signal, so it is
        // left to the event loop to delete.
        timer->stop();
        timer->deleteLater();
        if (menu) answer(*menu);
    });
    timer->start(10);
}
void RightClick(QDialog& d, int row, int column, std::function<void(QMenu&)> answer) {
    // The wait is set up before the event is fired: callers use what the answer collected as soon
    // as this returns, so the menu has to be answered while the event is still being handled.
    WhenMenuShows(std::move(answer));
    Select(d, "pairGrid", row, column);
    Grid(d, "pairGrid")->fire(-607, std::int16_t(2), std::int16_t(0), std::int32_t(0), std::int32_t(0));
}
class PelingSheet : public PelingTest {
protected:
    void SetUp() override {
        PelingTest::SetUp();
        // A skip in the base's SetUp returns from that function alone; without this check the grid
        // library would be loaded even though the components are not built.
        if (IsSkipped()) return;
        ASSERT_EQ(orv::testing::registerOutsideControl("libGridCtrl.so"), "");
    }
    // Opens the settings with the message; answer runs in the sheet and closes it.
    static bool Settings(Peling& p, std::function<void(QDialog&)> answer) {
        bool shown = false;
        // Must be set up before the message is sent: the sheet is modal, and the call below
        // returns once the answer has closed it. Both lambdas hold references to this call's
        // locals, which live that long.
        orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
            shown = true;
            answer(d);
        });
        orv::win::SendMessage(p.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
        return shown;
    }
};

}  // namespace

TEST_F(PelingSheet, TheZonePageShowsTheZoneAndSensorsAndTogglesASensor) {
    Peling p;
    ASSERT_TRUE(Settings(p, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Пелингатор");
        // Without the grid the sheet still has to be closed, or the message that opened it would
        // not return.
        if (!Grid(d, "zoneGrid")) return Press(d, QDialogButtonBox::Cancel);
        EXPECT_EQ(Cell(d, "zoneGrid", 0, 5), "+\\-");
        EXPECT_EQ(Cell(d, "zoneGrid", 1, 0), "Координаты зоны:");
        EXPECT_EQ(Cell(d, "zoneGrid", 1, 3), "100.0");
        // Row 0 is the heading and row 1 the zone, so sensor n stands in row n + 1.
        EXPECT_EQ(Cell(d, "zoneGrid", 3, 0), "              Датчик 2:");
        EXPECT_EQ(Cell(d, "zoneGrid", 3, 1), "90.0");
        EXPECT_EQ(Cell(d, "zoneGrid", 3, 5), "+ ");
        EXPECT_EQ(Cell(d, "zoneGrid", 6, 5), "- ");  // sensor 5
        DoubleClick(d, "zoneGrid", 3, 5);
        EXPECT_EQ(Cell(d, "zoneGrid", 3, 5), "- ");
        // Column 3 of the zone's row is the third number of the zone text, and column 1 of row 2
        // the first number of sensor 1.
        Type(d, "zoneGrid", 1, 3, "200");
        Type(d, "zoneGrid", 2, 1, "12.5");
        Press(d, QDialogButtonBox::Ok);
    }));
    const std::string zone = p.bench.get("Coordinates").to<std::string>().value_or("");
    // The three nested searches find the third tab, which ends sensor 2's entry; what follows is
    // not compared.
    EXPECT_EQ(zone.substr(0, zone.find('\t', zone.find('\t', zone.find('\t') + 1) + 1)),
              "0.000000 0.000000 200.000000 100.000000\t12.500000 10.000000 1\t90.000000 90.000000 0");
}

TEST_F(PelingSheet, PairsAreAddedAndTheirSensorsChosenFromTheEnabledOnes) {
    Peling p;
    p.bench.put("SensorPairs", Variant(std::string("Старая\tДатчик 1\tДатчик 2\t\n")));
    ASSERT_TRUE(Settings(p, [&](QDialog& d) {
        if (!Grid(d, "pairGrid")) return Press(d, QDialogButtonBox::Cancel);
        EXPECT_EQ(Cell(d, "pairGrid", 0, 0), "№ пары");
        EXPECT_EQ(Cell(d, "pairGrid", 1, 0), "Старая");
        orv::testing::ClickButton(d, "Добавить пару");
        EXPECT_EQ(Cell(d, "pairGrid", 2, 0), "Взаимная пара №2:");
        // Row 4 is sensor 3. The menu below must leave it out at once, before OK, so it goes by
        // the sheet's present state and not by the saved one; sensors 5 and up are off from the
        // start.
        DoubleClick(d, "zoneGrid", 4, 5);  // sensor 3 off
        QStringList items;
        RightClick(d, 2, 1, [&](QMenu& menu) {
            for (QAction* a : menu.actions()) items << a->text();
            orv::testing::ChooseAction(menu, "Датчик 4");
        });
        EXPECT_EQ(items, (QStringList{"Датчик 1", "Датчик 2", "Датчик 4"}));
        RightClick(d, 2, 2, [](QMenu& menu) { orv::testing::ChooseAction(menu, "Датчик 1"); });
        // The first pair goes, the new one moves up.
        Select(d, "pairGrid", 1, 1);
        orv::testing::ClickButton(d, "Удалить");
        d.findChild<QLineEdit*>("waveSpeed")->setText("330");
        Press(d, QDialogButtonBox::Ok);
    }));
    // The name is a text of its own: the pair keeps "№2" although it is now the first.
    EXPECT_EQ(p.bench.get("SensorPairs").to<std::string>().value_or(""), "Взаимная пара №2:\tДатчик 4\tДатчик 1\t\n");
    EXPECT_EQ(Number(Saved(*p.bench.control()), "Скорость распространения волны"), 330.0);
}

TEST_F(PelingSheet, CancelKeepsEverythingAndAFrequencyOutOfRangeKeepsTheSheetOpen) {
    Peling p;
    const std::string before = p.bench.get("Coordinates").to<std::string>().value_or("");
    ASSERT_TRUE(Settings(p, [&](QDialog& d) {
        if (!Grid(d, "zoneGrid")) return Press(d, QDialogButtonBox::Cancel);
        Type(d, "zoneGrid", 1, 3, "500");
        d.findChild<QLineEdit*>("frequency")->setText("60000");
        bool warned = false;
        // Set up before OK is pressed, because the warning is modal and opens inside that click.
        orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
            warned = true;
            box.accept();
        });
        Press(d, QDialogButtonBox::Ok);
        EXPECT_TRUE(warned);
        EXPECT_TRUE(d.isVisible());
        Press(d, QDialogButtonBox::Cancel);
    }));
    // The 500 typed into the zone must leave no trace, neither through the refused OK nor through
    // Cancel.
    EXPECT_EQ(p.bench.get("Coordinates").to<std::string>().value_or(""), before);
}

TEST_F(PelingSheet, ThePinOpensTheSheetAndLetsTheButtonGo) {
    Peling p;
    bool shown = false;
    // The sheet opens and closes within the push to the pin, so its answer has to be ready
    // beforehand; the release is looked for after the sheet is gone.
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        shown = true;
        d.reject();
    });
    p.bench.pushInt(3, 1);
    EXPECT_TRUE(shown);
    ASSERT_FALSE(p.answers(3).empty());
    EXPECT_EQ(p.answers(3).back().text, "setStatus");
    EXPECT_EQ(p.answers(3).back().value, 0);
}
