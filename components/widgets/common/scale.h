#pragma once
// The slider scale: where a value sits on a track and back, the labels'
// texts, the decade steps of the side buttons and the wheel, rounding to
// significant digits, and the ruler drawn beside a track. The sliders, the
// thermometer and the flask share it, each with its own geometry.

#include <QFont>
#include <QPen>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QPainter;

namespace orv::controls {

// One track: the pixel of the cursor's centre at each end and the values there.
struct Axis {
    int start = 0;       // pixel of `first`
    int length = 0;      // pixels from `first` to `last`
    double first = 0;    // value at start
    double last = 10;    // value at start + length
    bool logarithmic = false;
    int half = 0;        // half the cursor's extent along the track (its width / 2)
};

// The pixel of the cursor's centre for the value (truncated toward zero).
int ValueToPixel(const Axis& axis, double value);
// The value of a cursor whose near edge (left, or top) is at `edge`. In a
// logarithmic track the ratio per pixel is taken over length - 1 pixels.
double PixelToValue(const Axis& axis, int edge);

// The texts of the label accuracies, index 0 ("1") to 6 ("0.000001").
inline constexpr int kAccuracies = 7;
std::string AccuracyText(int index);
// The index of one of those texts exactly; -1 for any other text.
int AccuracyIndex(std::string_view text);
// A label: "%.0f" … "%.5f" for indices 0 to 5, "%f" for 6.
QString FormatScaleValue(double value, int accuracy);

// The step of one decade below the value's: 10^k / 100 with k from the
// value's decade (a value at a power of ten steps down within the lower
// decade and up within its own); 0 for a value of 0 or less.
double DecadeStep(double value, bool up);
// The value kept to `digits` significant digits (half up, toward zero for
// negatives); 0 for 0, infinities and NaN.
double RoundToSignificant(double value, int digits = 1);

// The ruler beside a horizontal track.
struct ScaleGeometry {
    Axis axis;
    int trackTop = 0;
    int trackHeight = 0;
    bool above = true;       // the scale above the track ("Up"), else below it
    int gap = 4;             // between the track and the base line
    int tickLength = 7;      // of a major tick
    bool baseLine = true;
    int textSize = 8;        // points, also taken as pixels of the label offsets
    int accuracy = 1;
};
// Draws ticks, minor ticks, labels and the base line with the pen (ticks)
// and the text pen and font (labels). Labels that would overlap the one
// before or the last one are left out; the last one always shows.
void DrawScale(QPainter& painter, const ScaleGeometry& g, const QPen& pen, const QPen& textPen, const QFont& font);

// The ruler beside an upright track: ten divisions from the axis's first
// value at the top; `line` is the x of the base line and the labels sit
// beyond the ticks on the side `left` says.
struct UprightScaleGeometry {
    Axis axis;
    int line = 0;
    bool left = true;
    int tickLength = 7;
    bool baseLine = true;
    int accuracy = 1;
};
void DrawUprightScale(QPainter& painter, const UprightScaleGeometry& g, const QPen& pen, const QPen& minorPen,
                      const QPen& textPen, const QFont& font);

}  // namespace orv::controls
