#pragma once
// The OpenGL driver loaded on a connection of its own. Apart from the
// renderer because the X headers it needs clash with Qt's.

namespace orv::design {

// Opens a connection to the display the environment names and makes its
// first GLX request, which loads the driver for its screen; the connection,
// or null when the display cannot be reached.
void* OpenDisplayLoadingGlDriver();
// Closes a connection OpenDisplayLoadingGlDriver opened; nothing for null.
void CloseDisplay(void* display);

}  // namespace orv::design
