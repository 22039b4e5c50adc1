// Telling a wait for the vertical blank that does not wait: a call meant to
// block until the display's next refresh (Windows' DwmFlush) that returns at
// once instead, time after time, as it does under some systems (Wine 10, and
// possibly a remote or headless Windows session). A loop paced by such a call
// is not paced at all. Only the arithmetic; the caller reads the clock around
// each call, sleeps as told, and chooses another pace once this says so.
#pragma once
#include <cstdint>

struct VblankWaitCheck {
    double periodNs = 1e9 / 60.0;  // the display's refresh period
    int64_t passStartNs = 0;       // when the pass now being made began
    bool started = false;          // a pass has ended since the check began
    int atOnceInRow = 0;           // calls in a row that returned well inside a refresh
};

// What one call tells.
struct VblankWaitVerdict {
    // The calls have returned well inside a refresh so many times in a row that
    // they cannot be waiting for it. A single quick return (the first after a
    // change of mode, or a call made just before a vertical blank) never says so.
    bool missing = false;
    // Until when the pass is to be held before the next begins: the call's return
    // where it waited; where it came back too soon to be trusted, a refresh after
    // the pass began, so that no burst of frames goes out while the calls are
    // being judged.
    int64_t holdUntilNs = 0;
};

// refreshHz as the display reports it; unknown or absurd rates count as 60 Hz,
// as the frame pacer takes them.
VblankWaitCheck MakeVblankWaitCheck(double refreshHz);

// Notes one call, made at calledNs and returned at returnedNs. The next pass is
// taken to begin when this one is let go (holdUntilNs, or later).
VblankWaitVerdict JudgeVblankWait(VblankWaitCheck& check, int64_t calledNs, int64_t returnedNs);
