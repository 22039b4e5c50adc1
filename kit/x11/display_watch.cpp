// The desktop-mode watch on X11: RandR screen-change events read without blocking
// from a connection of our own, so SDL's event queue never sees them. Leaves out
// what the kit does about a change (kit/shared/window_life.cpp) and every other
// platform.
#include "display_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "lost_connection.h"
#include "x11_connection.h"

namespace {

Display* g_display = nullptr;
int g_eventBase = 0;
DesktopMode g_last;

int BitsPerPixelForDepth(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = depth;  // no format listed for it: assume it is stored as it is
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    return bits;
}

// Asked of the server, not taken from the event: several changes may have queued
// up while the window was held inactive, and only the last one matters.
DesktopMode CurrentMode(Display* display) {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
    DesktopMode mode;
    mode.width = static_cast<int>(width);
    mode.height = static_cast<int>(height);
    mode.depth = static_cast<int>(depth);
    mode.bitsPerPixel = BitsPerPixelForDepth(display, mode.depth);
    return mode;
}

bool SameMode(const DesktopMode& a, const DesktopMode& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.bitsPerPixel == b.bitsPerPixel;
}

}  // namespace

bool StartDisplayWatch() {
    if (g_display != nullptr) return true;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    CatchLostConnection(display);
    int errorBase = 0;
    if (XRRQueryExtension(display, &g_eventBase, &errorBase) == 0) {
        XCloseDisplay(display);
        return false;
    }
    XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    g_last = CurrentMode(display);
    g_display = display;
    WatchConnection(display);
    return true;
}

bool PollDisplayChange(DesktopMode* before, DesktopMode* after) {
    if (g_display == nullptr || !ConnectionHasEvents(g_display)) return false;  // asked every pass
    bool changed = false;
    while (XPending(g_display) > 0) {
        XEvent event;
        XNextEvent(g_display, &event);
        if (event.type == g_eventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changed = true;
        }
    }
    if (!changed) return false;
    const DesktopMode now = CurrentMode(g_display);
    if (SameMode(now, g_last)) return false;
    *before = g_last;
    *after = now;
    g_last = now;
    return true;
}

void StopDisplayWatch() {
    if (g_display == nullptr) return;
    ForgetConnection(g_display);
    XCloseDisplay(g_display);
    g_display = nullptr;
}
