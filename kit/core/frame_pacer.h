// Absolute frame deadlines on a monotonic clock, for displays whose vertical
// blank we cannot wait on. Deadlines are origin + n * period computed from n, so
// rounding never accumulates into drift.
#pragma once
#include <cstdint>

struct FramePacer {
    double periodNs = 1e9 / 60.0;
    int64_t originNs = 0;
    int64_t frame = 0;
    bool started = false;
};

// refreshHz <= 0, NaN or absurd values fall back to 60 Hz.
FramePacer MakeFramePacer(double refreshHz);

// The absolute time at which the present now being made is due. A caller a few
// frames behind catches up (the missed deadlines come due at once); one that has
// fallen further behind (a stall, a held window) restarts the schedule from now
// instead of racing through a burst of frames.
int64_t NextDeadline(FramePacer& pacer, int64_t nowNs);
