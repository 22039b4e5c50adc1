// The monotonic clock and sleeping to an absolute deadline on it, for the shared
// pacer and frame count (POSIX).
#include <time.h>

#include <cerrno>

#include "../platform.h"

int64_t PlatformMonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PlatformSleepUntilNs(int64_t deadlineNs) {
    timespec when{};
    when.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    when.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    // A signal (SIGTERM turned into SDL_QUIT) cuts the sleep short; the deadline stays.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}
