// The shared connection of connection.h: connecting, binding the globals, every
// output's mode and scale, waiting for events, and SIGINT and SIGTERM turned into a
// wake-up of that wait.
#include "connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../linux/linux_platform.h"
#include "kit_log.h"
#include "lost_display.h"

// Holds the one Wayland connection in g_wl, which both the listeners and the functions here read
// and write. TryWaylandDisplay may open the display early and park it; ConnectWayland takes that
// one over or opens its own, then runs two round trips in which the registry listener fills g_wl.
// After that WaitForEvents is the pump: listeners run inside its dispatch calls, and a broken
// connection or a signal is recorded in g_wl so that later waits return false too.
// DisconnectWayland undoes everything, also after a connect that stopped halfway, and leaves g_wl
// as new.
Connection g_wl;

namespace {

// Written by the signal handler, read by WaitForEvents: the self-pipe that makes
// a signal end any wait without a race between looking and sleeping.
int g_signalPipe[2] = {-1, -1};
// The handlers in force before CatchSignals, which RestoreSignals puts back.
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};
// Nothing here clears it, so once a signal has come every later WaitForEvents returns false,
// whatever happens to g_wl.
volatile sig_atomic_t g_gotSignal = 0;

// Does only what a signal handler may: sets a flag and calls write. errno is put back because the
// signal can land between a failed call and the code that reads its errno. The result of write is
// ignored: the pipe does not block, and if it is full it already holds bytes enough to wake the
// poll.
void OnSignal(int) {
    g_gotSignal = 1;
    const int saved = errno;
    const char byte = 1;
    if (g_signalPipe[1] >= 0) (void)!write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The pipe is made before the handlers are installed, so the handler finds either a usable
// descriptor or -1. Without a pipe the signals are still caught: the handler sets the flag alone
// and WaitForEvents polls only the display.
void CatchSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_signalPipe[0] = g_signalPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

// The old handlers go back before the pipe is closed; the other way round, a signal in between
// would write to a closed descriptor, or to an unrelated file that had been given the same number.
// Setting each end to -1 makes a second call close nothing.
void RestoreSignals() {
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    for (int& fd : g_signalPipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// libwayland's own complaints go to the log, not to the user's terminal.
void LogLibraryMessage(const char* format, va_list args) {
    // Longer messages are cut to 511 characters, not overrun.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == '\n') text[--length] = '\0';
    // Passed as an argument, not as the format, so a percent sign in the message is printed as it
    // stands.
    KitLog("Wayland: %s", text);
}

// ---- The outputs ---------------------------------------------------------------

OutputInfo& Of(void* data) { return *static_cast<OutputInfo*>(data); }

// Empty, but it has to exist: libwayland aborts the program when an event arrives whose listener
// entry is null. The same goes for OutputDescription and SeatName.
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

// An output may list several modes; only the one flagged as current counts. The values wait in the
// pending fields until OutputDone, so no reader sees a new width beside an old height.
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    OutputInfo& out = Of(data);
    out.pendingWidth = width;
    out.pendingHeight = height;
    out.pendingRefresh = refresh;
}

// Takes over what the events since the last done have gathered. The scale is taken before the
// early return, so a change of scale alone is stored but not counted in changes.
void OutputDone(void* data, wl_output*) {
    OutputInfo& out = Of(data);
    out.scale = out.pendingScale;
    if (out.pendingWidth == out.width && out.pendingHeight == out.height &&
        out.pendingRefresh == out.refreshMilliHz)
        return;
    // A width of 0 means no mode has been taken yet. The first mode, say 1920 x 1080, leaves
    // changes at 0; a later 2560 x 1440, or the same size at another refresh rate, makes it 1.
    const bool first = out.width == 0;
    out.width = out.pendingWidth;
    out.height = out.pendingHeight;
    out.refreshMilliHz = out.pendingRefresh;
    if (!first) ++out.changes;
}

void OutputScale(void* data, wl_output*, int32_t scale) { Of(data).pendingScale = std::max(1, scale); }

void OutputName(void* data, wl_output*, const char* name) {
    if (name != nullptr && *name != '\0') Of(data).label = name;
}

void OutputDescription(void*, wl_output*, const char*) {}

// Built field by field: newer headers add events that the version bound never sends.
const wl_output_listener kOutputListener = [] {
    wl_output_listener l{};
    l.geometry = OutputGeometry;
    l.mode = OutputMode;
    l.done = OutputDone;
    l.scale = OutputScale;
    l.name = OutputName;
    l.description = OutputDescription;
    return l;
}();

void AddOutput(wl_registry* registry, uint32_t name, uint32_t version);
// The release request exists only from version 3 of wl_output, and sending it on an older binding
// would be a protocol error; there only the client's own object is destroyed.
void DropOutput(OutputInfo& out) {
    if (out.version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(out.output);
    else
        wl_output_destroy(out.output);
}

// ---- The shell and the registry --------------------------------------------------

void Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

// Each event carries the whole set, so it replaces the old one. The second field tells a seat with
// no devices from one that has not reported yet, as both have a value of 0.
void SeatCapabilities(void*, wl_seat*, uint32_t capabilities) {
    g_wl.seatCapabilities = capabilities;
    g_wl.seatCapabilitiesKnown = true;
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
// The lower of what the headers name and what the libwayland in use describes, so that no version
// is asked for that the library has no description of.
const uint32_t kCompositorVersion = std::min<uint32_t>(
    WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION, static_cast<uint32_t>(wl_compositor_interface.version));
#else
const uint32_t kCompositorVersion = 4;
#endif

// Binding a higher version than the compositor offers is a protocol error, hence the lower of the
// two: offered 9 and wanted 4 binds 4, offered 3 binds 3. T must be the type that belongs to the
// interface passed, since the cast checks nothing.
template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// Called for each global, both during the first round trip and whenever one appears later. The
// null checks keep the first of each kind, so a second seat, for instance, is ignored and does not
// overwrite the pointer in use. A wl_compositor below version 4 is passed over, which
// ConnectWayland then reports as missing.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    const std::string which = interface;
    if (which == wl_compositor_interface.name && g_wl.compositor == nullptr && version >= 4) {
        // Version 4 for damage in buffer pixels; 6 where both the compositor and
        // the libwayland built against know wl_surface.preferred_buffer_scale.
        g_wl.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version,
                                              kCompositorVersion);
        g_wl.compositorVersion = std::min(version, kCompositorVersion);
    } else if (which == wl_shm_interface.name && g_wl.shm == nullptr) {
        g_wl.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (which == xdg_wm_base_interface.name && g_wl.wmBase == nullptr) {
        g_wl.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(g_wl.wmBase, &kWmBaseListener, nullptr);
    } else if (which == wl_seat_interface.name && g_wl.seat == nullptr) {
        g_wl.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 4);
        wl_seat_add_listener(g_wl.seat, &kSeatListener, nullptr);
    } else if (which == wl_output_interface.name) {
        AddOutput(registry, name, version);
    } else if (which == wp_viewporter_interface.name && g_wl.viewporter == nullptr) {
        g_wl.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (which == wp_fractional_scale_manager_v1_interface.name &&
               g_wl.fractionalScale == nullptr) {
        g_wl.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (which == zxdg_decoration_manager_v1_interface.name &&
               g_wl.decorationManager == nullptr) {
        g_wl.decorationManager = Bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    }
}

// Every output, not just the first: the window may be on any of them, and
// follows the mode and scale of the one it is on.
void AddOutput(wl_registry* registry, uint32_t name, uint32_t version) {
    // Held by pointer because the listener keeps the address of this OutputInfo: the vector may
    // move its elements as it grows, but the object stays where it is.
    auto out = std::make_unique<OutputInfo>();
    out->version = std::min<uint32_t>(version, WL_OUTPUT_NAME_SINCE_VERSION);
    out->output = Bind<wl_output>(registry, name, &wl_output_interface, version, out->version);
    out->name = name;
    // A stand-by label such as "wl_output 42", used until OutputName brings a real one; outputs
    // below version 4 never send a name.
    out->label = "wl_output " + std::to_string(name);
    wl_output_add_listener(out->output, &kOutputListener, out.get());
    g_wl.outputs.push_back(std::move(out));
}

// Only outputs are looked for; the removal of any other global matches nothing and is ignored.
// Names are the registry's numbers, so at most one output fits.
void GlobalRemove(void*, wl_registry*, uint32_t name) {
    auto& outputs = g_wl.outputs;
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        if ((*it)->name != name) continue;
        // The window stays; its compositor moves it to another output.
        KitLog("the output %s went away", (*it)->label.c_str());
        // The label is logged before this, and the proxy is dropped before the erase frees the
        // OutputInfo its listener points to. Pointers from FindOutput or FirstOutput to this
        // output are dead afterwards.
        DropOutput(**it);
        outputs.erase(it);
        return;
    }
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The connection broke. Once the window is up that is the display lost, which
// ends the program (lost_display.h); while the window opens, the open fails.
void ConnectionFailed(const char* reason) {
    // Set first, so that whatever runs while the program is being ended already finds the
    // connection marked as failed.
    g_wl.failed = true;
    const std::string why = std::string("the Wayland connection failed: ") + reason;
    if (g_wl.windowUp) EndForLostDisplay(why);
    KitLog("%s", why.c_str());
}

// Returns false so that a failing step of ConnectWayland can clean up and leave in one statement.
// The reason is complete before DisconnectWayland runs, so the clean-up cannot change the errno
// text in it.
bool Fail(std::string* whyNot, const std::string& reason) {
    *whyNot = reason;
    DisconnectWayland();
    return false;
}

// The connection the platform choice made, until the window's start takes it.
wl_display* g_tried = nullptr;

// What libwayland says while the choice tries the display: the reason, not a
// line on the user's terminal (the log is not open yet).
std::string g_triedComplaint;
// Each message replaces the one before, so the last complaint is what TryWaylandDisplay reports.
void KeepLibraryMessage(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_triedComplaint = text;
    while (!g_triedComplaint.empty() && g_triedComplaint.back() == '\n')
        g_triedComplaint.pop_back();
}

}  // namespace

// On success the open display stays in g_tried for ConnectWayland to take. On failure the result
// tells a display that does not exist from one that is there but cannot be used.
WaylandAttempt TryWaylandDisplay() {
    g_triedComplaint.clear();
    wl_log_set_handler_client(KeepLibraryMessage);
    // Cleared so that a failure which sets no errno can be told apart; the reason is then
    // libwayland's own message.
    errno = 0;
    g_tried = wl_display_connect(nullptr);
    // Saved at once, before later calls can overwrite it.
    const int error = errno;
    wl_log_set_handler_client(LogLibraryMessage);
    if (g_tried != nullptr) return WaylandAttempt{WaylandReach::Answered, ""};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // An inherited descriptor or an absolute socket path is found without XDG_RUNTIME_DIR, so its
    // absence explains the failure only when neither is given.
    const bool placed =
        std::getenv("WAYLAND_SOCKET") != nullptr || (name != nullptr && *name == '/');
    if (!placed && (runtime == nullptr || *runtime == '\0'))
        return WaylandAttempt{WaylandReach::NotThere, "XDG_RUNTIME_DIR is not set"};
    const std::string why = error != 0 ? std::strerror(error) : g_triedComplaint;
    // ENOENT means there is no such socket. Anything else, such as EACCES or ECONNREFUSED, counts
    // as refused.
    return WaylandAttempt{error == ENOENT ? WaylandReach::NotThere : WaylandReach::Refused, why};
}

// Whole milliseconds on a clock that setting the time of day does not move: 12 s and 345678901 ns
// give 12345. The seconds are widened before the multiplication so that it cannot overflow where
// time_t is 32 bits.
int64_t WaylandNowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Starts from an empty g_wl without releasing what it held, so an earlier connection must have
// gone through DisconnectWayland first. On failure everything made so far is undone and whyNot
// holds the reason.
bool ConnectWayland(std::string* whyNot) {
    g_wl = Connection{};
    wl_log_set_handler_client(LogLibraryMessage);
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string shown = name != nullptr && *name != '\0' ? name : "wayland-0";
    // The one the platform choice made where it made one: a display handed over
    // as a descriptor (WAYLAND_SOCKET) can be connected to only once.
    g_wl.display = g_tried != nullptr ? g_tried : wl_display_connect(nullptr);
    // g_wl owns the display from here; leaving it in g_tried would let a later call use it after
    // it was disconnected.
    g_tried = nullptr;
    if (g_wl.display == nullptr) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0')
            return Fail(whyNot, "no display to show a window on (DISPLAY is not set, and the "
                                "Wayland display \"" + shown +
                                    "\" cannot be found: XDG_RUNTIME_DIR is not set)");
        return Fail(whyNot, "cannot connect to the Wayland display \"" + shown +
                                "\": " + std::strerror(errno));
    }
    CatchSignals();
    g_wl.registry = wl_display_get_registry(g_wl.display);
    wl_registry_add_listener(g_wl.registry, &kRegistryListener, nullptr);
    // Once for the globals, once more for what they say when bound.
    if (wl_display_roundtrip(g_wl.display) < 0 || wl_display_roundtrip(g_wl.display) < 0)
        return Fail(whyNot, "the Wayland display \"" + shown + "\" broke the connection");
    if (g_wl.compositor == nullptr)
        return Fail(whyNot, "the Wayland compositor offers no wl_compositor of version 4");
    if (g_wl.shm == nullptr) return Fail(whyNot, "the Wayland compositor offers no wl_shm");
    if (g_wl.wmBase == nullptr)
        return Fail(whyNot, "the Wayland compositor offers no xdg_wm_base (xdg-shell)");
    if (g_wl.seat == nullptr)
        return Fail(whyNot, "the Wayland compositor offers no seat, so there is no keyboard");
    // The capabilities arrive only after the seat is bound, in the second round trip; with one
    // trip this would still be 0 and refuse a good seat.
    if ((g_wl.seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) == 0)
        return Fail(whyNot, "the Wayland compositor's seat has no keyboard");
    return true;
}

// Null when the output is unknown or already removed. The pointer belongs to g_wl and lasts until
// that output goes away or the connection ends.
OutputInfo* FindOutput(wl_output* output) {
    for (const auto& out : g_wl.outputs)
        if (out->output == output) return out.get();
    return nullptr;
}

const OutputInfo* FirstOutput() { return g_wl.outputs.empty() ? nullptr : g_wl.outputs.front().get(); }

// Every pointer is checked, so it serves a half-made connection as well as a full one, and a
// repeated call finds nothing to destroy. The objects go before the display, because destroying
// them needs the connection they belong to.
void DisconnectWayland() {
    StopSeatInput();
    for (const auto& out : g_wl.outputs) DropOutput(*out);
    g_wl.outputs.clear();
    if (g_wl.decorationManager != nullptr)
        zxdg_decoration_manager_v1_destroy(g_wl.decorationManager);
    if (g_wl.fractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(g_wl.fractionalScale);
    if (g_wl.viewporter != nullptr) wp_viewporter_destroy(g_wl.viewporter);
    // Plain destroy is right here: the seat is bound at version 4 at most, and its release request
    // came with version 5.
    if (g_wl.seat != nullptr) wl_seat_destroy(g_wl.seat);
    if (g_wl.wmBase != nullptr) xdg_wm_base_destroy(g_wl.wmBase);
    if (g_wl.shm != nullptr) wl_shm_destroy(g_wl.shm);
    if (g_wl.compositor != nullptr) wl_compositor_destroy(g_wl.compositor);
    if (g_wl.registry != nullptr) wl_registry_destroy(g_wl.registry);
    if (g_wl.display != nullptr) {
        // Disconnecting does not send what is still buffered, so the destroy requests above are
        // flushed first.
        wl_display_flush(g_wl.display);
        wl_display_disconnect(g_wl.display);
        RestoreSignals();
    }
    g_wl = Connection{};
}

// Handles what has arrived, waiting up to timeoutMs for more; a negative value waits without
// limit. True means the connection works and no signal has come, not that an event arrived, so a
// timeout returns true too and callers must check their own condition.
bool WaitForEvents(int timeoutMs) {
    wl_display* display = g_wl.display;
    if (display == nullptr || g_wl.failed) return false;
    if (g_gotSignal) g_wl.signalled = true;
    if (g_wl.signalled) return false;
    // A read cannot be prepared while events are still queued. Handling them first also keeps the
    // poll below from sleeping on something that has already arrived.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) break;
    }
    if (wl_display_get_error(display) != 0) {
        wl_display_cancel_read(display);
        ConnectionFailed(std::strerror(wl_display_get_error(display)));
        return false;
    }
    // A full socket just means the compositor is slow; what is left goes next time.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        ConnectionFailed(std::strerror(errno));
        return false;
    }
    // A signal that comes after the check at the top but before the poll has left its byte in the
    // pipe, so the poll returns at once instead of sleeping through it.
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    const int ready = poll(fds, g_signalPipe[0] >= 0 ? 2 : 1, timeoutMs);
    // A prepared read has to end in a read or a cancel. A timeout, an interrupted poll (-1) or a
    // wake-up from the pipe alone takes the cancel, since reading without data could block.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0) {
            ConnectionFailed(std::strerror(errno));
            return false;
        }
    } else {
        wl_display_cancel_read(display);
    }
    // Reading only puts events in the queue; the listeners run here, and they can change g_wl.
    if (wl_display_dispatch_pending(display) < 0) {
        ConnectionFailed(std::strerror(wl_display_get_error(display)));
        return false;
    }
    // Looked at again so that a signal during the wait ends this call, not just the next one.
    if (g_gotSignal) g_wl.signalled = true;
    return !g_wl.signalled;
}

// Returns a descriptor the caller must close, or -1. The memory has no name in the file system, is
// not inherited by programs started with exec, and reads as zeros until written.
int MakeSharedMemory(size_t size) {
    const int fd = memfd_create("brelvo-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    int grown;
    do {
        // A new memfd is empty and has to be given its length before it can be used through a
        // mapping; a call cut short by a signal is simply repeated.
        grown = ftruncate(fd, static_cast<off_t>(size));
    } while (grown != 0 && errno == EINTR);
    if (grown != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
