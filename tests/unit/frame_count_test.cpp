#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "frame_count.h"

namespace {

constexpr int64_t kMs = 1000000;

// Presents at the given times in ms, with a hold of heldMs just before the
// present at index holdBefore (the end when it is past the last).
FrameCount Counted(std::initializer_list<int64_t> presentsMs, size_t holdBefore, int64_t heldMs) {
    FrameCount count;
    size_t index = 0;
    for (int64_t ms : presentsMs) {
        if (index++ == holdBefore) CountHold(count, heldMs * kMs);
        CountPresent(count, 5000 * kMs + ms * kMs, 5000 * kMs + ms * kMs);
    }
    if (holdBefore >= presentsMs.size()) CountHold(count, heldMs * kMs);
    return count;
}

TEST(FrameCount, ActiveTimeLeavesOutOnlyHoldsBetweenPresents) {
    struct Case {
        const char* name;
        FrameCount count;
        int64_t frames, spanMs, activeMs;
    };
    const Case cases[] = {
        {"no hold", Counted({0, 17, 33, 50}, 99, 0), 4, 50, 50},
        {"a hold between presents", Counted({0, 17, 1033, 1050}, 2, 1000), 4, 1050, 50},
        {"a hold before the first present", Counted({0, 17}, 0, 1000), 2, 17, 17},
        {"a hold that no present follows", Counted({0, 17}, 2, 1000), 2, 17, 17},
        {"no present at all", Counted({}, 0, 1000), 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.count.frames, c.frames) << c.name;
        EXPECT_EQ(SpanMs(c.count), c.spanMs) << c.name;
        EXPECT_EQ(ActiveMs(c.count), c.activeMs) << c.name;
    }
}

// The pace starts with the first present, however long its copy to the screen
// takes: the span holds all of it, and the last present to its end.
TEST(FrameCount, TheSpanRunsFromTheFirstPresentsBeginningToTheLastOnesEnd) {
    FrameCount count;
    CountPresent(count, 1000 * kMs, 1032 * kMs);  // a new mode's first copy: 32 ms
    CountPresent(count, 1040 * kMs, 1041 * kMs);
    CountPresent(count, 1080 * kMs, 1081 * kMs);
    EXPECT_EQ(count.frames, 3);
    EXPECT_EQ(SpanMs(count), 81);
    EXPECT_EQ(ActiveMs(count), 81);
}

TEST(FrameCount, ActiveTimeNeverGoesBelowZero) {
    FrameCount count;
    CountPresent(count, 0, 0);
    CountHold(count, 50 * kMs);  // measured on another clock, a little longer
    CountPresent(count, 40 * kMs, 40 * kMs);
    EXPECT_EQ(SpanMs(count), 40);
    EXPECT_EQ(ActiveMs(count), 0);
}

}  // namespace
