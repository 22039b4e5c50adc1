/*
 * Accumulates present and hold times in nanoseconds, and rounds to milliseconds only when a total
 * is read.
 */
#include "frame_count.h"

#include <algorithm>

namespace {

// Halves go up: 1500000 ns gives 2.
int64_t RoundedMs(int64_t ns) { return (ns + 500000) / 1000000; }

int64_t SpanNs(const FrameCount& count) {
    return count.frames > 0 ? count.lastNs - count.firstNs : 0;
}

}  // namespace

void CountPresent(FrameCount& count, int64_t beganNs, int64_t endedNs) {
    if (count.frames == 0) count.firstNs = beganNs;
    count.lastNs = endedNs;
    ++count.frames;
    count.heldNs += count.pendingNs;
    count.pendingNs = 0;
}

void CountHold(FrameCount& count, int64_t heldNs) {
    // Zero or negative lengths are dropped, so they cannot lower the held total.
    if (count.frames > 0 && heldNs > 0) count.pendingNs += heldNs;
}

int64_t SpanMs(const FrameCount& count) { return RoundedMs(SpanNs(count)); }

int64_t ActiveMs(const FrameCount& count) {
    // Subtracting in nanoseconds first leaves one rounding, not two.
    return RoundedMs(std::max<int64_t>(0, SpanNs(count) - count.heldNs));
}
