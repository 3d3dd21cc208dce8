/*
 * Turns SVG or PNG bytes into icons that are decoded only when drawn, and icons into pixel buffers
 * or bitmaps. The bytes come from component libraries or the program's own resources; formatOf
 * decides whether they are a picture, and PictureIconEngine draws them and keeps each result. A
 * deferred icon puts off even the reading of its library. What cannot be drawn becomes the default
 * component icon, which is built on the same engine and so needs a guard against calling itself.
 */
#include "host/palette/componenticon.h"

#include <atomic>
#include <map>
#include <tuple>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>

#include "platform/com/class_registry.h"
#include "platform/com/library_icon.h"

namespace orv::palette {

namespace {

// Set by GetComponentIcon and kept until cleared; atomic, so threads may set and read it without a
// data race.
std::atomic<bool> unregisteredMet{false};

// What a picture is, known by its first bytes: "svg" (with or without its XML
// declaration), "png", or empty for anything else.
QByteArray formatOf(const QByteArray& picture) {
    if (picture.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return QByteArrayLiteral("png");
    // Only the first 256 bytes are looked at, so an XML file whose svg element starts later counts
    // as no picture. An XML declaration alone is not enough.
    const QByteArray start = picture.left(256).trimmed();
    if (start.startsWith("<svg") || (start.startsWith("<?xml") && start.contains("<svg"))) return QByteArrayLiteral("svg");
    return {};
}

// Draws its picture at every size it is asked for, once a size: an SVG
// stays sharp at 16 and at 32 pixels. Made with a library file in place of
// the picture, it reads the library's icon only when it is first drawn, so a
// palette of a few hundred classes reads the files of those it shows.
class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(QByteArray picture) : picture_(std::move(picture)), read_(true) {}
    explicit PictureIconEngine(std::filesystem::path library) : library_(std::move(library)), read_(false) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.isEmpty()) return {};
        // The state is left out of the key because it does not change the picture; 32 x 32 normal
        // and 32 x 32 disabled are two entries.
        const auto key = std::make_tuple(size.width(), size.height(), int(mode));
        if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
        if (!read_) {
            // Once: a library without an icon, or with bytes that are no picture,
            // shows the default component icon from then on.
            read_ = true;
            if (const auto picture = orv::com::ReadLibraryIcon(library_))
                picture_ = QByteArray(picture->data(), qsizetype(picture->size()));
            // Cleared, so that an empty picture_ is the one sign of having nothing to decode.
            if (formatOf(picture_).isEmpty()) picture_.clear();
        }
        QBuffer buffer(&picture_);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, formatOf(picture_));
        // Set before reading, so an SVG is rendered at this size and not enlarged from a smaller
        // image.
        reader.setScaledSize(size);
        QImage image = picture_.isEmpty() ? QImage() : reader.read();
        QPixmap pixmap;
        if (image.isNull()) {
            // A picture that does not decode after all: the default component icon in its place.
            static thread_local bool inDefault = false;
            // The default icon's engine runs this same code. If its own picture fails too, the
            // second pass finds the flag set and ends with a transparent pixmap; without it the
            // calls would not end.
            if (!inDefault) {
                inDefault = true;
                pixmap = DefaultComponentIcon().pixmap(size, mode, state);
                inDefault = false;
            }
            if (pixmap.isNull()) {
                pixmap = QPixmap(size);
                pixmap.fill(Qt::transparent);
            }
        } else {
            if (image.size() != size)
                image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            pixmap = QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // The greyed look comes from the widget style, which needs a QApplication and not just a
        // core or GUI application.
        if (mode == QIcon::Disabled && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        (void)state;
        // Fallback pixmaps are kept too, so a picture that fails is not decoded again at this
        // size.
        drawn_.emplace(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Drawn in device pixels: 16 x 16 at a ratio of 2 makes a 32 x 32 pixmap, and the ratio
        // set on it brings it back to 16 x 16 on the painter.
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), drawn);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(32, 32), QSize(16, 16)}; }
    // The copy takes the pixmaps drawn so far along; one made before the first drawing reads the
    // library for itself.
    QIconEngine* clone() const override { return new PictureIconEngine(*this); }
    QString key() const override { return QStringLiteral("corvane-picture"); }

private:
    QByteArray picture_;
    std::filesystem::path library_;
    bool read_;
    std::map<std::tuple<int, int, int>, QPixmap> drawn_;
};

}  // namespace

QIcon IconFromPicture(const QByteArray& picture) {
    // Known by its first bytes, so making the icon decodes nothing; it is drawn when shown.
    if (formatOf(picture).isEmpty()) return {};
    return QIcon(new PictureIconEngine(picture));
}

// Reads the file at once, and answers with a null icon when it has no usable picture, which a
// deferred icon cannot tell before it is drawn.
QIcon LibraryIcon(const std::filesystem::path& library) {
    if (library.empty()) return {};
    const auto picture = orv::com::ReadLibraryIcon(library);
    if (!picture) return {};
    return IconFromPicture(QByteArray(picture->data(), qsizetype(picture->size())));
}

QIcon DeferredLibraryIcon(const std::filesystem::path& library) {
    if (library.empty()) return DefaultComponentIcon();
    return QIcon(new PictureIconEngine(library));
}

// Text that is no class id counts as not registered, since registered then stays false. A null
// icon with kIconRegistered means a registered class without a usable picture.
QIcon GetComponentIcon(const std::string& clsidText, int& status) {
    status = kIconRegistered;
    const auto clsid = orv::com::Guid::parse(clsidText);
    bool registered = false;
    const auto picture = clsid ? orv::com::ClassIcon(*clsid, &registered) : std::nullopt;
    if (!registered) {
        unregisteredMet = true;
        status = kIconNotRegistered;
        return {};
    }
    return picture ? IconFromPicture(QByteArray(picture->data(), qsizetype(picture->size()))) : QIcon();
}

bool UnregisteredComponentMet() { return unregisteredMet; }
void ClearUnregisteredComponentMet() { unregisteredMet = false; }

QIcon HostIcon(int number) {
    QFile file(QStringLiteral(":/icons/%1.svg").arg(number));
    if (number <= 0 || !file.open(QIODevice::ReadOnly)) return {};
    return IconFromPicture(file.readAll());
}

QIcon DefaultGroupIcon() {
    static const QIcon icon = HostIcon(kDefaultGroupIcon);
    return icon;
}

QIcon DefaultComponentIcon() {
    static const QIcon icon = HostIcon(kDefaultComponentIcon);
    return icon;
}

int IconToPixels(const QIcon& icon, IconPixels& buffer, int size) {
    buffer = {};
    // The result is 1 here as well, so a caller can tell a null icon only by the empty buffer.
    if (icon.isNull()) return 1;
    if (size <= 0) {
        const auto sizes = icon.availableSizes();
        // The first size offered is taken; for the icons made here that is 32 x 32.
        size = sizes.isEmpty() ? 32 : sizes.front().width();
    }
    // The ratio of 1.0 keeps the pixmap at size x size pixels on a high-DPI screen.
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    // Asked before the conversion, because an ARGB32 image has an alpha channel whatever its
    // source had.
    buffer.bytesPerPixel = image.hasAlphaChannel() ? 4 : 3;
    image = image.convertToFormat(QImage::Format_ARGB32);
    buffer.width = image.width();
    buffer.height = image.height();
    buffer.bytes.reserve(std::size_t(buffer.width) * std::size_t(buffer.height) * std::size_t(buffer.bytesPerPixel));
    // Bottom row first: at a height of 32 the buffer opens with the pixel at x 0, y 31.
    for (int y = buffer.height - 1; y >= 0; --y)
        for (int x = 0; x < buffer.width; ++x) {
            const QRgb px = image.pixel(x, y);
            buffer.bytes.push_back(std::uint8_t(qRed(px)));
            buffer.bytes.push_back(std::uint8_t(qGreen(px)));
            buffer.bytes.push_back(std::uint8_t(qBlue(px)));
            if (buffer.bytesPerPixel == 4) buffer.bytes.push_back(std::uint8_t(qAlpha(px)));
        }
    return 1;
}

// The icon is painted over the filled bitmap, so its transparent parts show the background: the
// given colour, else the palette's window colour, or white without an application.
int IconToBitmap(const QIcon& icon, QPixmap& bitmap, int size, QColor background) {
    if (!background.isValid())
        background = qApp ? QApplication::palette().color(QPalette::Window) : QColor(Qt::white);
    bitmap = QPixmap(size, size);
    bitmap.fill(background);
    QPainter p(&bitmap);
    icon.paint(&p, QRect(0, 0, size, size));
    return 1;
}

}  // namespace orv::palette
