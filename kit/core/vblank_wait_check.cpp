// Whether calls meant to wait for the vertical blank do wait; see
// vblank_wait_check.h. Only the arithmetic.
#include "vblank_wait_check.h"

#include <algorithm>
#include <cmath>

#include "frame_pacer.h"

namespace {

// A call that waits returns at a vertical blank: the whole pass, from its start
// to the call's return, is about a refresh, however little of it the call itself
// took (a call made just before a blank returns at once, and rightly). Both
// short at once means no blank was waited for. Half a refresh for the pass
// leaves room for a return that came late after one on time; an eighth for the
// call keeps a display that refreshes faster than it reports (up to twice as
// fast, with the pass's own work light) from looking unwaited.
constexpr double kPassShareOfPeriod = 0.5;
constexpr double kCallShareOfPeriod = 0.125;
// A late return can make the pass after it short, never many in a row: each
// short pass needs the return before it later than the one after it by half a
// refresh.
constexpr int kAtOnceInRowToDecide = 10;

}  // namespace

VblankWaitCheck MakeVblankWaitCheck(double refreshHz) {
    VblankWaitCheck check;
    check.periodNs = MakeFramePacer(refreshHz).periodNs;
    return check;
}

VblankWaitVerdict JudgeVblankWait(VblankWaitCheck& check, int64_t calledNs, int64_t returnedNs) {
    VblankWaitVerdict verdict;
    verdict.holdUntilNs = returnedNs;
    if (check.started) {
        const bool callShort =
            static_cast<double>(returnedNs - calledNs) < kCallShareOfPeriod * check.periodNs;
        const bool passShort = static_cast<double>(returnedNs - check.passStartNs) <
                               kPassShareOfPeriod * check.periodNs;
        check.atOnceInRow = callShort && passShort ? check.atOnceInRow + 1 : 0;
        verdict.missing = check.atOnceInRow >= kAtOnceInRowToDecide;
        if (check.atOnceInRow > 0)
            verdict.holdUntilNs = std::max(
                returnedNs, check.passStartNs + static_cast<int64_t>(std::llround(check.periodNs)));
    }
    // The first call has no pass before it to measure.
    check.started = true;
    check.passStartNs = verdict.holdUntilNs;
    return verdict;
}
