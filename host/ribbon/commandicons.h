#pragma once
// The pictures of the frame: every image of the ribbon's image lists and
// every command without one of its own is a standard icon name of the
// program's icon theme (a freedesktop theme installed with the program, set
// by the program so that the desktop's choice does not matter).

#include <QIcon>

namespace orv::ribbon {

// The icon theme the program draws with: "breeze" (its dark variant for a
// dark look), "Adwaita" where breeze is not installed. Idempotent.
void UseIconTheme(bool dark = false);
// The theme in use (empty before UseIconTheme).
QString IconThemeName();

// Image index of image list `list` (its resource number): an icon name, or
// null where the list has no image at that index.
const char* ImageIconName(int list, int index);
// The icon name of a command that shows no image of a list (menus, the
// elements without an image index); null when it has none.
const char* CommandIconName(int id);

// The theme's icon of that name (the theme is set first); null for a null
// name or a name the theme does not have.
QIcon ThemeIcon(const char* name);
inline QIcon CommandIcon(int id) { return ThemeIcon(CommandIconName(id)); }

// Icons of the frame's parts beside the commands.
inline constexpr const char* kApplicationIcon = "applications-engineering";
inline constexpr const char* kLooksIcon = "preferences-desktop-theme";
inline constexpr const char* kStopIcon = "media-playback-stop";
inline constexpr const char* kLogPaneIcon = "view-history";

}  // namespace orv::ribbon
