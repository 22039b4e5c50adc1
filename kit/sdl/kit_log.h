// The kit's log, AppLog.txt in the working directory. Reopened for each message so
// that a crash loses nothing; a log that cannot be written is skipped silently.
#pragma once

void StartLog();                            // delete and create empty; the clock starts
void KitLog(const char* format, ...)        // one line at the current depth
    __attribute__((format(printf, 1, 2)));
void KitFail(const char* format, ...)       // a line, and the same on standard error
    __attribute__((format(printf, 1, 2)));
// One line on standard error only, for a user at a terminal: what the log says
// at length, said once where it would otherwise go unnoticed.
void KitTell(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct LogSection {  // nests the lines logged while it lives one tab deeper
    explicit LogSection(const char* title);
    ~LogSection();
    LogSection(const LogSection&) = delete;
    LogSection& operator=(const LogSection&) = delete;
};
