// The kit's log, AppLog.txt in the working directory. Reopened for each message so
// that a crash loses nothing; a log that cannot be written is skipped silently.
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

void StartLog();                                    // delete and create empty; the clock starts
void KitLog(const char* format, ...) KIT_LOG_FORMAT;   // one line at the current depth
void KitFail(const char* format, ...) KIT_LOG_FORMAT;  // a line, and the same on standard error

struct LogSection {  // nests the lines logged while it lives one tab deeper
    explicit LogSection(const char* title);
    ~LogSection();
    LogSection(const LogSection&) = delete;
    LogSection& operator=(const LogSection&) = delete;
};
