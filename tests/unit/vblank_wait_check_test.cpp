#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vblank_wait_check.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kStart = 987654321;  // an arbitrary moment on the monotonic clock

// How one call behaves: given the call's number and when it is made, when it returns.
using Call = std::function<int64_t(int n, int64_t calledNs)>;

// A call that returns after `ns`, whatever the display does.
Call AtOnce(int64_t ns) {
    return [ns](int, int64_t called) { return called + ns; };
}

// A call that waits for the next vertical blank of a display refreshing at hz
// (blanks at kStart + k * period), coming back `late(n)` after it.
Call Waits(double hz, std::function<int64_t(int)> late = [](int) { return int64_t{0}; }) {
    return [hz, late](int n, int64_t called) {
        const double period = 1e9 / hz;
        const auto blanks = static_cast<int64_t>(static_cast<double>(called - kStart) / period) + 1;
        return kStart + static_cast<int64_t>(static_cast<double>(blanks) * period) + late(n);
    };
}

// The first `count` calls one way, the rest another.
Call Then(int count, Call first, Call rest) {
    return [=](int n, int64_t called) { return n < count ? first(n, called) : rest(n, called); };
}

struct Case {
    std::string what;
    double reportedHz;  // what the display says
    int64_t workNs;     // each pass's own work, before the call
    Call call;
    int decidedAt;  // the number of calls after which the check says so; 0: never
};

// 300 calls each: five seconds at 60 Hz when the calls wait, and far more than
// any run of quick returns that must decide takes.
constexpr int kCalls = 300;

struct Outcome {
    int decidedAt = 0;       // the number of calls after which the check said so; 0: never
    int64_t shortestNs = 0;  // the shortest pass after the first, up to the decision
};

// Each pass: its work, then the call, then the hold the check asks for.
Outcome Judge(const Case& c) {
    VblankWaitCheck check = MakeVblankWaitCheck(c.reportedHz);
    Outcome outcome;
    int64_t now = kStart;
    int64_t lastEnd = 0;
    for (int n = 0; n < kCalls; ++n) {
        now += c.workNs;
        const int64_t called = now;
        now = c.call(n, called);
        const VblankWaitVerdict verdict = JudgeVblankWait(check, called, now);
        EXPECT_GE(verdict.holdUntilNs, now) << c.what << ", call " << n;
        now = std::max(now, verdict.holdUntilNs);
        if (n > 0 && (n == 1 || now - lastEnd < outcome.shortestNs))
            outcome.shortestNs = now - lastEnd;
        lastEnd = now;
        if (verdict.missing) {
            outcome.decidedAt = n + 1;
            break;
        }
    }
    return outcome;
}

TEST(VblankWaitCheck, TellsCallsThatReturnAtOnceFromCallsThatWait) {
    const Case cases[] = {
        // Returning at once: decided after the first call and ten quick passes.
        {"Wine 10: 2,000 passes a second at 60 Hz", 60, 480000, AtOnce(20000), 11},
        {"returning at once at 144 Hz", 144, 480000, AtOnce(20000), 11},
        {"a slow machine's 5 ms passes, returning at once", 60, 5 * kMs, AtOnce(10000), 11},
        {"no rate reported (taken as 60 Hz), 7 ms passes", 0, 7 * kMs, AtOnce(10000), 11},
        {"waits at first, then returns at once", 60, 500000, Then(30, Waits(60), AtOnce(20000)),
         40},
        // Waiting: never decided, however the passes fall.
        {"waits, with light work", 60, 500000, Waits(60), 0},
        {"waits at 144 Hz", 144, 500000, Waits(144), 0},
        {"waits, each call made just before a blank (16.5 ms of work)", 60, 16500000, Waits(60),
         0},
        {"waits, work longer than a refresh (every other blank)", 60, 20 * kMs, Waits(60), 0},
        {"the first call after a change of mode returns at once", 60, 500000,
         Then(1, AtOnce(20000), Waits(60)), 0},
        {"one quick return in the middle", 60, 500000,
         [](int n, int64_t called) { return n == 100 ? called + 20000 : Waits(60)(n, called); },
         0},
        {"every other return half a refresh late", 60, 500000,
         Waits(60, [](int n) { return n % 2 == 0 ? int64_t{10 * kMs} : int64_t{0}; }), 0},
        {"nine quick returns, one wait, nine quick returns", 60, 500000,
         [](int n, int64_t called) {
             return n % 10 == 9 ? Waits(60)(n, called) : called + 20000;
         },
         0},
        {"a display faster than it reports: 144 Hz said to be 60", 60, 500000, Waits(144), 0},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Judge(c);
        EXPECT_EQ(outcome.decidedAt, c.decidedAt) << c.what;
        // No burst of frames while the calls are judged: each pass that the call
        // did not hold to a refresh is held to one.
        const double period = 1e9 / (c.reportedHz > 0 ? c.reportedHz : 60);
        if (c.decidedAt != 0) {
            EXPECT_GE(static_cast<double>(outcome.shortestNs), period - 1) << c.what;
        }
    }
}

TEST(VblankWaitCheck, HoldsNoPassThatWaited) {
    VblankWaitCheck check = MakeVblankWaitCheck(60);
    const Call wait = Waits(60);
    int64_t now = kStart;
    for (int n = 0; n < kCalls; ++n) {
        const int64_t called = now + 500000;
        now = wait(n, called);
        const VblankWaitVerdict verdict = JudgeVblankWait(check, called, now);
        ASSERT_EQ(verdict.holdUntilNs, now) << "call " << n;
        ASSERT_FALSE(verdict.missing);
    }
}

// The first call after a change of mode comes back at once: that pass is held
// to a refresh from the one before, and the calls that wait go on as before.
TEST(VblankWaitCheck, HoldsASingleQuickReturnToARefresh) {
    VblankWaitCheck check = MakeVblankWaitCheck(50);  // 20 ms
    EXPECT_EQ(JudgeVblankWait(check, kStart, kStart + 15 * kMs).holdUntilNs, kStart + 15 * kMs);
    const VblankWaitVerdict quick = JudgeVblankWait(check, kStart + 16 * kMs, kStart + 16 * kMs);
    EXPECT_FALSE(quick.missing);
    EXPECT_EQ(quick.holdUntilNs, kStart + 35 * kMs);
    const VblankWaitVerdict waited = JudgeVblankWait(check, kStart + 36 * kMs, kStart + 55 * kMs);
    EXPECT_EQ(waited.holdUntilNs, kStart + 55 * kMs);
    EXPECT_EQ(check.atOnceInRow, 0);
}



TEST(VblankWaitCheck, ReadsTheRateAsThePacerDoes) {
    EXPECT_DOUBLE_EQ(MakeVblankWaitCheck(144).periodNs, 1e9 / 144);
    for (double unusable : {0.0, 1e12, -5.0}) {
        EXPECT_DOUBLE_EQ(MakeVblankWaitCheck(unusable).periodNs, 1e9 / 60) << unusable;
    }
}

}  // namespace
