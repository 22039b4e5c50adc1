// The shared side of Present (presenting.cpp): counting frames for the log.
#pragma once

// Logs how many frames were presented over how long, and how much of it was
// active, and starts the count again.
void EndPresenting();
