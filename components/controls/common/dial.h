#pragma once
// The analog pointer dial: a 300° scale from the lower left round to the
// lower right, numbered divisions from 0 to the maximum, a needle and its
// hub; and the step by which the needle follows its target.

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QPainter;

namespace orv::controls {

struct DialLook {
    float max = 10;
    int divisions = 10;
    int digits = 1;      // decimals of the numbers, 0 for integers
    int amplify = 1;     // the numbers are divided by it
    int textPoints = 9;
    std::string textStyle = "FontStyleBoldItalic";
    std::string unit = "мВ";
    QColor dial = QColor(0, 0, 255);
    QColor needle = QColor(255, 0, 0);
    int needleWidth = 4;
    bool arrowHead = false;
    QColor page = QColor(192, 192, 192);
};

struct DialLabel {
    QString text;
    QPointF centre;
};

// Where everything of a dial of that size lies.
struct DialLayout {
    QPointF centre;
    int scale = 0;  // the diameter of the scale ring
    int face = 0;   // the diameter of the face
    std::vector<DialLabel> numbers;
    DialLabel amplification;  // "x N"
    DialLabel unit;
};
DialLayout LayoutDial(const DialLook& look, QSize size);

// The needle's direction for the value, in degrees clockwise from the right.
double NeedleDegrees(const DialLook& look, float value);

void DrawDial(QPainter& painter, const DialLook& look, QSize size, float shown);

// The needle's way to its target: one step of a tick.
struct NeedleMotion {
    float target = 0;
    float position = 0;  // the way the needle has come
    float shown = 0;     // the value it points at
    // 40 % of the remaining way; the target itself once within 3 % of it.
    void Step();
};

}  // namespace orv::controls
