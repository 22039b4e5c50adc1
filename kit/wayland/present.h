// How a finished frame reaches a Wayland surface (present.cpp): our own 640 x 480
// back buffer, copied into shared-memory buffers of the surface's size, scaled by
// a whole factor where that fits and centred on black, and sent in step with the
// compositor's frame callbacks. The window and its events are window.cpp's.
#pragma once
#include <wayland-client.h>

#include "../core/frame_rect.h"
#include "../core/framebuffer.h"
#include "../core/pixel_format.h"

void OpenShmPresent(wl_surface* surface, PixelFormat format, double refreshHz);
void CloseShmPresent();
Framebuffer& ShmBackBuffer();

// The surface's size in device pixels (the compositor's size for it times the
// scale) and the buffer scale to send it at; the next present follows both in
// one commit.
void SetSurfaceSize(int width, int height, int bufferScale);

// Maps the window with an all-black buffer before the first frame, so that the
// compositor can give it the focus (and say which keys are down) at once.
bool ShowBlack();

// Sends the frame, damaging only `changed`; waits first for the compositor's
// frame callback of the previous one (or, where none comes, the shared pacer).
int PresentChanged(const FrameRect& changed);

// After a hold: the callback asked for before it may never come.
void ForgetFrameCallback();
