/*
 * Compares whole formatted log lines, byte for byte, with the text expected for a time, a nesting
 * depth and a message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "log_line.h"

namespace {

struct LineCase {
    uint64_t ms;
    int depth;
    std::string message;
    std::string line;
};

TEST(LogLine, MillisecondsColonTabsMessageCrLf) {
    // The longest number is 2^64 - 1, the largest uint64_t; a depth of -2 gives no tabs, like 0.
    const LineCase cases[] = {
        {0, 0, "start", "0:start\r\n"},
        {7, 1, "video driver x11", "7:\tvideo driver x11\r\n"},
        {1234, 3, "deep", "1234:\t\t\tdeep\r\n"},
        {18446744073709551615u, 0, "", "18446744073709551615:\r\n"},
        {5, -2, "no negative nesting", "5:no negative nesting\r\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(FormatLogLine(c.ms, c.depth, c.message), c.line) << c.message;
}

TEST(LogLine, LineBreaksInsideAMessageKeepItOneLine) {
    // Each break character becomes one space, so \r\n leaves two.
    EXPECT_EQ(FormatLogLine(3, 1, "first\r\nsecond\nthird"), "3:\tfirst  second third\r\n");
}

}  // namespace
