#pragma once
// What the two seismic locators' maps and settings share: the area of the
// map and its world-to-pixel mapping, the background picture, sensors as
// circles, pair lines with arrow heads at both ends, and the settings
// dialogs' number edits and background-picture choice.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>
#include <string>

class QCheckBox;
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
bool AllNumbers(QWidget* dialog, std::initializer_list<QLineEdit*> edits);

}  // namespace locate
