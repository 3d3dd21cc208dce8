#include "host/palette/componenticon.h"

#include <atomic>
#include <iterator>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "platform/com/class_registry.h"

namespace orv::palette {

namespace {

std::atomic<bool> unregisteredMet{false};

QPixmap paintedIcon(bool group) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (group) {
        // A folder.
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(2, 6, 12, 6);
        p.drawRect(2, 9, 27, 19);
    } else {
        // A block with a pin on each side.
        p.setPen(QColor(40, 60, 120));
        p.setBrush(QColor(170, 195, 235));
        p.drawRect(7, 5, 18, 22);
        p.drawLine(1, 16, 7, 16);
        p.drawLine(25, 16, 31, 16);
    }
    return pixmap;
}

}  // namespace

std::filesystem::path IconFileOf(const std::filesystem::path& library) {
    std::filesystem::path icon = library;
    icon.replace_extension(".png");
    return icon;
}

QIcon GetComponentIcon(const std::string& clsidText, int& status) {
    status = kIconRegistered;
    const auto clsid = orv::com::Guid::parse(clsidText);
    const orv::com::ClassRegistry registry;
    const auto info = clsid ? registry.find(*clsid) : std::nullopt;
    if (!info || info->file.empty()) {
        unregisteredMet = true;
        status = kIconNotRegistered;
        return {};
    }
    return LibraryIcon(info->file);
}

QIcon LibraryIcon(const std::filesystem::path& library) {
    if (library.empty()) return {};
    const std::filesystem::path file = IconFileOf(library);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    QPixmap pixmap;
    if (!pixmap.load(QString::fromStdString(file.string()), "PNG")) return {};
    return QIcon(pixmap);
}

bool UnregisteredComponentMet() { return unregisteredMet; }
void ClearUnregisteredComponentMet() { unregisteredMet = false; }

QIcon DefaultGroupIcon() {
    static const QPixmap pixmap = paintedIcon(true);
    return QIcon(pixmap);
}

QIcon DefaultComponentIcon() {
    static const QPixmap pixmap = paintedIcon(false);
    return QIcon(pixmap);
}

namespace {
struct GroupPicture {
    const char* group;
    const char* icon;
};
// The palette's groups by the names their pages carry.
constexpr GroupPicture kGroupPictures[] = {
    {"Логика и арифметика", "accessories-calculator"},
    {"Индикаторы", "view-statistics"},
    {"Элементы управления", "configure"},
    {"Графики", "office-chart-line"},
    {"Массивы", "table"},
    {"Анализ сигналов", "labplot-xy-fourier-transform-curve"},
    {"Генераторы сигналов", "labplot-xy-curve"},
    {"Обнаружители", "edit-find"},
    {"Устройства", "audio-card"},
    {"Измерительные приборы", "measure"},
    {"Ввод-вывод", "drive-harddisk"},
    {"Сеть", "network-wired"},
    {"Сценарии", "text-x-script"},
};
constexpr const char* kOtherGroups[] = {"folder-green",  "folder-orange", "folder-red",  "folder-violet",
                                        "folder-yellow", "folder-cyan",   "folder-brown", "folder-grey"};
}  // namespace

const char* GroupIconName(const std::string& name, int n) {
    for (const GroupPicture& g : kGroupPictures)
        if (name == g.group) return g.icon;
    const int count = int(std::size(kOtherGroups));
    return kOtherGroups[((n % count) + count) % count];
}

QIcon GroupIcon(const std::string& name, int n) {
    const QString icon = QString::fromLatin1(GroupIconName(name, n));
    return QIcon::hasThemeIcon(icon) ? QIcon::fromTheme(icon) : QIcon();
}

int IconToPixels(const QIcon& icon, IconPixels& buffer, int size) {
    buffer = {};
    if (icon.isNull()) return 1;
    if (size <= 0) {
        const auto sizes = icon.availableSizes();
        size = sizes.isEmpty() ? 32 : sizes.front().width();
    }
    QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    buffer.bytesPerPixel = image.hasAlphaChannel() ? 4 : 3;
    image = image.convertToFormat(QImage::Format_ARGB32);
    buffer.width = image.width();
    buffer.height = image.height();
    buffer.bytes.reserve(std::size_t(buffer.width) * std::size_t(buffer.height) * std::size_t(buffer.bytesPerPixel));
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
