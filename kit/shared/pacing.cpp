// The shared frame schedule: the pacer's deadlines slept to with the platform's
// clock. Which platforms pace this way, and when, is their present code's choice.
#include "pacing.h"

#include "../core/frame_pacer.h"
#include "../platform.h"
#include "kit_log.h"

namespace {
FramePacer g_pacer;
}  // namespace

void SetPacing(double refreshHz) { g_pacer = MakeFramePacer(refreshHz); }

void StartPacing(double refreshHz, const char* why) {
    SetPacing(refreshHz);
    if (why == nullptr)
        KitLog("pacing: one present every %.3f ms on the monotonic clock", g_pacer.periodNs / 1e6);
    else
        KitLog("pacing: one present every %.3f ms on the monotonic clock (%s)",
               g_pacer.periodNs / 1e6, why);
}

int64_t NextFrameDeadlineNs() { return NextDeadline(g_pacer, PlatformMonotonicNs()); }

void WaitForFrameDeadline() { PlatformSleepUntilNs(NextFrameDeadlineNs()); }

void RestartPacing() { g_pacer.started = false; }

void PaceFromNow() {
    RestartPacing();
    NextFrameDeadlineNs();  // a fresh schedule's first deadline is now
}
