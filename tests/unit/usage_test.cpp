/*
 * Checks how a command line becomes a request and which text answers it. One case passes raw
 * command lines, null and blank ones included, to ReadRequest; the other searches the usage text
 * for the phrases a user needs and ties RequestedText to it. The cases share no state and can run
 * in any order.
 */
#include "usage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReadRequest, OnlyTheWholeCommandLineAsksForText) {
    const struct {
        const char* commandLine;
        Request expected;
    } cases[] = {
        {"--help", Request::Usage},
        {"-h", Request::Usage},
        {"  --help\t", Request::Usage},  // how a raw command line may arrive
        {"--version", Request::Version},
        {"--version\r\n", Request::Version},
        {nullptr, Request::Run},
        {"", Request::Run},
        {" ", Request::Run},
        {"0.4 127 127 127 0.01 1 1", Request::Run},
        // Anything beside the word is a command line of numbers, read as before.
        {"--help 1", Request::Run},
        {"0.5 --help", Request::Run},
        {"--HELP", Request::Run},
        {"-help", Request::Run},
        {"--versions", Request::Run},
        {"-v", Request::Run},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadRequest(c.commandLine), c.expected)
            << (c.commandLine == nullptr ? "(null)" : c.commandLine);
    }
}

TEST(UsageText, NamesEveryDefaultKeyExitCodeAndFile) {
    const std::string usage = UsageText();
    // Plain substring searches: "-1" would be found anywhere in the text, so a match shows
    // presence, not place.
    for (const char* part : {"0.4", "127", "0.01", "full screen", "Up", "Down", "Left", "Right",
                             "Escape", "0 after", "-1", "display is lost", "brelvo.bmp",
                             "brelvo_a.bmp", "AppLog.txt", "working directory"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Which display the Linux program takes, and how to ask for the other.
    for (const char* part : {"WAYLAND_DISPLAY", "DISPLAY", "SDL_VIDEODRIVER=x11",
                             "SDL_VIDEODRIVER=wayland"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
#endif
    EXPECT_EQ(usage.back(), '\n');
    EXPECT_EQ(RequestedText(Request::Usage), UsageText());
    EXPECT_EQ(RequestedText(Request::Run), nullptr);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(std::string(VersionText()).rfind("brelvo ", 0), 0u);
}

}  // namespace
