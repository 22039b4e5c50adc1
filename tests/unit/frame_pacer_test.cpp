#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame_pacer.h"

namespace {

constexpr int64_t kOrigin = 123456789;  // an arbitrary start on the monotonic clock

TEST(FramePacer, UnusableRatesFallBackToSixtyHertz) {
    const double bad[] = {0.0, -60.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 1e12};
    for (double hz : bad) EXPECT_DOUBLE_EQ(MakeFramePacer(hz).periodNs, 1e9 / 60.0) << hz;
    EXPECT_DOUBLE_EQ(MakeFramePacer(75.0).periodNs, 1e9 / 75.0);
}

// A caller that wakes at each deadline, a little late every time, must not shift
// the schedule: frame n is due at origin + n * period, rounded once.
TEST(FramePacer, TenSecondsOfDeadlinesWithoutDrift) {
    FramePacer pacer = MakeFramePacer(60.0);
    int64_t now = kOrigin;
    int64_t deadline = NextDeadline(pacer, now);
    EXPECT_EQ(deadline, kOrigin);
    for (int n = 1; n <= 600; ++n) {
        now = deadline + 3000000 + (n % 7) * 100000;  // 3 to 3.6 ms late
        deadline = NextDeadline(pacer, now);
        ASSERT_EQ(deadline, kOrigin + std::llround(n * (1e9 / 60.0))) << "frame " << n;
    }
    EXPECT_EQ(deadline, kOrigin + 10000000000);
}

TEST(FramePacer, AStallRestartsTheScheduleInsteadOfABurst) {
    FramePacer pacer = MakeFramePacer(50.0);  // 20 ms
    int64_t deadline = NextDeadline(pacer, kOrigin);
    for (int n = 0; n < 5; ++n) deadline = NextDeadline(pacer, deadline);
    EXPECT_EQ(deadline, kOrigin + 100000000);

    // A busy moment, three and a half frames late: the missed deadlines come due
    // at once and the old schedule goes on, so no frame is lost in the long run.
    const int64_t late = kOrigin + 190000000;
    EXPECT_EQ(NextDeadline(pacer, late), kOrigin + 120000000);
    EXPECT_EQ(NextDeadline(pacer, late + 1000), kOrigin + 140000000);
    EXPECT_EQ(NextDeadline(pacer, late + 2000), kOrigin + 160000000);
    EXPECT_EQ(NextDeadline(pacer, late + 3000), kOrigin + 180000000);
    EXPECT_EQ(NextDeadline(pacer, late + 4000), kOrigin + 200000000);

    // Half a second late: start over from now, then one period at a time again.
    const int64_t resumed = kOrigin + 700000000;
    EXPECT_EQ(NextDeadline(pacer, resumed), resumed);
    EXPECT_EQ(NextDeadline(pacer, resumed + 1000), resumed + 20000000);
    EXPECT_EQ(NextDeadline(pacer, resumed + 20000000), resumed + 40000000);
}

TEST(FramePacer, AFreshPacerStartsAtNow) {
    FramePacer pacer = MakeFramePacer(60.0);
    EXPECT_EQ(NextDeadline(pacer, 42), 42);
    pacer.started = false;  // how the kit restarts the schedule after a hold
    EXPECT_EQ(NextDeadline(pacer, 5000000000), 5000000000);
    EXPECT_EQ(NextDeadline(pacer, 5000000001), 5000000000 + std::llround(1e9 / 60.0));
}

}  // namespace
