// The shared side of Present (presenting.cpp): counting frames for the log.
#pragma once
#include <cstdint>

// The loop was held inactive for this long; the shut-down line leaves it out of
// the active time.
void NoteHeld(int64_t ns);

// Logs how many frames were presented over how long, and how much of it was
// active, and starts the count again.
void EndPresenting();
