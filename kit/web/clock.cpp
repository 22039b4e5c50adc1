// The page's clock (performance.now) and a sleep that lets the browser run.
// Frames are paced by animation frames, not by this; only a wait on a deadline
// uses it.
#include <emscripten.h>

#include <cmath>

#include "../platform.h"
#include "web_kit.h"

int64_t PlatformMonotonicNs() { return static_cast<int64_t>(std::llround(web_kit_now_ms() * 1e6)); }

void PlatformSleepUntilNs(int64_t deadlineNs) {
    const int64_t left = deadlineNs - PlatformMonotonicNs();
    if (left > 0) emscripten_sleep(static_cast<unsigned>((left + 999999) / 1000000));
}
