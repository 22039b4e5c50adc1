// Formatting one line of the kit's log. Writing it to a file is kit_log.cpp's job.
#include "log_line.h"

std::string FormatLogLine(uint64_t milliseconds, int depth, std::string_view message) {
    std::string line = std::to_string(milliseconds);
    line += ':';
    if (depth > 0) line.append(static_cast<size_t>(depth), '\t');
    // A message is one line whatever it holds: an SDL error may carry line breaks.
    for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
    line += "\r\n";
    return line;
}
