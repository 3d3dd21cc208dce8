#pragma once
// Icons of the component classes. A component library carries its icon (an
// SVG or PNG picture) in a section of its file (platform/com/library_icon.h);
// the palette reads it from the file the class's registration names, without
// loading the library, and shows the default component icon for a library
// without one. The groups of the palette and the default icons are the
// program's own pictures, by number (host/palette/icons/<number>.svg).
// Pictures are read and drawn at the size they are shown, when they are first
// shown, and kept: filling the palette reads no library file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace orv::palette {

// Check results of GetComponentIcon.
inline constexpr int kIconRegistered = 0;
inline constexpr int kIconNotRegistered = 2;

// The program's icons by number: the default component icon and the
// default group icon; the groups' own are those tools/libinfo writes into
// the library description.
inline constexpr int kDefaultComponentIcon = 317;
inline constexpr int kDefaultGroupIcon = 385;

// An icon drawn from a picture's bytes (SVG or PNG, known by their first
// bytes); null for anything else. A picture that does not decode when it is
// drawn shows the default component icon.
QIcon IconFromPicture(const QByteArray& picture);

// The icon a component library carries; null when it has none.
QIcon LibraryIcon(const std::filesystem::path& library);
// The same icon, read from the library file only when it is first drawn, and
// drawn once per size: the library's picture, or the default component icon
// when the library has none (or its bytes are no picture). Never null.
QIcon DeferredLibraryIcon(const std::filesystem::path& library);

// The icon of the component class with that CLSID text ("{...}"): status 2
// and a null icon when the class registry has no library file for it (the
// process-wide unregistered flag is then set); otherwise status 0 and the
// library's icon, null when the library has none.
QIcon GetComponentIcon(const std::string& clsidText, int& status);
// Set when GetComponentIcon met a class that is not registered; the library
// loader clears it before it fills the palette.
bool UnregisteredComponentMet();
void ClearUnregisteredComponentMet();

// The program's icon of that number; null when it has none.
QIcon HostIcon(int number);
// The default icons of the palette: a group, and a component whose library has no icon.
QIcon DefaultGroupIcon();
QIcon DefaultComponentIcon();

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
