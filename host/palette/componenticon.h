#pragma once
// Icons of the component classes. A component library carries its icon as a
// PNG file installed beside it under the library's own file name with the
// extension ".png" (libOrvSum.so -> libOrvSum.png); a library without one
// shows the palette's default component icon. The libraries themselves
// export nothing but their entry points, so the host never loads one to
// find its icon.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace orv::palette {

// Check results of GetComponentIcon.
inline constexpr int kIconRegistered = 0;
inline constexpr int kIconNotRegistered = 2;

// The icon file of a component library.
std::filesystem::path IconFileOf(const std::filesystem::path& library);

// The icon a component library carries; null when it has none.
QIcon LibraryIcon(const std::filesystem::path& library);

// The icon of the component class with that CLSID text ("{...}"): status 2
// and a null icon when the class registry has no library file for it (the
// process-wide unregistered flag is then set); otherwise status 0 and the
// library's icon, null when the library has none.
QIcon GetComponentIcon(const std::string& clsidText, int& status);
// Set when GetComponentIcon met a class that is not registered; the library
// loader clears it before it fills the palette.
bool UnregisteredComponentMet();
void ClearUnregisteredComponentMet();

// The default icons of the palette: a group, and a component whose library has no icon.
QIcon DefaultGroupIcon();
QIcon DefaultComponentIcon();

// The picture of a palette group of that name (the n-th group of the
// palette): a picture of the icon theme of its own for each of the known
// groups, a folder of a colour of its own by n for the others; null where
// the theme has none. The components of a group whose libraries bring no
// icon show their group's picture.
QIcon GroupIcon(const std::string& name, int n);
// The theme's name of that picture.
const char* GroupIconName(const std::string& name, int n);

// An icon as the textures of the design page want it: width and height, then
// the rows from the bottom row of the image to the top, each pixel as red,
// green, blue and alpha (bytesPerPixel 4) or red, green, blue (3).
struct IconPixels {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    std::vector<std::uint8_t> bytes;
};
// size: the edge of the image taken from the icon (its first available size
// when 0). 1, also for a null icon (an empty buffer).
int IconToPixels(const QIcon& icon, IconPixels& buffer, int size = 0);
// The icon drawn at size x size over background (the menu colour by default).
int IconToBitmap(const QIcon& icon, QPixmap& bitmap, int size, QColor background = QColor());

}  // namespace orv::palette
