// The Wayland window and its life: an xdg-shell toplevel with the kit's app id,
// its configure events (the size a tiling compositor gives it, the whole output
// in full screen), the keyboard focus as the window's activity, the hold, full
// screen through the compositor's full-screen state, the output's mode for the
// display-change rules, and closing. Keys are keyboard.cpp's, frames present.cpp's,
// the connection connection.cpp's. A Wayland client cannot set display modes, so
// full screen is always the 16-bit frame scaled up on the output as it is.
#include <string>

#include "../platform.h"
#include "connection.h"
#include "kit_log.h"
#include "present.h"
#include "wayland_platform.h"

namespace {

// How long the compositor may take to answer the first configure.
constexpr int kConfigureWaitMs = 10000;

std::string g_caption;

struct WindowState {
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool fullscreen = false;
    bool closed = false;
    bool configured = false;
    int pendingWidth = 0;  // from the toplevel's configure, applied at the surface's
    int pendingHeight = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    int outputChangesSeen = 0;
    DesktopMode reported;  // the output's mode as last reported to the kit
};

WindowState g;

bool Closed() { return g.closed || g_wl.signalled || g_wl.failed; }

DesktopMode OutputMode() {
    DesktopMode mode;
    mode.width = g_wl.output.width;
    mode.height = g_wl.output.height;
    mode.depth = 24;  // what every compositor takes from a client: XRGB8888
    mode.bitsPerPixel = 32;
    return mode;
}

// A size of 0 leaves it to us: the frame's own, or the output's in full screen.
void ApplyConfigure() {
    int width = g.pendingWidth;
    int height = g.pendingHeight;
    if (width <= 0 || height <= 0) {
        const bool output = g.fullscreen && g_wl.output.width > 0 && g_wl.output.height > 0;
        width = output ? g_wl.output.width : kKitWidth;
        height = output ? g_wl.output.height : kKitHeight;
    }
    if (width != g.width || height != g.height) {
        if (g.configured)
            KitLog("the compositor made the window %d x %d", width, height);
        g.width = width;
        g.height = height;
        SetSurfaceSize(width, height);
    }
}

void SurfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    ApplyConfigure();
    g.configured = true;
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    g.pendingWidth = width;
    g.pendingHeight = height;
}
void ToplevelClose(void*, xdg_toplevel*) { g.closed = true; }
const xdg_toplevel_listener kToplevelListener = [] {
    xdg_toplevel_listener l{};  // later events are never sent to version 1
    l.configure = ToplevelConfigure;
    l.close = ToplevelClose;
    return l;
}();

void TearDown() {
    CloseShmPresent();
    if (g.toplevel != nullptr) xdg_toplevel_destroy(g.toplevel);
    if (g.shellSurface != nullptr) xdg_surface_destroy(g.shellSurface);
    if (g.surface != nullptr) wl_surface_destroy(g.surface);
    DisconnectWayland();
    g = WindowState{};
}

bool FailOpen(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    TearDown();
    return false;
}

}  // namespace

// The session lock (kit/linux/session_lock.h) is the whole check on Wayland:
// windows of other clients cannot be looked at.
bool WaylandAnotherCopyRuns() { return false; }
void WaylandReleaseCopyClaim() {}

PixelFormat WaylandScreenFormat() { return g.format; }
Framebuffer& WaylandBackBuffer() { return ShmBackBuffer(); }

void WaylandSetCaption(const std::string& caption) {
    g_caption = caption;
    if (g.toplevel != nullptr) xdg_toplevel_set_title(g.toplevel, g_caption.c_str());
}

bool WaylandOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    g_caption = caption;
    g = WindowState{};
    g.fullscreen = fullscreen;
    KitLog("video driver: wayland (the kit's own client: xdg-shell, shared-memory buffers)");
    if (!ConnectWayland(whyNot)) return FailOpen(whyNot, *whyNot);
    const OutputInfo& out = g_wl.output;
    const double refreshHz = out.refreshMilliHz / 1000.0;
    if (out.width > 0)
        KitLog("desktop: %d x %d, XRGB8888 (4 bytes per pixel), %.3f Hz", out.width, out.height,
               refreshHz);
    else
        KitLog("desktop: the compositor names no output mode");
    if (fullscreen) {
        // Drawn at 5-6-5 whatever the output, so it looks as a 16-bit screen would.
        g.format = PixelFormat::Rgb565;
        KitLog("full screen: the compositor's full-screen state; no display modes on Wayland, "
               "the 640 x 480 frame scaled up by a whole factor and centred on black");
    } else {
        if (out.width > 0 && (out.width < kKitWidth || out.height < kKitHeight))
            return FailOpen(whyNot, "the desktop (" + std::to_string(out.width) + " x " +
                                        std::to_string(out.height) +
                                        ") is smaller than the 640 x 480 window");
        g.format = PixelFormat::Xrgb8888;
        KitLog("window: 640 x 480");
    }
    KitLog("screen pixel format: %s", PixelFormatName(g.format));

    StartSeatInput();
    g.surface = wl_compositor_create_surface(g_wl.compositor);
    g.shellSurface = xdg_wm_base_get_xdg_surface(g_wl.wmBase, g.surface);
    xdg_surface_add_listener(g.shellSurface, &kSurfaceListener, nullptr);
    g.toplevel = xdg_surface_get_toplevel(g.shellSurface);
    xdg_toplevel_add_listener(g.toplevel, &kToplevelListener, nullptr);
    xdg_toplevel_set_title(g.toplevel, g_caption.c_str());
    xdg_toplevel_set_app_id(g.toplevel, kKitWindowClass);
    if (fullscreen) {
        xdg_toplevel_set_fullscreen(g.toplevel, nullptr);
    } else {
        // A fixed size: stacking compositors keep it, tiling ones float it or not.
        xdg_toplevel_set_min_size(g.toplevel, kKitWidth, kKitHeight);
        xdg_toplevel_set_max_size(g.toplevel, kKitWidth, kKitHeight);
    }
    OpenShmPresent(g.surface, g.format, refreshHz);
    wl_surface_commit(g.surface);
    if (!DispatchUntil([] { return g.configured || Closed(); }, kConfigureWaitMs) || Closed())
        return FailOpen(whyNot, g_wl.failed ? "the Wayland connection failed"
                                            : "the compositor did not configure the window");
    KitLog("window: %d x %d from the compositor, app id %s", g.width, g.height, kKitWindowClass);
    HideCursorOverWindow(fullscreen);
    // Mapped now, so that the focus and the keys already held arrive before the
    // first frame: a round trip, not a wait of a fixed time.
    if (!ShowBlack()) return FailOpen(whyNot, "cannot make a shared-memory buffer");
    wl_display_roundtrip(g_wl.display);
    g.outputChangesSeen = g_wl.outputChanges;
    g.reported = OutputMode();
    g_wl.windowUp = true;
    return true;
}

void WaylandClose() {
    if (g_wl.display != nullptr) TearDown();
}

void WaylandPumpEvents() { WaitForEvents(0); }

bool WaylandClosed() { return Closed(); }

bool WaylandActive() { return !Closed() && KeyboardFocused(); }

bool WaylandHoldUntilActive() {
    while (!Closed() && !KeyboardFocused()) WaitForEvents(-1);
    ForgetFrameCallback();
    return !Closed();
}

void WaylandReturnToFullScreen() {
    if (!g.fullscreen || g.toplevel == nullptr) return;
    // Whatever happened meanwhile, the whole output again; the configure that
    // follows brings its size, and the next present uses it.
    xdg_toplevel_set_fullscreen(g.toplevel, nullptr);
    wl_surface_commit(g.surface);
    WaitForEvents(0);
    KitLog("full screen: back, %d x %d", g.width, g.height);
}

bool WaylandPollDisplayChange(DesktopMode* before, DesktopMode* after) {
    if (g_wl.outputChanges == g.outputChangesSeen) return false;
    g.outputChangesSeen = g_wl.outputChanges;
    const DesktopMode now = OutputMode();
    if (now.width == g.reported.width && now.height == g.reported.height) return false;
    *before = g.reported;
    *after = now;
    g.reported = now;
    return true;
}

void WaylandRebuildSurfaces() { SetSurfaceSize(g.width, g.height); }
