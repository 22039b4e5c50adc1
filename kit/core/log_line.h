// One line of AppLog.txt: milliseconds since the log started, a colon, one tab
// per nesting level, the message, CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

std::string FormatLogLine(uint64_t milliseconds, int depth, std::string_view message);
