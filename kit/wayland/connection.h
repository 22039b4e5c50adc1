// The Wayland connection the other files of kit/wayland/ share: the globals the
// kit binds, every output with its mode and scale, and waiting for events.
// Events are read only through WaitForEvents, which also wakes for SIGINT and
// SIGTERM, so every wait of the kit (the hold, a frame callback, a configure)
// ends when the user ends the program.
#pragma once
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct OutputInfo {
    wl_output* output = nullptr;
    uint32_t name = 0;  // the registry's name, to notice its removal
    uint32_t version = 0;
    std::string label;  // its own name where the compositor gives one (wl_output 4)
    int width = 0;      // the current mode, in device pixels
    int height = 0;
    int refreshMilliHz = 0;
    int scale = 1;      // wl_output.scale: device pixels per unit of the desktop
    int pendingWidth = 0;  // taken over at the output's "done"
    int pendingHeight = 0;
    int pendingRefresh = 0;
    int pendingScale = 1;
    int changes = 0;  // "done" events that changed its mode after the first
    // The kit's one surface is on it (wl_surface.enter without a leave since),
    // and the how-manieth enter that was: kept here so that it goes with the output.
    bool entered = false;
    uint64_t enteredOrder = 0;
};

struct Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    uint32_t compositorVersion = 0;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatCapabilities = 0;
    bool seatCapabilitiesKnown = false;
    std::vector<std::unique_ptr<OutputInfo>> outputs;  // in the order they were announced
    wp_viewporter* viewporter = nullptr;                  // only where offered
    wp_fractional_scale_manager_v1* fractionalScale = nullptr;
    // Where the compositor draws caption bars when asked (caption_bar.cpp).
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    bool failed = false;     // the connection broke: as good as closed
    bool windowUp = false;   // opened: a break from now on ends the program
    bool signalled = false;  // SIGINT or SIGTERM arrived
};

extern Connection g_wl;

// Connects and binds what the kit needs; false with the reason, nothing left open.
bool ConnectWayland(std::string* whyNot);
void DisconnectWayland();

// The output bound to this wl_output, or null (one that went away meanwhile).
OutputInfo* FindOutput(wl_output* output);
// The first output still there, or null: what counts before the window is on one.
const OutputInfo* FirstOutput();

// Sends what is queued, then waits up to timeoutMs (-1: no limit, 0: just look)
// for events and dispatches them. False once the connection has failed or a
// signal has asked the program to end.
bool WaitForEvents(int timeoutMs);

int64_t WaylandNowMs();

// Dispatches until done() or the time is up; false when the time ran out or the
// wait was cut short (see WaitForEvents).
template <typename Done>
bool DispatchUntil(Done done, int timeoutMs) {
    const int64_t end = WaylandNowMs() + timeoutMs;
    while (!done()) {
        const int64_t left = end - WaylandNowMs();
        if (left <= 0 || !WaitForEvents(static_cast<int>(left))) return done();
    }
    return true;
}

// A fresh shared-memory file of `size` bytes, or -1.
int MakeSharedMemory(size_t size);

// Seat input (keyboard.cpp): listens to the seat's keyboard and pointer.
void StartSeatInput();
void StopSeatInput();
bool KeyboardFocused();     // the window has the keyboard focus
bool KeyboardFocusKnown();  // the compositor has said either way
void HideCursorOverWindow(bool hide);
