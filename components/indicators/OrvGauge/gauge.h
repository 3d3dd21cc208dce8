#pragma once
// The needle gauge's picture: an outer ring, a dial with ticks, labels and
// zones, a needle with its hub and a glass glare. Each layer renders itself
// once into an image of its own and renders again only after one of its
// settings changed (a setting changed through Set drops the layer's image);
// a new value re-renders only the needle's two images.
//
// Angles are degrees clockwise on the screen from 9 o'clock: 0 points left,
// 90 up, 180 right.

#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

class QPainter;

namespace orv::gauge {

// A layer: where its image goes, its circle, two colours and a switch whose
// use each layer defines, and its cached image.
class Layer {
public:
    virtual ~Layer() = default;
    int x = 0, y = 0;
    int size = 0;
    QColor colour1, colour2;
    bool flag = false;
    int side = 0;  // the cached image is side by side pixels
    int renders = 0;  // how often the layer was rendered (for tests and benches)

    // Stores a setting; a changed one drops the image.
    template <class T, class V>
    void Set(T& field, const V& value) {
        if (field == static_cast<T>(value)) return;
        field = static_cast<T>(value);
        Drop();
    }
    virtual void Drop() { image = QImage(); }
    virtual bool Stale() const { return image.isNull(); }
    virtual void Render() = 0;
    const QImage& Image() const { return image; }

protected:
    QImage NewImage() const;
    QImage image;
};

class Ring : public Layer {
public:
    Ring();
    QColor inner{0xE6, 0xE6, 0xE6};
    int innerOffset = 4;
    int innerDiameter = 193;
    int style = 1;  // 1 volumetric, 0 flat
    void Render() override;
};

// The label scale a value range gives.
struct Scale {
    double start = 0;  // the first label
    double step = 1;
    int count = 2;  // labels, at least 2
};

enum ZoneKind { kNoZones, kGradientBand, kSharpBand, kRedBand, kOnTicks, kRedOnTicks };

class Dial : public Layer {
public:
    Dial();
    int bigLength = 10, littleLength = 5, bigWidth = 2, littleWidth = 1, underlineWidth = 1;
    int angleFrom = -40, angleTo = 220;
    float valueFrom = 0, valueTo = 260;
    int multiplier = 1000;
    bool underlineVisible = false, labelsVisible = true;
    int zoneKind = kGradientBand;
    int zoneWidth = 10;
    float red = 78, yellow = 65, green = 117;  // zone sizes in degrees
    int placement = 1;  // 1 labels outside the ticks, 0 inside
    int divisions = 10;  // little divisions per big one
    QColor bigColour{0x66, 0x33, 0x00}, littleColour{0x66, 0x33, 0x00}, labelColour{0, 0, 0},
        markColour{0x66, 0x33, 0x00}, underlineColour{0xFA, 0xFA, 0x0A}, zoneTone{0xA5, 0xA5, 0xA5};
    int fontSize = 10;
    int fontStyle = 1;
    int volumetric = 1;
    Scale scale;

    // Puts the angles and the values in order and computes the scale.
    void Compute();
    // The needle angle of a value over the scale last computed.
    float ValueToAngle(float value) const;
    // Whether the labels found room at the last render.
    bool LabelsShown() const { return labelsShown_; }
    void Render() override;

private:
    bool labelsShown_ = false;
};

class Needle : public Layer {
public:
    Needle();
    int length = 74;
    int divisor = 6;  // of the base half-width
    int tip = 1;      // half-width of the tip
    int style = 1;
    int hub = 34;
    float angle = 0;
    QColor colour{0xFA, 0x00, 0x0A};
    // The point the needle turns about, in the needle's own image; the images
    // are rendered already turned by the angle.
    QPointF pivot;

    void SetAngle(float a);
    void Drop() override {
        body_ = QImage();
        hubImage_ = QImage();
    }
    bool Stale() const override { return body_.isNull() || hubImage_.isNull(); }
    void Render() override;
    const QImage& Body() const { return body_; }
    const QImage& Hub() const { return hubImage_; }

private:
    QImage body_, hubImage_;
};

class Gauge {
public:
    Gauge();
    Ring ring;
    Dial dial;
    Needle needle;
    float value = 0;
    int style = 1;
    std::optional<QColor> background;
    QColor face;
    int glareBuilds = 0;

    void Resize(const QRect& r);
    const QRect& Layout() const { return layout_; }
    void SetBackColor(const QColor& c) { background = c; }
    void Draw(QPainter& painter);

private:
    void BuildGlare(int D, double turn);
    QImage glare_;
    double glareTurn_ = 0;
    QRect layout_{0, 0, 0, 0};
};

}  // namespace orv::gauge
