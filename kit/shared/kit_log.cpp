// AppLog.txt: the file side of the kit's log, the same on every platform. The line
// format is log_line.cpp's, the rules that keep the file whole log_keeping.cpp's,
// and the calls on the file the platform's (PlatformLog* in kit/platform.h).
// Nothing here may stop the program: a log that cannot be made is skipped, and
// one that can no longer be written stops, saying why once on standard error.
#include "kit_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "../platform.h"
#include "log_keeping.h"
#include "log_line.h"

namespace {

constexpr const char* kLogName = "AppLog.txt";

LogKeeping keeping;
int depth = 0;
// The log's clock starts with its first line, which so always says 0, however
// long the way from making the file to writing that line took: a busy machine
// may stop the process between the two, and an emulator (qemu running the arm64
// program) translates the formatting code there on its first use.
bool clockStarted = false;
std::chrono::steady_clock::time_point startTime;

std::string FormatMessage(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return format;
    if (static_cast<size_t>(needed) < sizeof small) return small;
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return text;
}

// The file keeps its whole lines and nothing after them; the rest of the run
// goes unlogged, and standard error says so once.
void StopLog(const std::string& why) {
    PlatformLogClose(keeping.WholeBytes());
    const std::string told = keeping.Stop(kLogName, why);
    if (!told.empty()) KitTell("%s", told.c_str());
}

void WriteLine(const std::string& message) {
    if (!keeping.Writing()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!clockStarted) {
        startTime = now;
        clockStarted = true;
    }
    const auto elapsed = now - startTime;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const std::string line = FormatLogLine(static_cast<uint64_t>(ms), depth, message);
    // Written through the file made at start, never through its name: a link or
    // another file put in its place (a folder others can write to) is not ours
    // to write to.
    std::string why;
    if (!PlatformLogStillOurs(kLogName, &why)) {
        StopLog(why);
        return;
    }
    // One write per line, straight to the file, so a program killed at any
    // moment has lost nothing already logged.
    const int64_t written = PlatformLogWrite(line.data(), line.size(), &why);
    if (!keeping.Wrote(line.size(), written))
        StopLog(why.empty() ? ShortWriteReason(line.size(), written) : why);
}

}  // namespace

void StartLog() {
    if (keeping.Writing()) PlatformLogClose(keeping.WholeBytes());
    keeping.Begin(PlatformLogCreate(kLogName));
    depth = 0;
    clockStarted = false;
}

void KitLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = FormatMessage(format, args);
    va_end(args);
    WriteLine(message);
}

void KitFail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = FormatMessage(format, args);
    va_end(args);
    WriteLine(message);
    KitTell("%s", message.c_str());
}

void KitTell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string oneLine = FormatMessage(format, args);
    va_end(args);
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    std::fprintf(stderr, "%s: %s\n", PlatformProgramName(), oneLine.c_str());
}

LogSection::LogSection(const char* title) {
    KitLog("%s", title);
    ++depth;
}

LogSection::~LogSection() {
    if (depth > 0) --depth;
}
