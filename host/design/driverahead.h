#pragma once
// The OpenGL driver loaded on a connection of its own. Apart from the
// renderer because the X headers it needs clash with Qt's.

#include <optional>
#include <string>

namespace orv::design {

// What the thread found on its connection.
struct DriverAheadResult {
    void* display = nullptr;  // the connection (null: the display cannot be reached)
    // The name of the device that draws the screen's OpenGL, when the driver
    // tells it without a context (Mesa's drivers do).
    std::optional<std::string> renderer;
};

// Opens a connection to the display the environment names and makes its
// first GLX request, which loads the driver for its screen, and asks the
// driver which device draws there, so that the program's own thread need not
// make a context for that.
DriverAheadResult OpenDisplayLoadingGlDriver();
// Closes a connection OpenDisplayLoadingGlDriver opened; nothing for null.
void CloseDisplay(void* display);

}  // namespace orv::design
