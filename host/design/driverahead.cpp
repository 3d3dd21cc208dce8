#include "host/design/driverahead.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace orv::design {

void* OpenDisplayLoadingGlDriver() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    static const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
    int count = 0;
    if (GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count)) XFree(configs);
    return display;
}

void CloseDisplay(void* display) {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

}  // namespace orv::design
