// Telling a wait for the vertical blank that does not wait: a call meant to
// block until the display's next refresh (Windows' DwmFlush) that returns at
// once instead, time after time, as it does under some systems (Wine 10, and
// possibly a remote or headless Windows session). A loop paced by such a call
// is not paced at all. Only the arithmetic; the caller reads the clock around
// each call and chooses another pace once this says so.
#pragma once
#include <cstdint>

struct VblankWaitCheck {
    double periodNs = 1e9 / 60.0;  // the display's refresh period
    int64_t lastReturnNs = 0;
    bool started = false;  // a call has returned since the check began
    int atOnceInRow = 0;   // calls in a row that returned well inside a refresh
};

// refreshHz as the display reports it; unknown or absurd rates count as 60 Hz,
// as the frame pacer takes them.
VblankWaitCheck MakeVblankWaitCheck(double refreshHz);

// Notes one call, made at calledNs and returned at returnedNs; true once the
// calls have returned well inside a refresh so many times in a row that they
// cannot be waiting for it. A single quick return (the first after a change of
// mode, or a call made just before a vertical blank) never decides it.
bool VblankWaitMissing(VblankWaitCheck& check, int64_t calledNs, int64_t returnedNs);
