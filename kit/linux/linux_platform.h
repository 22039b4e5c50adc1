// What a Linux platform supplies, as one table: the window-side functions of
// kit/platform.h (window and events, display changes, keyboard, present, the
// one-copy check). The Linux program holds two platforms, X11 (kit/x11/) and
// Wayland (kit/wayland/); each defines its functions under its own names and
// fills one of these tables with them, and platform_select.cpp hands every call
// to the table chosen at start. Each entry means what the kit/platform.h function
// of the same name means. Files and clocks are the same on both, so they are
// plain kit/platform.h functions (kit/linux/, kit/posix/) and not in the table.
#pragma once
#include <string>

#include "../platform.h"
#include "platform_choice.h"

struct LinuxPlatformOps {
    bool (*anotherCopyRuns)();
    void (*releaseCopyClaim)();
    bool (*open)(const std::string& caption, bool fullscreen, std::string* whyNot);
    void (*setCaption)(const std::string& caption);
    void (*close)();
    PixelFormat (*screenFormat)();
    Framebuffer& (*backBuffer)();
    void (*pumpEvents)();
    bool (*closed)();
    bool (*active)();
    bool (*holdUntilActive)();
    void (*returnToFullScreen)();
    bool (*pollDisplayChange)(DesktopMode* before, DesktopMode* after);
    void (*rebuildSurfaces)();
    bool (*keyDown)(int keyCode);
    int (*present)(const FrameRect& changed);
};

extern const LinuxPlatformOps kX11Platform;      // kit/x11/x11_platform.cpp
extern const LinuxPlatformOps kWaylandPlatform;  // kit/wayland/wayland_platform.cpp

// The platform choice's try of the Wayland display (kit/wayland/connection.cpp):
// connects to the display libwayland would use and, when a compositor answers,
// keeps the connection for the Wayland platform's start, so that a display
// handed over as a descriptor (WAYLAND_SOCKET) is connected to once, as it must
// be. Writes nothing anywhere: the log is not open yet.
WaylandAttempt TryWaylandDisplay();
