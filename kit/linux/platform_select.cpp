// kit/platform.h on Linux: each window-side call goes to the platform chosen
// once, at the first call: X11 through SDL (kit/x11/) or native Wayland
// (kit/wayland/), each a table of its own functions (linux_platform.h). The rule
// is platform_choice.h's; trying whether a Wayland compositor answers, which
// the rule needs, is done here, and the line that says what was chosen and why
// goes to the log when the window opens. The one-copy check adds the session
// lock (session_lock.h), which both platforms share, to the chosen platform's
// own check.
#include <cstdlib>

#include "../platform.h"
#include "kit_log.h"
#include "linux_platform.h"
#include "platform_choice.h"
#include "session_lock.h"

namespace {

PlatformChoice Choose() {
    PlatformEnvironment env;
    env.sdlVideoDriver = std::getenv("SDL_VIDEODRIVER");
    env.display = std::getenv("DISPLAY");
    env.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const WaylandAttempt attempt = ChoiceTriesWayland(env) ? TryWaylandDisplay() : WaylandAttempt{};
    return ChooseLinuxPlatform(env, attempt);
}

const PlatformChoice& Choice() {
    static const PlatformChoice choice = Choose();
    return choice;
}

LinuxPlatform Chosen() { return Choice().platform; }

// Looked up once: every pass makes some forty calls through it.
const LinuxPlatformOps* g_ops = nullptr;

const LinuxPlatformOps& Ops() {
    if (g_ops == nullptr)
        g_ops = Chosen() == LinuxPlatform::Wayland ? &kWaylandPlatform : &kX11Platform;
    return *g_ops;
}

}  // namespace

bool PlatformAnotherCopyRuns() {
    // The platform's own check first: on X it also names the window's class.
    const bool wayland = Chosen() == LinuxPlatform::Wayland;
    if (Ops().anotherCopyRuns() ||
        TakeSessionLock(kKitWindowClass, wayland) == SessionLock::HeldByAnother) {
        Ops().releaseCopyClaim();
        return true;
    }
    return false;
}

void PlatformReleaseCopyClaim() {
    Ops().releaseCopyClaim();
    ReleaseSessionLock();
}

bool PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    KitLog("%s", Choice().logLine.c_str());
    return Ops().open(caption, fullscreen, whyNot);
}
void PlatformSetCaption(const std::string& caption) { Ops().setCaption(caption); }
void PlatformClose() { Ops().close(); }
PixelFormat PlatformScreenFormat() { return Ops().screenFormat(); }
Framebuffer& PlatformBackBuffer() { return Ops().backBuffer(); }
void PlatformPumpEvents() { Ops().pumpEvents(); }
bool PlatformClosed() { return Ops().closed(); }
bool PlatformActive() { return Ops().active(); }
bool PlatformHoldUntilActive() { return Ops().holdUntilActive(); }
void PlatformReturnToFullScreen() { Ops().returnToFullScreen(); }
bool PlatformPollDisplayChange(DesktopMode* before, DesktopMode* after) {
    return Ops().pollDisplayChange(before, after);
}
void PlatformRebuildSurfaces() { Ops().rebuildSurfaces(); }
bool PlatformKeyDown(int keyCode) { return Ops().keyDown(keyCode); }
int PlatformPresent(const FrameRect& changed) { return Ops().present(changed); }
