// The kit operations that open, run and close the window, the same on every
// platform: SetWindowCaption, ChangeWindowMode, Initialise, ProcessMessage,
// TestKey and ShutDown, with the rules for display changes. The top of the
// shared kit: it starts and ends the kit's life, whose hold while the window is
// inactive is hold.cpp's. What a window is, and how its messages arrive, is the
// platform's (kit/platform.h); drawing and pictures are drawing.cpp's and
// pictures.cpp's.
#include <cstdlib>
#include <string>

#include "../kit.h"
#include "../platform.h"
#include "display_change.h"
#include "draw_target.h"
#include "hold.h"
#include "kit_log.h"
#include "pictures.h"
#include "presenting.h"

namespace {

std::string g_caption;
bool g_windowed = false;

}  // namespace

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
    if (KitRunning()) {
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
    const bool fullscreen = !g_windowed;
    std::string why;
    if (!PlatformOpen(g_caption, fullscreen, &why)) {
        KitFail("cannot start: %s", why.c_str());
        PlatformReleaseCopyClaim();
        EndKitLife();
        return -1;
    }
    StartKitLife(fullscreen);
    KitLog("ready");
    return 0;
}

int ProcessMessage() {
    if (!KitRunning()) return -1;
    PlatformPumpEvents();
    DesktopMode before, after;
    if (!KitFullScreen() && PlatformPollDisplayChange(&before, &after)) {
        const bool closes = ModeChangeClosesWindow(before, after);
        KitLog("the desktop changed to %d x %d, depth %d (%d bits per pixel): %s", after.width,
               after.height, after.depth, after.bitsPerPixel,
               closes ? "closing the window" : "rebuilding and reloading the pictures");
        if (closes) {
            CloseForDisplayChange();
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
    if (!KitRunning()) return 0;
    PlatformPumpEvents();  // the platform looks again if something can have come since
    if (!WaitWhileInactive()) return 0;
    if (keyCode < 0 || keyCode > 255) return 0;
    return PlatformKeyDown(keyCode) ? 1 : 0;
}

int ShutDown() {
    if (!KitRunning()) return 0;
    {
        LogSection section("ShutDown");
        EndPresenting();
        // Over from here: a display lost while the window is being closed adds
        // its reason, not a second shut-down.
        EndKitLife();
        ResetDrawing();
        ReleasePictures();
        PlatformClose();
        PlatformReleaseCopyClaim();  // only now that the window has gone
    }
    KitLog("shut down");
    return 0;
}
