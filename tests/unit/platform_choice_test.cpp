// Which Linux platform shows the window, for each combination of the variables
// that decide it and of what trying the Wayland display gave, with the log line
// that says why.
#include "platform_choice.h"

#include <gtest/gtest.h>

namespace {

// The second field is the reason the attempt gave. An answer needs none, and the others turn up
// word for word in the expected log lines.
const WaylandAttempt kAnswered{WaylandReach::Answered, ""};
const WaylandAttempt kNothingThere{WaylandReach::NotThere, "No such file or directory"};
const WaylandAttempt kRefused{WaylandReach::Refused, "Connection refused"};
// The same reach as kNothingThere with other words, so the choice must match and only the log line
// may differ.
const WaylandAttempt kNoRuntimeDir{WaylandReach::NotThere, "XDG_RUNTIME_DIR is not set"};

// For the three variables nullptr stands for unset and "" for set but empty; the cases expect both
// to be treated alike.
struct Case {
    const char* sdlVideoDriver;
    const char* display;
    const char* waylandDisplay;
    WaylandAttempt attempt;
    LinuxPlatform expected;
};

std::string Describe(const PlatformEnvironment& env, const WaylandAttempt& attempt) {
    // Null is tested first because a std::string cannot be built from it. An empty value shows as
    // a pair of quotes, so a failing case tells it apart from an unset one.
    auto shown = [](const char* v) { return v ? std::string("\"") + v + "\"" : "(unset)"; };
    // Indexed below by the value of WaylandReach, so the words must stay in that enum's order, and
    // a value added there needs a word here.
    const char* reach[] = {"answered", "not there", "refused"};
    return "SDL_VIDEODRIVER=" + shown(env.sdlVideoDriver) + " DISPLAY=" + shown(env.display) +
           " WAYLAND_DISPLAY=" + shown(env.waylandDisplay) + ", Wayland " +
           reach[static_cast<int>(attempt.reach)];
}

TEST(PlatformChoice, WaylandFirstThenX11) {
    // Each row gives SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY, then the attempt and the
    // platform expected. The attempt is given as data, so no display is needed to run the cases.
    // The last two rows show that another driver's name, or one that merely begins with "wayland",
    // counts as a request that leads to X11 even though a compositor answered.
    const Case cases[] = {
        // A compositor that answers wins, whatever DISPLAY says: XWayland's
        // DISPLAY is set beside it on every common Wayland desktop.
        {nullptr, ":0", "wayland-0", kAnswered, LinuxPlatform::Wayland},
        {nullptr, nullptr, "wayland-1", kAnswered, LinuxPlatform::Wayland},
        {nullptr, ":0", nullptr, kAnswered, LinuxPlatform::Wayland},  // libwayland's default
        {"", ":0", "", kAnswered, LinuxPlatform::Wayland},            // empty is unset
        // None answers: X11 where there is an X display.
        {nullptr, ":0", "wayland-0", kRefused, LinuxPlatform::X11},
        {nullptr, ":0", "wayland-0", kNothingThere, LinuxPlatform::X11},
        {nullptr, ":0", nullptr, kNothingThere, LinuxPlatform::X11},
        {nullptr, ":0", nullptr, kNoRuntimeDir, LinuxPlatform::X11},
        // No X display either: the one named, so that its own start-up says
        // what is wrong with it; with none named, X11's says so.
        {nullptr, nullptr, "wayland-9", kNothingThere, LinuxPlatform::Wayland},
        {nullptr, "", "wayland-9", kRefused, LinuxPlatform::Wayland},
        {nullptr, nullptr, nullptr, kNothingThere, LinuxPlatform::X11},
        {nullptr, "", "", kNoRuntimeDir, LinuxPlatform::X11},
        // SDL_VIDEODRIVER asks, by its first entry, whatever else there is.
        {"wayland", ":0", nullptr, kNothingThere, LinuxPlatform::Wayland},
        {"Wayland,x11", ":0", "wayland-0", kRefused, LinuxPlatform::Wayland},
        {"x11", ":0", "wayland-0", kAnswered, LinuxPlatform::X11},
        {"x11,wayland", nullptr, "wayland-0", kAnswered, LinuxPlatform::X11},
        {"offscreen", nullptr, "wayland-0", kAnswered, LinuxPlatform::X11},
        {"waylandish", nullptr, "wayland-0", kAnswered, LinuxPlatform::X11},
    };
    for (const Case& c : cases) {
        const PlatformEnvironment env{c.sdlVideoDriver, c.display, c.waylandDisplay};
        // The trace lasts for one turn of the loop, so a failure shows the row it belongs to and
        // no other.
        SCOPED_TRACE(Describe(env, c.attempt));
        EXPECT_EQ(ChooseLinuxPlatform(env, c.attempt).platform, c.expected);
    }
}

// The question takes the environment alone, so it can be put before any attempt is made. Having
// neither display variable set still means trying, since libwayland has a default name to fall
// back on; a driver asked for by name settles the matter, even when that driver is Wayland.
TEST(PlatformChoice, TriesWaylandUnlessSdlVideoDriverAsks) {
    EXPECT_TRUE(ChoiceTriesWayland({nullptr, ":0", "wayland-0"}));
    EXPECT_TRUE(ChoiceTriesWayland({"", ":0", nullptr}));
    EXPECT_TRUE(ChoiceTriesWayland({nullptr, nullptr, nullptr}));
    EXPECT_FALSE(ChoiceTriesWayland({"x11", ":0", "wayland-0"}));
    EXPECT_FALSE(ChoiceTriesWayland({"wayland", nullptr, nullptr}));
}

TEST(PlatformChoice, TheLogLineSaysWhyAndHowToAskForTheOther) {
    struct Said {
        PlatformEnvironment env;
        WaylandAttempt attempt;
        const char* line;
    };
    // The second row has no WAYLAND_DISPLAY, so the line names the default "wayland-0", and with
    // no DISPLAY it drops the hint about X11. In the third, where nothing was named and nothing
    // answered, it says "no Wayland display" instead of giving a name. The last row quotes
    // SDL_VIDEODRIVER in full, though its first entry alone decides.
    const Said cases[] = {
        {{nullptr, ":0", "wayland-1"}, kAnswered,
         "platform: Wayland, the compositor at \"wayland-1\" answered (SDL_VIDEODRIVER=x11 "
         "takes X11 on DISPLAY \":0\")"},
        {{nullptr, nullptr, nullptr}, kAnswered,
         "platform: Wayland, the compositor at \"wayland-0\" answered"},
        {{nullptr, ":1", nullptr}, kNothingThere,
         "platform: X11 through SDL, no Wayland display (No such file or directory); DISPLAY "
         "is \":1\""},
        {{nullptr, ":1", "wayland-1"}, kNothingThere,
         "platform: X11 through SDL, the Wayland display \"wayland-1\" is not there (No such "
         "file or directory); DISPLAY is \":1\""},
        {{nullptr, ":1", "wayland-1"}, kRefused,
         "platform: X11 through SDL, the Wayland display \"wayland-1\" did not answer "
         "(Connection refused); DISPLAY is \":1\""},
        {{nullptr, nullptr, "wayland-9"}, kNothingThere,
         "platform: Wayland, the only display named, though the Wayland display \"wayland-9\" "
         "is not there (No such file or directory); DISPLAY is not set"},
        {{nullptr, nullptr, nullptr}, kNoRuntimeDir,
         "platform: X11 through SDL, no Wayland display (XDG_RUNTIME_DIR is not set); DISPLAY "
         "is not set either"},
        {{"x11", ":0", "wayland-0"}, kAnswered,
         "platform: X11 through SDL, as SDL_VIDEODRIVER asks (\"x11\")"},
        {{"wayland,x11", ":0", nullptr}, kNothingThere,
         "platform: Wayland, as SDL_VIDEODRIVER asks (\"wayland,x11\")"},
    };
    for (const Said& c : cases) {
        SCOPED_TRACE(Describe(c.env, c.attempt));
        // The whole line is compared, so a change to its wording has to be made here as well.
        EXPECT_EQ(ChooseLinuxPlatform(c.env, c.attempt).logLine, c.line);
    }
}

}  // namespace
