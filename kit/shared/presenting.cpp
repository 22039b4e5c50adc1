// Present on every platform: the hold while inactive, the pending clear, then the
// platform's own present (which keeps in step with the display), and the frame
// count the log reports at shut down.
#include "presenting.h"

#include <cstdint>

#include "../kit.h"
#include "../platform.h"
#include "draw_target.h"
#include "kit_log.h"
#include "screen.h"

namespace {

struct FrameCount {
    int64_t frames = 0;
    int64_t firstNs = 0;
    int64_t lastNs = 0;
};

FrameCount g_count;

}  // namespace

int Present() {
    if (!WaitWhileInactive()) return -1;
    SettlePendingClear();
    const int result = PlatformPresent();
    const int64_t now = PlatformMonotonicNs();
    if (g_count.frames == 0) {
        g_count.firstNs = now;
        KitLog("first present");  // start-up time can be read off the log
    }
    g_count.lastNs = now;
    ++g_count.frames;
    return result;
}

void EndPresenting() {
    const int64_t spanMs =
        g_count.frames > 0 ? (g_count.lastNs - g_count.firstNs + 500000) / 1000000 : 0;
    KitLog("presented %lld frames in %lld ms", static_cast<long long>(g_count.frames),
           static_cast<long long>(spanMs));
    g_count = FrameCount{};
}
