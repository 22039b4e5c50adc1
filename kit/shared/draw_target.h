// The drawing operations' side of present (drawing.cpp): drawing is tracked, so
// that present redraws and sends only what differs from the last frame.
#pragma once
#include "../core/frame_rect.h"

// Brings the back buffer up to date with the frame drawn since the last present
// and returns the part of it that changed.
FrameRect FinishFrame();

// The back buffer no longer holds the last frame (a rebuild, reloaded pictures).
void ForgetLastFrame();

// Lets go of everything remembered, at shut down.
void ResetDrawing();
