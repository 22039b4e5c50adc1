// The numbers of the shut-down log line: frames presented, the time from the
// first present to the last, and the part of it the loop was not held inactive,
// so that frames over active time is the rate even after a hold. Pure: the
// caller reads the clock. Leaves out pacing (frame_pacer.h).
#pragma once
#include <cstdint>

struct FrameCount {
    int64_t frames = 0;
    int64_t firstNs = 0;
    int64_t lastNs = 0;
    int64_t heldNs = 0;     // holds between the first present and the last
    int64_t pendingNs = 0;  // holds since the last present: counted once one follows
};

// A present that began at beganNs (before the platform's own present, which
// may wait for its moment) and ended at endedNs. The span runs from the first
// one's beginning to the last one's end: a slow first present (a new mode's
// first copy to the screen) lies inside it, as it does inside the pace.
void CountPresent(FrameCount& count, int64_t beganNs, int64_t endedNs);

// A hold of this long has just ended. One before the first present lies outside
// the span, and so does one that no present follows.
void CountHold(FrameCount& count, int64_t heldNs);

int64_t SpanMs(const FrameCount& count);    // rounded to the nearest
int64_t ActiveMs(const FrameCount& count);  // never below 0
