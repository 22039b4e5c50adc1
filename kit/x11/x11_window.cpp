// The X11 side of a kit window: its focus from raw X events, and for full screen
// placing it over the display where no window manager does, minimising or
// lowering it when the user switches away. Works on SDL's own X connection and
// window, found through SDL_GetWindowWMInfo.
#include "x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "lost_connection.h"
#include "x11_connection.h"
#include "x11_property.h"

namespace {

// Looked up afresh by each function here and never kept, so it cannot outlive the SDL window it
// came from. A null display stands for "no X11 window", and callers test for it before they hand
// the pair to Xlib.
struct XWindow {
    Display* display = nullptr;
    Window window = None;
};

XWindow Find(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version out of the struct to learn which layout the caller was built with, so
    // it has to be filled in before the query.
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// A client message to the root window, as the window manager specifications
// have clients ask for things.
void SendToRoot(const XWindow& x, const char* name, long a, long b, long c) {
    // Zeroed first, so the data items not set below go out as 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = x.window;
    event.xclient.message_type = XInternAtom(x.display, name, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    // With these two masks the server delivers the event to the clients that selected either of
    // them on the root, which is how it reaches the window manager.
    XSendEvent(x.display, DefaultRootWindow(x.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

bool ManagerSupports(const XWindow& x, const char* name) {
    // Asks for existing atoms only. A name nobody has interned yet comes back as None and cannot
    // be in the manager's list, so the answer is false without reading the property.
    const Atom wanted = XInternAtom(x.display, name, True);
    const Atom supported = XInternAtom(x.display, "_NET_SUPPORTED", True);
    if (wanted == None || supported == None) return false;
    for (unsigned long atom : ReadLongProperty(x.display, DefaultRootWindow(x.display), supported,
                                               XA_ATOM, 4096))
        if (atom == wanted) return true;
    return false;
}

}  // namespace

// Both outputs are written even when the result is false; they then hold null and None.
bool X11WindowOf(SDL_Window* window, Display** display, unsigned long* xWindow) {
    const XWindow x = Find(window);
    *display = x.display;
    *xWindow = x.window;
    return x.display != nullptr;
}

bool EventsWaiting(SDL_Window* window) {
    const XWindow x = Find(window);
    return x.display == nullptr || ConnectionHasEvents(x.display);
}

void WatchWindowConnection(SDL_Window* window) {
    Display* display = Find(window).display;
    // A null display or one already on the list is ignored here, so opening again does not take a
    // second slot.
    WatchConnection(display);
    CatchLostConnection(display);
}

// The connection is found through the SDL window, so this has to run while that window still
// exists; with none found, nothing is forgotten.
void ForgetWindowConnection(SDL_Window* window) { ForgetConnection(Find(window).display); }

FocusChange RawFocusChange(SDL_Window* window, const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return FocusChange::Unchanged;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // The type is checked before xfocus is read, because XEvent is a union and those fields mean
    // something only in the two focus events.
    if (x.type != FocusIn && x.type != FocusOut) return FocusChange::Unchanged;
    // As SDL does: a grab for a global hot key, focus moving inside the window, and
    // the pointer's place under PointerRoot focus say nothing about the window.
    if (x.xfocus.mode == NotifyGrab || x.xfocus.mode == NotifyUngrab ||
        x.xfocus.detail == NotifyInferior || x.xfocus.detail == NotifyPointer)
        return FocusChange::Unchanged;
    // Focus events for other windows on the same connection end here. So do all of them when no
    // X11 window is found, since None matches no real window.
    if (x.xfocus.window != Find(window).window) return FocusChange::Unchanged;
    return x.type == FocusIn ? FocusChange::Gained : FocusChange::Lost;
}

bool WindowManagerRuns(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    XWindowAttributes root{};
    if (XGetWindowAttributes(x.display, DefaultRootWindow(x.display), &root) == 0) return false;
    // all_event_masks joins what all clients have selected on the root. The server lets just one
    // client at a time select the redirect, so the bit shows that a manager holds it.
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

bool WindowGeometry(SDL_Window* window, SDL_Rect* where) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x.display, x.window, &attributes) == 0) return false;
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // The attributes give x and y relative to the parent, which may be a manager's frame. With a
    // frame at 100,50 and the client area at 4,24 inside it they say 4,24, while translating the
    // window's own 0,0 gives 104,74.
    if (!XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &rootX,
                               &rootY, &child))
        return false;
    *where = SDL_Rect{rootX, rootY, attributes.width, attributes.height};
    return true;
}

bool ScreenSize(SDL_Window* window, int* width, int* height) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    XWindowAttributes root{};
    // Asked of the server each time, so a mode change made since the connection opened is seen. On
    // failure the outputs stay as they were.
    if (XGetWindowAttributes(x.display, DefaultRootWindow(x.display), &root) == 0) return false;
    *width = root.width;
    *height = root.height;
    return true;
}

bool PlaceWindowOver(SDL_Window* window, const SDL_Rect& bounds, bool takeFocus) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    // A window that may not be resized says so in its size hints; a manager
    // that starts later must not shrink it back to 640 x 480.
    if (XSizeHints* hints = XAllocSizeHints()) {
        long supplied = 0;
        // The present hints are read first so that the write below keeps the others; only the
        // flags for minimum and maximum size are cleared.
        XGetWMNormalHints(x.display, x.window, hints, &supplied);
        hints->flags &= ~(PMinSize | PMaxSize);
        XSetWMNormalHints(x.display, x.window, hints);
        XFree(hints);
    }
    // Width and height must be above zero: the server rejects a zero size, and the cast would turn
    // a negative one into a huge number.
    XMoveResizeWindow(x.display, x.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
    XRaiseWindow(x.display, x.window);
    // The window must be viewable by now, or the server answers with a BadMatch error. Should it
    // later stop being viewable, the focus falls to whatever is under the pointer.
    if (takeFocus) XSetInputFocus(x.display, x.window, RevertToPointerRoot, CurrentTime);
    // Sends the buffered requests without waiting for replies, so true means they were issued, not
    // that they have taken effect.
    XFlush(x.display);
    return true;
}

bool FullScreenStateDropped(SDL_Window* window) {
    const XWindow x = Find(window);
    // Without this test, a manager that never sets the state would look as if it had dropped it.
    if (x.display == nullptr || !ManagerSupports(x, "_NET_WM_STATE_FULLSCREEN")) return false;
    const Atom state = XInternAtom(x.display, "_NET_WM_STATE", True);
    const Atom fullscreen = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", True);
    if (state == None || fullscreen == None) return false;
    // A missing or empty state list also counts as dropped, since the loop then finds nothing.
    for (unsigned long atom : ReadLongProperty(x.display, x.window, state, XA_ATOM, 64))
        if (atom == fullscreen) return false;
    return true;
}

void RequestFullScreenState(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return;
    // The action is add, not toggle, so asking again while the state is still held does not switch
    // it off.
    constexpr long kAdd = 1;
    SendToRoot(x, "_NET_WM_STATE", kAdd, XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False),
               0);
    XFlush(x.display);
}

void RequestMinimise(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return;
    // Only a message to the root window; where no manager listens, the window stays as it is.
    XIconifyWindow(x.display, x.window, DefaultScreen(x.display));
    XFlush(x.display);
}

bool WindowMinimised(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    XWindowAttributes attributes{};
    // Catches an unmapped window even where no manager keeps WM_STATE. If the query fails, the
    // property below decides.
    if (XGetWindowAttributes(x.display, x.window, &attributes) != 0 &&
        attributes.map_state == IsUnmapped)
        return true;
    const Atom wmState = XInternAtom(x.display, "WM_STATE", True);
    if (wmState == None) return false;
    // WM_STATE names both the property and its type. The state is the first item, and an empty
    // result counts as not minimised.
    const std::vector<unsigned long> state = ReadLongProperty(x.display, x.window, wmState, wmState, 2);
    return !state.empty() && state[0] == IconicState;
}

bool WindowInView(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr || WindowMinimised(window)) return false;
    const Atom current = XInternAtom(x.display, "_NET_CURRENT_DESKTOP", True);
    const Atom desktop = XInternAtom(x.display, "_NET_WM_DESKTOP", True);
    if (current == None || desktop == None) return false;
    // The desktop in view is a property of the root, the window's own desktop one of the window.
    // With 1 in view, a window on 1 is in view and one on 0 is not; if either cannot be read, the
    // answer is false.
    const std::vector<unsigned long> inView =
        ReadLongProperty(x.display, DefaultRootWindow(x.display), current, XA_CARDINAL, 1);
    const std::vector<unsigned long> ours =
        ReadLongProperty(x.display, x.window, desktop, XA_CARDINAL, 1);
    constexpr unsigned long kEveryDesktop = 0xFFFFFFFFul;
    return !inView.empty() && !ours.empty() && (ours[0] == kEveryDesktop || ours[0] == inView[0]);
}

bool AnotherWindowActive(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return false;
    const Atom active = XInternAtom(x.display, "_NET_ACTIVE_WINDOW", True);
    if (active == None) return false;
    const std::vector<unsigned long> named =
        ReadLongProperty(x.display, DefaultRootWindow(x.display), active, XA_WINDOW, 1);
    // None means that no window is active, which is not the same as another one having the focus.
    return !named.empty() && named[0] != None && named[0] != x.window;
}

void LowerWindow(SDL_Window* window) {
    const XWindow x = Find(window);
    if (x.display == nullptr) return;
    // Source 2 (a pager, that is the user's own wish): managers that weigh
    // requests by their source do not refuse it. Detail Below with no sibling
    // means beneath all others.
    if (ManagerSupports(x, "_NET_RESTACK_WINDOW"))
        SendToRoot(x, "_NET_RESTACK_WINDOW", 2, None, Below);
    // Sent even after the message above. Without a manager the server restacks at once; with one,
    // the request is redirected to the manager, which may decline it.
    XLowerWindow(x.display, x.window);
    XFlush(x.display);
}
