// The far-event direction finder: three stations of four sensors each take
// the arrival times of a wave; a station whose four sensors all hold a recent
// time finds the bearing from its centre to the source, and two or three
// bearings meet where the source is. The map shows the area, the sensors,
// the bearings and the source.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <vector>

#include "components/detectors/common/locatorview.h"
#include "components/detectors/common/station.h"
#include "framework/glue/module.h"
#include "framework/visual.h"

using namespace orv::proto;
using corvane::dsp::StationGeometry;

namespace {

// Turns wave arrival times at twelve sensors into a bearing for each of three stations and then
// into one source point, which is drawn on a map and not sent to other components. A time goes
// through OnTime to TakeTime, which decides whether it starts a new event, and then SolveStations
// solves each station that holds four times and crosses the bearings. TakeTime has to come first,
// because it clears the results that SolveStations fills again. Drawing, saving and the settings
// dialog all work on the same stations and source fields.
constexpr int kStations = 3;

// The arrival times: four sensors of the first station, then of the second and the third.
constexpr orv::kit::Pin TimePin(int id) {
    // Twelve pins divide the side into thirteen equal gaps: pin 1 sits at 1/13, about 0.08, and
    // pin 12 at 12/13, about 0.92, so none lies on a corner.
    return {.id = id, .name = "Время сигнала", .comment = "Время сигнала", .y = static_cast<float>(id) / 13.0f};
}
// The number in a pin's name is one more than the sensor index its handler is given. kTime5 calls
// OnTime<4>, which is station 4 / 4 = 1 and sensor 4 % 4 = 0, the first sensor of the second
// station.
constexpr orv::kit::In<float> kTime1{TimePin(1)}, kTime2{TimePin(2)}, kTime3{TimePin(3)}, kTime4{TimePin(4)},
    kTime5{TimePin(5)}, kTime6{TimePin(6)}, kTime7{TimePin(7)}, kTime8{TimePin(8)}, kTime9{TimePin(9)},
    kTime10{TimePin(10)}, kTime11{TimePin(11)}, kTime12{TimePin(12)};
constexpr const orv::kit::PinHandle* kPins[] = {&kTime1, &kTime2, &kTime3, &kTime4,  &kTime5,  &kTime6,
                                                &kTime7, &kTime8, &kTime9, &kTime10, &kTime11, &kTime12};
constexpr orv::kit::Shape kShape{.displayName = "Обнаружение дальних СВ (3 СС по 4 датчика)",
                                 .sides = {.left = true, .right = true},
                                 .width = 115,
                                 .height = 210,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};

// A station with its bearing.
struct seismicStationS : StationGeometry {
    double theta = 0.0;  // radians in [0, 2π)
};

const char* const kStationNames[kStations] = {"Первая сейсмостанция", "Вторая сейсмостанция", "Третья сейсмостанция"};
// The area is 400000 wide and high, which leaves the default stations, at most 50520 from the
// middle in x, well inside it.
constexpr locate::Area kDefaultArea{-200000, 200000, -200000, 200000};

}  // namespace

class CORVSeismicPelengCtrl : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVSeismicPelengCtrl() : COrvVisualOle(kShape) {
        for (int s = 0; s < kStations; ++s) {
            // The stations stand in a row along x: s = 0, 1 and 2 give c = -50000, 0 and 50000.
            const double c = (s - 1) * 50000.0;
            const double places[4][2] = {{c + 520, -480}, {c + 500, 500}, {c - 480, 480}, {c - 500, -520}};
            auto& st = stations_[std::size_t(s)];
            for (int k = 0; k < 4; ++k) {
                st.sensors[std::size_t(k)].x = places[k][0];
                st.sensors[std::size_t(k)].y = places[k][1];
            }
            st.speed = 250.0;
            // The geometry is derived from the sensor positions, so it comes after all four are
            // placed.
            st.ComputeGeometry();
        }
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 210, 256, 256, true);
        return 0;
    }

    // ---- arrival times ------------------------------------------------------------------------
    // A time arrives on the sensor's pin as a float (anything else is no time).
    template <int Sensor>
    void OnTime(float t, const orv::kit::Arrival& a) {
        // A value of another type leaves the stored times alone, but the solving and drawing below
        // still run on the times already held.
        if (a.valueType == VALUE_FLOAT) TakeTime(Sensor, t);
        SolveStations();
        Redraw();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // The new mode is not looked at, so times and bearings are dropped both when a run starts
        // and when it ends.
        for (auto& st : stations_) {
            st.ClearTimes();
            st.theta = 0.0;
            st.ComputeGeometry();
        }
        Redraw();
        return r;
    }

    // ---- persistence ----------------------------------------------------------------------------
    void ExchangeAll(CPropExchange* px) {
        for (auto& st : stations_) {
            // The property text is the same for all three stations, so only the order of the calls
            // tells their bearings apart. Changing that order would change what a saved project
            // means.
            px->Exchange("направление на предполагаемый центр сейсмических волн", st.theta, 0.0);
            locate::ExchangeStation(px, st);
            locate::ExchangeSensors(px, st);
        }
        locate::ExchangeMap(px, area_, kDefaultArea, pictureFile_, usePicture_, sourceX_, sourceY_);
        // The flag is stored along with the source point, so OnDraw can show the source of a
        // loaded project before new times arrive.
        px->Exchange("флаг нахождения центра сейсмических волн", sourceFound_, false);
    }
    // After a load: each station's geometry follows its sensors (the centre
    // each bearing was drawn from stays as saved) and the map's picture is read.
    void OnSettingsApplied() override {
        for (auto& st : stations_) locate::FollowLoadedSensors(st);
        // The project keeps the picture's file name and not its pixels, so the file is read again
        // here.
        picture_.Load(pictureFile_);
        Redraw();
    }

protected:
    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const QSize size = PictureSize();
        painter.setRenderHint(QPainter::Antialiasing);
        locate::DrawBackground(painter, size, picture_.Image(), usePicture_);
        // The background needs no map coordinates and is drawn in any case; everything below goes
        // through ToPixel and needs a usable area.
        if (!area_.Usable()) return;
        auto px = [&](double x, double y) { return locate::ToPixel(area_, size, x, y); };
        for (const auto& st : stations_)
            for (const auto& s : st.sensors) locate::DrawSensor(painter, px(s.x, s.y), QColor(0, 0, 160, 100));
        for (const auto& st : stations_)
            for (const auto& [i, j] : corvane::dsp::kSensorPairs)
                locate::DrawPairLine(painter, px(st.sensors[std::size_t(i)].x, st.sensors[std::size_t(i)].y),
                                     px(st.sensors[std::size_t(j)].x, st.sensors[std::size_t(j)].y),
                                     QColor(0, 160, 0, 150), 2);
        const QColor bearing(255, 0, 0, 150);
        for (const auto& st : stations_) {
            if (!st.result) continue;
            // The vector is as long as the area so that the line runs off the map. In the default
            // area it is 400000 long, while the farthest corner from the first station's default
            // centre, near (-50000, 0), is only about 320000 away.
            const double vx = std::cos(st.theta) * (area_.right - area_.left);
            const double vy = std::sin(st.theta) * (area_.top - area_.bottom);
            const QPointF centre = px(st.xc, st.yc);
            locate::DrawArrow(painter, centre, px(st.xc + vx, st.yc + vy), bearing, 8, true, false);
            locate::DrawArrow(painter, centre, px(st.xc - vx, st.yc - vy), bearing, 8, false, true);
        }
        if (sourceFound_) {
            const QPointF at = px(sourceX_, sourceY_);
            // With these widths the strokes cover radii of 0 to 3, 4 to 12, 14 to 26 and 28 to 48
            // pixels. The rings therefore fade outwards without overlapping, which would darken
            // the translucent red.
            const struct {
                double diameter;
                int alpha;
                double width;
            } rings[] = {{2, 255, 4}, {16, 185, 8}, {40, 115, 12}, {76, 65, 20}};
            painter.setBrush(Qt::NoBrush);
            for (const auto& r : rings) {
                painter.setPen(QPen(QColor(255, 0, 0, r.alpha), r.width));
                painter.drawEllipse(at, r.diameter / 2, r.diameter / 2);
            }
        }
    }

private:
    // Steps 1 and 2 for a time on pin p: the time is taken unless it repeats
    // the sensor's event, and the station's times older than a window before
    // it are forgotten with the station's result and the source.
    // sensorIndex: 0 to 11, four of each station in turn.
    void TakeTime(int sensorIndex, float t) {
        // A stored NaN could not be replaced later, because both comparisons of delta below would
        // be false for it.
        if (!std::isfinite(t)) return;
        auto& st = stations_[std::size_t(sensorIndex / 4)];
        auto& sensor = st.sensors[std::size_t(sensorIndex % 4)];
        // A delta from 0 up to the window counts as the same event and keeps the first time; a
        // smaller or larger one starts a new event. If the window were 2 and the sensor held 10,
        // then 11 would be ignored, while 13 and 9 would both be taken.
        const double delta = static_cast<double>(t) - static_cast<double>(sensor.time);
        // A sensor without a time takes the first one it gets.
        if (!sensor.hasTime || delta < 0 || delta > st.window) {
            sensor.time = t;
            sensor.hasTime = true;
        }
        for (auto& other : st.sensors)
            if (other.hasTime && static_cast<double>(sensor.time) - static_cast<double>(other.time) > st.window) {
                // Suppose the window is 2 and the station holds 10.0, 10.3, 10.5 and 10.6. A 20.0
                // on the first sensor makes the others 9.7, 9.5 and 9.4 too old, so all three are
                // emptied and the station waits for them again.
                other.hasTime = false;
                other.time = 0.0f;
                // Without this the station would keep its old bearing, since SolveStations skips a
                // station that has a result. The source goes too, as it may rest on that bearing;
                // the SolveStations call that follows can find it again from the two other
                // stations.
                st.result = false;
                sourceFound_ = false;
            }
    }

    void SolveStations() {
        for (auto& st : stations_)
            if (st.Complete() && !st.result) {
                // These steps hand their work on through st, so their order is fixed. A time
                // difference times the wave speed is a range difference: 0.4 s at 250 m/s is 100
                // m, and the points with that range difference to two sensors lie on a hyperbola.
                st.PairTimeDifferences();
                st.BuildPairConics();
                st.theta = corvane::dsp::SolveBearing(st);
                // Marks the station as solved, so repeated times of the same event do not solve it
                // again.
                st.result = true;
            }
        std::vector<corvane::dsp::Bearing> bearings;
        for (const auto& st : stations_)
            if (st.result) bearings.push_back({st.theta, st.xc, st.yc});
        // One bearing gives a direction but no distance. The flag and the source point stay as
        // they are.
        if (bearings.size() < 2) return;
        // Parallel bearings meet nowhere: the source is then not found.
        const auto source = corvane::dsp::IntersectBearings(bearings);
        // When there is no crossing, the old coordinates remain in the fields, but OnDraw ignores
        // them while the flag is false.
        sourceFound_ = source.has_value();
        if (source) {
            sourceX_ = source->x;
            sourceY_ = source->y;
        }
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        QDialog dialog(widget());
        dialog.setWindowTitle(QStringLiteral("Настройка координат"));
        dialog.setObjectName(QStringLiteral("SeismicPelengSettings"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* stationsRow = new QHBoxLayout;
        std::array<locate::SensorEdits, kStations> sensors{};
        // The edits belong to their group boxes and die with the dialog, so their values have to
        // be read before this method returns.
        std::array<QLineEdit*, kStations> speeds{};
        for (int s = 0; s < kStations; ++s) {
            auto* box = new QGroupBox(QString::fromUtf8(kStationNames[s]), &dialog);
            auto* grid = new QGridLayout(box);
            const auto& st = stations_[std::size_t(s)];
            // A step of 8 gives each station one id for every x and y of its four sensors: they
            // begin at 201, 209 and 217.
            sensors[std::size_t(s)] = locate::AddSensorEdits(box, grid, 201 + s * 8, st);
            grid->addWidget(new QLabel(QStringLiteral("Скорость волны (м/с)"), box), 4, 0);
            speeds[std::size_t(s)] = locate::NumberEdit(box, 233 + s, st.speed);
            grid->addWidget(speeds[std::size_t(s)], 4, 1);
            stationsRow->addWidget(box);
        }
        layout->addLayout(stationsRow);
        const locate::MapEdits map = locate::MakeMapEdits(&dialog, 229, 226, area_, usePicture_, pictureFile_, false);
        layout->addWidget(map.box);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        // OK closes the dialog only when every number field can be read. The code after exec
        // relies on this, as it dereferences the result of EditNumber without a test. The captured
        // locals outlive the handler's use because exec blocks until the dialog closes.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            for (const locate::SensorEdits& edits : sensors)
                if (!locate::AllNumbers(&dialog, edits)) return;
            if (!locate::AllNumbers(&dialog, speeds) || !locate::AllNumbers(&dialog, map.corners)) return;
            dialog.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // Up to this point only the edits have changed, so a cancel leaves the component as it
        // was.
        if (dialog.exec() != QDialog::Accepted) return 1;
        for (int s = 0; s < kStations; ++s) {
            auto& st = stations_[std::size_t(s)];
            locate::TakeSensorEdits(sensors[std::size_t(s)], st);
            st.speed = *locate::EditNumber(speeds[std::size_t(s)]);
        }
        area_ = map.EditedArea();
        usePicture_ = map.picture.use->isChecked();
        pictureFile_ = map.picture.file->text().toStdString();
        picture_.Load(pictureFile_);
        SetModifiedFlag();
        Redraw();
        return 1;
    }

    std::array<seismicStationS, kStations> stations_{};
    locate::Area area_ = kDefaultArea;
    std::string pictureFile_;
    bool usePicture_ = false;
    // Meaningful only while sourceFound_ is true.
    double sourceX_ = 0.0, sourceY_ = 0.0;
    bool sourceFound_ = false;
    // Follows pictureFile_ and has to be loaded again wherever that name changes, as after a load
    // and after the dialog.
    locate::BackgroundPicture picture_;
};

ORV_BEGIN_MESSAGE_MAP(CORVSeismicPelengCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVSeismicPelengCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVSeismicPelengCtrl, COrvVisualOle)
ORV_ON(kTime1, OnTime<0>)
ORV_ON(kTime2, OnTime<1>)
ORV_ON(kTime3, OnTime<2>)
ORV_ON(kTime4, OnTime<3>)
ORV_ON(kTime5, OnTime<4>)
ORV_ON(kTime6, OnTime<5>)
ORV_ON(kTime7, OnTime<6>)
ORV_ON(kTime8, OnTime<7>)
ORV_ON(kTime9, OnTime<8>)
ORV_ON(kTime10, OnTime<9>)
ORV_ON(kTime11, OnTime<10>)
ORV_ON(kTime12, OnTime<11>)
ORV_EXCHANGE(ExchangeAll)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVSeismicPelengCtrl)
