// Icons of the component classes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include "host/palette/componenticon.h"
#include "palettetest.h"

using namespace orv::palette;
using namespace palettetest;

namespace {

TEST(ComponentIcon, ComesFromTheLibraryFileItsRegistrationNames) {
    Folder folder;
    const auto withIcon = folder.registerClass("CVPALT.IconOwner.1", true);
    const auto without = folder.registerClass("CVPALT.NoIcon.1", false);

    ClearUnregisteredComponentMet();
    int status = -1;
    const QIcon icon = GetComponentIcon(withIcon.toString(), status);
    EXPECT_EQ(status, kIconRegistered);
    ASSERT_FALSE(icon.isNull());
    // The picture is drawn at each size it is shown at, whole.
    for (int size : {16, 32}) {
        const QImage drawn = icon.pixmap(size, size).toImage();
        EXPECT_EQ(drawn.size(), QSize(size, size));
        EXPECT_EQ(drawn.pixelColor(size - 1, size - 1), QColor(255, 0, 0)) << size;
    }

    // Registered without an icon file: no icon, and still registered.
    status = -1;
    EXPECT_TRUE(GetComponentIcon(without.toString(), status).isNull());
    EXPECT_EQ(status, kIconRegistered);
    EXPECT_FALSE(UnregisteredComponentMet());
}

TEST(ComponentIcon, BytesThatAreNoPictureGiveNoIcon) {
    Folder folder;
    for (const std::string& bytes : {std::string("not a picture"), std::string("\x89PNG\r\n cut short"), std::string()}) {
        const std::string library = folder.write("libBroken.so", LibraryFileWithIcon(bytes));
        EXPECT_TRUE(LibraryIcon(library).isNull()) << bytes;
    }
    // A picture that looks like one but does not decode shows the default component icon.
    const QImage fallback = DefaultComponentIcon().pixmap(32, 32).toImage();
    for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n then nothing", 22), std::string("<svg>< broken")}) {
        const QIcon icon = LibraryIcon(folder.write("libBroken.so", LibraryFileWithIcon(bytes)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(32, 32).toImage(), fallback);
    }
    // Read when first drawn, any of these shows the default component icon, as
    // does a library file that is gone or is no library.
    int n = 0;
    for (const std::string& bytes : {std::string("not a picture"), std::string("\x89PNG\r\n cut short"), std::string(),
                                     std::string("\x89PNG\r\n\x1a\n then nothing", 22), std::string("<svg>< broken")}) {
        const std::string library = folder.write("libDeferred" + std::to_string(n++) + ".so", LibraryFileWithIcon(bytes));
        EXPECT_EQ(DeferredLibraryIcon(library).pixmap(32, 32).toImage(), fallback) << bytes;
    }
    EXPECT_EQ(DeferredLibraryIcon(folder.path() + "libGone.so").pixmap(32, 32).toImage(), fallback);
    EXPECT_EQ(DeferredLibraryIcon(folder.write("libText.so", "<svg> in a text file")).pixmap(32, 32).toImage(), fallback);
    // A PNG serves as well as an SVG.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const QIcon icon = LibraryIcon(folder.write("libPng.so", LibraryFileWithIcon(png.toStdString())));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(20, 20), QColor(255, 0, 0));
}

TEST(ComponentIcon, TheProgramsOwnIconsByNumber) {
    // The defaults and the groups' icons of the library description.
    for (int number : {kDefaultComponentIcon, kDefaultGroupIcon, 386, 401}) {
        const QIcon icon = HostIcon(number);
        ASSERT_FALSE(icon.isNull()) << number;
        EXPECT_FALSE(icon.pixmap(32, 32).toImage().allGray()) << number;
    }
    EXPECT_TRUE(HostIcon(0).isNull());
    EXPECT_TRUE(HostIcon(9999).isNull());
    EXPECT_NE(DefaultComponentIcon().pixmap(32, 32).toImage(), DefaultGroupIcon().pixmap(32, 32).toImage());
}

TEST(ComponentIcon, AnUnregisteredClassHasNoIconAndStatus2) {
    for (const std::string& clsid : {orv::com::Guid::create().toString(), std::string("not a class id"), std::string()}) {
        SCOPED_TRACE(clsid);
        ClearUnregisteredComponentMet();
        int status = -1;
        EXPECT_TRUE(GetComponentIcon(clsid, status).isNull());
        EXPECT_EQ(status, kIconNotRegistered);
        EXPECT_TRUE(UnregisteredComponentMet());
    }
}

TEST(ComponentIcon, PixelsRunFromTheBottomRowUp) {
    // 16 x 16 with alpha: the bottom-left pixel blue, the top-left one green.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(200, 10, 20, 255));
    image.setPixelColor(0, 15, QColor(0, 0, 255, 128));
    image.setPixelColor(0, 0, QColor(0, 255, 0, 255));
    IconPixels pixels;
    ASSERT_EQ(IconToPixels(QIcon(QPixmap::fromImage(image)), pixels), 1);
    EXPECT_EQ(pixels.width, 16);
    EXPECT_EQ(pixels.height, 16);
    EXPECT_EQ(pixels.bytesPerPixel, 4);
    ASSERT_EQ(pixels.bytes.size(), 1024u);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.bytes.begin(), pixels.bytes.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 255, 128}));
    // The last row of the buffer is the top row of the image.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.bytes.end() - 64, pixels.bytes.end() - 60),
              (std::vector<std::uint8_t>{0, 255, 0, 255}));

    // Without alpha: three bytes a pixel.
    QImage opaque(8, 8, QImage::Format_RGB32);
    opaque.fill(QColor(1, 2, 3));
    ASSERT_EQ(IconToPixels(QIcon(QPixmap::fromImage(opaque)), pixels), 1);
    EXPECT_EQ(pixels.bytesPerPixel, 3);
    ASSERT_EQ(pixels.bytes.size(), 8u * 8u * 3u);
    EXPECT_EQ(pixels.bytes[0], 1);
    EXPECT_EQ(pixels.bytes[2], 3);

    // No icon: an empty buffer.
    ASSERT_EQ(IconToPixels(QIcon(), pixels), 1);
    EXPECT_TRUE(pixels.bytes.empty());
}

TEST(ComponentIcon, BitmapIsTheIconOverTheBackground) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(8, 8, QColor(255, 0, 0));
    QPixmap bitmap;
    ASSERT_EQ(IconToBitmap(QIcon(QPixmap::fromImage(image)), bitmap, 16, QColor(10, 20, 30)), 1);
    ASSERT_EQ(bitmap.size(), QSize(16, 16));
    const QImage drawn = bitmap.toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(255, 0, 0));
}

}  // namespace
