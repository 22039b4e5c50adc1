// How a finished frame reaches the screen (present.cpp): the present path chosen
// at initialise, the back buffer it shows, and the pacing of presents. The window
// itself, its events and the inactive hold are window.cpp's.
#pragma once
#include <SDL.h>

#include "../core/framebuffer.h"
#include "../core/pixel_format.h"

// An accelerated renderer that really waits for the vertical blank, on a window
// made with SDL_WINDOW_OPENGL. False, keeping nothing, when the platform offers no
// such thing (a software rasteriser, no swap control, no OpenGL at all).
bool OpenRendererPresent(SDL_Window* window, PixelFormat format);

// The window surface, updated in software and paced by the shared pacer at
// refreshHz (60 when unknown). The window must be shown already.
bool OpenSurfacePresent(SDL_Window* window, PixelFormat format, double refreshHz);

// Lets go of the present path's resources.
void ClosePresent();

Framebuffer& PresentBackBuffer();  // 640 x 480; empty when no path is open

// The window's size changed: its surface must be fetched again before the next present.
void NoteWindowSurfaceChanged();

// The window may not show the last frame (exposed, back from a hold): the next
// present sends the whole frame.
void NoteWholeFrameDue();

// Shows the last frame presented again, at once (an expose during the hold).
void RepaintLastFrame();

// window.cpp: a present ended the pass, so the next look at the events reads all.
void NotePassEnded();
