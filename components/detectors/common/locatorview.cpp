/*
 * Draws a seismic map with QPainter and keeps its settings, both in a project through
 * CPropExchange and in Qt dialogs. World coordinates pass through ToPixel before they reach the
 * drawing functions, which take pixels and leave their pen and brush set on the painter. The
 * dialog builders fill edits from an Area or a station. AllNumbers has to accept those edits
 * before TakeSensorEdits or EditedArea reads them back, because both dereference the parsed
 * numbers unchecked.
 */
#include "components/detectors/common/locatorview.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPushButton>

#include <cmath>

#include "framework/orvpath.h"
#include "platform/ole/propexchange.h"
#include "platform/fileio/readfile.h"

namespace locate {

namespace {
// This is 67,108,864 bytes, small enough for the cast of the byte count to int in
// BackgroundPicture::Load.
constexpr std::uint64_t kMostPictureBytes = 64ull << 20;
}  // namespace

// A NaN or infinite edge makes a difference non-finite and is refused here. Negative spans pass,
// so an area with right below left counts as usable and is drawn mirrored.
bool Area::Usable() const {
    const double w = right - left, h = top - bottom;
    return std::isfinite(w) && std::isfinite(h) && w != 0.0 && h != 0.0;
}

// Divides by both spans, so the area must be Usable. With an area from 0 to 100 both ways and a
// 200 × 200 picture, the point (25, 25) lands on pixel (50, 150).
QPointF ToPixel(const Area& area, QSize size, double x, double y) {
    return {(x - area.left) / (area.right - area.left) * size.width(),
            size.height() - (y - area.bottom) / (area.top - area.bottom) * size.height()};
}

void BackgroundPicture::Load(const std::string& fileName) {
    // Cleared first, so an empty name or a failed read leaves a null image rather than the
    // previous picture, and DrawBackground then fills with white.
    image_ = QImage();
    if (fileName.empty()) return;
    std::string bytes;
    if (orv::fileio::ReadWholeFile(MakeAbsolutePath(fileName), kMostPictureBytes, bytes) != orv::fileio::ReadStatus::Ok)
        return;
    image_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
}

void DrawBackground(QPainter& painter, QSize size, const QImage& picture, bool usePicture) {
    const QRect all(QPoint(0, 0), size);
    if (usePicture && !picture.isNull())
        painter.drawImage(all, picture);
    else
        painter.fillRect(all, Qt::white);
}

void DrawSensor(QPainter& painter, QPointF at, const QColor& pen) {
    painter.setPen(QPen(pen, 3));
    // The painter may still carry a brush from earlier drawing, which would fill the circle and
    // hide the map under it.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 10.0, 10.0);
}

namespace {
// A filled arrow head at `tip`, pointing away from `from`, scaled to the line.
void ArrowHead(QPainter& painter, QPointF from, QPointF tip, const QColor& colour, double width) {
    const QPointF d = tip - from;
    const double length = std::hypot(d.x(), d.y());
    // Written as a negated comparison so that NaN is refused along with zero; coinciding points
    // give no direction to normalise.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    const QPointF u = d / length, n(-u.y(), u.x());
    // The head is twice the line width long and as much wide. With width 3, from (0, 0) to a tip
    // at (10, 0), its back corners are (4, 3) and (4, -3).
    const double back = 2.0 * width, side = 1.0 * width;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - u * back + n * side);
    head.lineTo(tip - u * back - n * side);
    head.closeSubpath();
    painter.fillPath(head, colour);
}
bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
}  // namespace

void DrawArrow(QPainter& painter, QPointF a, QPointF b, const QColor& colour, double width, bool arrowHead,
               bool dashed) {
    if (!Finite(a) || !Finite(b)) return;
    QPen pen(colour, width);
    pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine);
    // A flat cap ends the line exactly at its end points, where a square or round one would run
    // past the arrow tip.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(a, b);
    if (arrowHead) ArrowHead(painter, a, b, colour, width);
}

void DrawPairLine(QPainter& painter, QPointF a, QPointF b, const QColor& colour, double width) {
    DrawArrow(painter, a, b, colour, width, true, true);
    // DrawArrow has already put the head at b; swapping the points turns this one outwards at a.
    // The check is repeated because DrawArrow skips bad points without reporting it.
    if (Finite(a) && Finite(b)) ArrowHead(painter, b, a, colour, width);
}

QLineEdit* NumberEdit(QWidget* parent, int id, double value) {
    // Twelve significant digits are shown, so a value with more comes back rounded when the edit
    // is read. The text has a decimal point whatever the system locale, which EditNumber can
    // parse.
    auto* e = new QLineEdit(QString::number(value, 'g', 12), parent);
    e->setObjectName(QString::number(id));
    return e;
}

std::optional<double> EditNumber(const QLineEdit* edit) {
    bool ok = false;
    // The C locale keeps parsing independent of the user's settings: "12,5" and "12.5" both give
    // 12.5, while "1,234.5" turns into "1.234.5" and is refused.
    const double v = QLocale::c().toDouble(edit->text().trimmed().replace(',', '.'), &ok);
    // The parser can accept words such as "inf" and "nan", so a successful conversion still needs
    // the finite check.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

PictureChoice MakePictureChoice(QWidget* parent, int checkId, int fileId, int buttonId, bool use,
                                const std::string& fileName) {
    PictureChoice c;
    c.use = new QCheckBox(QStringLiteral("Использовать изображение в качестве фона"), parent);
    c.use->setObjectName(QString::number(checkId));
    c.use->setChecked(use);
    c.file = new QLineEdit(QString::fromStdString(fileName), parent);
    c.file->setObjectName(QString::number(fileId));
    c.browse = new QPushButton(QStringLiteral("..."), parent);
    c.browse->setObjectName(QString::number(buttonId));
    // Captures the struct by value, that is, copies of its pointers, so the file edit and button
    // must be created before this point and the handlers outlive the local c.
    auto enable = [c](bool on) {
        c.file->setEnabled(on);
        c.browse->setEnabled(on);
    };
    // setChecked ran before the signal was connected, so the initial state has to be applied by
    // hand.
    enable(use);
    QObject::connect(c.use, &QCheckBox::toggled, parent, enable);
    QObject::connect(c.browse, &QPushButton::clicked, parent, [c, parent] {
        const QString chosen = QFileDialog::getOpenFileName(parent, QStringLiteral("Открытие файла"), c.file->text(),
                                                            QStringLiteral("Изображение (*.bmp)"));
        // A cancelled dialog returns an empty string, and the name already entered is then kept.
        if (!chosen.isEmpty()) c.file->setText(chosen);
    });
    return c;
}

bool AllNumbers(QWidget* dialog, std::span<QLineEdit* const> edits) {
    // Stops at the first bad edit, so the user gets one message at a time, with the text selected
    // for overtyping.
    for (QLineEdit* e : edits)
        if (!EditNumber(e)) {
            QMessageBox::warning(dialog, dialog->windowTitle(), QStringLiteral("Введите число."));
            e->setFocus();
            e->selectAll();
            return false;
        }
    return true;
}

// ---- settings kept in the project -----------------------------------------------------

void ExchangeSensors(CPropExchange* px, corvane::dsp::StationGeometry& station) {
    for (auto& s : station.sensors) {
        // One name serves the coordinates of the whole station, so the order of these calls is
        // what tells them apart. The default passed is the coordinate the station already holds.
        px->Exchange("координаты датчиков", s.x, s.x);
        px->Exchange("координаты датчиков", s.y, s.y);
    }
}

void ExchangeStation(CPropExchange* px, corvane::dsp::StationGeometry& station) {
    px->Exchange("координата X центра станции", station.xc, 0.0);
    px->Exchange("координата Y центра станции", station.yc, 0.0);
    px->Exchange("скорость распространения волны", station.speed, 250.0);
    px->Exchange("флаг результата работы станции", station.result, false);
}

void ExchangeMap(CPropExchange* px, Area& area, const Area& defaults, std::string& pictureFile, bool& usePicture,
                 double& sourceX, double& sourceY) {
    // The four corners share a name too and go left, bottom, right, top, which differs from the
    // field order of Area; changing it would mix up saved maps.
    px->Exchange("координаты участка исследований", area.left, defaults.left);
    px->Exchange("координаты участка исследований", area.bottom, defaults.bottom);
    px->Exchange("координаты участка исследований", area.right, defaults.right);
    px->Exchange("координаты участка исследований", area.top, defaults.top);
    px->Exchange("имя файла с изображением", pictureFile, std::string());
    px->Exchange("использовать или нет изображение", usePicture, false);
    px->Exchange("координата X центра сейсмических волн", sourceX, 0.0);
    px->Exchange("координата Y сейсмических волн", sourceY, 0.0);
}

void FollowLoadedSensors(corvane::dsp::StationGeometry& station) {
    // The centre is set aside and put back because ComputeGeometry works from the sensors and
    // would otherwise replace the loaded one. Call this after both the sensors and the station
    // have been exchanged.
    const double xc = station.xc, yc = station.yc;
    station.ComputeGeometry();
    station.xc = xc;
    station.yc = yc;
}

// ---- settings dialogs ------------------------------------------------------------------

namespace {
// Sized by the sensor count, so raising that count without adding names here leaves null entries.
const char* const kSensorNames[corvane::dsp::kStationSensors] = {"первый датчик", "второй датчик", "третий датчик",
                                                                 "четвёртый датчик"};
}  // namespace

SensorEdits AddSensorEdits(QWidget* box, QGridLayout* grid, int firstId, const corvane::dsp::StationGeometry& station) {
    SensorEdits edits{};
    for (int k = 0; k < corvane::dsp::kStationSensors; ++k) {
        const auto& sensor = station.sensors[std::size_t(k)];
        grid->addWidget(new QLabel(QString::fromUtf8(kSensorNames[k]), box), k, 0);
        // X and Y alternate in the array as in the ids: sensor 2 takes entries 4 and 5 and ids
        // firstId + 4 and firstId + 5. TakeSensorEdits relies on the same layout.
        edits[std::size_t(2 * k)] = NumberEdit(box, firstId + 2 * k, sensor.x);
        edits[std::size_t(2 * k + 1)] = NumberEdit(box, firstId + 2 * k + 1, sensor.y);
        grid->addWidget(edits[std::size_t(2 * k)], k, 1);
        grid->addWidget(edits[std::size_t(2 * k + 1)], k, 2);
    }
    return edits;
}

void TakeSensorEdits(const SensorEdits& edits, corvane::dsp::StationGeometry& station) {
    for (int k = 0; k < corvane::dsp::kStationSensors; ++k) {
        station.sensors[std::size_t(k)].x = *EditNumber(edits[std::size_t(2 * k)]);
        station.sensors[std::size_t(k)].y = *EditNumber(edits[std::size_t(2 * k + 1)]);
    }
}

Area MapEdits::EditedArea() const {
    // The corners are stored left, bottom, right, top, while Area is initialised left, right,
    // bottom, top, hence the indices 0, 2, 1, 3.
    return {*EditNumber(corners[0]), *EditNumber(corners[2]), *EditNumber(corners[1]), *EditNumber(corners[3])};
}

MapEdits MakeMapEdits(QWidget* parent, int firstId, int pictureId, const Area& area, bool usePicture,
                      const std::string& fileName, bool headings) {
    MapEdits m;
    m.box = new QGroupBox(QStringLiteral("Координаты участка"), parent);
    auto* grid = new QGridLayout(m.box);
    m.corners = {NumberEdit(m.box, firstId, area.left), NumberEdit(m.box, firstId + 1, area.bottom),
                 NumberEdit(m.box, firstId + 2, area.right), NumberEdit(m.box, firstId + 3, area.top)};
    int row = 0;
    if (headings) {
        grid->addWidget(new QLabel(QStringLiteral("Координата X"), m.box), row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Координата Y"), m.box), row, 2);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Левый нижний угол"), m.box), row, 0);
    grid->addWidget(m.corners[0], row, 1);
    grid->addWidget(m.corners[1], row, 2);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Правый верхний угол"), m.box), row, 0);
    grid->addWidget(m.corners[2], row, 1);
    grid->addWidget(m.corners[3], row, 2);
    ++row;
    m.picture = MakePictureChoice(m.box, pictureId, pictureId + 1, pictureId + 2, usePicture, fileName);
    // The check box spans the three columns, with the file name and button on the next row: rows 2
    // and 3 without headings, 3 and 4 with them.
    grid->addWidget(m.picture.use, row, 0, 1, 3);
    grid->addWidget(m.picture.file, row + 1, 0, 1, 2);
    grid->addWidget(m.picture.browse, row + 1, 2);
    return m;
}

}  // namespace locate
