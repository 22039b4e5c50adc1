// One copy of a kit program per X display, decided on a connection of our own that
// stays open until shut down. Leaves out every platform but X11.
//
// Two signs of another copy count: a top-level window with the kit's class (any
// program built on the kit, whoever made it), and an owner of the selection below,
// which a copy takes before it has a window at all. The selection belongs to our
// connection, so the X server drops it the moment a copy dies, however it dies:
// a copy killed with SIGKILL leaves nothing behind that could block the next.
#include "single_instance.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lost_connection.h"
#include "x11_property.h"

namespace {

Display* g_display = nullptr;  // the claim lives exactly as long as this connection
Window g_claimWindow = None;

// Under the server grab no other client can destroy a window while we look at it,
// but a window manager's own unmapped windows may still answer oddly; an error
// while looking only means "not a kit window".
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool HasClass(Display* display, Window window, const char* windowClass) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool match = hint.res_class != nullptr && std::strcmp(hint.res_class, windowClass) == 0;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return match;
}

// A window and its children: a reparenting window manager puts the top-level
// window one level under its frame.
bool ThisOrChildHasClass(Display* display, Window window, const char* windowClass) {
    if (HasClass(display, window, windowClass)) return true;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = HasClass(display, children[i], windowClass);
    if (children != nullptr) XFree(children);
    return found;
}

// The window manager's list of managed windows, for managers that nest deeper.
bool ClientListHasClass(Display* display, Window root, const char* windowClass) {
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (clientList == None) return false;
    for (unsigned long window : ReadLongProperty(display, root, clientList, XA_WINDOW, 1L << 16))
        if (HasClass(display, window, windowClass)) return true;
    return false;
}

bool KitWindowExists(Display* display, const char* windowClass) {
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        const Window root = RootWindow(display, screen);
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        bool found = false;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && !found; ++i) {
                found = ThisOrChildHasClass(display, children[i], windowClass);
            }
            if (children != nullptr) XFree(children);
        }
        if (found || ClientListHasClass(display, root, windowClass)) return true;
    }
    return false;
}

std::string ClaimSelectionName(const char* windowClass) {
    std::string name = "_";
    for (const char* c = windowClass; *c != '\0'; ++c) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return name + "_RUNNING";
}

// Only SDL's X11 driver makes windows this check can see; a test that asked for
// the offscreen or dummy driver must not be stopped by a copy on the desktop.
bool SdlWillUseX11() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr || *driver == '\0' || std::strstr(driver, "x11") != nullptr;
}

}  // namespace

InstanceCheck ClaimSingleInstance(const char* windowClass) {
    setenv("SDL_VIDEO_X11_WMCLASS", windowClass, 1);
    if (g_display != nullptr) return InstanceCheck::First;  // already ours
    if (!SdlWillUseX11()) return InstanceCheck::NotChecked;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return InstanceCheck::NotChecked;
    CatchLostConnection(display);

    const auto previousHandler = XSetErrorHandler(IgnoreErrors);
    // Two copies started in the same instant: the X server runs one grabbed client
    // at a time, so whichever copy gets the grab first looks and takes the selection
    // before the other can look at all; the other then finds the selection owned.
    XGrabServer(display);
    const Atom selection = XInternAtom(display, ClaimSelectionName(windowClass).c_str(), False);
    const bool another =
        XGetSelectionOwner(display, selection) != None || KitWindowExists(display, windowClass);
    Window claim = None;
    if (!another) {
        XSetWindowAttributes attributes{};
        claim = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                              CopyFromParent, 0, &attributes);
        // Named so that the claim can be seen, say in xwininfo -tree, and waited for.
        XStoreName(display, claim, (std::string(windowClass) + " instance claim").c_str());
        XSetSelectionOwner(display, selection, claim, CurrentTime);
    }
    XUngrabServer(display);
    XSync(display, False);
    XSetErrorHandler(previousHandler);

    if (another) {
        XCloseDisplay(display);
        return InstanceCheck::AnotherRuns;
    }
    g_display = display;
    g_claimWindow = claim;
    return InstanceCheck::First;
}

void ReleaseSingleInstance() {
    if (g_display == nullptr) return;
    if (g_claimWindow != None) XDestroyWindow(g_display, g_claimWindow);
    XCloseDisplay(g_display);
    g_display = nullptr;
    g_claimWindow = None;
}
