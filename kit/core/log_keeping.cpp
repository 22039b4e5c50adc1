// The rules that keep AppLog.txt a file of whole lines; see log_keeping.h.
#include "log_keeping.h"

void LogKeeping::Begin(bool fileMade) {
    writing_ = fileMade;
    whole_ = 0;
}

bool LogKeeping::Wrote(size_t size, int64_t written) {
    if (!writing_) return false;
    // A short write leaves whole_ untouched, so it still marks the cut point: after 100 whole
    // bytes, 25 of a 40-byte line leaves it at 100.
    if (written < 0 || static_cast<uint64_t>(written) != size) return false;
    whole_ += size;
    return true;
}

std::string LogKeeping::Stop(std::string_view fileName, std::string_view reason) {
    // One flag covers both a log never begun and one already stopped, so repeated failures yield a
    // single message.
    if (!writing_) return {};
    writing_ = false;
    std::string told = "the log ";
    told += fileName;
    told += " stopped: ";
    told += reason.empty() ? std::string_view("the system gave no reason") : reason;
    return told;
}

std::string ShortWriteReason(size_t size, int64_t written) {
    if (written < 0) return "the write failed";
    return "only " + std::to_string(written) + " of a line's " + std::to_string(size) +
           " bytes could be written";
}
