// The rule of platform_choice.h.
#include "platform_choice.h"

#include <strings.h>

namespace {

// Turns the environment variables and the result of one connection attempt into a platform and a
// log line with the reason. The tests run in order and the first match returns, so a set
// SDL_VIDEODRIVER hides the attempt entirely. Null and empty count alike, which also keeps null
// out of Quoted.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

std::string Quoted(const char* value) { return std::string("\"") + value + "\""; }

// The display libwayland tries: WAYLAND_DISPLAY, else its default.
std::string WaylandName(const PlatformEnvironment& env) {
    return Quoted(Set(env.waylandDisplay) ? env.waylandDisplay : "wayland-0");
}

PlatformChoice Choice(LinuxPlatform platform, const std::string& why) {
    const char* name = platform == LinuxPlatform::Wayland ? "Wayland" : "X11 through SDL";
    return PlatformChoice{platform, std::string("platform: ") + name + ", " + why};
}

}  // namespace

bool ChoiceTriesWayland(const PlatformEnvironment& env) { return !Set(env.sdlVideoDriver); }

PlatformChoice ChooseLinuxPlatform(const PlatformEnvironment& env, const WaylandAttempt& attempt) {
    if (Set(env.sdlVideoDriver)) {
        std::string first = env.sdlVideoDriver;
        // Without a comma, find gives npos and the whole value stays. "Wayland,x11" picks Wayland,
        // as case is ignored; ",wayland" leaves an empty first entry and so picks X11.
        first = first.substr(0, first.find(','));
        const bool ours = strcasecmp(first.c_str(), "wayland") == 0;
        return Choice(ours ? LinuxPlatform::Wayland : LinuxPlatform::X11,
                      "as SDL_VIDEODRIVER asks (" + Quoted(env.sdlVideoDriver) + ")");
    }
    if (attempt.reach == WaylandReach::Answered) {
        std::string why = "the compositor at " + WaylandName(env) + " answered";
        if (Set(env.display))
            why += " (SDL_VIDEODRIVER=x11 takes X11 on DISPLAY " + Quoted(env.display) + ")";
        return Choice(LinuxPlatform::Wayland, why);
    }
    std::string unanswered;
    // Refused with WAYLAND_DISPLAY unset skips this branch and reaches the last one, which names
    // "wayland-0".
    if (attempt.reach == WaylandReach::NotThere && !Set(env.waylandDisplay))
        unanswered = "no Wayland display";
    else if (attempt.reach == WaylandReach::NotThere)
        unanswered = "the Wayland display " + WaylandName(env) + " is not there";
    else
        unanswered = "the Wayland display " + WaylandName(env) + " did not answer";
    if (!attempt.why.empty()) unanswered += " (" + attempt.why + ")";
    if (Set(env.display))
        return Choice(LinuxPlatform::X11, unanswered + "; DISPLAY is " + Quoted(env.display));
    // With only WAYLAND_DISPLAY=wayland-1 set and nothing there, this still picks Wayland.
    if (Set(env.waylandDisplay))
        return Choice(LinuxPlatform::Wayland,
                      "the only display named, though " + unanswered + "; DISPLAY is not set");
    // A refused default "wayland-0" ends here too, since no variable named it.
    return Choice(LinuxPlatform::X11, unanswered + "; DISPLAY is not set either");
}
