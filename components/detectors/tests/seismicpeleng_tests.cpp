// The far-event direction finder through its plugin: arrival times on the
// twelve pins, a bearing per station once its four sensors hold a time, the
// window that tells a new event from a repeat, the source where two bearings
// meet (none for parallel ones), the run switch, the settings and the map.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "components/detectors/tests/detectortest.h"
#include "components/detectors/tests/locatortest.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/render.h"
#include "platform/win/window.h"

using namespace locatortest;
using namespace orv::proto;
using orv::testing::ComponentBench;

namespace {

using detectors_test::kPi;
const char* kTheta = "направление на предполагаемый центр сейсмических волн";
const char* kCentreX = "координата X центра станции";
const char* kCentreY = "координата Y центра станции";
const char* kFound = "флаг нахождения центра сейсмических волн";

struct Place {
    double x, y;
};
// Sensor k of station s (0-based) as the finder starts.
Place Sensor(int s, int k) {
    const double c = (s - 1) * 50000.0;
    const Place places[4] = {{c + 520, -480}, {c + 500, 500}, {c - 480, 480}, {c - 500, -520}};
    return places[k];
}

struct Finder {
    explicit Finder(bool operatorView = false) : bench("ORVSeismicPeleng", operatorView) {
        for (int pin = 1; pin <= 12; ++pin) bench.feed(pin);
        bench.run();
    }
    void time(int station, int sensor, double t) { bench.pushFloat(station * 4 + sensor + 1, static_cast<float>(t)); }
    // A plane wave arriving from the direction `from` (radians), at the
    // station centre at t0.
    void planeWave(int station, double from, double t0, int sensors = 4) {
        for (int k = 0; k < sensors; ++k) {
            const Place p = Sensor(station, k);
            time(station, k, t0 - (p.x * std::cos(from) + p.y * std::sin(from)) / 250.0);
        }
    }
    void pointSource(int station, double x, double y, double t0) {
        for (int k = 0; k < 4; ++k) {
            const Place p = Sensor(station, k);
            time(station, k, t0 + std::hypot(x - p.x, y - p.y) / 250.0);
        }
    }
    CPropertyBag saved() { return Saved(*bench.control()); }
    ComponentBench bench;
};

double Around(double a) { return std::fmod(std::fmod(a, 2 * kPi) + 2 * kPi, 2 * kPi); }
double Apart(double a, double b) {
    const double d = std::fabs(Around(a) - Around(b));
    return std::min(d, 2 * kPi - d);
}

class SeismicPelengTest : public LocatorTest {};

}  // namespace

TEST_F(SeismicPelengTest, AStationSolvesItsBearingOnceAllFourSensorsHoldATime) {
    Finder f;
    ASSERT_TRUE(f.bench.ok()) << f.bench.error();
    auto bag = f.saved();
    EXPECT_EQ(Number(bag, kCentreX, 1), 10.0);
    EXPECT_EQ(Number(bag, kCentreY, 1), -5.0);
    f.planeWave(1, kPi / 2, 100, 3);
    EXPECT_FALSE(Flag(f.saved(), kResult, 1));
    f.planeWave(1, kPi / 2, 100);
    bag = f.saved();
    ASSERT_TRUE(Flag(bag, kResult, 1));
    // From due north: the search may settle on either half; the first hit, a
    // northern sensor, keeps the northern one.
    EXPECT_NEAR(Number(bag, kTheta, 1), kPi / 2, 0.01);
    EXPECT_FALSE(Flag(bag, kResult, 0));
    EXPECT_FALSE(Flag(bag, kFound));  // one bearing finds no source
    // A sensor without a time takes its first, however early in the senders' clock.
    f.planeWave(2, 0.0, 5.0);
    EXPECT_TRUE(Flag(f.saved(), kResult, 2));
}

TEST_F(SeismicPelengTest, ARepeatWithinTheWindowIsTheSameEventALaterTimeStartsANewOne) {
    Finder f;
    f.planeWave(1, kPi / 2, 100);
    ASSERT_TRUE(Flag(f.saved(), kResult, 1));
    const double t1 = 100 - Sensor(1, 0).y / 250.0;
    // W = 5 d / v ≈ 22.65 s for station 2.
    for (double later : {3.0, 22.0}) {
        f.time(1, 0, t1 + later);
        EXPECT_TRUE(Flag(f.saved(), kResult, 1)) << later;
    }
    f.time(1, 0, t1 + 23.5);
    EXPECT_FALSE(Flag(f.saved(), kResult, 1));  // the other three are forgotten
    // The new event's other three times solve it afresh: a wave from the east.
    const double t0 = t1 + 23.5 + Sensor(1, 0).x / 250.0;
    for (int k = 1; k < 4; ++k) f.time(1, k, t0 - Sensor(1, k).x / 250.0);
    const auto bag = f.saved();
    ASSERT_TRUE(Flag(bag, kResult, 1));
    EXPECT_LT(Apart(Number(bag, kTheta, 1), 0.0), 0.05);
}

TEST_F(SeismicPelengTest, TwoBearingsMeetAtTheSourceAndParallelOnesNowhere) {
    Finder f;
    f.pointSource(0, 20000, 120000, 10);
    EXPECT_FALSE(Flag(f.saved(), kFound));
    f.pointSource(2, 20000, 120000, 10);
    auto bag = f.saved();
    ASSERT_TRUE(Flag(bag, kResult, 0));
    ASSERT_TRUE(Flag(bag, kResult, 2));
    ASSERT_TRUE(Flag(bag, kFound));
    const double x = Number(bag, kSourceX), y = Number(bag, kSourceY);
    for (int s : {0, 2}) {
        const double theta = Number(bag, kTheta, s), xc = Number(bag, kCentreX, s), yc = Number(bag, kCentreY, s);
        EXPECT_NEAR(std::atan2(120000 - yc, 20000 - xc), theta, 0.05) << s;
        // The source lies on the station's solved bearing.
        EXPECT_NEAR(-std::sin(theta) * (x - xc) + std::cos(theta) * (y - yc), 0.0, 1.0) << s;
    }
    EXPECT_LT(std::hypot(x - 20000, y - 120000), 12000.0);

    // The same wave from due north at both: the bearings are parallel and
    // the source is not found (no point at infinity).
    Finder g;
    g.planeWave(0, kPi / 2, 100);
    g.planeWave(2, kPi / 2, 100);
    bag = g.saved();
    EXPECT_TRUE(Flag(bag, kResult, 0));
    EXPECT_TRUE(Flag(bag, kResult, 2));
    EXPECT_FALSE(Flag(bag, kFound));
    EXPECT_TRUE(std::isfinite(Number(bag, kSourceX)));
}

TEST_F(SeismicPelengTest, TheRunSwitchForgetsTheBearingsButNotTheSource) {
    Finder f;
    f.pointSource(0, 20000, 120000, 10);
    f.pointSource(2, 20000, 120000, 10);
    const double x = Number(f.saved(), kSourceX);
    f.bench.run(false);
    const auto bag = f.saved();
    for (int s = 0; s < 3; ++s) {
        EXPECT_FALSE(Flag(bag, kResult, s));
        EXPECT_EQ(Number(bag, kTheta, s), 0.0);
    }
    EXPECT_TRUE(Flag(bag, kFound));
    EXPECT_EQ(Number(bag, kSourceX), x);
    // Times of another value type, and times that are no number, are no times.
    f.bench.run();
    for (int k = 0; k < 3; ++k) f.time(1, k, 100.0);
    f.bench.pushInt(8, 100);
    f.bench.pushFloat(8, std::nanf(""));
    EXPECT_FALSE(Flag(f.saved(), kResult, 1));
}

// ---- settings and the map ----------------------------------------------------------------

namespace {

// Opens the settings; answer runs in the dialog.
bool Settings(Finder& f, std::function<void(QDialog&)> answer) {
    bool shown = false;
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        shown = true;
        answer(d);
    });
    orv::win::SendMessage(f.bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    return shown;
}
void SetEdit(QDialog& d, int id, const QString& text) {
    if (auto* e = d.findChild<QLineEdit*>(QString::number(id))) e->setText(text);
    else ADD_FAILURE() << "no edit " << id;
}
// The area as the dialog's four edits take it: left, bottom, right, top.
void SetArea(Finder& f, double left, double bottom, double right, double top) {
    ASSERT_TRUE(Settings(f, [&](QDialog& d) {
        SetEdit(d, 229, QString::number(left));
        SetEdit(d, 230, QString::number(bottom));
        SetEdit(d, 231, QString::number(right));
        SetEdit(d, 232, QString::number(top));
        Press(d, QDialogButtonBox::Ok);
    }));
}
QPointF Pixel(double x, double y, double left, double bottom, double right, double top) {
    return {(x - left) / (right - left) * 256, 256 - (y - bottom) / (top - bottom) * 256};
}

}  // namespace

TEST_F(SeismicPelengTest, TheSettingsMoveSensorsAndTheAreaAndRefuseWhatIsNoNumber) {
    Finder f;
    ASSERT_TRUE(Settings(f, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Настройка координат");
        EXPECT_EQ(d.findChild<QLineEdit*>("209")->text(), "520");  // station 2, first sensor, X
        EXPECT_EQ(d.findChild<QLineEdit*>("234")->text(), "250");  // station 2's speed
        EXPECT_FALSE(d.findChild<QLineEdit*>("227")->isEnabled());
        d.findChild<QCheckBox*>("226")->setChecked(true);
        EXPECT_TRUE(d.findChild<QLineEdit*>("227")->isEnabled());
        SetEdit(d, 209, "600");
        SetEdit(d, 231, "abc");
        bool warned = false;
        orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
            warned = true;
            box.accept();
        });
        Press(d, QDialogButtonBox::Ok);
        EXPECT_TRUE(warned);
        EXPECT_TRUE(d.isVisible());
        SetEdit(d, 231, "1000");
        Press(d, QDialogButtonBox::Ok);
    }));
    const auto bag = f.saved();
    EXPECT_EQ(Number(bag, "координаты датчиков", 8), 600.0);  // station 2, sensor 1, X
    EXPECT_EQ(Number(bag, "координаты участка исследований", 2), 1000.0);
    EXPECT_TRUE(Flag(bag, "использовать или нет изображение"));
    // Cancel keeps what was.
    ASSERT_TRUE(Settings(f, [&](QDialog& d) {
        SetEdit(d, 209, "700");
        Press(d, QDialogButtonBox::Cancel);
    }));
    EXPECT_EQ(Number(f.saved(), "координаты датчиков", 8), 600.0);
}

TEST_F(SeismicPelengTest, TheMapShowsSensorsTheBearingAndTheSource) {
    Finder f(true);
    ASSERT_TRUE(f.bench.ok()) << f.bench.error();
    SetArea(f, -2000, -2000, 2000, 2000);
    f.planeWave(1, kPi / 2, 100);
    QImage image = orv::testing::Render(*f.bench.control());
    ASSERT_EQ(image.size(), QSize(256, 256));
    auto at = [](double x, double y) { return Pixel(x, y, -2000, -2000, 2000, 2000); };
    // Each sensor is a blue ring of radius 10; its right side is free of pair lines.
    for (int k = 0; k < 4; ++k) {
        const Place s = Sensor(1, k);
        EXPECT_TRUE(AnyNear(image, at(s.x, s.y) + QPointF(10, 0), 1, Bluish)) << k;
    }
    // The bearing: a red line from the centre to the north.
    EXPECT_TRUE(AnyNear(image, at(10, 1600), 1, Reddish));
    EXPECT_FALSE(AnyNear(image, at(1600, -5), 3, Reddish));
    EXPECT_TRUE(White(image.pixelColor(250, 5)));

    // Two stations in view with their source: the rings around it.
    SetArea(f, -60000, -10000, 60000, 130000);
    f.pointSource(0, 20000, 120000, 10);
    f.pointSource(2, 20000, 120000, 10);
    const auto bag = f.saved();
    ASSERT_TRUE(Flag(bag, kFound));
    image = orv::testing::Render(*f.bench.control());
    const QPointF source = Pixel(Number(bag, kSourceX), Number(bag, kSourceY), -60000, -10000, 60000, 130000);
    EXPECT_TRUE(AnyNear(image, source + QPointF(0, 38), 1, Reddish));  // the widest ring, below the source
    EXPECT_TRUE(AnyNear(image, source + QPointF(0, 8), 1, Reddish));
}

TEST_F(SeismicPelengTest, TheBackgroundIsThePictureChosen) {
    const auto dir = std::filesystem::temp_directory_path() / ("peleng-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QString file = QString::fromStdString((dir / "area.bmp").string());
    ASSERT_TRUE(green.save(file, "BMP"));
    Finder f(true);
    ASSERT_TRUE(Settings(f, [&](QDialog& d) {
        d.findChild<QCheckBox*>("226")->setChecked(true);
        d.findChild<QLineEdit*>("227")->setText(file);
        Press(d, QDialogButtonBox::Ok);
    }));
    const QImage image = orv::testing::Render(*f.bench.control());
    EXPECT_TRUE(orv::testing::PixelIs(image, {250, 5}, QColor(0, 200, 0)));
    std::filesystem::remove_all(dir);
}
