/*
 * Feeds LogKeeping plain numbers and strings in place of a real log file. Begin says whether there
 * is a file, Wrote compares the bytes asked for with the bytes that went in, and Stop ends the
 * writing and returns the text to report. The cases follow that order, because Wrote and Stop
 * depend on the state that Begin set. ShortWriteReason keeps no state and is checked alone.
 */
#include <gtest/gtest.h>

#include "log_keeping.h"

namespace {

TEST(LogKeeping, WholeLinesCountAndAShortOrFailedWriteDoesNot) {
    struct Write {
        size_t size;
        int64_t written;
        bool whole;
        uint64_t wholeBytesAfter;
    };
    // The total is carried from row to row, so the order matters: 12, then 12 + 30 = 42, and each
    // later row leaves it at 42.
    const Write writes[] = {
        {12, 12, true, 12},
        {30, 30, true, 42},
        {25, 7, false, 42},   // cut short: the file goes back to 42
        {25, 0, false, 42},   // nothing went in
        {25, -1, false, 42},  // the write failed
        {25, 26, false, 42},  // more than asked is no whole line either
        {0, 0, true, 42},
    };
    LogKeeping keeping;
    keeping.Begin(true);
    for (const Write& w : writes) {
        EXPECT_EQ(keeping.Wrote(w.size, w.written), w.whole) << w.size << " " << w.written;
        EXPECT_EQ(keeping.WholeBytes(), w.wholeBytesAfter) << w.size << " " << w.written;
    }
}

TEST(LogKeeping, StoppingTellsOnceAndWritesNoMore) {
    LogKeeping keeping;
    keeping.Begin(true);
    ASSERT_TRUE(keeping.Wrote(10, 10));
    EXPECT_EQ(keeping.Stop("AppLog.txt", "No space left on device"),
              "the log AppLog.txt stopped: No space left on device");
    EXPECT_FALSE(keeping.Writing());
    // A different reason still gives an empty string, so the first report is the one that stands.
    EXPECT_EQ(keeping.Stop("AppLog.txt", "a link has taken its place"), "");
    EXPECT_FALSE(keeping.Wrote(5, 5));
    // The refused 5 bytes are not added, or this would be 15.
    EXPECT_EQ(keeping.WholeBytes(), 10u);
}

TEST(LogKeeping, AStopWithoutAReasonStillSaysSomething) {
    LogKeeping keeping;
    keeping.Begin(true);
    EXPECT_EQ(keeping.Stop("AppLog.txt", ""),
              "the log AppLog.txt stopped: the system gave no reason");
}

TEST(LogKeeping, ALogNeverMadeIsSkippedSilently) {
    LogKeeping keeping;
    keeping.Begin(false);
    EXPECT_FALSE(keeping.Writing());
    EXPECT_FALSE(keeping.Wrote(4, 4));
    EXPECT_EQ(keeping.Stop("AppLog.txt", "anything"), "");
}

TEST(LogKeeping, ANewBeginStartsAFreshFile) {
    LogKeeping keeping;
    keeping.Begin(true);
    ASSERT_TRUE(keeping.Wrote(8, 8));
    keeping.Stop("AppLog.txt", "gone");
    keeping.Begin(true);
    EXPECT_TRUE(keeping.Writing());
    // The 8 bytes counted before belong to the earlier file.
    EXPECT_EQ(keeping.WholeBytes(), 0u);
    EXPECT_NE(keeping.Stop("AppLog.txt", "gone again"), "");
}

TEST(LogKeeping, AShortWriteSaysHowShort) {
    EXPECT_EQ(ShortWriteReason(30, 10), "only 10 of a line's 30 bytes could be written");
    EXPECT_EQ(ShortWriteReason(30, -1), "the write failed");
}

}  // namespace
