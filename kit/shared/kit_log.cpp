// AppLog.txt: the file side of the kit's log, the same on every platform. The line
// format is log_line.cpp's.
// Nothing here may stop the program: a log that cannot be opened is skipped.
#include "kit_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "../platform.h"
#include "log_line.h"

namespace {

constexpr const char* kLogName = "AppLog.txt";

bool started = false;
int depth = 0;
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

void WriteLine(const std::string& message) {
    if (!started) return;
    const auto elapsed = std::chrono::steady_clock::now() - startTime;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const std::string line = FormatLogLine(static_cast<uint64_t>(ms), depth, message);
    // Opened and closed for every line, so a crash loses nothing already logged.
    if (std::FILE* file = std::fopen(kLogName, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

}  // namespace

void StartLog() {
    std::remove(kLogName);
    if (std::FILE* file = std::fopen(kLogName, "wb")) std::fclose(file);
    started = true;
    depth = 0;
    startTime = std::chrono::steady_clock::now();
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
    std::string oneLine = message;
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
