// The tracked back buffer (draw_target.cpp): what the drawing operations draw
// goes through the damage tracking (kit/core/frame_damage.h), so that present
// redraws and sends only what differs from the last frame.
#pragma once
#include "../core/frame_damage.h"
#include "../core/frame_rect.h"

// The tracking of the frame being drawn into the platform's back buffer.
FrameDamage& TrackedFrame();

// Brings the back buffer up to date with the frame drawn since the last present
// and returns the part of it that changed.
FrameRect FinishFrame();

// The back buffer no longer holds the last frame (a rebuild, reloaded pictures).
void ForgetLastFrame();

// Lets go of everything remembered, at shut down.
void ResetDrawing();
