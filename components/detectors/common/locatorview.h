#pragma once
// What the two seismic locators' maps and settings share: the area of the
// map and its world-to-pixel mapping, the background picture, sensors as
// circles, pair lines with arrow heads at both ends, the settings a project
// keeps of a station and of the map, and the settings dialogs' number edits,
// sensor rows, map group and background-picture choice.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "components/detectors/common/station.h"

class CPropExchange;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QWidget;

namespace locate {

// The map's area in world units (metres).
struct Area {
    double left = 0, right = 0, bottom = 0, top = 0;
    // The area spans something both ways.
    bool Usable() const;
};

// A world point in the pixels of a picture of that size (y grows downwards).
QPointF ToPixel(const Area& area, QSize size, double x, double y);

// The background picture named by a project: read when the name is given,
// at most 64 MB, any format the image reader knows; none when it does not read.
class BackgroundPicture {
public:
    void Load(const std::string& fileName);
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

// The whole picture: the background scaled to it when wanted and read, white otherwise.
void DrawBackground(QPainter& painter, QSize size, const QImage& picture, bool usePicture);
// A sensor: a 20 × 20 circle of width 3 around its pixel.
void DrawSensor(QPainter& painter, QPointF at, const QColor& pen);
// A dashed line with arrow heads at both ends.
void DrawPairLine(QPainter& painter, QPointF a, QPointF b, const QColor& colour, double width);
// A line from a to b with an arrow head at b, dashed or solid.
void DrawArrow(QPainter& painter, QPointF a, QPointF b, const QColor& colour, double width, bool arrowHead,
               bool dashed);

// ---- settings kept by the property exchange (the project file holds the dispatch properties) ----

// A station's sensor coordinates, X then Y of each ("координаты датчиков").
void ExchangeSensors(CPropExchange* px, corvane::dsp::StationGeometry& station);
// A station's centre, wave speed and result flag.
void ExchangeStation(CPropExchange* px, corvane::dsp::StationGeometry& station);
// The map: its area (defaults where the project has none), its background
// picture, and the centre of the seismic waves found on it.
void ExchangeMap(CPropExchange* px, Area& area, const Area& defaults, std::string& pictureFile, bool& usePicture,
                 double& sourceX, double& sourceY);
// A station whose sensors were just loaded: its spacing and window follow
// them, while the centre its result was drawn from stays as saved.
void FollowLoadedSensors(corvane::dsp::StationGeometry& station);

// ---- settings dialogs ------------------------------------------------------------------

// An edit of a number, known by its control id as its object name.
QLineEdit* NumberEdit(QWidget* parent, int id, double value);
// The number of an edit (a comma taken as the point); none when it holds none.
std::optional<double> EditNumber(const QLineEdit* edit);

// The check box that uses a background picture, the edit of its file name
// and the button that opens a file dialog for it (enabled with the box).
struct PictureChoice {
    QCheckBox* use = nullptr;
    QLineEdit* file = nullptr;
    QPushButton* browse = nullptr;
};
PictureChoice MakePictureChoice(QWidget* parent, int checkId, int fileId, int buttonId, bool use,
                                const std::string& fileName);

// Refuses OK while an edit holds no number: says so and puts the focus there.
bool AllNumbers(QWidget* dialog, std::span<QLineEdit* const> edits);
inline bool AllNumbers(QWidget* dialog, std::initializer_list<QLineEdit*> edits) {
    return AllNumbers(dialog, std::span<QLineEdit* const>(edits.begin(), edits.size()));
}

// A station's sensor rows 0 to 3 in a settings grid of box: the sensor's
// name, then the edits of its X (id firstId + 2k) and Y (firstId + 2k + 1).
using SensorEdits = std::array<QLineEdit*, 2 * corvane::dsp::kStationSensors>;
SensorEdits AddSensorEdits(QWidget* box, QGridLayout* grid, int firstId, const corvane::dsp::StationGeometry& station);
// The edited coordinates into the station's sensors (the edits hold numbers).
void TakeSensorEdits(const SensorEdits& edits, corvane::dsp::StationGeometry& station);

// The group "Координаты участка": the lower left and upper right corners of
// the area (ids firstId to firstId + 3: left, bottom, right, top), under the
// headings "Координата X" and "Координата Y" where asked, and the
// background-picture choice below them (ids pictureId to pictureId + 2).
struct MapEdits {
    QGroupBox* box = nullptr;
    std::array<QLineEdit*, 4> corners{};
    PictureChoice picture;
    // The edited area (the corners hold numbers).
    Area EditedArea() const;
};
MapEdits MakeMapEdits(QWidget* parent, int firstId, int pictureId, const Area& area, bool usePicture,
                      const std::string& fileName, bool headings);

}  // namespace locate
