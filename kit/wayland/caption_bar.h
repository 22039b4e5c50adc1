// The Wayland window's toplevel and its caption bar (caption_bar.cpp). A Wayland
// window has a caption bar only when someone draws one: the compositor, asked
// through xdg-decoration where it offers that (KWin, sway), or else the window
// itself, through libdecor's plugin (GNOME's mutter offers no xdg-decoration).
// The toplevel is made here whichever it is, so that the window (window.cpp)
// hears its configures and its close one way.
#pragma once
#include <wayland-client.h>

#include <string>

struct ToplevelEvents {
    // A configure to take now: the compositor's size for the window in the
    // desktop's units, 0 where it leaves that to the window. Returns, through
    // the last two, the size the window takes: the caption bar goes around it.
    void (*configure)(int width, int height, int* takenWidth, int* takenHeight);
    void (*close)();
};

// Gives `surface` the toplevel role with the title, the kit's app id, and in a
// window a fixed 640 x 480 size with a caption bar holding the title, a
// minimise and a close box and no maximise box; on the full screen the
// compositor's full-screen state, where no caption bar shows. Sends the first
// commit, without a buffer; the first configure comes through `events` as the
// connection is read. False with the reason when no toplevel can be made.
bool OpenToplevel(wl_surface* surface, const std::string& title, bool fullscreen,
                  const ToplevelEvents& events, std::string* whyNot);
void SetToplevelTitle(const std::string& title);
void AskForFullScreen();  // again, whatever happened meanwhile
void CloseToplevel();     // safe when nothing was opened
