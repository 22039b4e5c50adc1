// The kit's log, AppLog.txt in the working directory: made afresh at start and
// written a whole line at a time, so that a crash loses nothing. A log that
// cannot be made is skipped silently; one that can no longer be written (a full
// disk, another file in its place) keeps its whole lines and stops, saying why
// once on standard error.
#pragma once

// Lets the compiler check the format strings; gnu_printf so that MinGW, whose C++
// runtime formats the C99 way, checks %zu and %lld the same as glibc.
#if defined(__clang__)
#define KIT_LOG_FORMAT __attribute__((format(printf, 1, 2)))
#elif defined(__GNUC__)
#define KIT_LOG_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define KIT_LOG_FORMAT
#endif

void StartLog();  // delete and create empty; the clock starts with the first line, at 0
void KitLog(const char* format, ...) KIT_LOG_FORMAT;   // one line at the current depth
void KitFail(const char* format, ...) KIT_LOG_FORMAT;  // a line, and the same on standard error
// One line on standard error only, for a user at a terminal: what the log says
// at length, said once where it would otherwise go unnoticed.
void KitTell(const char* format, ...) KIT_LOG_FORMAT;

struct LogSection {  // nests the lines logged while it lives one tab deeper
    explicit LogSection(const char* title);
    ~LogSection();
    LogSection(const LogSection&) = delete;
    LogSection& operator=(const LogSection&) = delete;
};
