// The Wayland window and its life: its surface, the configures of its toplevel
// (the size a tiling compositor gives it, the whole output in full screen), the
// output it is on with that output's scale and mode (for the buffers' scale and
// the display-change rules), the keyboard focus as the window's activity, the
// hold, full screen through the compositor's full-screen state, and closing.
// The toplevel itself and its caption bar are caption_bar.cpp's, keys
// keyboard.cpp's, frames present.cpp's, the connection connection.cpp's. A
// Wayland client cannot set display modes, so full screen is always the 16-bit
// frame scaled up on the output as it is.
#include <algorithm>
#include <string>

#include "../platform.h"
#include "caption_bar.h"
#include "connection.h"
#include "display_scale.h"
#include "kit_log.h"
#include "present.h"
#include "wayland_platform.h"

namespace {

// How long the compositor may take to answer the first configure.
constexpr int kConfigureWaitMs = 10000;

std::string g_caption;

struct WindowState {
    wl_surface* surface = nullptr;
    bool toplevel = false;  // caption_bar.cpp made one
    wp_viewport* viewport = nullptr;  // with a fractional scale only
    wp_fractional_scale_v1* fractionalScale = nullptr;
    bool fullscreen = false;
    bool closed = false;
    bool configured = false;
    int pendingWidth = 0;  // the compositor's, 0 where it leaves the size to the window
    int pendingHeight = 0;
    int width = 0;  // in the desktop's units
    int height = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    // What the compositor asked for, where it says: a fractional scale in 120ths
    // (wp_fractional_scale_v1), a whole one (wl_surface 6); 0 until it does.
    int preferredFractional = 0;
    int preferredWhole = 0;
    uint64_t enters = 0;
    int scale120 = 0;         // the scale in force, in 120ths
    bool fractional = false;  // through the viewport, with buffer scale 1
    uint32_t outputName = 0;  // the output the display-change rules follow
    int outputChangesSeen = 0;
    DesktopMode reported;  // that output's mode as last reported to the kit
};

WindowState g;

bool Closed() { return g.closed || g_wl.signalled || g_wl.failed; }

DesktopMode ModeOf(const OutputInfo* out) {
    DesktopMode mode;
    mode.width = out != nullptr ? out->width : 0;
    mode.height = out != nullptr ? out->height : 0;
    mode.depth = 24;  // what every compositor takes from a client: XRGB8888
    mode.bitsPerPixel = 32;
    return mode;
}

// The output the window counts as being on: of those it is on, the one it came
// to first (a window dragged part way over another is still on the first);
// before it is on any, or when the one it was on went away, the first there is.
const OutputInfo* WindowOutput() {
    const OutputInfo* on = nullptr;
    for (const auto& out : g_wl.outputs)
        if (out->entered && (on == nullptr || out->enteredOrder < on->enteredOrder)) on = out.get();
    return on != nullptr ? on : FirstOutput();
}

enum class ScaleSource { Fractional, PreferredWhole, Output, Nothing };

struct ScaleChoice {
    int scale120 = 120;
    ScaleSource source = ScaleSource::Nothing;
    const OutputInfo* output = nullptr;
};

// The compositor's own word where it gives one; otherwise the largest scale of
// the outputs the window is on, so it is sharp on each (a compositor shows it
// reduced on the others). Asked every pass, so nothing is allocated here.
ScaleChoice ChooseScale() {
    ScaleChoice choice;
    if (g.preferredFractional > 0 && g.viewport != nullptr) {
        choice.scale120 = g.preferredFractional;
        choice.source = ScaleSource::Fractional;
        return choice;
    }
    if (g.preferredWhole > 0) {
        choice.scale120 = 120 * g.preferredWhole;
        choice.source = ScaleSource::PreferredWhole;
        return choice;
    }
    for (const auto& out : g_wl.outputs)
        if (out->entered && (choice.output == nullptr || out->scale > choice.output->scale))
            choice.output = out.get();
    if (choice.output == nullptr) choice.output = FirstOutput();
    if (choice.output != nullptr) {
        choice.scale120 = 120 * choice.output->scale;
        choice.source = ScaleSource::Output;
    }
    return choice;
}

// The buffers in device pixels: the window's size in the desktop's units times
// the scale, a whole one through the buffer scale, a fractional one through the
// viewport, whose destination keeps the window's size.
void PushSurfaceSize() {
    if (g.width <= 0 || g.height <= 0) return;
    if (g.viewport != nullptr) {
        if (g.fractional)
            wp_viewport_set_destination(g.viewport, g.width, g.height);
        else
            wp_viewport_set_destination(g.viewport, -1, -1);
    }
    if (g.fractional) {
        SetSurfaceSize(ScaledLength(g.width, g.scale120, 120),
                       ScaledLength(g.height, g.scale120, 120), 1);
    } else {
        const int whole = g.scale120 / 120;
        SetSurfaceSize(g.width * whole, g.height * whole, whole);
    }
}

// Follows the scale the window should be drawn at; the next present sends
// buffers of the new size and scale in one commit.
void FollowScale() {
    const ScaleChoice choice = ChooseScale();
    const bool fractional = choice.source == ScaleSource::Fractional;
    if (choice.scale120 == g.scale120 && fractional == g.fractional) return;
    g.scale120 = choice.scale120;
    g.fractional = fractional;
    const double scale = g.scale120 / 120.0;
    switch (choice.source) {
        case ScaleSource::Fractional:
            KitLog("scale: %g (the compositor's fractional scale)", scale);
            break;
        case ScaleSource::PreferredWhole:
            KitLog("scale: %g (the compositor's preferred buffer scale)", scale);
            break;
        case ScaleSource::Output:
            KitLog("scale: %g (output %s)", scale, choice.output->label.c_str());
            break;
        case ScaleSource::Nothing: KitLog("scale: 1 (no output named)"); break;
    }
    PushSurfaceSize();
}

// A size of 0 leaves it to us: the frame's own, or the output's in full screen.
void ApplyConfigure() {
    int width = g.pendingWidth;
    int height = g.pendingHeight;
    if (width <= 0 || height <= 0) {
        const OutputInfo* out = WindowOutput();
        const bool output = g.fullscreen && out != nullptr && out->width > 0 && out->height > 0;
        width = output ? out->width / out->scale : kKitWidth;
        height = output ? out->height / out->scale : kKitHeight;
    }
    if (width != g.width || height != g.height) {
        if (g.configured)
            KitLog("the compositor made the window %d x %d", width, height);
        g.width = width;
        g.height = height;
        PushSurfaceSize();
    }
}

void ToplevelConfigure(int width, int height, int* takenWidth, int* takenHeight) {
    g.pendingWidth = width;
    g.pendingHeight = height;
    ApplyConfigure();
    g.configured = true;
    *takenWidth = g.width;
    *takenHeight = g.height;
}
void ToplevelClose() { g.closed = true; }
const ToplevelEvents kToplevelEvents = {ToplevelConfigure, ToplevelClose};

void SurfaceEnter(void*, wl_surface*, wl_output* output) {
    if (OutputInfo* out = FindOutput(output)) {
        out->entered = true;
        out->enteredOrder = ++g.enters;
    }
}
void SurfaceLeave(void*, wl_surface*, wl_output* output) {
    if (OutputInfo* out = FindOutput(output)) out->entered = false;
}
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
void SurfacePreferredScale(void*, wl_surface*, int32_t factor) {
    g.preferredWhole = factor > 0 ? factor : 1;
}
void SurfacePreferredTransform(void*, wl_surface*, uint32_t) {}
#endif
const wl_surface_listener kWlSurfaceListener = [] {
    wl_surface_listener l{};
    l.enter = SurfaceEnter;
    l.leave = SurfaceLeave;
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
    l.preferred_buffer_scale = SurfacePreferredScale;
    l.preferred_buffer_transform = SurfacePreferredTransform;
#endif
    return l;
}();

void PreferredFractional(void*, wp_fractional_scale_v1*, uint32_t scale) {
    g.preferredFractional = static_cast<int>(std::min<uint32_t>(scale, 120 * 64));
}
const wp_fractional_scale_v1_listener kFractionalListener = {PreferredFractional};

void TearDown() {
    CloseShmPresent();
    if (g.fractionalScale != nullptr) wp_fractional_scale_v1_destroy(g.fractionalScale);
    if (g.viewport != nullptr) wp_viewport_destroy(g.viewport);
    CloseToplevel();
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
    if (g.toplevel) SetToplevelTitle(g_caption);
}

bool WaylandOpen(const std::string& caption, bool fullscreen, std::string* whyNot) {
    g_caption = caption;
    g = WindowState{};
    g.fullscreen = fullscreen;
    KitLog("video driver: wayland (the kit's own client: xdg-shell, shared-memory buffers)");
    if (!ConnectWayland(whyNot)) return FailOpen(whyNot, *whyNot);
    // Until the window is on an output, the first one stands for the desktop.
    const OutputInfo none{};
    const OutputInfo& out = FirstOutput() != nullptr ? *FirstOutput() : none;
    const double refreshHz = out.refreshMilliHz / 1000.0;
    if (out.width > 0)
        KitLog("desktop: %d x %d, XRGB8888 (4 bytes per pixel), %.3f Hz", out.width, out.height,
               refreshHz);
    else
        KitLog("desktop: the compositor names no output mode");
    FollowScale();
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
    wl_surface_add_listener(g.surface, &kWlSurfaceListener, nullptr);
    if (g_wl.viewporter != nullptr && g_wl.fractionalScale != nullptr) {
        g.viewport = wp_viewporter_get_viewport(g_wl.viewporter, g.surface);
        g.fractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(g_wl.fractionalScale, g.surface);
        wp_fractional_scale_v1_add_listener(g.fractionalScale, &kFractionalListener, nullptr);
    }
    OpenShmPresent(g.surface, g.format, refreshHz);
    if (!OpenToplevel(g.surface, g_caption, fullscreen, kToplevelEvents, whyNot))
        return FailOpen(whyNot, *whyNot);
    g.toplevel = true;
    if (!DispatchUntil([] { return g.configured || Closed(); }, kConfigureWaitMs) || Closed())
        return FailOpen(whyNot, g_wl.failed ? "the Wayland connection failed"
                                            : "the compositor did not configure the window");
    KitLog("window: %d x %d from the compositor, app id %s", g.width, g.height, kKitWindowClass);
    HideCursorOverWindow(fullscreen);
    // Mapped now, so that the focus and the keys already held arrive before the
    // first frame: a round trip, not a wait of a fixed time.
    if (!ShowBlack()) return FailOpen(whyNot, "cannot make a shared-memory buffer");
    wl_display_roundtrip(g_wl.display);
    FollowScale();  // the output it went to may have another
    const OutputInfo* on = WindowOutput();
    g.outputName = on != nullptr ? on->name : 0;
    g.outputChangesSeen = on != nullptr ? on->changes : 0;
    g.reported = ModeOf(on);
    g_wl.windowUp = true;
    return true;
}

void WaylandClose() {
    if (g_wl.display != nullptr) TearDown();
}

void WaylandPumpEvents() {
    WaitForEvents(0);
    FollowScale();
}

bool WaylandClosed() { return Closed(); }

bool WaylandActive() { return !Closed() && KeyboardFocused(); }

bool WaylandHoldUntilActive() {
    while (!Closed() && !KeyboardFocused()) WaitForEvents(-1);
    ForgetFrameCallback();
    return !Closed();
}

void WaylandReturnToFullScreen() {
    if (!g.fullscreen || !g.toplevel) return;
    // Whatever happened meanwhile, the whole output again; the configure that
    // follows brings its size, and the next present uses it.
    AskForFullScreen();
    wl_surface_commit(g.surface);
    WaitForEvents(0);
    KitLog("full screen: back, %d x %d", g.width, g.height);
}

// The rules follow the output the window is on. Coming to another output (moved
// there, or the one it was on went away) is not a change of mode: that output's
// mode is simply the one followed from then on.
bool WaylandPollDisplayChange(DesktopMode* before, DesktopMode* after) {
    const OutputInfo* on = WindowOutput();
    if (on == nullptr) return false;
    if (on->name != g.outputName) {
        g.outputName = on->name;
        g.outputChangesSeen = on->changes;
        g.reported = ModeOf(on);
        KitLog("the window is on output %s, %d x %d", on->label.c_str(), on->width, on->height);
        return false;
    }
    if (on->changes == g.outputChangesSeen) return false;
    g.outputChangesSeen = on->changes;
    const DesktopMode now = ModeOf(on);
    if (now.width == g.reported.width && now.height == g.reported.height) return false;
    *before = g.reported;
    *after = now;
    g.reported = now;
    return true;
}

void WaylandRebuildSurfaces() { PushSurfaceSize(); }
