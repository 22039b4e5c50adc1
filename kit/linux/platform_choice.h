// Which Linux platform shows the window, from the environment alone: X11 (through
// SDL, kit/x11/) or Wayland (kit/wayland/). Pure, so the rule is tested without a
// display.
#pragma once

enum class LinuxPlatform { X11, Wayland };

// SDL_VIDEODRIVER decides when set (its first entry: "wayland" is ours, anything
// else is SDL's); then an X display wins, since it also works through XWayland;
// then a Wayland display. With neither, X11, whose start-up says what is missing.
// Null and empty values count as unset.
LinuxPlatform ChooseLinuxPlatform(const char* sdlVideoDriver, const char* display,
                                  const char* waylandDisplay);
