// Whether calls meant to wait for the vertical blank do wait; see
// vblank_wait_check.h. Only the arithmetic.
#include "vblank_wait_check.h"

#include "frame_pacer.h"

namespace {

// A call that waits returns at a vertical blank: the whole pass from one return
// to the next is at least about a refresh, however little of it the call itself
// took (a call made just before a blank returns at once, and rightly). Both
// short at once means no blank was waited for. Half a refresh for the pass
// leaves room for a return that came late after one on time; an eighth for the
// call keeps a display that refreshes faster than it reports (up to twice as
// fast, with the pass's own work light) from looking unwaited.
constexpr double kPassShareOfPeriod = 0.5;
constexpr double kCallShareOfPeriod = 0.125;
// Returns that come late can make one pass short, never many in a row: each
// short pass needs the return before it later than the one after it.
constexpr int kAtOnceInRowToDecide = 10;

}  // namespace

VblankWaitCheck MakeVblankWaitCheck(double refreshHz) {
    VblankWaitCheck check;
    check.periodNs = MakeFramePacer(refreshHz).periodNs;
    return check;
}

bool VblankWaitMissing(VblankWaitCheck& check, int64_t calledNs, int64_t returnedNs) {
    const bool wasStarted = check.started;
    const int64_t previousNs = check.lastReturnNs;
    check.started = true;
    check.lastReturnNs = returnedNs;
    if (!wasStarted) return false;  // no pass to measure yet
    const bool callShort =
        static_cast<double>(returnedNs - calledNs) < kCallShareOfPeriod * check.periodNs;
    const bool passShort =
        static_cast<double>(returnedNs - previousNs) < kPassShareOfPeriod * check.periodNs;
    check.atOnceInRow = callShort && passShort ? check.atOnceInRow + 1 : 0;
    return check.atOnceInRow >= kAtOnceInRowToDecide;
}
