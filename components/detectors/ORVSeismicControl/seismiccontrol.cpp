// The near-event locator: one station of four sensors takes the arrival
// times of a wave; once all four hold one, every new time locates the source
// where the six pair hyperbolae meet and gives each pair's apparent speed.
// The map shows the station, the times, the source and, when asked, the
// pair speeds.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <cstdio>

#include "components/detectors/common/locatorview.h"
#include "components/detectors/common/station.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"

using namespace orv::proto;
using corvane::dsp::StationGeometry;

namespace {

// Collects one arrival time per sensor in station_ and derives everything shown from that shared
// state. OnTime() stores a time and, when the station is complete, runs Locate(), which leaves the
// source, the pair speeds and the result flag for OnDraw() to paint. Loaded settings and the
// settings dialog change sensors, speed, map area and picture, but neither calls Locate(), so a
// new source needs a new arrival. A change of run mode clears the times and computes the geometry
// again.
constexpr orv::kit::Pin TimePin(int id, std::string_view name, std::string_view comment) {
    return {.id = id, .name = name, .comment = comment, .y = static_cast<float>(id) / 5.0f};
}
constexpr orv::kit::In<float> kTime1{TimePin(1, "t датчика 1", "Время сигнала от 1-го датчика")};
constexpr orv::kit::In<float> kTime2{TimePin(2, "t датчика 2", "Время сигнала от 2-го датчика")};
constexpr orv::kit::In<float> kTime3{TimePin(3, "t датчика 3", "Время сигнала от 3-го датчика")};
constexpr orv::kit::In<float> kTime4{TimePin(4, "t датчика 4", "Время сигнала от 4-го датчика")};
constexpr const orv::kit::PinHandle* kPins[] = {&kTime1, &kTime2, &kTime3, &kTime4};
constexpr orv::kit::Shape kShape{.displayName = "Обнаружение близких СВ",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 84,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};

// The station with what the locator finds.
struct nearStationS : StationGeometry {
    // StationGeometry knows nothing of these fields, so ClearTimes() leaves the speeds of the last
    // Locate() in place; before the first one they read 0.00.
    std::array<double, corvane::dsp::kStationPairs> pairSpeed{};
    double sourceX = 0.0, sourceY = 0.0;
};

// Both axes run from -4 to 17, which takes in the default sensors at x 1.2 to 9.2 and y 3.2 to
// 10.7.
constexpr locate::Area kDefaultArea{-4, 17, -4, 17};

QString Format(const char* format, auto... values) {
    // Longer text is cut at 127 bytes. The arguments must match the format exactly, int for %d and
    // double for %f, as nothing converts them here.
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return QString::fromUtf8(text);
}

}  // namespace

class CORVSeismicControlCtrl : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVSeismicControlCtrl() : COrvVisualOle(kShape) {
        const double places[4][2] = {{1.4, 3.2}, {1.2, 10.7}, {9.2, 10.7}, {9.1, 3.3}};
        for (int k = 0; k < 4; ++k) {
            station_.sensors[std::size_t(k)].x = places[k][0];
            station_.sensors[std::size_t(k)].y = places[k][1];
        }
        station_.speed = 250.0;
        // Comes after the coordinates are set, since the geometry is derived from them; whoever
        // moves a sensor has to keep this order.
        station_.ComputeGeometry();
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 84, 256, 256, true);
        return 0;
    }

    // A time arrives on the sensor's pin as a float (anything else is no time).
    template <std::size_t Sensor>
    void OnTime(float t, const orv::kit::Arrival& a) {
        // Pins 1 to 4 feed the sensor indexes 0 to 3. NaN and infinity are dropped along with
        // values of another type, and the sensor then keeps the time it had.
        if (a.valueType == VALUE_FLOAT && std::isfinite(t)) {
            auto& sensor = station_.sensors[Sensor];
            sensor.time = t;
            sensor.hasTime = true;
            // Times are not cleared after a result, so the fifth arrival is combined with the
            // three times still held by the other sensors. A new wave thus moves the source up to
            // four times, once for each of its arrivals.
            if (station_.Complete()) Locate();
        }
        Redraw();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Done at every change of mode, not just at a start.
        station_.ClearTimes();
        station_.ComputeGeometry();
        Redraw();
        return r;
    }

    void ExchangeAll(CPropExchange* px) {
        locate::ExchangeSensors(px, station_);
        locate::ExchangeMap(px, area_, kDefaultArea, pictureFile_, usePicture_, station_.sourceX, station_.sourceY);
        locate::ExchangeStation(px, station_);
        px->Exchange("флаг расчёта скорости волны между парами датчиков", showSpeeds_, false);
    }
    // After a load: the station's geometry follows the sensors (the centre
    // stays as saved) and the map's picture is read.
    void OnSettingsApplied() override {
        locate::FollowLoadedSensors(station_);
        picture_.Load(pictureFile_);
        Redraw();
    }

protected:
    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const QSize size = PictureSize();
        painter.setRenderHint(QPainter::Antialiasing);
        locate::DrawBackground(painter, size, picture_.Image(), usePicture_);
        // Sensors, pair lines and source need the area to become pixels; the speed list further
        // down has fixed pixel positions and is drawn without a usable area too.
        if (area_.Usable()) {
            auto px = [&](double x, double y) { return locate::ToPixel(area_, size, x, y); };
            painter.setFont(orv::paint::MakeFont("Arial", 8));
            for (int k = 0; k < 4; ++k) {
                const auto& s = station_.sensors[std::size_t(k)];
                const QPointF at = px(s.x, s.y);
                locate::DrawSensor(painter, at, QColor(0, 160, 0, 100));
                // Text cannot be placed at a position that is not finite, so this sensor goes
                // without its labels while the loop continues with the next.
                if (!std::isfinite(at.x()) || !std::isfinite(at.y())) continue;
                painter.setPen(QColor(0, 128, 0));
                DrawTextAt(painter, at + QPointF(5, -16), Format("%.3f (сек)", static_cast<double>(s.time)));
                painter.setPen(Qt::black);
                DrawTextAt(painter, at + QPointF(5, 2), Format("№ %d", k + 1));
            }
            for (const auto& [i, j] : corvane::dsp::kSensorPairs)
                locate::DrawPairLine(painter, px(station_.sensors[std::size_t(i)].x, station_.sensors[std::size_t(i)].y),
                                     px(station_.sensors[std::size_t(j)].x, station_.sensors[std::size_t(j)].y),
                                     QColor(0, 0, 160, 150), 2);
            if (station_.result) {
                const QPointF at = px(station_.sourceX, station_.sourceY);
                painter.setPen(QPen(QColor(255, 0, 0, 100), 2));
                painter.setBrush(Qt::NoBrush);
                // Rings around the source. drawEllipse() takes radii, hence the halves: the
                // largest ring, 40 pixels wide, gets 20.
                for (double diameter : {40.0, 20.0, 10.0, 2.0}) painter.drawEllipse(at, diameter / 2, diameter / 2);
            }
        }
        if (showSpeeds_) {
            painter.setFont(orv::paint::MakeFont("Arial", 8));
            painter.setPen(Qt::black);
            for (int p = 0; p < corvane::dsp::kStationPairs; ++p) {
                const auto [i, j] = corvane::dsp::kSensorPairs[std::size_t(p)];
                // One row for each pair, 15 pixels apart: the first at y = 5, the sixth at y = 80.
                // Sensor indexes count from 0, the labels from 1.
                DrawTextAt(painter, QPointF(5, 5 + 15 * p),
                           Format("%d-%d: %.2f", i + 1, j + 1, station_.pairSpeed[std::size_t(p)]));
            }
        }
    }

private:
    // A line of text whose top left corner is at the point.
    static void DrawTextAt(QPainter& painter, QPointF topLeft, const QString& text) {
        // With a point, drawText() would put the baseline there; the rectangle with top alignment
        // makes the point the upper left corner. Its 400 by 40 pixels are the room for the text.
        painter.drawText(QRectF(topLeft, QSizeF(400, 40)), Qt::AlignLeft | Qt::AlignTop, text);
    }

    void Locate() {
        // Expects a time from all four sensors, which OnTime() checks. The order matters: the
        // differences and then the conics are left in station_, and LocateSource() works from
        // them.
        station_.PairTimeDifferences();
        station_.BuildPairConics();
        const auto source = corvane::dsp::LocateSource(station_);
        station_.sourceX = source.x;
        station_.sourceY = source.y;
        // Lets OnDraw() show the source, so it is set only after both coordinates are stored.
        station_.result = true;
        station_.pairSpeed = corvane::dsp::PairApparentSpeeds(station_);
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        QDialog dialog(widget());
        dialog.setWindowTitle(QStringLiteral("Настройка координат"));
        dialog.setObjectName(QStringLiteral("SeismicControlSettings"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* box = new QGroupBox(QStringLiteral("Координаты датчиков сйсмостанции"), &dialog);
        auto* grid = new QGridLayout(box);
        const locate::SensorEdits sensors = locate::AddSensorEdits(box, grid, 201, station_);
        grid->addWidget(new QLabel(QStringLiteral("средняя скорость волны"), box), 4, 0);
        QLineEdit* speed = locate::NumberEdit(box, 209, station_.speed);
        grid->addWidget(speed, 4, 1);
        layout->addWidget(box);
        const locate::MapEdits map = locate::MakeMapEdits(&dialog, 210, 214, area_, usePicture_, pictureFile_, true);
        layout->addWidget(map.box);
        auto* speeds = new QCheckBox(QStringLiteral("Выводить результаты вычисления скорости волны"), &dialog);
        speeds->setObjectName(QStringLiteral("217"));
        speeds->setChecked(showSpeeds_);
        layout->addWidget(speeds);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            // All fields must hold numbers before the dialog closes; otherwise it stays open with
            // the entries kept. EditNumber() is dereferenced further down without a test and
            // relies on this check. The lambda refers to local variables, which is possible
            // because exec() returns before they go out of scope.
            if (!locate::AllNumbers(&dialog, sensors) || !locate::AllNumbers(&dialog, {speed}) ||
                !locate::AllNumbers(&dialog, map.corners))
                return;
            dialog.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // Up to here only the dialog's own fields have changed, so Cancel leaves the station and
        // the map as they were.
        if (dialog.exec() != QDialog::Accepted) return 1;
        locate::TakeSensorEdits(sensors, station_);
        station_.speed = *locate::EditNumber(speed);
        area_ = map.EditedArea();
        usePicture_ = map.picture.use->isChecked();
        pictureFile_ = map.picture.file->text().toStdString();
        showSpeeds_ = speeds->isChecked();
        // Must follow the assignment of pictureFile_, or the previous picture would be loaded
        // again.
        picture_.Load(pictureFile_);
        SetModifiedFlag();
        Redraw();
        return 1;
    }

    // The sensors, their times and the last result in one place; OnTime() and the settings write
    // it and OnDraw() only reads it.
    nearStationS station_;
    locate::Area area_ = kDefaultArea;
    std::string pictureFile_;
    bool usePicture_ = false;
    bool showSpeeds_ = false;
    // Loaded when settings are applied or edited, so painting uses the image in memory and does
    // not call Load() each time.
    locate::BackgroundPicture picture_;
};

ORV_BEGIN_MESSAGE_MAP(CORVSeismicControlCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVSeismicControlCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVSeismicControlCtrl, COrvVisualOle)
ORV_ON(kTime1, OnTime<0>)
ORV_ON(kTime2, OnTime<1>)
ORV_ON(kTime3, OnTime<2>)
ORV_ON(kTime4, OnTime<3>)
ORV_EXCHANGE(ExchangeAll)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVSeismicControlCtrl)
