// The rules that keep AppLog.txt a file of whole lines, apart from the calls on
// the file that carry them out (kit/shared/kit_log.cpp with the platform's file
// part): where the last whole line ends, when logging stops for good, and the one
// line that tells standard error so. Pure: the caller does the writing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LogKeeping {
public:
    // A fresh, empty file to write to (true), or none could be made (false):
    // then nothing is written and nothing is told, as for a read-only folder.
    void Begin(bool fileMade);

    bool Writing() const { return writing_; }

    // A write of one line of `size` bytes put `written` of them in the file
    // (-1: none, the write failed). True when the line went in whole; otherwise
    // the file must be cut back to WholeBytes() and logging stop.
    bool Wrote(size_t size, int64_t written);

    // How long the file is when it holds exactly the whole lines written.
    uint64_t WholeBytes() const { return whole_; }

    // Logging stops for `reason`, until the next Begin. The line for standard
    // error (without the program's name) the first time; empty once stopped.
    std::string Stop(std::string_view fileName, std::string_view reason);

private:
    bool writing_ = false;
    uint64_t whole_ = 0;
};

// Why a write that put only part of a line in the file fell short, where the
// system gave no reason of its own.
std::string ShortWriteReason(size_t size, int64_t written);
