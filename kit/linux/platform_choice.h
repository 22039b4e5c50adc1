// Which Linux platform shows the window: X11 (through SDL, kit/x11/) or Wayland
// (kit/wayland/). Wayland first, as GNOME, KDE Plasma and sway all set DISPLAY
// for XWayland beside their own WAYLAND_DISPLAY, and only a native window is
// sharp at their scales. Pure, so the rule is tested without a display: whether
// a compositor answered is found out by the caller (platform_select.cpp) and
// handed in.
#pragma once
#include <string>

enum class LinuxPlatform { X11, Wayland };

// The variables that decide; null and empty values count as unset.
struct PlatformEnvironment {
    const char* sdlVideoDriver = nullptr;
    const char* display = nullptr;
    const char* waylandDisplay = nullptr;
};

// Whether the choice needs a connection to the Wayland display tried: always,
// unless SDL_VIDEODRIVER names what to take.
bool ChoiceTriesWayland(const PlatformEnvironment& env);

// What trying the Wayland display (WAYLAND_DISPLAY, else libwayland's default
// "wayland-0" in XDG_RUNTIME_DIR) gave: a compositor answered, nothing is
// there, or something is there that would not take the connection.
enum class WaylandReach { Answered, NotThere, Refused };
struct WaylandAttempt {
    WaylandReach reach = WaylandReach::NotThere;
    std::string why;  // the system's words when it did not answer
};

struct PlatformChoice {
    LinuxPlatform platform = LinuxPlatform::X11;
    std::string logLine;  // "platform: ...": which, and why
};

// SDL_VIDEODRIVER decides when set, by its first entry ("wayland" is ours,
// anything else is SDL's). Otherwise Wayland when its display answered. When it
// did not, X11 where DISPLAY names an X display; without one, Wayland when
// WAYLAND_DISPLAY names a display (whose start-up then says what is wrong with
// it), else X11 (whose start-up says that no display is named at all).
// `attempt` counts only where ChoiceTriesWayland.
PlatformChoice ChooseLinuxPlatform(const PlatformEnvironment& env, const WaylandAttempt& attempt);
