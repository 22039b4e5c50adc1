// Which Linux platform shows the window, for each combination of the variables
// that decide it.
#include "platform_choice.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* sdlVideoDriver;
    const char* display;
    const char* waylandDisplay;
    LinuxPlatform expected;
};

TEST(PlatformChoice, FollowsTheEnvironment) {
    const Case cases[] = {
        // X wins when both are there: it works through XWayland too.
        {nullptr, ":0", "wayland-0", LinuxPlatform::X11},
        {nullptr, ":0", nullptr, LinuxPlatform::X11},
        {nullptr, nullptr, "wayland-1", LinuxPlatform::Wayland},
        {nullptr, "", "wayland-1", LinuxPlatform::Wayland},  // empty is unset
        {"", ":0", "wayland-1", LinuxPlatform::X11},
        // Neither: X11, whose start-up names what is missing.
        {nullptr, nullptr, nullptr, LinuxPlatform::X11},
        {nullptr, "", "", LinuxPlatform::X11},
        // SDL_VIDEODRIVER overrides, by its first entry, in any case.
        {"wayland", ":0", nullptr, LinuxPlatform::Wayland},
        {"Wayland,x11", ":0", "wayland-0", LinuxPlatform::Wayland},
        {"x11", nullptr, "wayland-0", LinuxPlatform::X11},
        {"x11,wayland", nullptr, "wayland-0", LinuxPlatform::X11},
        {"offscreen", nullptr, "wayland-0", LinuxPlatform::X11},
        {"waylandish", nullptr, "wayland-0", LinuxPlatform::X11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "SDL_VIDEODRIVER=" << (c.sdlVideoDriver ? c.sdlVideoDriver : "(unset)")
                     << " DISPLAY=" << (c.display ? c.display : "(unset)")
                     << " WAYLAND_DISPLAY=" << (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
        EXPECT_EQ(ChooseLinuxPlatform(c.sdlVideoDriver, c.display, c.waylandDisplay), c.expected);
    }
}

}  // namespace
