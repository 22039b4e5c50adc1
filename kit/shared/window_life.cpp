// The kit operations that open, run and close the window, the same on every
// platform: SetWindowCaption, ChangeWindowMode, Initialise, ProcessMessage,
// TestKey and ShutDown, with the hold while the window is inactive and the rules
// for display changes. What a window is, and how its messages arrive, is the
// platform's (kit/platform.h); drawing and pictures are drawing.cpp's and
// pictures.cpp's.
#include <cstdlib>
#include <string>

#include "../kit.h"
#include "../platform.h"
#include "display_change.h"
#include "draw_target.h"
#include "kit_log.h"
#include "pacing.h"
#include "pictures.h"
#include "presenting.h"
#include "screen.h"

namespace {

std::string g_caption;
bool g_windowed = false;

struct LifeState {
    bool running = false;
    bool fullscreen = false;
    bool closedByDisplayChange = false;
};

LifeState g;

bool Closed() { return g.closedByDisplayChange || PlatformClosed(); }

}  // namespace

bool KitRunning() { return g.running; }

bool WaitWhileInactive() {
    if (!g.running || Closed()) return false;
    if (PlatformActive()) return true;
    KitLog("window inactive: holding");
    const int64_t heldFrom = PlatformMonotonicNs();
    if (!PlatformHoldUntilActive()) {
        KitLog("window closed while held");
        return false;
    }
    KitLog("window active again");
    if (g.fullscreen) {
        PlatformReturnToFullScreen();
        ReloadPictures();
        ForgetLastFrame();
    }
    NoteHeld(PlatformMonotonicNs() - heldFrom);
    RestartPacing();  // no burst of frames to make up for the hold
    return true;
}

int SetWindowCaption(const char* caption) {
    g_caption = caption != nullptr ? caption : "";
    PlatformSetCaption(g_caption);
    return 0;
}

int ChangeWindowMode(int windowed) {
    g_windowed = windowed != 0;
    return 0;
}

int Initialise() {
    if (g.running) {
        KitLog("Initialise: already running");
        return 0;
    }
    // First of all, so that a second copy neither shows anything nor empties the
    // running copy's log; a user at a terminal is told why nothing appeared.
    if (PlatformAnotherCopyRuns()) {
        KitTell("another copy is already running on this display");
        std::exit(0);
    }
    StartLog();
    LogSection section("Initialise");
    ResetTransparentColour();
    g = LifeState{};
    g.fullscreen = !g_windowed;
    std::string why;
    if (!PlatformOpen(g_caption, g.fullscreen, &why)) {
        KitFail("cannot start: %s", why.c_str());
        PlatformReleaseCopyClaim();
        g = LifeState{};
        return -1;
    }
    g.running = true;
    KitLog("ready");
    return 0;
}

int ProcessMessage() {
    if (!g.running) return -1;
    PlatformPumpEvents();
    DesktopMode before, after;
    if (!g.fullscreen && PlatformPollDisplayChange(&before, &after)) {
        const bool closes = ModeChangeClosesWindow(before, after);
        KitLog("the desktop changed to %d x %d, depth %d (%d bits per pixel): %s", after.width,
               after.height, after.depth, after.bitsPerPixel,
               closes ? "closing the window" : "rebuilding and reloading the pictures");
        if (closes) {
            g.closedByDisplayChange = true;
        } else {
            PlatformRebuildSurfaces();
            ReloadPictures();
            ForgetLastFrame();
        }
    }
    if (!WaitWhileInactive()) return -1;
    return 0;
}

int TestKey(int keyCode) {
    if (!g.running) return 0;
    PlatformPumpEvents();  // the platform looks again if something can have come since
    if (!WaitWhileInactive()) return 0;
    if (keyCode < 0 || keyCode > 255) return 0;
    return PlatformKeyDown(keyCode) ? 1 : 0;
}

int ShutDown() {
    if (!g.running) return 0;
    {
        LogSection section("ShutDown");
        EndPresenting();
        ResetDrawing();
        ReleasePictures();
        PlatformClose();
        PlatformReleaseCopyClaim();  // only now that the window has gone
        g = LifeState{};
    }
    KitLog("shut down");
    return 0;
}
