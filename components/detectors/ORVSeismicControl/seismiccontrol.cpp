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

constexpr orv::kit::PinSpec Pin(int id, std::string_view name, std::string_view comment) {
    return {.id = id, .name = name, .comment = comment, .x = 0.0f, .y = static_cast<float>(id) / 5.0f,
            .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT};
}
constexpr orv::kit::PinSpec kPins[] = {Pin(1, "t датчика 1", "Время сигнала от 1-го датчика"),
                                       Pin(2, "t датчика 2", "Время сигнала от 2-го датчика"),
                                       Pin(3, "t датчика 3", "Время сигнала от 3-го датчика"),
                                       Pin(4, "t датчика 4", "Время сигнала от 4-го датчика")};
constexpr orv::kit::Shape kShape{.displayName = "Обнаружение близких СВ",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 84,
                                 .version = 0x10000,
                                 .pins = kPins,
                                 .managerPin = false};

// The station with what the locator finds.
struct nearStationS : StationGeometry {
    std::array<double, corvane::dsp::kStationPairs> pairSpeed{};
    double sourceX = 0.0, sourceY = 0.0;
};

const char* const kSensorNames[4] = {"первый датчик", "второй датчик", "третий датчик", "четвёртый датчик"};

QString Format(const char* format, auto... values) {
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
        station_.ComputeGeometry();
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 84, 256, 256, true);
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        const float t = BitsFloat(value);
        if (valueType == VALUE_FLOAT && pinId >= 1 && pinId <= 4 && std::isfinite(t)) {
            auto& sensor = station_.sensors[std::size_t(pinId - 1)];
            sensor.time = t;
            sensor.hasTime = true;
            if (station_.Complete()) Locate();
        }
        Redraw();
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(wParam, lParam);
        station_.ClearTimes();
        station_.ComputeGeometry();
        Redraw();
        return r;
    }

    void ExchangeAll(CPropExchange* px) {
        for (auto& s : station_.sensors) {
            px->Exchange("координаты датчиков", s.x, s.x);
            px->Exchange("координаты датчиков", s.y, s.y);
        }
        px->Exchange("координаты участка исследований", area_.left, -4.0);
        px->Exchange("координаты участка исследований", area_.bottom, -4.0);
        px->Exchange("координаты участка исследований", area_.right, 17.0);
        px->Exchange("координаты участка исследований", area_.top, 17.0);
        px->Exchange("имя файла с изображением", pictureFile_, std::string());
        px->Exchange("использовать или нет изображение", usePicture_, false);
        px->Exchange("координата X центра сейсмических волн", station_.sourceX, 0.0);
        px->Exchange("координата Y сейсмических волн", station_.sourceY, 0.0);
        px->Exchange("координата X центра станции", station_.xc, 0.0);
        px->Exchange("координата Y центра станции", station_.yc, 0.0);
        px->Exchange("скорость распространения волны", station_.speed, 250.0);
        px->Exchange("флаг результата работы станции", station_.result, false);
        px->Exchange("флаг расчёта скорости волны между парами датчиков", showSpeeds_, false);
        if (px->IsLoading()) {
            const double xc = station_.xc, yc = station_.yc;
            station_.ComputeGeometry();
            station_.xc = xc;
            station_.yc = yc;
            picture_.Load(pictureFile_);
            Redraw();
        }
    }

protected:
    void OnDraw(QPainter& painter) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const QSize size = PictureSize();
        painter.setRenderHint(QPainter::Antialiasing);
        locate::DrawBackground(painter, size, picture_.Image(), usePicture_);
        if (area_.Usable()) {
            auto px = [&](double x, double y) { return locate::ToPixel(area_, size, x, y); };
            painter.setFont(orv::paint::MakeFont("Arial", 8));
            for (int k = 0; k < 4; ++k) {
                const auto& s = station_.sensors[std::size_t(k)];
                const QPointF at = px(s.x, s.y);
                locate::DrawSensor(painter, at, QColor(0, 160, 0, 100));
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
                for (double diameter : {40.0, 20.0, 10.0, 2.0}) painter.drawEllipse(at, diameter / 2, diameter / 2);
            }
        }
        if (showSpeeds_) {
            painter.setFont(orv::paint::MakeFont("Arial", 8));
            painter.setPen(Qt::black);
            for (int p = 0; p < corvane::dsp::kStationPairs; ++p) {
                const auto [i, j] = corvane::dsp::kSensorPairs[std::size_t(p)];
                DrawTextAt(painter, QPointF(5, 5 + 15 * p),
                           Format("%d-%d: %.2f", i + 1, j + 1, station_.pairSpeed[std::size_t(p)]));
            }
        }
    }

private:
    // A line of text whose top left corner is at the point.
    static void DrawTextAt(QPainter& painter, QPointF topLeft, const QString& text) {
        painter.drawText(QRectF(topLeft, QSizeF(400, 40)), Qt::AlignLeft | Qt::AlignTop, text);
    }

    void Locate() {
        station_.PairTimeDifferences();
        station_.BuildPairConics();
        const auto source = corvane::dsp::LocateSource(station_);
        station_.sourceX = source.x;
        station_.sourceY = source.y;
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
        std::array<QLineEdit*, 8> sensors{};
        for (int k = 0; k < 4; ++k) {
            grid->addWidget(new QLabel(QString::fromUtf8(kSensorNames[k]), box), k, 0);
            sensors[std::size_t(2 * k)] = locate::NumberEdit(box, 201 + 2 * k, station_.sensors[std::size_t(k)].x);
            sensors[std::size_t(2 * k + 1)] = locate::NumberEdit(box, 202 + 2 * k, station_.sensors[std::size_t(k)].y);
            grid->addWidget(sensors[std::size_t(2 * k)], k, 1);
            grid->addWidget(sensors[std::size_t(2 * k + 1)], k, 2);
        }
        grid->addWidget(new QLabel(QStringLiteral("средняя скорость волны"), box), 4, 0);
        QLineEdit* speed = locate::NumberEdit(box, 209, station_.speed);
        grid->addWidget(speed, 4, 1);
        layout->addWidget(box);
        auto* areaBox = new QGroupBox(QStringLiteral("Координаты участка"), &dialog);
        auto* areaGrid = new QGridLayout(areaBox);
        QLineEdit* area[4] = {locate::NumberEdit(areaBox, 210, area_.left), locate::NumberEdit(areaBox, 211, area_.bottom),
                              locate::NumberEdit(areaBox, 212, area_.right), locate::NumberEdit(areaBox, 213, area_.top)};
        areaGrid->addWidget(new QLabel(QStringLiteral("Координата X"), areaBox), 0, 1);
        areaGrid->addWidget(new QLabel(QStringLiteral("Координата Y"), areaBox), 0, 2);
        areaGrid->addWidget(new QLabel(QStringLiteral("Левый нижний угол"), areaBox), 1, 0);
        areaGrid->addWidget(area[0], 1, 1);
        areaGrid->addWidget(area[1], 1, 2);
        areaGrid->addWidget(new QLabel(QStringLiteral("Правый верхний угол"), areaBox), 2, 0);
        areaGrid->addWidget(area[2], 2, 1);
        areaGrid->addWidget(area[3], 2, 2);
        const auto picture = locate::MakePictureChoice(areaBox, 214, 215, 216, usePicture_, pictureFile_);
        areaGrid->addWidget(picture.use, 3, 0, 1, 3);
        areaGrid->addWidget(picture.file, 4, 0, 1, 2);
        areaGrid->addWidget(picture.browse, 4, 2);
        layout->addWidget(areaBox);
        auto* speeds = new QCheckBox(QStringLiteral("Выводить результаты вычисления скорости волны"), &dialog);
        speeds->setObjectName(QStringLiteral("217"));
        speeds->setChecked(showSpeeds_);
        layout->addWidget(speeds);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            for (QLineEdit* e : sensors)
                if (!locate::AllNumbers(&dialog, {e})) return;
            if (!locate::AllNumbers(&dialog, {speed, area[0], area[1], area[2], area[3]})) return;
            dialog.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        if (dialog.exec() != QDialog::Accepted) return 1;
        for (int k = 0; k < 4; ++k) {
            station_.sensors[std::size_t(k)].x = *locate::EditNumber(sensors[std::size_t(2 * k)]);
            station_.sensors[std::size_t(k)].y = *locate::EditNumber(sensors[std::size_t(2 * k + 1)]);
        }
        station_.speed = *locate::EditNumber(speed);
        area_ = {*locate::EditNumber(area[0]), *locate::EditNumber(area[2]), *locate::EditNumber(area[1]),
                 *locate::EditNumber(area[3])};
        usePicture_ = picture.use->isChecked();
        pictureFile_ = picture.file->text().toStdString();
        showSpeeds_ = speeds->isChecked();
        picture_.Load(pictureFile_);
        SetModifiedFlag();
        Redraw();
        return 1;
    }

    nearStationS station_;
    locate::Area area_{-4, 17, -4, 17};
    std::string pictureFile_;
    bool usePicture_ = false;
    bool showSpeeds_ = false;
    locate::BackgroundPicture picture_;
};

ORV_BEGIN_MESSAGE_MAP(CORVSeismicControlCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVSeismicControlCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVSeismicControlCtrl, COrvVisualOle)
ORV_EXCHANGE(ExchangeAll)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVSeismicControlCtrl)
