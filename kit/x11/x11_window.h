// What SDL leaves undone for a kit window on X11: the focus as the X server
// reports it, covering the whole display where no window manager acts on the
// full-screen request, and getting out of the way of the program the user
// switched to. SDL still switches the display mode and keeps its own idea of
// the window; this works on the X window under it. Leaves out every platform but
// X11 (each call then does nothing and reports nothing).
#pragma once
#include <SDL.h>

enum class FocusChange { Unchanged, Gained, Lost };

// Xlib's own declaration, without its macros in every includer.
typedef struct _XDisplay Display;

// SDL's X connection and the X window under the SDL window, for a connection of
// the kit's own to the same window (shm_image.cpp); false when it is not X11.
bool X11WindowOf(SDL_Window* window, Display** display, unsigned long* xWindow);

// True when the X connection holds events not yet read by SDL (one non-blocking
// look at the socket); always true when the window is not an X11 one.
bool EventsWaiting(SDL_Window* window);

// The pass's sleep watches the window's X connection from open until close
// (x11_connection.h); forget it before SDL closes the connection.
void WatchWindowConnection(SDL_Window* window);
void ForgetWindowConnection(SDL_Window* window);

// What a raw X event (an SDL_SYSWMEVENT) says about the window's keyboard focus.
// SDL's own focus events lag 200 ms behind and, for a moment after a display
// mode change, drop a loss altogether, after which it never reports the gain.
FocusChange RawFocusChange(SDL_Window* window, const SDL_Event& event);

// True when some client redirects the root window's children, which is what
// makes it a window manager; false also when the window is not an X11 one.
bool WindowManagerRuns(SDL_Window* window);

// The window's client area on the screen, in root coordinates.
bool WindowGeometry(SDL_Window* window, SDL_Rect* where);

// The X screen's own size (its root window's), whatever mode SDL believes set.
bool ScreenSize(SDL_Window* window, int* width, int* height);

// Moves and sizes the window over bounds and raises it. With takeFocus it also
// gets the keyboard, as a window manager would give it on mapping.
bool PlaceWindowOver(SDL_Window* window, const SDL_Rect& bounds, bool takeFocus);

// True when the window manager, which keeps a full-screen state (EWMH's
// _NET_WM_STATE_FULLSCREEN), no longer holds the window in it: a tiling manager
// (i3) lets go of it when the focus moves to another window of the workspace,
// and floats the window where it likes. False where it keeps no such state.
bool FullScreenStateDropped(SDL_Window* window);

// Asks the window manager for its full-screen state again.
void RequestFullScreenState(SDL_Window* window);

// Asks the window manager to minimise the window (ICCCM's WM_CHANGE_STATE).
void RequestMinimise(SDL_Window* window);

// True while the window is unmapped or its WM_STATE says Iconic.
bool WindowMinimised(SDL_Window* window);

// True when the window manager says the window is on the workspace in view
// (EWMH's _NET_WM_DESKTOP against _NET_CURRENT_DESKTOP) and it is not
// minimised; false also where the manager keeps no workspaces (sway's XWayland),
// since there a switch away cannot be told from the manager's own moves.
bool WindowInView(SDL_Window* window);

// True when the window manager names another window than this one the active
// one (EWMH's _NET_ACTIVE_WINDOW): the user gave another program the focus (a
// click, a task bar, a window switcher, i3's focus command). False where it
// names none, or this one, as while a manager moves the focus about on its own.
bool AnotherWindowActive(SDL_Window* window);

// Puts the window beneath every other: through the window manager's
// _NET_RESTACK_WINDOW where it offers one, and by a plain restack as well.
void LowerWindow(SDL_Window* window);
