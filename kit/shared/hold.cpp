// The kit's life and the hold while the window is inactive; see hold.h. Every
// operation that may be called while the window is inactive waits here, so the
// hold sits below them all: it needs only the platform, the pictures it reloads
// on coming back to full screen, and the tracked back buffer it then forgets.
#include "hold.h"

#include "../platform.h"
#include "draw_target.h"
#include "kit_log.h"
#include "pacing.h"
#include "pictures.h"

namespace {

struct LifeState {
    bool running = false;
    bool fullscreen = false;
    bool closedByDisplayChange = false;
    int64_t heldNs = 0;  // since TakeHeldNs last took it
};

LifeState g;

bool Closed() { return g.closedByDisplayChange || PlatformClosed(); }

}  // namespace

void StartKitLife(bool fullscreen) {
    g = LifeState{};
    g.running = true;
    g.fullscreen = fullscreen;
}

void EndKitLife() { g = LifeState{}; }

bool KitRunning() { return g.running; }

bool KitFullScreen() { return g.fullscreen; }

void CloseForDisplayChange() { g.closedByDisplayChange = true; }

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
    g.heldNs += PlatformMonotonicNs() - heldFrom;
    RestartPacing();  // no burst of frames to make up for the hold
    return true;
}

int64_t TakeHeldNs() {
    const int64_t held = g.heldNs;
    g.heldNs = 0;
    return held;
}
