// The toplevel and its caption bar of caption_bar.h. Where the compositor offers
// xdg-decoration the window asks it outright for a bar of its own (server side)
// and uses no library for it; only where the compositor offers none, or answers
// that the window should draw its own, does libdecor's plugin draw one. libdecor
// could negotiate xdg-decoration itself, but it only takes the mode the
// compositor prefers, never asking, and it loads its plugin (cairo, pango,
// fonts, and their complaints on standard error) even where the compositor
// draws the bar. Where the plugin cannot load the window runs undecorated, and
// one log line says so.
#include "caption_bar.h"

#include <fcntl.h>
#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "../platform.h"
#include "connection.h"
#include "kit_log.h"

namespace {

// How long libdecor may take to make its toplevel: two round trips, its own
// and its plugin's.
constexpr int kPluginWaitMs = 10000;

struct Bar {
    wl_surface* surface = nullptr;
    ToplevelEvents events{};
    std::string title;
    bool fullscreen = false;
    // The window's own toplevel, where the compositor draws the bar (or where
    // libdecor cannot be used at all).
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    uint32_t mode = 0;     // the decoration's last answer; 0 before the first
    bool answered = false;  // the first configure has come
    int pendingWidth = 0;   // from the toplevel's configure, taken at the surface's
    int pendingHeight = 0;
    // libdecor's, where the window draws the bar.
    libdecor* context = nullptr;
    libdecor_frame* frame = nullptr;
    std::string pluginSaid;  // what libdecor wrote on standard error as it started
    bool told = false;       // the log has said who draws the bar
    bool decorationAnswered = false;  // xdg-decoration answered: the window's to draw
};

Bar g;

void Take(int width, int height, int* takenWidth, int* takenHeight) {
    *takenWidth = width;
    *takenHeight = height;
    if (g.events.configure != nullptr) g.events.configure(width, height, takenWidth, takenHeight);
}

// ---- libdecor's plugin draws the bar ----------------------------------------------

// A line of libwayland's own trace (WAYLAND_DEBUG), "[   1234.567] ...".
bool TraceLine(const std::string& line) {
    const size_t close = line.find(']');
    return !line.empty() && line[0] == '[' && close != std::string::npos &&
           line.find_first_not_of(" 0123456789.", 1) == close;
}

// libdecor says on standard error why its plugin did not load: the log gets
// that, the user's terminal nothing. A trace that was asked for
// (WAYLAND_DEBUG) still goes to standard error, in its place. A file, not a
// pipe, so that no amount of it can block.
template <typename Work>
std::string KeepingStandardError(Work work) {
    std::fflush(stderr);
    const int kept = memfd_create("brelvo-stderr", MFD_CLOEXEC);
    const int saved = kept >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
    if (saved < 0 || dup2(kept, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (kept >= 0) close(kept);
        work();
        return "";
    }
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char chunk[4096];
    off_t at = 0;
    ssize_t got;
    while ((got = pread(kept, chunk, sizeof chunk, at)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
        at += got;
    }
    close(kept);
    std::string said;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        if (TraceLine(line)) {
            std::fprintf(stderr, "%s\n", line.c_str());
        } else if (!line.empty()) {
            said += (said.empty() ? "" : "; ") + line;
        }
        begin = end + 1;
    }
    return said;
}

void LibdecorError(libdecor*, libdecor_error, const char* message) {
    KitLog("libdecor: %s", message != nullptr ? message : "an error");
}

// Not const: libdecor 0.1 takes its interfaces by plain pointers.
libdecor_interface g_libdecorInterface = [] {
    libdecor_interface i{};
    i.error = LibdecorError;
    return i;
}();

// Said once, at the first configure. libdecor 0.1 has no way to ask which
// plugin it took (and its fallback crashes on the questions that would tell),
// but it says on standard error when it takes none.
void TellWhoDrawsThePluginBar() {
    if (g.told) return;
    g.told = true;
    if (g.pluginSaid.empty())
        KitLog("caption bar: drawn by libdecor's plugin (%s)",
               g.decorationAnswered ? "the compositor left it to the window"
                                    : "the compositor offers no xdg-decoration");
    else
        KitLog("caption bar: none, libdecor's plugin did not load (%s)", g.pluginSaid.c_str());
}

void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void*) {
    int width = 0;
    int height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height))
        width = height = 0;
    int takenWidth = 0;
    int takenHeight = 0;
    Take(width, height, &takenWidth, &takenHeight);
    libdecor_state* taken = libdecor_state_new(takenWidth, takenHeight);
    libdecor_frame_commit(frame, taken, configuration);
    libdecor_state_free(taken);
    TellWhoDrawsThePluginBar();
}

void FrameClose(libdecor_frame*, void*) {
    if (g.events.close != nullptr) g.events.close();
}

// The plugin's bar is subsurfaces that change with the window's surface only.
void FrameCommit(libdecor_frame*, void*) { wl_surface_commit(g.surface); }

void FrameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface g_frameInterface = [] {
    libdecor_frame_interface i{};
    i.configure = FrameConfigure;
    i.close = FrameClose;
    i.commit = FrameCommit;
    i.dismiss_popup = FrameDismissPopup;
    return i;
}();

void DropPlugin() {
    if (g.frame != nullptr) libdecor_frame_unref(g.frame);
    if (g.context != nullptr) libdecor_unref(g.context);
    g.frame = nullptr;
    g.context = nullptr;
}

bool DecorateWithPlugin(std::string* whyNot) {
    g.pluginSaid = KeepingStandardError(
        [] { g.context = libdecor_new(g_wl.display, &g_libdecorInterface); });
    if (g.context != nullptr)
        g.frame = libdecor_decorate(g.context, g.surface, &g_frameInterface, nullptr);
    if (g.frame == nullptr) {
        *whyNot = "libdecor cannot decorate the window" +
                  (g.pluginSaid.empty() ? std::string() : " (" + g.pluginSaid + ")");
        DropPlugin();
        return false;
    }
    libdecor_frame_set_title(g.frame, g.title.c_str());
    libdecor_frame_set_app_id(g.frame, kKitWindowClass);
    if (!g.fullscreen) {
        // No resizing: the plugin's edges do not resize the window, and its
        // maximise box does nothing (it draws it dim, as Windows draws the one
        // of a window with a minimise box and no maximise box).
        libdecor_frame_set_min_content_size(g.frame, kKitWidth, kKitHeight);
        libdecor_frame_set_max_content_size(g.frame, kKitWidth, kKitHeight);
        libdecor_frame_unset_capabilities(g.frame, LIBDECOR_ACTION_RESIZE);
    }
    // The toplevel is made once libdecor and its plugin have heard from the
    // compositor; full screen is asked of it before the first commit.
    if (!DispatchUntil([] { return libdecor_frame_get_xdg_toplevel(g.frame) != nullptr; },
                       kPluginWaitMs)) {
        *whyNot = "libdecor made no toplevel for the window";
        DropPlugin();
        return false;
    }
    if (g.fullscreen) libdecor_frame_set_fullscreen(g.frame, nullptr);
    libdecor_frame_map(g.frame);
    return true;
}

// ---- The window's own toplevel ------------------------------------------------------

void Undecorated(const std::string& why);

void DropOwnToplevel() {
    if (g.decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(g.decoration);
    if (g.toplevel != nullptr) xdg_toplevel_destroy(g.toplevel);
    if (g.shellSurface != nullptr) xdg_surface_destroy(g.shellSurface);
    g.decoration = nullptr;
    g.toplevel = nullptr;
    g.shellSurface = nullptr;
}

void OwnSurfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
    if (!g.answered) {
        g.answered = true;
        if (g.decoration != nullptr &&
            g.mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE) {
            // Nothing is shown yet, so the surface can still be handed to libdecor.
            g.decorationAnswered = true;
            DropOwnToplevel();
            std::string why;
            if (!DecorateWithPlugin(&why)) Undecorated(why);
            return;
        }
        if (g.decoration != nullptr) {
            g.told = true;
            KitLog("caption bar: drawn by the compositor (xdg-decoration, server side)");
        }
    }
    xdg_surface_ack_configure(surface, serial);
    int width = 0;
    int height = 0;
    Take(g.pendingWidth, g.pendingHeight, &width, &height);
}
const xdg_surface_listener kOwnSurfaceListener = {OwnSurfaceConfigure};

void OwnToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    g.pendingWidth = width;
    g.pendingHeight = height;
}
void OwnToplevelClose(void*, xdg_toplevel*) {
    if (g.events.close != nullptr) g.events.close();
}
const xdg_toplevel_listener kOwnToplevelListener = [] {
    xdg_toplevel_listener l{};  // later events are never sent to version 1
    l.configure = OwnToplevelConfigure;
    l.close = OwnToplevelClose;
    return l;
}();

// A compositor may change its mind later (a user's setting for the window); the
// window cannot take the bar over once it shows, so the log just says so.
void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t mode) {
    const bool server = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    if (g.answered && mode != g.mode)
        KitLog("caption bar: the compositor now %s",
               server ? "draws it (server side)" : "leaves it to the window, which has none");
    g.mode = mode;
}
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {DecorationConfigure};

void MakeOwnToplevel(bool askForBar) {
    g.shellSurface = xdg_wm_base_get_xdg_surface(g_wl.wmBase, g.surface);
    xdg_surface_add_listener(g.shellSurface, &kOwnSurfaceListener, nullptr);
    g.toplevel = xdg_surface_get_toplevel(g.shellSurface);
    xdg_toplevel_add_listener(g.toplevel, &kOwnToplevelListener, nullptr);
    xdg_toplevel_set_title(g.toplevel, g.title.c_str());
    xdg_toplevel_set_app_id(g.toplevel, kKitWindowClass);
    if (g.fullscreen) {
        xdg_toplevel_set_fullscreen(g.toplevel, nullptr);
    } else {
        // A fixed size: stacking compositors keep it, tiling ones float it or not.
        xdg_toplevel_set_min_size(g.toplevel, kKitWidth, kKitHeight);
        xdg_toplevel_set_max_size(g.toplevel, kKitWidth, kKitHeight);
    }
    if (askForBar) {
        g.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(g_wl.decorationManager,
                                                                           g.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(g.decoration, &kDecorationListener, nullptr);
        zxdg_toplevel_decoration_v1_set_mode(g.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(g.surface);
}

// No one draws a bar: the window's own toplevel without one, not a failure.
void Undecorated(const std::string& why) {
    KitLog("caption bar: none, %s", why.c_str());
    g.told = true;
    g.answered = true;
    MakeOwnToplevel(false);
}

}  // namespace

bool OpenToplevel(wl_surface* surface, const std::string& title, bool fullscreen,
                  const ToplevelEvents& events, std::string* whyNot) {
    g = Bar{};
    g.surface = surface;
    g.events = events;
    g.title = title;
    g.fullscreen = fullscreen;
    if (g_wl.decorationManager != nullptr) {
        MakeOwnToplevel(true);
        return true;
    }
    g.answered = true;
    std::string why;
    if (!DecorateWithPlugin(&why)) Undecorated(why);
    if (!g_wl.failed) return true;
    *whyNot = "the Wayland connection failed";
    CloseToplevel();
    return false;
}

void SetToplevelTitle(const std::string& title) {
    g.title = title;
    if (g.frame != nullptr) libdecor_frame_set_title(g.frame, g.title.c_str());
    if (g.toplevel != nullptr) xdg_toplevel_set_title(g.toplevel, g.title.c_str());
}

void AskForFullScreen() {
    if (g.frame != nullptr) libdecor_frame_set_fullscreen(g.frame, nullptr);
    if (g.toplevel != nullptr) xdg_toplevel_set_fullscreen(g.toplevel, nullptr);
}

void CloseToplevel() {
    DropOwnToplevel();
    DropPlugin();
    g = Bar{};
}
