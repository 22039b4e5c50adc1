// The monotonic clock (QueryPerformanceCounter) and sleeping to an absolute
// deadline on it, for the shared pacer and frame count. Windows sleeps in whole
// timer ticks, so the tick is set to 1 ms for the process's life.
#include "windows_lean.h"  // first: the other Windows headers need it
#include <mmsystem.h>

#include "../platform.h"

namespace {

int64_t CounterFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : int64_t{1};
    }();
    return frequency;
}

}  // namespace

int64_t PlatformMonotonicNs() {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const int64_t f = CounterFrequency();
    // Split so that count * 1e9 cannot overflow on a long-running machine.
    return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
}

void PlatformSleepUntilNs(int64_t deadlineNs) {
    static const bool fineTicks = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineTicks;
    for (;;) {
        const int64_t left = deadlineNs - PlatformMonotonicNs();
        if (left <= 0) return;
        // Whole milliseconds, rounded up: at most one tick late, never early.
        Sleep(static_cast<DWORD>((left + 999999) / 1000000));
    }
}
