/*
 * Opens an X connection, has GLX load the driver on it and reads the device name through a Mesa
 * extension. Once the connection is open, every return hands it back, even when no name was found,
 * so the caller must pass it to CloseDisplay.
 */
#include "host/design/driverahead.h"

#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/Xlib.h>

#include <cstring>

namespace orv::design {

DriverAheadResult OpenDisplayLoadingGlDriver() {
    DriverAheadResult result;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return result;
    result.display = display;
    const int screen = DefaultScreen(display);
    static const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs) return result;
    XFree(configs);
    // A query that makes no context and no drawable, so it raises no X error.
    const char* extensions = glXQueryExtensionsString(display, screen);
    if (!extensions || !std::strstr(extensions, "GLX_MESA_query_renderer")) return result;
    // An extension's entry point has to be looked up at run time. A non-null address alone does
    // not prove support, hence the check of the extension string first.
    const auto query = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryRendererStringMESA")));
    if (!query) return result;
    if (const char* device = query(display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA)) result.renderer = device;
    return result;
}

void CloseDisplay(void* display) {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

}  // namespace orv::design
