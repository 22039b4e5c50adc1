// The rule of platform_choice.h.
#include "platform_choice.h"

#include <strings.h>

#include <string>

namespace {

// Tests the pointer before reading through it, since getenv gives null for an unset variable.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

LinuxPlatform ChooseLinuxPlatform(const char* sdlVideoDriver, const char* display,
                                  const char* waylandDisplay) {
    if (Set(sdlVideoDriver)) {
        std::string first = sdlVideoDriver;
        // Without a comma, find returns npos and substr keeps the whole string. "wayland,x11"
        // becomes "wayland"; ",wayland" leaves an empty entry, which selects X11.
        first = first.substr(0, first.find(','));
        return strcasecmp(first.c_str(), "wayland") == 0 ? LinuxPlatform::Wayland
                                                         : LinuxPlatform::X11;
    }
    if (Set(display)) return LinuxPlatform::X11;
    if (Set(waylandDisplay)) return LinuxPlatform::Wayland;
    return LinuxPlatform::X11;
}
