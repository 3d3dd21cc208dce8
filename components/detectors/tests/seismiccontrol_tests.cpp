// The near-event locator through its plugin: four arrival times locate the
// source, every later one relocates it, the run switch clears the times,
// and the map shows the station, the times, the source and, when asked, the
// pair speeds.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

#include "components/detectors/tests/locatortest.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"
#include "platform/win/window.h"

using namespace locatortest;
using namespace orv::proto;
using orv::testing::ComponentBench;

namespace {

const double kSensors[4][2] = {{1.4, 3.2}, {1.2, 10.7}, {9.2, 10.7}, {9.1, 3.3}};

struct Locator {
    explicit Locator(bool operatorView = false) : bench("ORVSeismicControl", operatorView) {
        for (int pin = 1; pin <= 4; ++pin) bench.feed(pin);
        bench.run();
    }
    // The times a wave from (x, y) reaches the sensors, from the first `count` on.
    void source(double x, double y, double t0 = 5.0, int count = 4, int from = 0) {
        for (int k = from; k < from + count; ++k)
            bench.pushFloat(k + 1, static_cast<float>(t0 + std::hypot(x - kSensors[k][0], y - kSensors[k][1]) / 250.0));
    }
    CPropertyBag saved() { return Saved(*bench.control()); }
    ComponentBench bench;
};

class SeismicControlTest : public LocatorTest {};

}  // namespace

TEST_F(SeismicControlTest, FourTimesLocateTheSourceAndEveryLaterTimeRelocatesIt) {
    Locator l;
    ASSERT_TRUE(l.bench.ok()) << l.bench.error();
    auto bag = l.saved();
    EXPECT_NEAR(Number(bag, "координата X центра станции"), 5.225, 1e-9);
    EXPECT_NEAR(Number(bag, "координата Y центра станции"), 6.975, 1e-9);
    l.source(7, 5, 5.0, 3);
    EXPECT_FALSE(Flag(l.saved(), kResult));
    l.source(7, 5, 5.0, 1, 3);
    bag = l.saved();
    ASSERT_TRUE(Flag(bag, kResult));
    EXPECT_NEAR(Number(bag, kSourceX), 7.0, 0.2);
    EXPECT_NEAR(Number(bag, kSourceY), 5.0, 0.2);
    // A wave from sensor 3 itself: found where the search starts.
    l.source(9.2, 10.7, 8.0);
    bag = l.saved();
    EXPECT_NEAR(Number(bag, kSourceX), 9.2, 1e-9);
    EXPECT_NEAR(Number(bag, kSourceY), 10.7, 1e-9);
}

TEST_F(SeismicControlTest, TheRunSwitchClearsTheTimesButKeepsTheSource) {
    Locator l;
    l.source(7, 5);
    const double x = Number(l.saved(), kSourceX);
    l.bench.run(false);
    auto bag = l.saved();
    EXPECT_FALSE(Flag(bag, kResult));
    EXPECT_EQ(Number(bag, kSourceX), x);
    // Three new times after the switch locate nothing; a time that is no
    // number, or of another type, is no time.
    l.bench.run();
    l.source(3, 8, 5.0, 3);
    l.bench.pushFloat(4, std::nanf(""));
    l.bench.pushInt(4, 6);
    EXPECT_FALSE(Flag(l.saved(), kResult));
}

namespace {

bool Settings(Locator& l, std::function<void(QDialog&)> answer) {
    bool shown = false;
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        shown = true;
        answer(d);
    });
    orv::win::SendMessage(l.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    return shown;
}
// The default area −4..17 both ways on 256 pixels.
QPointF Pixel(double x, double y) { return {(x + 4) / 21 * 256, 256 - (y + 4) / 21 * 256}; }

}  // namespace

TEST_F(SeismicControlTest, TheMapShowsTheStationTheSourceAndThePairSpeedsWhenAsked) {
    Locator l(true);
    ASSERT_TRUE(l.bench.ok()) << l.bench.error();
    l.source(4, 7);
    QImage image = orv::testing::Render(*l.bench.control());
    ASSERT_EQ(image.size(), QSize(256, 256));
    // Sensors: green rings of radius 10 (their left side is free of pair lines and text).
    for (const auto& s : kSensors) EXPECT_TRUE(AnyNear(image, Pixel(s[0], s[1]) - QPointF(10, 0), 1, Greenish));
    // The source: red rings of diameters 40, 20, 10 and 2.
    const auto bag = l.saved();
    const QPointF source = Pixel(Number(bag, kSourceX), Number(bag, kSourceY));
    for (double r : {20.0, 10.0}) EXPECT_TRUE(AnyNear(image, source - QPointF(0, r), 1, Reddish)) << r;
    // No pair speeds without the flag: the top left corner stays white.
    const QRect speeds(3, 3, 60, 90);
    auto dark = [&](const QImage& i) {
        int n = 0;
        for (int y = speeds.top(); y <= speeds.bottom(); ++y)
            for (int x = speeds.left(); x <= speeds.right(); ++x)
                if (i.pixelColor(x, y).lightness() < 100) ++n;
        return n;
    };
    EXPECT_EQ(dark(image), 0);
    ASSERT_TRUE(Settings(l, [](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("201")->text(), "1.4");
        d.findChild<QCheckBox*>("217")->setChecked(true);
        Press(d, QDialogButtonBox::Ok);
    }));
    EXPECT_TRUE(Flag(l.saved(), "флаг расчёта скорости волны между парами датчиков"));
    image = orv::testing::Render(*l.bench.control());
    EXPECT_GT(dark(image), 20);
}

TEST_F(SeismicControlTest, TheSettingsMoveTheSensorsAndTheArea) {
    Locator l;
    ASSERT_TRUE(Settings(l, [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Настройка координат");
        d.findChild<QLineEdit*>("203")->setText("1,5");  // a comma reads as the point
        d.findChild<QLineEdit*>("212")->setText("30");
        Press(d, QDialogButtonBox::Ok);
    }));
    const auto bag = l.saved();
    EXPECT_EQ(Number(bag, "координаты датчиков", 2), 1.5);
    EXPECT_EQ(Number(bag, "координаты участка исследований", 2), 30.0);
}
