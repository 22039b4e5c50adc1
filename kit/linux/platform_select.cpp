// kit/platform.h on Linux: each call goes to the platform chosen once, from the
// environment (platform_choice.h), at the first call: X11 through SDL
// (kit/sdl/) or native Wayland (kit/wayland/). The one-copy check adds the
// session lock (session_lock.h), which both platforms share, to the chosen
// platform's own check.
#include <cstdlib>

#include "../platform.h"
#include "linux_platforms.h"
#include "platform_choice.h"
#include "session_lock.h"

namespace {

bool Wayland() {
    static const bool wayland =
        ChooseLinuxPlatform(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                            std::getenv("WAYLAND_DISPLAY")) == LinuxPlatform::Wayland;
    return wayland;
}

}  // namespace

#define KIT_ON_CHOSEN(call) (Wayland() ? Wayland##call : X11##call)

bool PlatformAnotherCopyRuns() {
    // The platform's own check first: on X it also names the window's class.
    if (KIT_ON_CHOSEN(PlatformAnotherCopyRuns()) ||
        TakeSessionLock(kKitWindowClass, Wayland()) == SessionLock::HeldByAnother) {
        KIT_ON_CHOSEN(PlatformReleaseCopyClaim());
        return true;
    }
    return false;
}

void PlatformReleaseCopyClaim() {
    KIT_ON_CHOSEN(PlatformReleaseCopyClaim());
    ReleaseSessionLock();
}

bool PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    return KIT_ON_CHOSEN(PlatformOpen(caption, fullscreen, whyNot));
}
void PlatformSetCaption(const std::string& caption) { KIT_ON_CHOSEN(PlatformSetCaption(caption)); }
void PlatformClose() { KIT_ON_CHOSEN(PlatformClose()); }
PixelFormat PlatformScreenFormat() { return KIT_ON_CHOSEN(PlatformScreenFormat()); }
Framebuffer& PlatformBackBuffer() { return KIT_ON_CHOSEN(PlatformBackBuffer()); }
void PlatformPumpEvents() { KIT_ON_CHOSEN(PlatformPumpEvents()); }
bool PlatformClosed() { return KIT_ON_CHOSEN(PlatformClosed()); }
bool PlatformActive() { return KIT_ON_CHOSEN(PlatformActive()); }
bool PlatformHoldUntilActive() { return KIT_ON_CHOSEN(PlatformHoldUntilActive()); }
void PlatformReturnToFullScreen() { KIT_ON_CHOSEN(PlatformReturnToFullScreen()); }
bool PlatformPollDisplayChange(DesktopMode* before, DesktopMode* after) {
    return KIT_ON_CHOSEN(PlatformPollDisplayChange(before, after));
}
void PlatformRebuildSurfaces() { KIT_ON_CHOSEN(PlatformRebuildSurfaces()); }
bool PlatformKeyDown(int keyCode) { return KIT_ON_CHOSEN(PlatformKeyDown(keyCode)); }
int PlatformPresent(const FrameRect& changed) { return KIT_ON_CHOSEN(PlatformPresent(changed)); }
