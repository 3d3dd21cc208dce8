// The map's pin pictures by colour: each colour is coloured once however
// many objects and repaints use it, and a kept picture is the right one.
#include <gtest/gtest.h>

#include "components/plots/ORVMap/pin_tints.h"

namespace {

// A pin of three pixels: its own colour opaque, transparent, its own colour half covered.
QImage ThreePixelPin() {
    QImage pin(3, 1, QImage::Format_ARGB32);
    pin.setPixel(0, 0, qRgba(255, 130, 119, 255));
    pin.setPixel(1, 0, qRgba(0, 0, 0, 0));
    pin.setPixel(2, 0, qRgba(255, 130, 119, 128));
    return pin;
}

TEST(MapPinTints, EachColourIsColouredOnceAcrossObjectsAndRepaints) {
    orv::map::PinTints tints(ThreePixelPin());
    const QColor red(200, 0, 0), blue(0, 0, 119);
    // Three repaints of forty objects, alternating two colours.
    const QImage* firstRed = nullptr;
    for (int repaint = 0; repaint < 3; ++repaint)
        for (int object = 0; object < 40; ++object) {
            const QImage& pin = tints.For(object % 2 ? blue : red);
            if (object == 0 && repaint == 0) firstRed = &pin;
        }
    EXPECT_EQ(tints.Made(), 2u);
    EXPECT_EQ(&tints.For(red), firstRed);
    // The alpha of the object's colour is not part of what it is kept by.
    EXPECT_EQ(&tints.For(QColor(200, 0, 0, 75)), firstRed);
    EXPECT_EQ(tints.Made(), 2u);
}

TEST(MapPinTints, KeptPicturesCarryTheirColour) {
    orv::map::PinTints tints(ThreePixelPin());
    const struct {
        QColor colour;
        QRgb opaque;
    } cases[] = {
        {QColor(255, 130, 119), qRgba(255, 130, 119, 255)},
        {QColor(10, 20, 30), qRgba(10, 20, 30, 255)},
        {QColor(255, 255, 255), qRgba(255, 255, 255, 255)},
    };
    for (int pass = 0; pass < 2; ++pass)  // made, then kept
        for (const auto& c : cases) {
            const QImage& pin = tints.For(c.colour);
            EXPECT_EQ(pin.pixel(0, 0), c.opaque) << c.colour.name().toStdString();
            EXPECT_EQ(qAlpha(pin.pixel(1, 0)), 0);
            EXPECT_EQ(qAlpha(pin.pixel(2, 0)), 128);
        }
    EXPECT_EQ(tints.Made(), 3u);
}

// A run that brings ever new colours keeps a bounded number of pictures and
// still draws each colour right after the kept ones were dropped.
TEST(MapPinTints, ManyColoursStayBoundedAndRight) {
    orv::map::PinTints tints(ThreePixelPin());
    const int count = int(orv::map::PinTints::kMaxKept) + 10;
    for (int i = 0; i < count; ++i) tints.For(QColor(i % 256, i / 256, 7));
    EXPECT_EQ(tints.Made(), std::size_t(count));
    EXPECT_EQ(tints.For(QColor(3, 0, 7)).pixel(0, 0), qRgba(3, 0, 7, 255));
}

}  // namespace
