// Frame deadlines for presenting without a vertical blank to wait on. Only the
// arithmetic; sleeping until a deadline is present.cpp's job.
#include "frame_pacer.h"

#include <cmath>

namespace {
constexpr double kFallbackHz = 60.0;
constexpr double kMinHz = 1.0;    // below this a "refresh rate" is a bogus report
constexpr double kMaxHz = 1000.0;
// A present this many periods late or less is made up by the next ones coming
// due at once, so that a busy moment costs no frames in the long run; later than
// that it was a stall, and a burst to make up for it would show.
constexpr int kMaxCatchUpFrames = 4;
}  // namespace

FramePacer MakeFramePacer(double refreshHz) {
    FramePacer pacer;
    const double hz = (std::isfinite(refreshHz) && refreshHz >= kMinHz && refreshHz <= kMaxHz)
                          ? refreshHz
                          : kFallbackHz;
    pacer.periodNs = 1e9 / hz;
    return pacer;
}

int64_t NextDeadline(FramePacer& pacer, int64_t nowNs) {
    if (pacer.started) {
        ++pacer.frame;
        // From n every time, never by adding periods, so rounding cannot add up.
        const int64_t deadline =
            pacer.originNs + std::llround(static_cast<double>(pacer.frame) * pacer.periodNs);
        if (static_cast<double>(nowNs - deadline) <= kMaxCatchUpFrames * pacer.periodNs)
            return deadline;
    }
    // First frame, or so far behind that catching up would be a burst of frames.
    pacer.started = true;
    pacer.originNs = nowNs;
    pacer.frame = 0;
    return nowNs;
}
