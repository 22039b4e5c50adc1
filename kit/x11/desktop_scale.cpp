// Reading Xft.dpi from the X resources; see desktop_scale.h.
#include "desktop_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <string>

#include "display_scale.h"

XftScale ReadXftScale() {
    XftScale scale;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return scale;
    // The property as the server held it when this connection was made.
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
                value.addr != nullptr) {
                // Its size counts the terminating zero, where there is one.
                const std::string text(value.addr, value.size);
                scale.dpi = ReadDpiValue(text.c_str());
            }
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    scale.whole = WholeScaleForDpi(scale.dpi);
    return scale;
}
