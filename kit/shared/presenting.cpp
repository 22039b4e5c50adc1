// Present on every platform: the hold while inactive, bringing the back buffer up
// to date with the frame (only where it changed), then the platform's own present
// of that part (which keeps in step with the display), and the frame count the
// log reports at shut down.
#include "presenting.h"

#include <cstdint>

#include "../kit.h"
#include "../platform.h"
#include "draw_target.h"
#include "frame_count.h"
#include "hold.h"
#include "kit_log.h"

namespace {

FrameCount g_count;
// A present that failed may have left the screen behind the back buffer.
bool g_sendWhole = false;

}  // namespace

int Present() {
    if (!WaitWhileInactive()) return -1;
    FrameRect changed = FinishFrame();
    if (g_sendWhole) changed = WholeFrame(kKitWidth, kKitHeight);
    const int64_t began = PlatformMonotonicNs();
    const int result = PlatformPresent(changed);
    g_sendWhole = result != 0;
    if (g_count.frames == 0) KitLog("first present");  // start-up time can be read off the log
    CountHold(g_count, TakeHeldNs());
    CountPresent(g_count, began, PlatformMonotonicNs());
    return result;
}

void EndPresenting() {
    KitLog("presented %lld frames in %lld ms, %lld ms active",
           static_cast<long long>(g_count.frames), static_cast<long long>(SpanMs(g_count)),
           static_cast<long long>(ActiveMs(g_count)));
    g_count = FrameCount{};
    g_sendWhole = false;
}
