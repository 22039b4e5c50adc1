// Presenting without a vertical blank to wait on: one present per refresh,
// timed to absolute deadlines on the platform's monotonic clock. The deadline
// arithmetic is kit/core/frame_pacer.h's; this holds the schedule and sleeps.
#pragma once
#include <cstdint>

// A new schedule at refreshHz (60 when unknown or absurd); logs the period, and
// why the clock paces when `why` says (in the same line).
void StartPacing(double refreshHz, const char* why = nullptr);

// The same without the log line, for a platform that paces this way only in
// passes that show nothing and says how it paces in its own words.
void SetPacing(double refreshHz);

// Sleeps until the present now being made is due.
void WaitForFrameDeadline();

// When the present now being made is due, for a platform that sleeps its own way
// (the same schedule: call it once per present, in place of WaitForFrameDeadline).
int64_t NextFrameDeadlineNs();

// The next present starts a new schedule instead of catching up (after a hold).
void RestartPacing();

// The present now being made is due now, however the platform waited for it:
// the schedule goes on one period at a time from here.
void PaceFromNow();
