// The --help and --version texts. Without them a user who typed --help got a
// black window: "--help" is not a number, so every setting read as 0.
#include "usage.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef BRELVO_VERSION
#error "the build names the version"
#endif

namespace {

// Spelled out rather than calling isspace, so the answer does not vary with the locale and a
// negative char is no problem.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Narrows the text from both ends, then compares all that is left: " --help\n" gives Usage, while
// "--help 1" and "--HELP" give Run.
Request ReadRequest(const char* commandLine) {
    // Must come before strlen, which needs a real string.
    if (commandLine == nullptr) return Request::Run;
    const char* begin = commandLine;
    // One past the last character, hence end[-1] in the trimming below. For text that is all white
    // space the first loop brings begin up to end, the second does nothing, and the empty word
    // gives Run.
    const char* end = commandLine + std::strlen(commandLine);
    while (begin < end && IsSpace(*begin)) ++begin;
    while (end > begin && IsSpace(end[-1])) --end;
    const std::string word(begin, end);
    if (word == "--help" || word == "-h") return Request::Usage;
    if (word == "--version") return Request::Version;
    return Request::Run;
}

// Writes *count unconditionally, so count must not be null. The array is static: the caller may
// keep the pointer and must not free it.
const UsagePart* UsageParts(size_t* count) {
    static const UsagePart parts[] = {
        {"SYNOPSIS",
         "Usage: brelvo [scale [red green blue [scale-step [turn-step [full-screen]]]]]\n"
         "       brelvo --help | --version\n"},
        {"DESCRIPTION",
         "Shows brelvo.bmp from the working directory turning about the centre of a\n"
         "640 x 480 area over a solid background.\n"},
        {"SETTINGS",
         "Up to seven numbers, read in order. With no command line at all each takes\n"
         "its default; otherwise a number that is missing or cannot be read is 0, and\n"
         "so is every number after it.\n"
         "\n"
         "  1  starting scale                                  0.4\n"
         "  2  background red (only the low 8 bits count)      127\n"
         "  3  background green                                127\n"
         "  4  background blue                                 127\n"
         "  5  scale step per frame while Up or Down is held   0.01\n"
         "  6  turn step, degrees per frame                    1\n"
         "  7  full screen when not 0                          0 (a window)\n"},
        {"KEYS",
         "Keys: Up bigger, Down smaller, Right turn clockwise, Left turn\n"
         "anticlockwise, Escape end. Only the dedicated arrow keys count.\n"},
        {"EXIT STATUS",
         "Exit codes: 0 after Escape or closing the window, and at once when another\n"
         "copy is already running; -1 (255 in a Unix shell) when the program cannot\n"
         "start, or when its display is lost while it runs (the X server or the\n"
         "Wayland compositor gone), with the reason on standard error and in the log.\n"},
        {"FILES",
         "Files, all in the working directory: the picture brelvo.bmp (BMP, PNG or\n"
         "JPEG; magenta is see-through), its optional opacity companion brelvo_a.bmp,\n"
         "and the log AppLog.txt, made anew at each start; it stops, saying why on\n"
         "standard error, if the disk fills or something else takes its name.\n"},
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        {"ENVIRONMENT",
         "Display: a Wayland window of the program's own wherever a compositor answers\n"
         "at WAYLAND_DISPLAY (else at wayland-0), whatever DISPLAY says; X11 on DISPLAY\n"
         "where none answers. SDL_VIDEODRIVER=x11 asks for X11 (XWayland in a Wayland\n"
         "session), SDL_VIDEODRIVER=wayland for Wayland alone. The log's platform line\n"
         "says which was taken, and why.\n"},
#endif
    };
    *count = sizeof parts / sizeof parts[0];
    // The pointer carries no length, and the number of parts depends on the platform, so callers
    // must go by *count.
    return parts;
}

// Joined on the first call and kept, so later calls return the same pointer.
const char* UsageText() {
    // The parts one after another, a blank line between them.
    static const std::string text = [] {
        size_t count = 0;
        const UsagePart* parts = UsageParts(&count);
        std::string joined;
        for (size_t i = 0; i < count; ++i) {
            // Each part already ends in a newline, so one more makes the blank line: "a\n" and
            // "b\n" become "a\n\nb\n".
            if (i > 0) joined += '\n';
            joined += parts[i].text;
        }
        return joined;
    }();
    return text.c_str();
}

// BRELVO_VERSION has to be a string literal, because the three pieces are joined at compile time.
const char* VersionText() { return "brelvo " BRELVO_VERSION "\n"; }

// The null for Run must not be passed on to PrintText, since fputs needs a string.
const char* RequestedText(Request request) {
    switch (request) {
        case Request::Usage: return UsageText();
        case Request::Version: return VersionText();
        case Request::Run: break;
    }
    return nullptr;
}

int PrintText(const char* text) {
    std::fputs(text, stdout);
    // Output may sit in the buffer until the flush, so a full disk can first show here. ferror
    // also catches a write that failed earlier, even when the flush itself succeeds; its flag is
    // sticky, so a previous failure on stdout gives 1 too.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
