// The SDL2 window and its life: opening it (or the full screen), at the desktop's
// scale, its events, the screen's pixel format, the hold while it is inactive,
// during which a full-screen window steps aside, the one-copy check's place in
// start-up, and closing it. The kit operations themselves and what they mean
// are kit/shared/window_life.cpp's; what must be done on the X window itself is
// x11_window.cpp's; how frames reach the screen is present.cpp's.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../platform.h"
#include "desktop_scale.h"
#include "display_scale.h"
#include "display_watch.h"
#include "kit_log.h"
#include "lost_connection.h"
#include "present.h"
#include "single_instance.h"
#include "window_handle.h"
#include "x11_platform.h"
#include "x11_window.h"

namespace {

constexpr int kWidth = kKitWidth;
constexpr int kHeight = kKitHeight;

// For a moment after it switches the display mode (as it does when a full-screen
// window loses focus), SDL holds focus changes back and delivers them only from
// a later look at the queue; an event it holds back would never end a plain
// wait. So the first wait of a hold, and the first after each event, time out
// after this long and look again; otherwise the hold just blocks.
constexpr int kFocusSettleMs = 500;

// Some window managers (fluxbox, openbox) answer a change of the display's mode
// by moving the focus about, and fluxbox may even unmap the window for a moment.
// For this long after the kit's own mode change the window counts as active
// whatever they do, and asks for the focus back while it is still in view;
// only then does a loss count as the user's switching away. A loss to another
// program's window that the manager names the active one is the user's at
// once: the manager's own moves never name one.
constexpr int64_t kModeChangeSettleNs = 2000000000;

std::string g_caption;

struct WindowState {
    bool sdlStarted = false;
    bool closed = false;
    bool fullscreen = false;
    bool realMode = false;  // full screen in a real 640 x 480 display mode
    bool focused = true;  // the window starts active
    bool rawFocus = false;  // focus known from raw X events, not SDL's
    bool minimised = false;
    bool hidden = false;
    bool exposed = false;  // parts of the window were uncovered since last looked at
    bool readThisPass = false;  // the events were looked at since the last present
    bool reclaimFocus = false;  // the manager took the focus while the mode settled
    int64_t settleUntilNs = 0;  // the end of the time after a mode change
    int64_t lastLookNs = 0;     // when they were last looked at
    int64_t lastPumpNs = 0;     // when SDL last read everything
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    PixelFormat format = PixelFormat::Xrgb8888;
    int scale = 1;  // a window is 640 x 480 times this (Xft.dpi); full screen keeps 1
};

WindowState g;

bool Settling() { return g.settleUntilNs != 0 && PlatformMonotonicNs() < g.settleUntilNs; }

bool Active() { return (g.focused && !g.minimised && !g.hidden) || Settling(); }

// After the kit switched the display's mode itself.
void StartSettling() {
    if (g.realMode) g.settleUntilNs = PlatformMonotonicNs() + kModeChangeSettleNs;
}

// Asks for the focus back where the manager took it during the settling time
// and the window is still in view (a user who switched workspace or minimised it
// meant to go); not from inside SDL's event pump, which is where the loss is seen.
// Where the user gave another program the focus, the settling time ends there,
// so that the hold begins at once.
void ReclaimFocus() {
    if (!g.reclaimFocus) return;
    g.reclaimFocus = false;
    if (!Settling() || g.hidden || g.focused) return;
    if (AnotherWindowActive(g.window)) {
        g.settleUntilNs = 0;
        return;
    }
    if (!WindowInView(g.window)) return;
    KitLog("full screen: the window manager moved the focus as the display changed mode; asking "
           "for it back");
    SDL_RaiseWindow(g.window);
}

// Runs inside SDL's event pump for every event as it is queued, whoever pumps:
// ProcessMessage, TestKey or the hold. The queue itself is then just emptied.
int SDLCALL WatchEvents(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT) {
        g.closed = true;  // the last window's close box, SIGINT or SIGTERM
        return 0;
    }
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
        NoteWholeFrameDue();
        return 0;
    }
    switch (RawFocusChange(g.window, *event)) {
        case FocusChange::Gained: g.rawFocus = g.focused = true; return 0;
        case FocusChange::Lost:
            g.rawFocus = true;
            g.focused = false;
            g.reclaimFocus = g.reclaimFocus || Settling();
            return 0;
        case FocusChange::Unchanged: break;
    }
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != g.windowId) return 0;
    switch (event->window.event) {
        case SDL_WINDOWEVENT_CLOSE: g.closed = true; break;
        // Only until the X server's own word arrives (never, on other drivers).
        case SDL_WINDOWEVENT_FOCUS_GAINED: g.focused = g.focused || !g.rawFocus; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: g.focused = g.focused && g.rawFocus; break;
        case SDL_WINDOWEVENT_MINIMIZED: g.minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: g.minimised = false; break;
        case SDL_WINDOWEVENT_HIDDEN: g.hidden = true; break;
        case SDL_WINDOWEVENT_SHOWN:
            g.hidden = false;
            g.reclaimFocus = g.reclaimFocus || (!g.focused && Settling());
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: NoteWindowSurfaceChanged(); break;
        // Nothing else repaints an uncovered part (no compositor, no background).
        case SDL_WINDOWEVENT_EXPOSED:
            g.exposed = true;
            NoteWholeFrameDue();
            break;
        default: break;
    }
    return 0;
}

// True when SDL_VIDEODRIVER names this driver: tests may ask for an invisible one.
bool DriverWasAskedFor(const char* driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked == nullptr) return false;
    std::string list = asked;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool IsInvisibleDriver(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The windowed screen's format is the desktop's. Empty reason: usable.
std::string DesktopFormat(const SDL_DisplayMode& desktop, PixelFormat* format) {
    const int bytes = SDL_BYTESPERPIXEL(desktop.format);
    if (desktop.w < kWidth || desktop.h < kHeight)
        return "the desktop (" + std::to_string(desktop.w) + " x " + std::to_string(desktop.h) +
               ") is smaller than the 640 x 480 window";
    if (bytes == 4) {
        *format = PixelFormat::Xrgb8888;
        return {};
    }
    if (bytes == 2) {
        // Other 16-bit layouts are drawn as 5-6-5 and converted at present.
        const bool is555 = desktop.format == SDL_PIXELFORMAT_RGB555 ||
                           SDL_BITSPERPIXEL(desktop.format) == 15;
        *format = is555 ? PixelFormat::Rgb555 : PixelFormat::Rgb565;
        return {};
    }
    if (bytes == 3)
        return "the desktop packs its pixels in 3 bytes (24 bits per pixel); a window needs 16 "
               "or 32";
    if (desktop.format == SDL_PIXELFORMAT_UNKNOWN)
        return "the desktop has no direct-colour pixel format (a palette display such as 8 bits "
               "per pixel); a window needs 16 or 32 bits per pixel";
    return "the desktop has " + std::to_string(SDL_BITSPERPIXEL(desktop.format)) +
           " bits per pixel; a window needs 16 or 32";
}

// A real 640 x 480 mode of the display, the fastest refresh when there are several.
bool FindFullScreenMode(SDL_DisplayMode* found) {
    bool any = false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w != kWidth || mode.h != kHeight) continue;
        if (!any || mode.refresh_rate > found->refresh_rate) *found = mode;
        any = true;
    }
    return any;
}

SDL_Window* MakeWindow(Uint32 extraFlags, const SDL_DisplayMode* mode) {
    // Borderless as well: fluxbox, busy with the mode change, may make the
    // window full screen yet keep room for its title bar above it, pushing the
    // frame 19 pixels down.
    const Uint32 modeFlags = g.fullscreen ? (mode != nullptr ? SDL_WINDOW_FULLSCREEN
                                                             : SDL_WINDOW_FULLSCREEN_DESKTOP) |
                                                SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS
                                          : 0;
    SDL_Window* window = SDL_CreateWindow(g_caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kWidth * g.scale,
                                          kHeight * g.scale,
                                          SDL_WINDOW_HIDDEN | modeFlags | extraFlags);
    if (window == nullptr) return nullptr;
    if (mode != nullptr && SDL_SetWindowDisplayMode(window, mode) != 0) {
        KitLog("cannot use the 640 x 480 mode (%s); filling the desktop instead", SDL_GetError());
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return window;
}

// A window on a desktop that asks for a larger scale (Xft.dpi) is as many times
// larger, so it looks the size it has at 100 %, as far as the desktop holds it.
int WindowScale(const SDL_DisplayMode& desktop) {
    const XftScale asked = ReadXftScale();
    const int scale = WholeScaleThatFits(asked.whole, kWidth, kHeight, desktop.w, desktop.h);
    if (asked.dpi <= 0)
        KitLog("scale: 1 (no Xft.dpi in the X resources)");
    else if (scale == asked.whole)
        KitLog("scale: %d (Xft.dpi %g)", scale, asked.dpi);
    else
        KitLog("scale: %d (Xft.dpi %g asks for %d; the %d x %d desktop holds %d)", scale,
               asked.dpi, asked.whole, desktop.w, desktop.h, scale);
    return scale;
}

// How long the kit gives a window manager to act on a request before it does
// without: making the full-screen window cover the display, minimising it.
constexpr Uint32 kManagerWaitMs = 1000;
constexpr Uint32 kMinimiseWaitMs = 300;

// Pumps SDL's events, so that WatchEvents sees them, until done() or the time is up.
template <typename Done>
bool PumpUntil(Done done, Uint32 timeoutMs) {
    const Uint32 start = SDL_GetTicks();
    while (!done()) {
        if (SDL_GetTicks() - start >= timeoutMs) return false;
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    return true;
}

SDL_Rect DisplayBounds() {
    SDL_Rect bounds{0, 0, kWidth, kHeight};
    const int display = SDL_GetWindowDisplayIndex(g.window);
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
    return bounds;
}

// The display as SDL sees it, or the whole X screen where that is larger: a
// compositor running X clients (XWayland) only pretends to switch modes, keeps
// the screen's size, and gives a full-screen window all of it.
bool CoversDisplay(const SDL_Rect& bounds) {
    SDL_Rect where{};
    if (!WindowGeometry(g.window, &where)) return false;
    if (where.x == bounds.x && where.y == bounds.y && where.w == bounds.w && where.h == bounds.h)
        return true;
    int width = 0;
    int height = 0;
    return ScreenSize(g.window, &width, &height) && (width > bounds.w || height > bounds.h) &&
           where.x == 0 && where.y == 0 && where.w == width && where.h == height;
}

// The window's real size is what counts, not the mode it asked for. Where the X
// screen kept its larger size through the switch to 640 x 480 and the window
// manager made the window larger too (XWayland, whose modes are make-believe),
// the frame is scaled on the desktop instead, centred in the whole window. A
// window only briefly larger while the screen really is 640 x 480 is the
// manager catching up, and waiting for it is CoverDisplay's.
void FollowRealSize() {
    SDL_Rect where{};
    int width = 0;
    int height = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    SDL_GetWindowSize(g.window, &width, &height);
    if (!g.realMode || !WindowGeometry(g.window, &where) ||
        !ScreenSize(g.window, &screenWidth, &screenHeight) ||
        (screenWidth <= width && screenHeight <= height) ||
        (where.w <= width && where.h <= height))
        return;
    KitLog("full screen: the window is %d x %d on a %d x %d screen, not the mode's %d x %d; "
           "filling the desktop instead",
           where.w, where.h, screenWidth, screenHeight, width, height);
    SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    g.realMode = false;
    NoteWindowSurfaceChanged();
}

// SDL leaves the full-screen window's place to the window manager. With none, or
// one that ignores the request, the window would stay a 640 x 480 window where it
// was made, showing a corner of a frame planned for the whole display.
void CoverDisplay() {
    const SDL_Rect bounds = DisplayBounds();
    const bool manager = WindowManagerRuns(g.window);
    if (CoversDisplay(bounds) ||
        (manager && PumpUntil([&] { return CoversDisplay(bounds); }, kManagerWaitMs)))
        return;
    SDL_Rect where{};
    WindowGeometry(g.window, &where);
    KitLog("full screen: %s left the window at %d, %d, %d x %d; placing it over the display at "
           "%d, %d, %d x %d",
           manager ? "the window manager" : "no window manager", where.x, where.y, where.w,
           where.h, bounds.x, bounds.y, bounds.w, bounds.h);
    PlaceWindowOver(g.window, bounds, !manager);
    if (!PumpUntil([&] { return CoversDisplay(bounds); }, kManagerWaitMs)) {
        WindowGeometry(g.window, &where);
        KitLog("full screen: the window is still at %d, %d, %d x %d", where.x, where.y, where.w,
               where.h);
    }
    NoteWindowSurfaceChanged();
}

// Switching away from full screen: the display gets its own mode back, and the
// window stops covering the program the user switched to.
void StepAside() {
    // SDL gives the display its own mode back only when the window leaves that
    // mode; filling the desktop meanwhile keeps it a full-screen window.
    if (g.realMode) SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SetWindowAlwaysOnTop(g.window, SDL_FALSE);
    if (WindowManagerRuns(g.window)) {
        RequestMinimise(g.window);
        if (PumpUntil([] { return WindowMinimised(g.window); }, kMinimiseWaitMs)) {
            KitLog("full screen: minimised%s", g.realMode ? ", the display at its own mode" : "");
            return;
        }
    }
    LowerWindow(g.window);
    KitLog("full screen: lowered beneath the other windows%s",
           g.realMode ? ", the display at its own mode" : "");
}

// Switching back: the mode, the place on top and the whole display again.
void ReturnToFullScreen() {
    // SDL still counts the window full screen, so it would not ask the manager
    // again for a state the manager has let go of (see FullScreenStateDropped).
    const bool dropped = FullScreenStateDropped(g.window);
    SDL_SetWindowAlwaysOnTop(g.window, SDL_TRUE);
    if (g.realMode && SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN) != 0)
        KitLog("switching back to 640 x 480 failed: %s", SDL_GetError());
    if (dropped) {
        KitLog("full screen: the window manager had let go of the full screen; asking for it "
               "again");
        RequestFullScreenState(g.window);
    }
    SDL_RaiseWindow(g.window);
    CoverDisplay();
    FollowRealSize();
    NoteWindowSurfaceChanged();
    SDL_Rect where{};
    WindowGeometry(g.window, &where);
    KitLog("full screen: back at %d, %d, %d x %d", where.x, where.y, where.w, where.h);
    StartSettling();
}

// Undoes a start-up half made; the shared Initialise logs the reason.
bool FailOpen(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    if (g.window != nullptr) SDL_DestroyWindow(g.window);
    if (g.sdlStarted) {
        SDL_DelEventWatch(WatchEvents, nullptr);
        SDL_Quit();
    }
    g = WindowState{};
    return false;
}

}  // namespace

PixelFormat X11ScreenFormat() { return g.format; }

Framebuffer& X11BackBuffer() { return PresentBackBuffer(); }

SDL_Window* KitWindow() { return g.window; }

bool X11Closed() { return g.closed; }

bool X11Active() { return Active(); }

// The events are looked at once a pass: ProcessMessage and the several TestKey
// calls of one pass come within microseconds of each other, and nothing they
// could see arrives that fast. A caller that looks again without presenting (a
// loop waiting for a key) gets a fresh look once this much time has passed.
constexpr int64_t kLookAgainNs = 1000000;
// A look asks the X connection whether anything is waiting (one poll of its
// socket, or none straight after the pass's sleep watched it); SDL reads
// everything only when something is, or at least this often for its own news
// (a signal turned into a quit, a focus change it held back).
constexpr int64_t kSdlNewsNs = 200000000;

void X11PumpEvents() {
    ReclaimFocus();
    const int64_t now = PlatformMonotonicNs();
    if (g.readThisPass && now - g.lastLookNs < kLookAgainNs) return;
    g.readThisPass = true;
    g.lastLookNs = now;
    if (now - g.lastPumpNs < kSdlNewsNs && !EventsWaiting(g.window)) return;
    g.lastPumpNs = now;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // WatchEvents has seen them all
    ReclaimFocus();  // a loss just seen
}

void NotePassEnded() { g.readThisPass = false; }

bool X11HoldUntilActive() {
    if (g.fullscreen) StepAside();
    int timeoutMs = kFocusSettleMs;
    g.exposed = false;
    while (!g.closed && !Active()) {
        SDL_Event event;
        const int got =
            timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
        if (got == 0 && timeoutMs < 0) {
            KitLog("waiting for events failed: %s", SDL_GetError());
            SDL_Delay(100);
        }
        timeoutMs = got != 0 ? kFocusSettleMs : -1;
        // A window dragged across ours must not leave its trail while we hold.
        if (g.exposed && !g.closed) {
            g.exposed = false;
            RepaintLastFrame();
        }
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    NoteWholeFrameDue();
    g.readThisPass = false;
    return !g.closed;
}

void X11ReturnToFullScreen() {
    if (g.fullscreen) ReturnToFullScreen();
}

void X11SetCaption(const std::string& caption) {
    g_caption = caption;
    if (g.window != nullptr) SDL_SetWindowTitle(g.window, g_caption.c_str());
}

bool X11AnotherCopyRuns() {
    // This also gives SDL the class for the window's WM_CLASS.
    return ClaimSingleInstance(kKitWindowClass) == InstanceCheck::AnotherRuns;
}

void X11ReleaseCopyClaim() { ReleaseSingleInstance(); }

bool X11Open(const std::string& caption, bool fullscreen, std::string* whyNot) {
    g_caption = caption;
    g = WindowState{};
    g.fullscreen = fullscreen;

    // SIGINT and SIGTERM must become SDL_QUIT, so that they end the program in order.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "0", SDL_HINT_OVERRIDE);
    // The window surface is X11's own shared-memory image, with no OpenGL behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The one-copy check and the display watch speak X11, so SDL must too. Naming
    // it also keeps SDL from trying Wayland, whose client library prints its own
    // complaint to the terminal when there is no display at all. The invisible
    // drivers stay in the list so that a missing display is caught below, with
    // our reason; SDL_VIDEODRIVER, when set, still wins over this hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen,dummy");
    CatchLostConnection(nullptr);  // SDL's connection, from the moment it is made
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return FailOpen(whyNot, std::string("SDL video: ") + SDL_GetError());
    g.sdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = "";
    KitLog("video driver: %s", driver);
    if (IsInvisibleDriver(driver) && !DriverWasAskedFor(driver)) {
        const char* display = std::getenv("DISPLAY");
        const std::string where = display != nullptr && *display != '\0'
                                      ? "DISPLAY is \"" + std::string(display) + "\""
                                      : std::string("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return FailOpen(whyNot, "no display to show a window on (" + where +
                              "; SDL fell back to its invisible \"" + driver + "\" driver)");
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // raw X events, for the focus
    SDL_AddEventWatch(WatchEvents, nullptr);

    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return FailOpen(whyNot, std::string("cannot read the desktop's mode: ") + SDL_GetError());
    KitLog("desktop: %d x %d, %s (%d bytes per pixel), %d Hz", desktop.w, desktop.h,
           SDL_GetPixelFormatName(desktop.format), SDL_BYTESPERPIXEL(desktop.format),
           desktop.refresh_rate);

    SDL_DisplayMode fullMode{};
    bool realMode = false;
    double refreshHz = desktop.refresh_rate;
    if (g.fullscreen) {
        // Always 16 bits, whatever the display can switch to: drawn at 5-6-5 and
        // converted at present where the display stays deeper.
        g.format = PixelFormat::Rgb565;
        // Getting out of the way when the user switches to another program is
        // StepAside's; SDL's own minimising also leaves full screen, which a
        // manager that cannot minimise turns into a plain window on top.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        realMode = FindFullScreenMode(&fullMode);
        if (realMode) {
            refreshHz = fullMode.refresh_rate;
            KitLog("full screen: switching to 640 x 480, %s, %d Hz",
                   SDL_GetPixelFormatName(fullMode.format), fullMode.refresh_rate);
        } else {
            if (desktop.w < kWidth || desktop.h < kHeight)
                return FailOpen(whyNot, "the display has no 640 x 480 mode and is smaller than that");
            KitLog("full screen: no 640 x 480 mode; scaling up on the %d x %d desktop", desktop.w,
                   desktop.h);
        }
    } else {
        const std::string why = DesktopFormat(desktop, &g.format);
        if (!why.empty()) return FailOpen(whyNot, why);
        g.scale = WindowScale(desktop);
        KitLog("window: %d x %d, centred", kWidth * g.scale, kHeight * g.scale);
    }
    KitLog("screen pixel format: %s", PixelFormatName(g.format));

    g.realMode = realMode;
    const SDL_DisplayMode* mode = realMode ? &fullMode : nullptr;
    bool presenting = false;
    // Only where the display has a known refresh rate can there be a vertical
    // blank to wait on; otherwise no OpenGL is touched at all (Xvfb reports 0).
    if (refreshHz > 0) {
        g.window = MakeWindow(SDL_WINDOW_OPENGL, mode);
        if (g.window != nullptr) {
            g.windowId = SDL_GetWindowID(g.window);
            presenting = OpenRendererPresent(g.window, g.format);
            if (!presenting) {
                SDL_DestroyWindow(g.window);
                g.window = nullptr;
            }
        }
    }
    if (g.window == nullptr) {
        g.window = MakeWindow(0, mode);
        if (g.window == nullptr)
            return FailOpen(whyNot, std::string("cannot create the window: ") + SDL_GetError());
        g.windowId = SDL_GetWindowID(g.window);
    }
    SDL_StopTextInput();  // no input method
    SDL_DisableScreenSaver();
    SDL_ShowCursor(g.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    SDL_ShowWindow(g.window);
    if (!presenting && !OpenSurfacePresent(g.window, g.format, refreshHz))
        return FailOpen(whyNot, std::string("cannot present to the window: ") + SDL_GetError());
    WatchWindowConnection(g.window);
    if (g.fullscreen) {
        SDL_DisplayMode now{};
        if (SDL_GetWindowDisplayMode(g.window, &now) == 0)
            KitLog("full screen: display at %d x %d, %d Hz", now.w, now.h, now.refresh_rate);
        CoverDisplay();
        FollowRealSize();
        StartSettling();
    }
    if (!g.fullscreen && !StartDisplayWatch())
        KitLog("changes of the desktop's mode will not be noticed (no RandR)");
    return true;
}

bool X11PollDisplayChange(DesktopMode* before, DesktopMode* after) {
    // An X server cannot change its depth while running, so the format stays.
    return PollDisplayChange(before, after);
}

void X11RebuildSurfaces() { NoteWindowSurfaceChanged(); }

void X11Close() {
    if (!g.sdlStarted) return;
    ClosePresent();
    ForgetWindowConnection(g.window);
    // Destroying a full-screen window puts the display's own mode back.
    if (g.window != nullptr) SDL_DestroyWindow(g.window);
    SDL_DelEventWatch(WatchEvents, nullptr);
    SDL_Quit();
    StopDisplayWatch();
    g = WindowState{};
}
