// The page as the kit's window: the 640 x 480 canvas, the density it is shown
// at, the caption in the page's title, focus and visibility for the hold, and
// full screen after a gesture. The browser's side is library_web_kit.js; the
// canvas comes from the page.
#include <cstdlib>
#include <string>

#include "../platform.h"
#include "kit_log.h"
#include "present.h"
#include "web_kit.h"

namespace {

struct WindowState {
    bool open = false;
    bool fullscreen = false;
    double pixelRatio = 0;  // as last logged
};

WindowState g;

// The page fits the canvas to the ratio itself (library_web_kit.js); the log
// says which is in force, and each change.
void FollowPixelRatio() {
    const double ratio = web_kit_pixel_ratio();
    if (ratio == g.pixelRatio) return;
    g.pixelRatio = ratio;
    KitLog("scale: %g (the page's devicePixelRatio)", ratio);
}

}  // namespace

bool PlatformOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    if (char* why = web_kit_open(fullscreen ? 1 : 0)) {
        *whyNot = why;
        std::free(why);
        return false;
    }
    PlatformSetCaption(caption);
    g = WindowState{true, fullscreen, 0};
    // The whole frame is drawn at 16 bits in full screen, as on the desktops.
    const PixelFormat format = fullscreen ? PixelFormat::Rgb565 : PixelFormat::Xrgb8888;
    KitLog("page: 640 x 480 canvas, %s", fullscreen ? "full screen after the first click or key"
                                                    : "in the page");
    FollowPixelRatio();
    KitLog("screen pixel format: %s", PixelFormatName(format));
    OpenPresent(format);
    StartKeyboard();
    return true;
}

void PlatformSetCaption(const std::string& caption) { web_kit_set_caption(caption.c_str()); }

void PlatformClose() {
    if (!g.open) return;
    ClosePresent();
    web_kit_close();
    ReleaseAllKeys();
    g = WindowState{};
}

PixelFormat PlatformScreenFormat() { return PresentBackBuffer().format; }
Framebuffer& PlatformBackBuffer() { return PresentBackBuffer(); }

// Keys, focus and visibility arrive as the browser runs, between frames.
void PlatformPumpEvents() {
    if (g.open) FollowPixelRatio();
}

// A page cannot be closed under a running program; the page asks it to end
// (another picture chosen) and the program ends as if its window were closed.
bool PlatformClosed() { return web_kit_close_requested() != 0; }

bool PlatformActive() { return web_kit_active() != 0; }

bool PlatformHoldUntilActive() {
    ReleaseAllKeys();  // keys pressed meanwhile are lost
    return web_kit_wait_active() != 0;
}

// The browser keeps its full screen across a hidden tab, or gives it up for
// good (Escape); taking it back needs another gesture, which the page asks for.
void PlatformReturnToFullScreen() {}

// The page's canvas does not change with the screen's mode.
bool PlatformPollDisplayChange(DesktopMode*, DesktopMode*) { return false; }
void PlatformRebuildSurfaces() {}
