// The map's pin picture in the colours of its objects: each colour is made
// once and kept, so a repaint of many objects of few colours draws kept
// pictures instead of recolouring the pin for every object.
//
//     PinTints tints(pin);          // pin drawn in (255, 130, 119)
//     painter.drawImage(at, tints.For(objectColour));
#pragma once

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace orv::map {

// The pin's own colour, which an object's colour replaces.
inline constexpr int kPinRed = 255, kPinGreen = 130, kPinBlue = 119;

// The picture with its pin colour turned into the colour given: red, green
// and blue multiplied by R/255, G/130 and B/119, alpha kept.
inline QImage Tinted(const QImage& pin, const QColor& colour) {
    QImage out = pin.convertToFormat(QImage::Format_ARGB32);
    const double r = colour.red() / double(kPinRed), g = colour.green() / double(kPinGreen),
                 b = colour.blue() / double(kPinBlue);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(std::min(255, int(std::lround(qRed(p) * r))), std::min(255, int(std::lround(qGreen(p) * g))),
                            std::min(255, int(std::lround(qBlue(p) * b))), qAlpha(p));
        }
    }
    return out;
}

class PinTints {
public:
    // Objects arrive on a pin for as long as a run lasts: past this many
    // colours the kept pictures are dropped and made again as needed.
    static constexpr std::size_t kMaxKept = 256;

    explicit PinTints(QImage pin) : pin_(std::move(pin)) {}

    const QImage& Pin() const { return pin_; }

    // The pin in the colour's red, green and blue (its alpha plays no part).
    const QImage& For(const QColor& colour) {
        const QRgb key = colour.rgb() & 0xFFFFFFu;
        if (auto it = kept_.find(key); it != kept_.end()) return it->second;
        if (kept_.size() >= kMaxKept) kept_.clear();
        ++made_;
        return kept_.emplace(key, Tinted(pin_, colour)).first->second;
    }

    // How many pictures were coloured so far.
    std::size_t Made() const { return made_; }

private:
    QImage pin_;
    std::unordered_map<QRgb, QImage> kept_;
    std::size_t made_ = 0;
};

}  // namespace orv::map
